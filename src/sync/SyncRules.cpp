#include "SyncRules.h"

#include "platform/db/DbError.h"
#include "platform/db/Numeric.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QDate>

namespace land::sync {

namespace {

const QString kParamState = QStringLiteral("pState");
const QString kParamDistrict = QStringLiteral("pLocal_Prefix");
const QString kParamRegion = QStringLiteral("pRegion");

// The order of names here fixes the order of values in each fetched row, so row[i] belongs to
// Columns[i]. Lookups by columnIndex and the binding in bindInsert rely on that.
QString columnList(const SyncTableDescriptor& table)
{
    QStringList names;
    for (const SyncColumn& c : table.Columns) names << c.name;
    return names.join(QStringLiteral(", "));
}

// A constant column becomes a literal, so the result reads like "NAME = :P_NAME, IDENTIFY = 1".
// Code that binds these statements must skip constant columns, because no parameter exists for
// them.
QString assignments(const std::vector<const SyncColumn*>& columns)
{
    QStringList parts;
    for (const SyncColumn* c : columns)
        parts << c->name + QStringLiteral(" = ") +
                     (c->kind == LiteralKind::Constant ? QStringLiteral("1") : QLatin1Char(':') + paramName(*c));
    return parts.join(QStringLiteral(", "));
}

// Wording for the duplicate-ID message only: a table without the column and a row with a null
// prefix both read as not specified.
QString districtText(const SyncTableDescriptor& table, const std::vector<QVariant>& row)
{
    const int at = table.columnIndex(QStringLiteral("LOCAL_PREFIX"));
    if (at < 0) return QStringLiteral("не указан");
    const QVariant& v = row.at(static_cast<std::size_t>(at));
    return v.isNull() ? QStringLiteral("не указан") : v.toString();
}

// A missing row and a null IDENTIFY both give no value, which compares unequal to every state.
// Callers therefore treat either one as neither synchronised nor deleted.
std::optional<int> identifyOf(const SyncTableDescriptor& table, const std::optional<std::vector<QVariant>>& row)
{
    if (!row) return std::nullopt;
    const QVariant& v = row->at(static_cast<std::size_t>(table.identifyIndex()));
    if (v.isNull()) return std::nullopt;
    return v.toInt();
}

// Builds text for people to read, not SQL to run; statements take their values as parameters.
QString literal(const SyncColumn& column, const QVariant& value, const QLocale& locale)
{
    const QString shown = value.isNull() ? QString() : displayText(value, locale);
    // The mask has a fixed length, so the text tells whether a password is set but not how long it
    // is.
    if (column.masked) return isBlank(shown) ? QStringLiteral("NULL") : kPasswordMask;
    return column.kind == LiteralKind::Quoted ? QuotedOrNull(shown) : NumberOrNull(shown);
}

} // namespace

// The parameters have been moved from by the time utf8_ is built, so it reads the member
// userText_. That works because userText_ is declared before utf8_ in the class; keep that order.
// what() returns a pointer into utf8_.
SyncFailure::SyncFailure(QString userText, QString logText, bool connectionLost, QVariant recordId)
    : userText_(std::move(userText)), logText_(std::move(logText)), connectionLost_(connectionLost),
      recordId_(std::move(recordId)), utf8_(userText_.toStdString())
{
}

SyncFailure SyncFailure::ofRow(const SyncTableDescriptor& table, const QVariant& id, const std::exception& error)
{
    // A failure that already names its table and row, such as the duplicate-ID one from
    // TransferNewRows, passes through unchanged instead of being wrapped in a second, more general
    // message.
    if (const auto* known = dynamic_cast<const SyncFailure*>(&error)) return *known;
    const QString row = id.isNull() ? QStringLiteral("таблица %1").arg(table.Name)
                                    : QStringLiteral("таблица %1, запись ID %2").arg(table.Name, id.toString());
    const QString user = QStringLiteral("%1 (%2): %3").arg(kTransferErrorText, row, db::userReason(error));
    // A database error supplies its own full text for the log; other exceptions have only what().
    // The user's text leaves this part out.
    const auto* dbError = dynamic_cast<const db::DbError*>(&error);
    const QString server = dbError ? dbError->text() : QString::fromUtf8(error.what());
    return SyncFailure(user, user + QStringLiteral("\n") + server, db::isConnectionLost(error), id);
}

bool isBlank(const QString& text)
{
    // Tabs and line breaks count as blank along with the space, but a no-break space (U+00A0) does
    // not. Empty text is blank because the loop finds nothing.
    for (const QChar ch : text)
        if (ch.unicode() > 0x20) return false;
    return true;
}

QString QuotedOrNull(const QString& text)
{
    return isBlank(text) ? QStringLiteral("NULL") : QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString NumberOrNull(const QString& text)
{
    return isBlank(text) ? QStringLiteral("NULL") : text;
}

QString displayText(const QVariant& value, const QLocale& locale)
{
    if (value.isNull()) return {};
    // Numeric is a registered custom type without a QMetaType constant of its own, so it is tested
    // before the switch. Its text is used digit for digit, without a detour through double.
    if (value.userType() == qMetaTypeId<db::Numeric>()) {
        QString s = value.value<db::Numeric>().toString();
        return s.replace(QLatin1Char('.'), locale.decimalPoint());
    }
    switch (value.typeId()) {
    case QMetaType::QDate: return locale.toString(value.toDate(), QLocale::ShortFormat);
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3, or 0,3 where
    // the locale uses a comma.
    case QMetaType::Double: return QString::number(value.toDouble(), 'g', 15).replace(QLatin1Char('.'), locale.decimalPoint());
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: return QString::number(value.toLongLong());
    default: return value.toString();
    }
}

QVariant writtenValue(const SyncColumn& column, const QVariant& value)
{
    // Tested before the null check, so a constant column gives 1 even when the source value is
    // null.
    if (column.kind == LiteralKind::Constant) return 1;
    if (value.isNull()) return {};
    // Text made up only of blanks is stored as NULL, so "  " in the source arrives as NULL in the
    // target. Other text keeps its leading and trailing spaces.
    if (value.typeId() == QMetaType::QString && isBlank(value.toString())) return {};
    return value;
}

QString recordText(const SyncTableDescriptor& table, const std::vector<QVariant>& row, const QLocale& locale)
{
    QString text;
    const auto columns = table.ConflictText();
    for (std::size_t n = 0; n < columns.size(); ++n) {
        const SyncColumn& c = *columns[n];
        // ConflictText is a selection of columns with its own positions, so the value is found by
        // column name; n serves only for the label.
        const QVariant& v = row.at(static_cast<std::size_t>(table.columnIndex(c.name)));
        text += table.pairLabel(static_cast<int>(n)) + literal(c, v, locale);
    }
    return text;
}

QString operationText(std::optional<int> identify)
{
    if (identify == IdentifyChanged) return kOperationEdit;
    if (identify == IdentifyDeleted) return kOperationDelete;
    return {};
}

QStringList Conflict::gridCells(Side side) const
{
    const ConflictVersion& v = version(side);
    return {chosen == side ? QStringLiteral(" ") : QString(), table->Name, v.idText, v.recordText, v.operation};
}

// The ID column maps to P_ID, the same name that the WHERE clauses of the by-ID statements use.
QString paramName(const SyncColumn& column) { return QStringLiteral("P_") + column.name; }

QString selectSourceSql(const SyncTableDescriptor& table)
{
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE IDENTIFY = :%3").arg(columnList(table), table.relation(), kParamState);
    if (table.DistrictFilter)
        sql += QStringLiteral(" AND (CAST(:%1 AS INTEGER) = CAST(:%2 AS INTEGER) OR LOCAL_PREFIX = :%1"
                              " OR LOCAL_PREFIX = :%2 OR LOCAL_PREFIX IS NULL)")
                   .arg(kParamDistrict, kParamRegion);
    return sql;
}

QString selectByIdSql(const SyncTableDescriptor& table)
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE ID = :P_ID").arg(columnList(table), table.relation());
}

QString insertSql(const SyncTableDescriptor& table)
{
    QStringList values;
    for (const SyncColumn& c : table.Columns)
        values << (c.kind == LiteralKind::Constant ? QStringLiteral("1") : QLatin1Char(':') + paramName(c));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table.relation(), columnList(table), values.join(QStringLiteral(", ")));
}

