#include "SubjectAddresses.h"

#include "core/Access.h"
#include "core/Session.h"
#include "forms/CardEntries.h"
#include "platform/db/DataSet.h"

namespace land::subjects {

forms::PickerSpec addressPlanPicker(db::DataSet& addressText)
{
    forms::PickerSpec p;
    p.keyField = QStringLiteral("ADDRESS_PLAN_ID");
    p.displayField = QStringLiteral("ADDRESS");
    p.entry = forms::entry::AddressPlan;
    p.prepare = [] { return core::CheckAccess(QStringLiteral("PR_ADDRESS_STRING"), core::Execute); };
    db::DataSet* text = &addressText;
    p.lookup = [text](qint64 id) {
        text->close();
        text->setParam(QStringLiteral("pAddress_Plan_ID"), id);
        text->open();
        QVariantMap values;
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
    const int p = prefix.toInt();
    return p == s.state.UserLocalPrefix || p == s.installation.regionLocalPrefix;
}

} // namespace land::subjects
