/*
 * Checks and writes changes to the plot tree in T_LAND: merging plots into one, splitting one into
 * several, and moving one under another parent. Each public operation first reads the plots with
 * plot() and runs the require* checks, which refuse by throwing OperationRefused while nothing is
 * written yet. The writes then go as a lambda through asOneUnit, which sets a savepoint, runs them
 * and commits. All queries share the caller's transaction, so the checks and the writes work
 * through the same one.
 */
#include "LandOperations.h"

#include "core/Access.h"
#include "core/PrefixedId.h"
#include "core/Session.h"
#include "core/Uni_IN_LOG.h"
#include "core/Uni_Status.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QSet>

namespace land::plots {
namespace {

// One name serves both the Execute check in requireRights and the calls, so the right checked is
// that of the procedure run.
const QString kStatusProcedure = QStringLiteral("PR_CHANGE_STATUS_LAND");
// This text refuses the plot being moved; the next one refuses the target it is dropped on.
const QString kCannotMove = QStringLiteral("Перемещение невозможно!");
const QString kCannotBind = QStringLiteral("Привязка невозможна!");
const QString kOwnDescendant = QStringLiteral("Участок не может быть подчинен самому себе или своему потомку!");
// The log rows are the land card's: its caption, its table, insert (2) and edit (3).
const QString kLogMode = QStringLiteral("Земельные участки");
const QString kTable = QStringLiteral("T_LAND");
constexpr int kInsert = 2;
constexpr int kEdit = 3;
constexpr int kCadNumLength = 25;
// Deeper than any cadastral tree; a walk stops there even on a cycle left by old data.
constexpr int kMaxDepth = 1000;

core::Session& s() { return core::session(); }

// The server's district rule: a regional user works on every district's plots, a district's
// user on its own district's and on plots of no district.
void requireOwnDistrict(const PlotState& p)
{
    // A prefix of 0 stands for no district. With a user prefix of 5, plots of 0 and 5 pass and a
    // plot of 7 is refused, unless the user is regional.
    if (s().isRegionalUser() || p.localPrefix == 0 || p.localPrefix == s().state.UserLocalPrefix) return;
    throw OperationRefused(QStringLiteral("Участок %1 другого муниципального района: операция невозможна!").arg(p.cadNum));
}

// Applied to both ends of a move: a closed plot can neither leave its parent nor take in another
// plot.
bool closed(int status) { return status == core::StatusConfirmed || status == core::StatusArchived; }

// Runs the savepoint commands of asOneUnit, which carry no parameters and return no rows.
void statement(db::Transaction& tx, const char* text)
{
    db::Query q(tx, QString::fromLatin1(text));
    q.setParamCheck(false);
    q.execute();
}

} // namespace

// Only a reference is kept, so the transaction must outlive this object.
LandOperations::LandOperations(db::Transaction& transaction) : tx_(transaction) {}

// Splitting keeps empty pieces, so "12, 13" gives "12" and "13", while "12,,13", "12," and an
// empty text are all refused. Length and duplicates are left to split().
QStringList LandOperations::parseParts(const QString& text)
{
    QStringList parts;
    for (const QString& raw : text.split(QLatin1Char(','))) {
        const QString part = raw.trimmed();
        if (part.isEmpty()) throw OperationRefused(QStringLiteral("В списке участков для разбиения есть пустой номер!"));
        parts << part;
    }
    return parts;
}

PlotState LandOperations::plot(qint64 id)
{
    db::Query q(tx_, QStringLiteral("select ID, PARENT_ID, CAD_NUM, STATUS, IDENTIFY, LOCAL_PREFIX from T_LAND "
                                    "where ID = :ID and IDENTIFY <> 3"));
    q.setParam(QStringLiteral("ID"), id);
    q.execute();
    // An unknown ID, a deleted row and a non-positive ID all end in the same refusal, so callers
    // get a real row or an exception.
    if (id <= 0 || q.eof()) throw OperationRefused(QStringLiteral("Участок не найден (ID %1)!").arg(id));
    PlotState p;
    p.id = q.value(0).toLongLong();
    // A NULL parent becomes 0, the value that means top level throughout; insertPlot turns it back
    // into NULL.
    p.parent = q.value(1).isNull() ? 0 : q.value(1).toLongLong();
    p.cadNum = q.value(2).toString();
    p.status = q.value(3).toInt();
    p.identify = q.value(4).toInt();
    p.localPrefix = q.value(5).toInt();
    return p;
}

// Update on T_LAND is needed in every case. New plots add Insert and the right to G_LAND, from
// which their IDs come; archiving adds the status procedure. A re-parented new plot therefore
// needs Update alone and no working district.
void LandOperations::requireRights(bool newPlots, bool archive)
{
    const bool allowed = core::CheckAccess(QStringLiteral("T_LAND"), core::Update)
        && (!newPlots
            || (core::CheckAccess(QStringLiteral("T_LAND"), core::Insert)
                && core::CheckAccess(QStringLiteral("G_LAND"), core::Execute)))
        && (!archive || core::CheckAccess(kStatusProcedure, core::Execute));
    if (!allowed) throw OperationRefused(QStringLiteral("Недостаточно прав для операции над участками!"));
    if ((newPlots || archive) && s().work.WorkLocalPrefix() == 0)
        throw OperationRefused(QStringLiteral("Задайте муниципальный район в настройках системы!"));
}

void LandOperations::requireNumber(const QString& cadNum)
{
    if (cadNum.trimmed().isEmpty()) throw OperationRefused(QStringLiteral("Не задан кадастровый номер участка!"));
    // The length is taken after trimming, as insertPlot stores the trimmed number: 25 characters
    // with spaces around them pass, 26 do not.
    if (cadNum.trimmed().size() > kCadNumLength)
        throw OperationRefused(
            QStringLiteral("Кадастровый номер «%1»: не более %2 символов").arg(cadNum.trimmed()).arg(kCadNumLength));
}

void LandOperations::requireOperand(const PlotState& p)
{
    if (p.status == core::StatusArchived)
        throw OperationRefused(QStringLiteral("Участок %1 архивный: операция невозможна!").arg(p.cadNum));
    requireOwnDistrict(p);
    // Children under an archived plot would drop out of the tree.
    if (hasLiveChildren(p.id))
        throw OperationRefused(QStringLiteral("У участка %1 есть дочерние участки: операция невозможна!").arg(p.cadNum));
}

// Quarter 0 or below means the top level and needs no check. Otherwise the quarter must not be one
// of the leaving plots or lie below one, or the new plot would hang under a plot that is being
// archived.
void LandOperations::requireQuarter(qint64 quarter, const QList<qint64>& leaving)
{
    if (quarter <= 0) return;
    const PlotState q = plot(quarter);
    if (q.status == core::StatusArchived)
        throw OperationRefused(QStringLiteral("Квартал %1 архивный!").arg(q.cadNum));
    for (qint64 id : leaving)
        if (isUnder(quarter, id)) throw OperationRefused(kOwnDescendant);
}

// Climbs from id through PARENT_ID, starting with id itself, so a plot counts as under itself.
// With 7 under 5 under 2, isUnder(7, 2) visits 7, 5 and 2 and returns true; isUnder(2, 7) reaches
// the top and returns false.
bool LandOperations::isUnder(qint64 id, qint64 ancestor)
{
    db::Query q(tx_, QStringLiteral("select PARENT_ID from T_LAND where ID = :ID"));
    QSet<qint64> seen;
    // A repeated ID ends the climb, so a cycle gives false instead of an endless loop.
    for (qint64 up = id; up > 0 && !seen.contains(up) && seen.size() < kMaxDepth;) {
        if (up == ancestor) return true;
        seen.insert(up);
        q.setParam(QStringLiteral("ID"), up);
        q.execute();
        up = q.eof() || q.value(0).isNull() ? 0 : q.value(0).toLongLong();
        // The one query is run again for each level, so its cursor is closed before the next
        // parameter is set.
        q.close();
    }
    return false;
}

bool LandOperations::hasLiveChildren(qint64 id)
{
    // One row is enough to answer, so the select stops at the first match.
    db::Query q(tx_, QStringLiteral("select first 1 1 from T_LAND where PARENT_ID = :ID and IDENTIFY <> 3 and STATUS <> 3"));
    q.setParam(QStringLiteral("ID"), id);
    q.execute();
    return !q.eof();
}

qint64 LandOperations::insertPlot(qint64 parent, const QString& cadNum, qint64 origin, qint64 kolkhoz)
{
    // The rules of a new plot of the card: its prefixed ID, the working district and date,
    // status and synchronisation state new.
    const qint64 id = core::PrefixedID(tx_, QStringLiteral("G_LAND"));
    db::Query q(tx_, QStringLiteral("insert into T_LAND (ID, PARENT_ID, CAD_NUM, KOLKHOZ_ID, INTERNAL_ID1, LOCAL_PREFIX, "
                                    "BEGIN_DATE, STATUS, IDENTIFY) values (:ID, :PARENT_ID, :CAD_NUM, :KOLKHOZ_ID, "
                                    ":INTERNAL_ID1, :LOCAL_PREFIX, :BEGIN_DATE, 0, 0)"));
    q.setParam(QStringLiteral("ID"), id);
    q.setParam(QStringLiteral("PARENT_ID"), parent > 0 ? QVariant(parent) : QVariant());
    q.setParam(QStringLiteral("CAD_NUM"), cadNum.trimmed());
    q.setParam(QStringLiteral("KOLKHOZ_ID"), kolkhoz > 0 ? QVariant(kolkhoz) : QVariant());
    // The new row points back to the plot it came from: the first one in a merge, the divided one
    // in a split.
    q.setParam(QStringLiteral("INTERNAL_ID1"), origin);
    q.setParam(QStringLiteral("LOCAL_PREFIX"), s().work.WorkLocalPrefix());
    q.setParam(QStringLiteral("BEGIN_DATE"), s().work.WorkingDate);
    q.execute();
    core::LogOperation(kLogMode, kTable, kInsert, static_cast<double>(id), {}, false);
    return id;
}

void LandOperations::archiveAsDeleted(qint64 id)
{
    // The last argument is 1 here, while move() passes 0 and goes on with the row ID the procedure
    // returns.
    core::changeStatus(tx_, kStatusProcedure, QStringLiteral("VLAND_ID"), static_cast<double>(id),
                       core::StatusArchived, 1);
}

// IDENTIFY 1 becomes 2 and other values stay. The status is tested again in the update itself, so
// a row closed or deleted since the checks matches nothing.
void LandOperations::reparent(qint64 id, qint64 parent)
{
    db::Query q(tx_, QStringLiteral("update T_LAND set PARENT_ID = :PARENT_ID, IDENTIFY = iif(IDENTIFY = 1, 2, IDENTIFY) "
                                    "where ID = :ID and STATUS in (0, 1) and IDENTIFY <> 3"));
    q.setParam(QStringLiteral("PARENT_ID"), parent);
    q.setParam(QStringLiteral("ID"), id);
    q.execute();
    // Thrown inside asOneUnit, this also undoes the archiving that move() may have done just
    // before.
    if (q.rowsAffected() != 1) throw db::DbError(QStringLiteral("Запись изменена другим пользователем. Обновите данные."));
}

// The rollback reaches back only to the savepoint, so earlier work in the same transaction
// survives a failure. On success commitRetaining commits that earlier work together with the
// operation.
template <typename F> void LandOperations::asOneUnit(int action, F&& write)
{
    statement(tx_, "savepoint LAND_OPERATION");
    try {
        write();
        statement(tx_, "release savepoint LAND_OPERATION only");
    } catch (const std::exception& e) {
        try {
            statement(tx_, "rollback to savepoint LAND_OPERATION");
        } catch (const db::DbError&) {
            // A lost connection undoes the whole transaction anyway.
        }
        const auto* d = dynamic_cast<const db::DbError*>(&e);
        // Logged after the rollback, so that undoing the savepoint cannot take the failure row
        // with it. A DbError gives its own text, other exceptions their what().
        core::LogFailure(kLogMode, kTable, action, 0, d ? d->text() : QString::fromUtf8(e.what()));
        // Rethrown with its original type, so the caller never receives a result for an undone
        // operation.
        throw;
    }
    tx_.commitRetaining();
}

OperationResult LandOperations::merge(const QList<qint64>& plots, qint64 quarter, const QString& cadNum, qint64 kolkhoz)
{
    if (plots.isEmpty()) throw OperationRefused(QStringLiteral("Не заданы Участки для объединения!"));
    requireRights(true, true);
    requireNumber(cadNum);
    QSet<qint64> seen;
    for (qint64 id : plots) {
        // Read before the duplicate test so that the refusal can name the cadastral number.
        const PlotState p = plot(id);
        if (seen.contains(id))
            throw OperationRefused(QStringLiteral("Участок %1 выбран для объединения дважды!").arg(p.cadNum));
        seen.insert(id);
        requireOperand(p);
    }
    requireQuarter(quarter, plots);

    OperationResult result;
    result.parent = quarter > 0 ? quarter : 0;
    asOneUnit(kInsert, [&] {
        // The merged plot is inserted first because its ID goes into every source row. Merging 10
        // and 11 into 50 stores 10 in INTERNAL_ID1 of plot 50, and 50 in INTERNAL_ID2 of both
        // sources.
        const qint64 merged = insertPlot(quarter, cadNum, plots.front(), kolkhoz);
        db::Query name(tx_, QStringLiteral("update T_LAND set INTERNAL_ID2 = :MERGED, IDENTIFY = iif(IDENTIFY = 1, 2, IDENTIFY) "
                                           "where ID = :ID"));
        for (qint64 id : plots) {
            archiveAsDeleted(id);
            name.setParam(QStringLiteral("MERGED"), merged);
            name.setParam(QStringLiteral("ID"), id);
            name.execute();
        }
        result.created = {merged};
        result.show = merged;
    });
    return result;
}

OperationResult LandOperations::split(qint64 plotId, const QStringList& parts, qint64 quarter, qint64 kolkhoz)
{
    if (parts.isEmpty()) throw OperationRefused(QStringLiteral("Не заданы Участки для разбиения!"));
    requireRights(true, true);
    QSet<QString> numbers;
    for (const QString& part : parts) {
        requireNumber(part);
        // Compared in trimmed form, as stored, so "12" and " 12 " count as the same number.
        if (numbers.contains(part.trimmed()))
            throw OperationRefused(QStringLiteral("Номер участка %1 задан дважды!").arg(part.trimmed()));
        numbers.insert(part.trimmed());
    }
    requireOperand(plot(plotId));
    requireQuarter(quarter, {plotId});

    OperationResult result;
    result.parent = quarter > 0 ? quarter : 0;
    asOneUnit(kInsert, [&] {
        for (const QString& part : parts) result.created << insertPlot(quarter, part, plotId, kolkhoz);
        archiveAsDeleted(plotId);
        // The list is never empty here, since an empty parts list was refused at the start.
        result.show = result.created.back();
    });
    return result;
}

// move() calls this again, so a plot closed since the user began the move is still refused.
PlotState LandOperations::startMove(qint64 id)
{
    const PlotState p = plot(id);
    if (closed(p.status)) throw OperationRefused(kCannotMove);
    return p;
}

OperationResult LandOperations::move(qint64 id, qint64 target)
{
    // Tested first and the only refusal with keepPending set, so dropping a plot on itself lets
    // the user choose another target.
    if (id == target) throw OperationRefused(kCannotBind, true);
    const PlotState moved = startMove(id);
    const PlotState to = plot(target);
    if (closed(to.status)) throw OperationRefused(kCannotBind);
    // With 7 under 5, moving 5 to 7 is refused, since it would close the tree into a loop.
    if (isUnder(target, id)) throw OperationRefused(kOwnDescendant);
    requireOwnDistrict(moved);
    // Only an active plot goes through the status procedure, so only then are that right and a
    // working district required.
    requireRights(false, moved.status == core::StatusActive);

    OperationResult result;
    result.parent = target;
    asOneUnit(kEdit, [&] {
        qint64 row = id;
        // An active plot keeps its version under the old parent as an archived copy; the live
        // row the procedure returns is re-parented.
        if (moved.status == core::StatusActive)
            row = core::changeStatus(tx_, kStatusProcedure, QStringLiteral("VLAND_ID"), static_cast<double>(id),
                                     core::StatusArchived, 0);
        reparent(row, target);
        // Log and result use row, not id, because for an active plot the live row is the one the
        // procedure returned.
        core::LogOperation(kLogMode, kTable, kEdit, static_cast<double>(row), {}, false);
        result.show = row;
    });
    return result;
}

} // namespace land::plots