QString overwriteSql(const SyncTableDescriptor& table)
{
    return QStringLiteral("UPDATE %1 SET %2 WHERE ID = :P_ID").arg(table.relation(), assignments(table.OverwriteList()));
}

QString overwriteReturningSql(const SyncTableDescriptor& table, bool synchronisedOnly)
{
    // The ID it gives back says whether a row was written, in the statement's own round trip.
    return overwriteSql(table) + (synchronisedOnly ? QStringLiteral(" AND IDENTIFY = 1") : QString())
         + QStringLiteral(" RETURNING ID");
}

QString conflictWriteSql(const SyncTableDescriptor& table)
{
    auto columns = table.ConflictText();
    QString set = assignments(columns);
    return QStringLiteral("UPDATE %1 SET %2, IDENTIFY = 1 WHERE ID = :P_ID").arg(table.relation(), set);
}

QString markSql(const SyncTableDescriptor& table)
{
    return QStringLiteral("UPDATE %1 SET IDENTIFY = 1 WHERE ID = :P_ID").arg(table.relation());
}

QString deleteSql(const SyncTableDescriptor& table)
{
    return QStringLiteral("DELETE FROM %1 WHERE ID = :P_ID").arg(table.relation());
}

// The statements of one table in one phase, prepared once for all its rows.
struct SyncTransfer::Statements {
    Statements(const SyncTableDescriptor& table, db::Transaction& source, db::Transaction& target)
        : readTarget(target, selectByIdSql(table)), insertTarget(target, insertSql(table)),
          overwriteTarget(target, overwriteReturningSql(table, false)),
          overwriteSynchronised(target, overwriteReturningSql(table, true)),
          deleteTarget(target, deleteSql(table)),
          markSource(source, markSql(table)), deleteSource(source, deleteSql(table))
    {
    }

