/*
 * Builds the description of a picker that links a record to a land plot through the land card. The
 * callbacks for existence, district and copied values each query the plot afresh, so all three
 * follow one rule of validity on the working date. The owner's district is asked for at the moment
 * of the check, not when the picker is made.
 */
#include "PlotPicker.h"

#include "CardEntries.h"
#include "core/Access.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "platform/db/Query.h"

#include <QVariantMap>

namespace land::forms {
namespace {

// The plot valid on the working date and not deleted, of any district; empty when there is none.
QVariantMap livePlot(qint64 id)
{
    core::Session& s = core::session();
    db::Query q(s.transaction(),
                QStringLiteral("select CAD_NUM, AREA, LOCAL_PREFIX from T_LAND where ID = :ID and IDENTIFY <> 3 and ")
                    + core::ValidityWindow());
    q.setParam(QStringLiteral("ID"), id);
    q.setParam(QStringLiteral("pDate"), s.work.WorkingDate);
    q.execute();
    return q.rowByName();
}

} // namespace

PickerSpec plotPicker(QString districtMessage, std::function<QVariant()> ownerDistrict)
{
    PickerSpec plot;
    plot.keyField = QStringLiteral("LAND_ID");
    plot.displayField = QStringLiteral("CAD_NUM");
    plot.entry = entry::Land;
    plot.clearable = false;
    plot.prepare = [] { return core::CheckAccess(QStringLiteral("T_LAND"), core::Select); };
    plot.exists = [](qint64 id) { return !livePlot(id).isEmpty(); };
    plot.check = [message = std::move(districtMessage), ownerDistrict = std::move(ownerDistrict)](qint64 id) -> QString {
        if (livePlot(id).value(QStringLiteral("LOCAL_PREFIX")) != ownerDistrict()) return message;
        return {};
    };
    plot.lookup = [](qint64 id) {
        const QVariantMap row = livePlot(id);
        // Each key is a field of the link's row written beside LAND_ID, so the list needs both.
        return QVariantMap{{"CAD_NUM", row.value("CAD_NUM")}, {"AREA", row.value("AREA")}};
    };
    return plot;
}

} // namespace land::forms
