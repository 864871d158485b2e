/*
 * Carries one report from its checks to a saved and opened workbook. check() applies the guards of
 * one report kind and the access rights of another, which may be the same kind; execute() makes
 * the map table when the map is ticked, builds the parameters, lets the definition write the
 * sheet, and saves it. The report's build part works through ReportContext, which only refers to
 * objects living inside execute(). RowProgress counts the rows on the shared transaction.
 */
#include "ReportRun.h"

#include "MapSelectionTable.h"
#include "platform/db/Transaction.h"
#include "platform/excel/Workbook.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace land::reports {

double ReportWidths::width(int index, int factor) const
{
    // An index outside the options throws out_of_range. Option 0 at its default 30 with factor 10
    // gives 300, which is cut to 255.
    const int v = values.at(static_cast<size_t>(index)) * factor;
    return std::clamp(v, 1, 255);
}

RowProgress::RowProgress(db::Transaction& transaction, std::function<void(int)> show)
    : tx_(transaction), show_(std::move(show))
{
}

void RowProgress::start()
{
    count_ = 0;
    if (show_) show_(0);
}

void RowProgress::row(bool mayCommit)
{
    ++count_;
    // The test is for equality, so only row 1000 can commit. start() resets the count but not
    // committed_, so a second pass over rows does not commit again.
    if (count_ == 1000 && mayCommit && !committed_) {
        tx_.commitRetaining();
        committed_ = true;
    }
    if (show_) show_(count_);
}

void RowProgress::finish()
{
    if (show_) show_(0);
}

bool ReportContext::selected(const QVariant& guid) const
{
    if (!map) return true;
    if (guid.isNull()) return false;
    return map->hasGuid(guid.toString());
}

ReportRun::ReportRun(ReportKind kind, ReportKind guardKind, ReportInputs inputs, ReportEnvironment env)
    : inputs_(std::move(inputs)), env_(std::move(env)), definition_(reportDefinition(kind)),
      guards_(reportDefinition(guardKind))
{
}

ReportRun::~ReportRun() = default;

namespace {

QString rightText(const QString& object, int type)
{
    static const char* const kinds[] = {"", "чтение", "добавление", "изменение", "удаление", "выполнение"};
    const char* kind = type >= 1 && type <= 5 ? kinds[type] : "доступ";
    // Both marks are filled by one arg call, so a percent sign in the object name is not taken for
    // a mark.
    return QStringLiteral("Нет права на %1 «%2»: отчет не сформирован.").arg(QString::fromUtf8(kind), object);
}

} // namespace

void ReportRun::check()
{
    checkReportInputs(inputs_, guards_.boundaryPlotGuard, guards_.guard);
    // Rights come from the report being built, not from the one lending its guards. The first one
    // missing ends the check.
    for (const auto& [object, type] : definition_.rights)
        if (env_.checkAccess && !env_.checkAccess(object, type)) throw ReportRefused(rightText(object, type));
}

QString ReportRun::reportFileName(const QString& folder, const QDateTime& when, const QString& suffix)
{
    // Formatted explicitly: the dots and the blank stand whatever the process's formats are.
    const QDate d = when.date();
    const QTime t = when.time();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString stamp = two(d.day()) + QLatin1Char('.') + two(d.month()) + QLatin1Char('.') + QString::number(d.year())
                          + QLatin1Char(' ') + two(t.hour()) + QLatin1Char('.') + two(t.minute()) + QLatin1Char('.')
                          + two(t.second());
    const QDir dir(folder);
    QString path = dir.filePath(stamp + suffix);
    // On 5 March 2024 at 09:07:03 the name is "05.03.2024 09.07.03.xls", then "05.03.2024 09.07.03
    // (2).xls" if that exists.
    for (int n = 2; QFileInfo::exists(path); ++n) path = dir.filePath(stamp + QStringLiteral(" (%1)").arg(n) + suffix);
    return path;
}

QString ReportRun::execute()
{
    db::Transaction& tx = *env_.transaction;
    std::unique_ptr<MapSelectionTable> map;
    // Whatever ends the run, the map table goes with it.
    struct MapGuard {
        std::unique_ptr<MapSelectionTable>& map;
        // The guard refers to the pointer, so it sees a table made later and does nothing after
        // reset(). It is declared before the workbook and the context, which are therefore gone
        // when it drops the table.
        std::function<void()> release;
        ~MapGuard()
        {
            if (!map) return;
            // An exception must not leave a destructor, least of all while another one is already
            // under way.
            try { map->drop(release); } catch (const std::exception&) {}
        }
    } mapGuard{map, env_.endSharedTransaction};

    if (inputs_.karta) {
        MapSelectionTable::dropLeftovers(*env_.database, env_.dbUser);
        map = std::make_unique<MapSelectionTable>(*env_.database, env_.dbUser);
        map->create(env_.now());
        if (!env_.map) throw ReportRefused(QStringLiteral("Нет выделенных участков!"), QStringLiteral("Ошибка!"));
        map->fill(*env_.map);
    }
    // Built after the map table, whose name is one of the parameters.
    const ReportParams params = buildReportParams(inputs_, env_.workingDate, map ? map->name() : QString());
    excel::Workbook workbook;
    RowProgress progress(tx, env_.showCount);
    ReportContext context{tx, inputs_, params, env_.widths, workbook, progress, map.get()};
    if (definition_.build) definition_.build(context);

    const QString path = reportFileName(inputs_.dir, env_.now(), definition_.fileSuffix);
    workbook.saveAs(path);
    if (map) {
        try {
            map->drop(env_.endSharedTransaction);
        } catch (const ReportRefused& e) {
            // The file is already saved, so a refused drop becomes a warning instead of failing
            // the run.
            warning_ = e.message();
        }
        // Emptying the pointer keeps mapGuard from trying the drop a second time.
        map.reset();
    }
    opened_ = env_.opener && workbook.show(*env_.opener);
    return path;
}

} // namespace land::reports