    std::optional<Row> targetRow(const QVariant& id)
    {
        readTarget.setParam(QStringLiteral("P_ID"), id);
        readTarget.execute();
        std::optional<Row> row;
        if (!readTarget.eof()) row = readTarget.row();
        // The row is copied out before the close, which leaves the statement free to run again for
        // the next ID.
        readTarget.close();
        return row;
    }

    // Sets only the ID; a statement with further parameters, such as the overwrite, must have them
    // bound beforehand.
    static void byId(db::Query& q, const QVariant& id)
    {
        q.setParam(QStringLiteral("P_ID"), id);
        q.execute();
    }

    db::Query readTarget;
    db::Query insertTarget;
    db::Query overwriteTarget;
    db::Query overwriteSynchronised;
    db::Query deleteTarget;
    db::Query markSource;
    db::Query deleteSource;
};

// The options are copied, but the conflict list is held by reference and must outlive this object.
// Both passes add to the same list.
SyncTransfer::SyncTransfer(const SyncOptions& options, std::vector<Conflict>& conflicts)
    : options_(options), conflicts_(conflicts)
{
}

// Keeps plain pointers without ownership, so both transactions must stay open until the pass is
// over.
void SyncTransfer::bindPass(int pass, db::Transaction& source, db::Transaction& target)
{
    pass_ = pass;
    source_ = &source;
    target_ = &target;
}

