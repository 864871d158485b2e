#include "SubjectAddresses.h"

#include "core/Access.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "forms/CardEntries.h"
#include "platform/db/DataSet.h"

namespace land::subjects {
namespace {

QString addressSelect(const QString& filter)
{
    // The filter goes into the text as it is, so it must be SQL built by the code, with values
    // left to parameters. The left join keeps addresses that have no country. A row with a null
    // IDENTIFY drops out too, because comparing null with 3 is not true in SQL.
    return QStringLiteral(
               "select sa.ID, sa.ADDRESS_PLAN_ID, sa.ADDRESS_TYPE, sa.COUNTRY_ID, sa.ENTERPRISE_ID, sa.FLAT, "
               "sa.LOCAL_PREFIX, sa.NOTES, sa.PERSON_ID, sa.BEGIN_DATE, sa.END_DATE, sa.STATUS, sa.IDENTIFY, "
               "sa.INTERNAL_ID, "
               "cast((select ADDRESS_STRING from PR_ADDRESS_STRING(sa.ADDRESS_PLAN_ID)) as varchar(2000)) as ADDRESS, "
               "c.SHORT_NAME as COUNTRY "
               "from T_SUBJECT_ADDRESS sa left join T_COUNTRY c on c.ID = sa.COUNTRY_ID where ")
        + core::ValidityWindow(QStringLiteral("sa")) + QStringLiteral(" and ") + filter
        + QStringLiteral(" and (sa.IDENTIFY <> 3)");
}

} // namespace

forms::CardListSpec subjectAddressList(const QString& dataSetName, const QString& requestTable,
                                       const QString& ownerColumn, const QString& ownerParam)
{
    forms::CardListSpec l;
    l.dataSetName = dataSetName;
    l.table = QStringLiteral("T_SUBJECT_ADDRESS");
    l.requestTable = requestTable;
    l.select = addressSelect(QStringLiteral("(sa.%1 = :%2)").arg(ownerColumn, ownerParam));
    l.refreshSelect = addressSelect(QStringLiteral("(sa.ID = :ID)"));
    l.parentParam = ownerParam;
    l.parentKeyColumn = ownerColumn;
    l.district = forms::DistrictFilter::None;
    l.selectRights = {QStringLiteral("T_SUBJECT_ADDRESS"), QStringLiteral("T_COUNTRY")};
    // The address text comes from the address procedure.
    l.executeRights = {QStringLiteral("PR_ADDRESS_STRING")};
    l.insertColumns = {"ID", "ADDRESS_PLAN_ID", "ADDRESS_TYPE", "COUNTRY_ID", "ENTERPRISE_ID", "FLAT", "LOCAL_PREFIX",
                       "NOTES", "BEGIN_DATE", "END_DATE", "STATUS", "IDENTIFY", "INTERNAL_ID"};
    if (ownerColumn != QLatin1String("ENTERPRISE_ID")) l.insertColumns.append(ownerColumn);
    l.editableColumns = {"ADDRESS_PLAN_ID", "ADDRESS_TYPE", "COUNTRY_ID", "FLAT", "NOTES"};
    l.generator = QStringLiteral("G_SUBJECT_ADDRESS");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_SUB_ADDRESS");
    l.statusResult = QStringLiteral("VID");
    l.showMarker = false;
    l.afterSave = forms::AfterSave::ReopenAndLocate;
    l.captions = {{"ADDRESS_TYPE", "Тип адреса"}, {"ADDRESS", "Строка адреса"}, {"FLAT", "Квартира"},
                  {"COUNTRY", "Страна"}, {"NOTES", "Примечание"}, {"BEGIN_DATE", "Дата начала"},
                  {"END_DATE", "Дата окончания"}};
    return l;
}

forms::PickerSpec addressPlanPicker(db::DataSet& addressText)
{
    forms::PickerSpec p;
    p.keyField = QStringLiteral("ADDRESS_PLAN_ID");
    p.displayField = QStringLiteral("ADDRESS");
    p.entry = forms::entry::AddressPlan;
    p.prepare = [] { return core::CheckAccess(QStringLiteral("PR_ADDRESS_STRING"), core::Execute); };
    // The lookup keeps this pointer after the function returns, so the dataset must outlive the
    // returned spec.
    db::DataSet* text = &addressText;
    p.lookup = [text](qint64 id) {
        // Closed first, in case an earlier lookup failed before reaching its own close; the new
        // plan takes effect on the open below.
        text->close();
        text->setParam(QStringLiteral("pAddress_Plan_ID"), id);
        text->open();
        QVariantMap values;
        // A plan without a row gives a null ADDRESS, not a missing key.
        values.insert(QStringLiteral("ADDRESS"),
                      text->isEmpty() ? QVariant() : text->field(QStringLiteral("ADDRESS_STRING")).value());
        text->close();
        return values;
    };
    return p;
}

bool addressInUsersScope(db::DataSet& address)
{
    const core::Session& s = core::session();
    if (s.isRegionalUser()) return true;
    const QVariant prefix = address.field(QStringLiteral("LOCAL_PREFIX")).value();
    if (prefix.isNull()) return true;
    // With a user prefix of 5 and a region prefix of 1, rows with 5, 1 or null pass and a row with
    // 7 does not.
    const int p = prefix.toInt();
    return p == s.state.UserLocalPrefix || p == s.installation.regionLocalPrefix;
}

} // namespace land::subjects
