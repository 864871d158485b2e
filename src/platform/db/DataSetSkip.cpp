// A dataset's reading ahead: a row found far beyond the rows read, and the rows between read
// only when something reaches them.
#include "DataSet.h"

#include "DbError.h"
#include "Query.h"
#include "SqlParams.h"
#include "Transaction.h"

#include <QMetaObject>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace land::db {
namespace {

// Rows read above a row found by skipping ahead, for the view that shows it; and how many gaps
// a list may hold, each with a cursor open.
constexpr int kRowsAboveSkipTarget = 100;
constexpr int kMostGaps = 8;
constexpr qint64 kEveryRow = std::numeric_limits<qint32>::max();

QString quotedName(QString name)
{
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The select's rows from a row on, as many as asked.
QString windowSql(const QString& select)
{
    return QStringLiteral("select * from (") + select
        + QStringLiteral("\n) LAND$LIST offset :LAND$SKIP rows fetch next :LAND$TAKE rows only");
}

// The 0-based row of the select that holds the key (no row when none does), read on the
// server without sending the rows before it. The select's parameters, as the prepared `typed`
// describes them, become the block's inputs, so the select runs inside it as it stands.
QString positionSql(const QString& select, Query& typed, const QString& keyName, const QString& keyType)
{
    QStringList inputs;
    for (const QString& p : typed.paramNames()) {
        const QString type = typed.paramDeclaration(p);
        if (type.isEmpty() || !isPlainIdentifier(p)) return {};
        inputs << QStringLiteral("%1 %2 = :%1").arg(p, type);
    }
    inputs << QStringLiteral("LAND$KEY %1 = :LAND$KEY").arg(keyType);
    return QStringLiteral("execute block (") + inputs.join(QStringLiteral(", "))
        + QStringLiteral(")\nreturns (LAND$ROW BIGINT) as\ndeclare variable LAND$K ") + keyType
        + QStringLiteral(";\nbegin\n  LAND$ROW = 0;\n  for select ") + quotedName(keyName) + QStringLiteral(" from (")
        + select
        + QStringLiteral("\n) LAND$LIST into :LAND$K do\n  begin\n"
                         "    if (LAND$K = :LAND$KEY) then begin suspend; exit; end\n"
                         "    LAND$ROW = LAND$ROW + 1;\n  end\nend");
}

} // namespace


std::optional<int> DataSet::serverRowOf(const QVariant& key)
{
    // Positions hold while the buffer's rows are the server's, in the server's order.
    if (shifted_ || skipRefused_ || !selectQuery_ || key.isNull() || !readsInStoredOrder(selectSql_)) return std::nullopt;
    try {
        if (!positionQuery_) {
            const QString keyType = selectQuery_->columnDeclaration(keyColumn_);
            const QString sql = keyType.isEmpty()
                ? QString()
                : positionSql(selectSql_, *selectQuery_, fields_[static_cast<size_t>(keyColumn_)]->name, keyType);
            if (sql.isEmpty()) {
                skipRefused_ = true;
                return std::nullopt;
            }
            auto q = std::make_unique<Query>(tx(), sql);
            q->prepare();
            positionQuery_ = std::move(q);
        }
        Query& q = *positionQuery_;
        q.clearParams();
        for (const auto& [name, value] : openedWith_) q.setParam(name, value);
        q.setParam(QStringLiteral("LAND$KEY"), key);
        q.execute();
        const int row = q.eof() ? -1 : static_cast<int>(q.value(0).toLongLong());
        q.close();
        return row;
    } catch (const ValueRefused&) {
        return std::nullopt; // a key the column cannot hold: the plain search says so
    } catch (const DbError&) {
        // A select the server will not run inside a block (or from a row on) is read as before.
        skipRefused_ = true;
        positionQuery_.reset();
        return std::nullopt;
    }
}

void DataSet::runWindow(Query& q, int offset, qint64 rows)
{
    q.setDecodeRows(false);
    q.clearParams();
    for (const auto& [name, value] : openedWith_) q.setParam(name, value);
    q.setParam(QStringLiteral("LAND$SKIP"), offset);
    q.setParam(QStringLiteral("LAND$TAKE"), rows);
    q.execute();
    if (q.columnCount() != dataColumns_) throw DbError(QStringLiteral("%1: строки списка не совпадают").arg(name()));
}

std::unique_ptr<Query> DataSet::openWindow(int offset)
{
    auto q = std::make_unique<Query>(tx(), windowSql(selectSql_));
    runWindow(*q, offset, kEveryRow);
    return q;
}

bool DataSet::readAround(int row, const QVariant& key)
{
    auto holdsKey = [&] { return !rows_.isUnread(row) && sameKey(rows_.value(row, keyColumn_), key); };
    if (row < rows_.size()) { // among the unread rows
        readUnread(row);
        return holdsKey();
    }
    const int have = rows_.size();
    const int from = std::max(have, row - kRowsAboveSkipTarget);
    if (!more_ || from - have < 2 * chunkSize() || gaps_.size() >= kMostGaps) return haveRow(row) && holdsKey();
    std::unique_ptr<Query> cursor;
    try {
        cursor = openWindow(from);
    } catch (const ValueRefused&) {
        return false;
    } catch (const DbError&) {
        skipRefused_ = true;
        return false;
    }
    rows_.appendUnread(from - have);
    RowWriter packed;
    const int wanted = row - from + 1 + chunkSize();
    try {
        for (int got = 0; got < wanted && !cursor->eof(); ++got) {
            packed.clear();
            cursor->packRow(packed);
            rows_.append(packed);
            cursor->next();
        }
    } catch (...) {
        rows_.remove(have, rows_.size() - have);
        throw;
    }
    if (row >= rows_.size() || !holdsKey()) { // the server's rows moved meanwhile
        rows_.remove(have, rows_.size() - have);
        return false;
    }
    Gap gap;
    gap.first = have;
    gap.end = from;
    gap.cursor = std::move(selectQuery_); // it stands on the gap's first row
    gaps_.push_back(std::move(gap));
    selectQuery_ = std::move(cursor);
    more_ = !selectQuery_->eof();
    if (disabled_ == 0) emit rowsFetched(have, rows_.size() - 1);
    return true;
}

void DataSet::readUnread(int row)
{
    for (size_t g = 0; g < gaps_.size(); ++g) {
        const Gap& gap = gaps_[g];
        if (row < gap.first || row >= gap.end) continue;
        if (gap.misaligned) return; // shown empty until the realignment
        // Near its start the gap's own cursor reads on; further in, the rows from a little
        // above the asked one to the gap's end come in one statement.
        // Reading back from the gap's end doubles each time, so a walk to the top costs a few
        // statements, not one a chunk.
        if (row - gap.first < 2 * chunkSize()) readGapFront(g, row + chunkSize());
        else readGapBack(g, std::max(gap.first, std::min(row - chunkSize(), gap.end - 2 * gap.readBack)));
        return;
    }
}

std::vector<QVariant> DataSet::keysAfterGap(size_t g) const
{
    // The first few read rows after the gap: a row a cursor brings that is one of them ends the
    // gap (rows between were removed on the server meanwhile).
    const int next = g + 1 < gaps_.size() ? gaps_[g + 1].first : rows_.size();
    std::vector<QVariant> keys;
    for (int r = gaps_[g].end; r < std::min(next, gaps_[g].end + 8); ++r) keys.push_back(rows_.value(r, keyColumn_));
    return keys;
}

bool DataSet::isOneOf(const RowWriter& row, const std::vector<QVariant>& keys) const
{
    const QVariant key = RowStore::cell(row, keyColumn_);
    return std::any_of(keys.cbegin(), keys.cend(), [&](const QVariant& k) { return sameKey(key, k); });
}

void DataSet::readGapFront(size_t g, int until)
{
    Gap& gap = gaps_[g];
    Query& q = *gap.cursor;
    RowWriter packed;
    const std::vector<QVariant> after = keysAfterGap(g);
    const int stop = std::min(until, gap.end);
    while (gap.first < stop && !q.eof()) {
        packed.clear();
        q.packRow(packed);
        if (isOneOf(packed, after)) break; // fewer rows on the server than unread here
        rows_.fill(gap.first++, packed);
        q.next();
    }
    if (gap.first < gap.end && gap.first < stop) { // the cursor ended, or met the rows after
        realignLater(g);
        return;
    }
    if (gap.first < gap.end) return;
    packed.clear();
    if (!q.eof()) q.packRow(packed);
    if (!q.eof() && isOneOf(packed, after)) gaps_.erase(gaps_.begin() + static_cast<std::ptrdiff_t>(g));
    else realignLater(g); // more rows on the server than were unread here: the gap keeps its cursor
}

void DataSet::readGapBack(size_t g, int from)
{
    Gap& gap = gaps_[g];
    if (!windowQuery_) windowQuery_ = std::make_unique<Query>(tx(), windowSql(selectSql_));
    Query& q = *windowQuery_;
    // Up to the first read row after the gap, which must come last.
    runWindow(q, from, gap.end - from + 1);
    std::vector<RowWriter> read;
    for (int r = from; r <= gap.end && !q.eof(); ++r) {
        read.emplace_back();
        q.packRow(read.back());
        q.next();
    }
    q.close();
    if (static_cast<int>(read.size()) != gap.end - from + 1
        || !sameKey(RowStore::cell(read.back(), keyColumn_), rows_.value(gap.end, keyColumn_))) {
        realignLater(g); // the server's rows moved meanwhile: read the gap from its start
        return;
    }
    for (int r = from; r < gap.end; ++r) rows_.fill(r, read[static_cast<size_t>(r - from)]);
    gap.readBack = gap.end - from;
    gap.end = from;
    if (gap.first == gap.end) gaps_.erase(gaps_.begin() + static_cast<std::ptrdiff_t>(g));
}

void DataSet::readEveryGap()
{
    // Rows the server added or removed meanwhile come or go here, so the buffer may change
    // its length: views are told with a reset.
    bool reshaped = false;
    while (!gaps_.empty()) {
        Gap& gap = gaps_.front();
        Query& q = *gap.cursor;
        RowWriter packed;
        const std::vector<QVariant> after = keysAfterGap(0);
        int at = gap.first;
        while (!q.eof()) {
            packed.clear();
            q.packRow(packed);
            if (isOneOf(packed, after)) break;
            if (at < gap.end) {
                rows_.fill(at, packed);
            } else {
                rows_.insert(at, packed);
                ++gap.end;
                for (size_t g = 1; g < gaps_.size(); ++g) ++gaps_[g].first, ++gaps_[g].end;
                if (current_ >= at) ++current_;
                reshaped = true;
            }
            ++at;
            q.next();
        }
        // Rows still unread here are no longer on the server. Read rows it no longer has stay
        // until the list is opened again, as everywhere.
        const int drop = gap.end - at;
        if (drop > 0) {
            rows_.remove(at, drop);
            for (size_t g = 1; g < gaps_.size(); ++g) gaps_[g].first -= drop, gaps_[g].end -= drop;
            if (current_ >= at) current_ -= drop; // the current row is a read one
            reshaped = true;
        }
        gaps_.erase(gaps_.begin());
    }
    if (reshaped) notifyReset();
}

void DataSet::realignLater(size_t g)
{
    // Not while a view is reading rows: the buffer's length changes.
    gaps_[g].misaligned = true;
    QMetaObject::invokeMethod(
        this,
        [this, opening = opening_] {
            if (!active() || opening != opening_ || gaps_.empty()) return;
            try {
                readEveryGap();
            } catch (const DbError&) {
                // the next action that reads the rows reports it
            }
        },
        Qt::QueuedConnection);
}

} // namespace land::db