std::vector<SyncTransfer::Row> SyncTransfer::sourceRows(const SyncTableDescriptor& table, int state)
{
    db::Query q(*source_, selectSourceSql(table));
    q.setParam(kParamState, state);
    if (table.DistrictFilter) {
        q.setParam(kParamDistrict, options_.district);
        q.setParam(kParamRegion, options_.regionLocalPrefix);
    }
    std::vector<Row> rows;
    // The whole result is read into memory before the caller changes any row, so marking or
    // deleting source rows does not disturb an open cursor.
    for (q.execute(); !q.eof(); q.next()) rows.push_back(q.row());
    return rows;
}

bool SyncTransfer::overwrite(db::Query& update, const SyncTableDescriptor& table, const Row& source)
{
    for (const SyncColumn* c : table.OverwriteList())
        if (c->kind != LiteralKind::Constant)
            update.setParam(paramName(*c), writtenValue(*c, source[static_cast<std::size_t>(table.columnIndex(c->name))]));
    Statements::byId(update, source[static_cast<std::size_t>(table.idIndex())]);
    return !update.eof() && !update.value(0).isNull();
}

namespace {

void bindInsert(db::Query& insert, const SyncTableDescriptor& table, const std::vector<QVariant>& row)
{
    for (std::size_t i = 0; i < table.Columns.size(); ++i) {
        const SyncColumn& c = table.Columns[i];
        if (c.kind != LiteralKind::Constant) insert.setParam(paramName(c), writtenValue(c, row[i]));
    }
    insert.execute();
}

} // namespace

void SyncTransfer::TransferNewRows(const SyncTableDescriptor& table)
{
    current_ = QVariant();
    const auto rows = sourceRows(table, IdentifyNew);
    if (rows.empty()) return;
    Statements s(table, *source_, *target_);
    const auto idAt = static_cast<std::size_t>(table.idIndex());
    for (const Row& row : rows) {
        const QVariant& id = row[idAt];
        current_ = id;
        // Both databases commit together, so a row cannot be half carried: a target row with
        // the same ID is another record (a database restored from an older copy issues IDs
        // again), and overwriting it would replace a different, synchronised record. The
        // target's key tells, so the target is read only then.
        try {
            bindInsert(s.insertTarget, table, row);
        } catch (const db::DbError& e) {
            if (!e.isDuplicateKey()) throw;
            const std::optional<Row> target = s.targetRow(id);
            if (!target) {
                // The key is held by a transaction not yet committed: another run of this
                // district, or one cut off whose attachment the server has not ended yet.
                const QString message =
                    QStringLiteral("%1 Таблица %2, запись ID %3: запись ещё занята другой синхронизацией, которая"
                                   " выполняется или завершается на сервере. Ничего не записано; повторите"
                                   " синхронизацию через минуту.")
                        .arg(kTransferErrorText, table.Name, id.toString());
                throw SyncFailure(message, message + QStringLiteral("\n") + e.text(), false, id);
            }
            const QString message =
                QStringLiteral("%1 Таблица %2, запись ID %3: в базе %4 уже есть запись с этим ID (район записи"
                               " базы %5: %6, район записи базы %4: %7). Запись не перенесена; её ID нужно"
                               " исправить администратору.")
                    .arg(kTransferErrorText, table.Name, id.toString(),
                         pass_ == 1 ? QStringLiteral("района") : QStringLiteral("главной"),
                         pass_ == 1 ? QStringLiteral("главной") : QStringLiteral("района"),
                         districtText(table, row), districtText(table, *target));
            throw SyncFailure(message, message, false, id);
        }
        Statements::byId(s.markSource, id);
    }
}

