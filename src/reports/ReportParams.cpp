/*
 * Turns the form's texts, ticks and stored identifiers into the parameters of the report
 * procedures, and refuses input that cannot be used. buildReportParams fills the values and throws
 * ReportRefused with the user's message; checkReportInputs runs the guards and then the same build
 * as a trial. values() pairs the parameters with their names, and bind() sets those a statement
 * has. A filter by identifier counts only when its edit holds text and the identifier is positive;
 * otherwise 0 is sent.
 */
#include "ReportParams.h"

#include "platform/db/Query.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <cmath>
#include <optional>

namespace land::reports {

// what() carries the message as UTF-8, while message_ keeps the QString that is shown to the user.
ReportRefused::ReportRefused(const QString& message, const QString& caption)
    : std::runtime_error(message.toStdString()), message_(message), caption_(caption)
{
}

namespace {

// A decimal number as a clerk types it, with a point or a comma.
std::optional<double> decimalOf(const QString& text)
{
    QString t = text.trimmed();
    // With commas turned into points "12,5" reads as 12.5, while "1,234.5" becomes "1.234.5" and
    // is refused.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // The C locale also reads "inf" and "nan" as numbers; isfinite keeps them out.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> wholeOf(const QString& text)
{
    bool ok = false;
    // A fraction or a number beyond the range of int clears ok, so "12.5" gives nullopt.
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// 0 stands for no filter. An identifier left behind an emptied edit is dropped here, and a text
// with no picked identifier gives 0 as well.
double idIfText(const QString& text, double id) { return holdsText(text) && id > 0 ? id : 0; }

} // namespace

std::vector<std::pair<QString, QVariant>> ReportParams::values() const
{
    return {
        {QStringLiteral("pDate"), pDate},
        {QStringLiteral("pPerson_ID"), pPerson_ID},
        {QStringLiteral("pEnterprise_ID"), pEnterprise_ID},
        {QStringLiteral("p"), p},
        {QStringLiteral("pRight_Type_ID"), pRight_Type_ID},
        {QStringLiteral("pCharge_Type_ID"), pCharge_Type_ID},
        {QStringLiteral("pPeriod"), pPeriod},
        {QStringLiteral("pArea"), pArea},
        {QStringLiteral("pPermitted_Use_Type_ID"), pPermitted_Use_Type_ID},
        {QStringLiteral("pLand_Category_ID"), pLand_Category_ID},
        {QStringLiteral("pLand_Group_ID"), pLand_Group_ID},
        {QStringLiteral("pLand_Type_ID"), pLand_Type_ID},
        {QStringLiteral("pNot_Registration_Type"), pNot_Registration_Type},
        {QStringLiteral("pRegistration_Type_ID"), pRegistration_Type_ID},
        {QStringLiteral("pObject_ID"), pObject_ID},
        {QStringLiteral("pLand_ID"), pLand_ID},
        {QStringLiteral("pUnit_Type_ID"), pUnit_Type_ID},
        {QStringLiteral("pArea_Cond"), pArea_Cond},
        {QStringLiteral("pIs_Investment"), pIs_Investment},
        {QStringLiteral("pTranslate_Category"), pTranslate_Category},
        {QStringLiteral("pSettle_ID"), pSettle_ID},
        {QStringLiteral("pIs_Person"), pIs_Person},
        {QStringLiteral("pIs_Enterprise"), pIs_Enterprise},
        {QStringLiteral("PNAME_TABLE"), PNAME_TABLE},
        {QStringLiteral("pBoolKarta"), pBoolKarta},
    };
}

void ReportParams::bind(db::Query& query) const
{
    // Statements differ in the parameters they use, so a name the statement lacks is passed over.
    for (const auto& [name, value] : values())
        if (query.hasParam(name)) query.setParam(name, value);
}

ReportParams buildReportParams(const ReportInputs& in, const QDate& workingDate, const QString& mapTable)
{
    const ReportFilterIds& ids = in.ids;
    ReportParams r;
    r.pDate = workingDate;
    const bool person = holdsText(in.person);
    const bool enterprise = holdsText(in.enterprise);
    if (person && enterprise)
        throw ReportRefused(QStringLiteral("Задайте одного землепользователя: физическое или юридическое лицо!"));
    // The choice follows the text alone: 1 for a person, 2 for an enterprise, 0 when both edits
    // are blank.
    r.p = person ? 1 : enterprise ? 2 : 0;
    r.pPerson_ID = idIfText(in.person, ids.person);
    r.pEnterprise_ID = idIfText(in.enterprise, ids.enterprise);
    r.pRight_Type_ID = idIfText(in.rightType, ids.rightType);
    r.pPermitted_Use_Type_ID = idIfText(in.permittedUseType, ids.permittedUseType);
    r.pLand_Category_ID = idIfText(in.landCategory, ids.landCategory);
    r.pLand_Group_ID = idIfText(in.landGroup, ids.landGroup);
    r.pLand_Type_ID = idIfText(in.landType, ids.landType);
    r.pCharge_Type_ID = idIfText(in.chargeType, ids.chargeType);
    r.pRegistration_Type_ID = idIfText(in.registrationType, ids.registrationType);
    r.pObject_ID = idIfText(in.object, ids.object);
    r.pLand_ID = idIfText(in.land, ids.land);
    r.pSettle_ID = idIfText(in.settle, ids.settle);
    r.pTranslate_Category = in.translateCategory ? 1 : 0;
    r.pNot_Registration_Type = in.notRegistrationType ? 1 : 0;
    r.pIs_Investment = in.isInvestment ? 1 : 0;
    r.pIs_Person = in.isPerson ? 1 : 0;
    r.pIs_Enterprise = in.isEnterprise ? 1 : 0;
    if (holdsText(in.area)) {
        const auto area = decimalOf(in.area);
        // Zero is a valid area; the upper bound itself is refused.
        if (!area || *area < 0 || *area >= 1e12)
            throw ReportRefused(QStringLiteral("Площадь земельных участков задайте числом гектаров!"));
        r.pArea = *area;
        // The comparison goes only with a given area: "0" with ">" sends both, while a blank edit
        // leaves pArea_Cond NULL.
        r.pArea_Cond = in.areaCond;
    }
    if (holdsText(in.period)) {
        const auto period = wholeOf(in.period);
        if (!period || *period < 0) throw ReportRefused(QStringLiteral("Срок действия задайте целым числом!"));
        // A period without a unit is still checked but not sent, so pPeriod and pUnit_Type_ID both
        // stay 0.
        if (holdsText(in.periodUnitType)) {
            r.pPeriod = *period;
            r.pUnit_Type_ID = ids.periodUnitType > 0 ? ids.periodUnitType : 0;
        }
    }
    r.PNAME_TABLE = in.karta ? mapTable : QString();
    // The flag runs opposite to the tick: 0 when the map table limits the report, 1 when it does
    // not.
    r.pBoolKarta = in.karta ? 0 : 1;
    return r;
}

void checkReportInputs(const ReportInputs& in, bool boundaryPlotGuard,
                       const std::function<void(const ReportInputs&)>& reportGuard)
{
    // Both the text and the identifier are needed: a plot typed by hand has identifier 0 and is
    // refused.
    if (boundaryPlotGuard && (!holdsText(in.land) || in.ids.land <= 0))
        throw ReportRefused(QStringLiteral("Задайте Земельный участок (границу отбора)!"));
    if (reportGuard) reportGuard(in);
    if (in.dir.trimmed().isEmpty() || !QFileInfo(in.dir).isDir())
        throw ReportRefused(QStringLiteral("Задайте директорию для отчетов!"));
    // The parameters are read here once, so a bad number stops the run before it starts.
    (void)buildReportParams(in, QDate::currentDate());
}

} // namespace land::reports