void SyncTransfer::TransferChangedRows(const SyncTableDescriptor& table, int pass)
{
    current_ = QVariant();
    pass_ = pass;
    const auto rows = sourceRows(table, IdentifyChanged);
    if (rows.empty()) return;
    Statements s(table, *source_, *target_);
    const auto idAt = static_cast<std::size_t>(table.idIndex());
    for (const Row& row : rows) {
        const QVariant& id = row[idAt];
        current_ = id;
        // The target is read only when the update cannot decide: a workstation that decides
        // every record overwrites whatever the target holds, the regional one a synchronised
        // target only; the rest is a missing row or a conflict.
        if (overwrite(options_.regional() ? s.overwriteSynchronised : s.overwriteTarget, table, row)) {
            Statements::byId(s.markSource, id);
            continue;
        }
        const std::optional<Row> target = s.targetRow(id);
        if (!options_.regional() || identifyOf(table, target) == IdentifySynchronised) {
            // A target that lacks the row receives it whole; marking the source alone
            // would lose the change for good.
            if (target) overwrite(s.overwriteTarget, table, row);
            else bindInsert(s.insertTarget, table, row);
            Statements::byId(s.markSource, id);
        } else {
            AddConflictRows(table, pass, Phase::ChangedRows, row, target);
        }
    }
}

// If both sides are in state 3, the row is deleted from both. If the target is in another state or
// missing, the regional workstation gets a conflict, and other workstations delete on both sides.
// Deleting an absent target row simply affects no rows.
void SyncTransfer::TransferDeletedRows(const SyncTableDescriptor& table, int pass)
{
    current_ = QVariant();
    pass_ = pass;
    const auto rows = sourceRows(table, IdentifyDeleted);
    if (rows.empty()) return;
    Statements s(table, *source_, *target_);
    const auto idAt = static_cast<std::size_t>(table.idIndex());
    for (const Row& row : rows) {
        const QVariant& id = row[idAt];
        current_ = id;
        const std::optional<Row> target = s.targetRow(id);
        if (identifyOf(table, target) == IdentifyDeleted || !options_.regional()) {
            Statements::byId(s.deleteTarget, id);
            Statements::byId(s.deleteSource, id);
        } else {
            AddConflictRows(table, pass, Phase::DeletedRows, row, target);
        }
    }
}

bool SyncTransfer::ConflictRowExists(const SyncTableDescriptor& table, const QVariant& id) const
{
    for (const Conflict& c : conflicts_)
        if (c.table == &table && c.id == id) return true;
    return false;
}

ConflictVersion SyncTransfer::makeVersion(const SyncTableDescriptor& table, const std::optional<Row>& row,
                                          const QString& operation) const
{
    ConflictVersion v;
    v.operation = operation;
    // A missing row keeps the defaults of the other fields: exists is false, and the texts and
    // values are empty.
    if (!row) return v;
    v.exists = true;
    v.values = *row;
    v.idText = displayText((*row)[static_cast<std::size_t>(table.idIndex())], options_.locale);
    v.identify = identifyOf(table, row);
    v.recordText = recordText(table, *row, options_.locale);
    return v;
}

void SyncTransfer::AddConflictRows(const SyncTableDescriptor& table, int pass, Phase phase, const Row& source,
                                   const std::optional<Row>& target)
{
    const QVariant id = source[static_cast<std::size_t>(table.idIndex())];
    // A record changed on both sides is met in pass 1 from the main database and again in pass 2
    // from the district's. The first entry stands, so the user decides once.
    if (ConflictRowExists(table, id)) return;
    Conflict c;
    // The conflict keeps a pointer to the descriptor, which must live until the choices have been
    // applied.
    c.table = &table;
    c.id = id;
    ConflictVersion sourceVersion =
        makeVersion(table, source, phase == Phase::DeletedRows ? kOperationDelete : kOperationEdit);
    // The source's operation follows from the phase, the target's from its own IDENTIFY. A
    // synchronised or missing target gets an empty operation.
    ConflictVersion targetVersion = makeVersion(table, target, operationText(identifyOf(table, target)));
    // Source and target change places between passes, but main and district must not: in pass 1
    // the source is the main database, in pass 2 the district's.
    if (pass == 1) {
        c.main = std::move(sourceVersion);
        c.district = std::move(targetVersion);
    } else {
        c.main = std::move(targetVersion);
        c.district = std::move(sourceVersion);
    }
    conflicts_.push_back(std::move(c));
}

} // namespace land::sync
