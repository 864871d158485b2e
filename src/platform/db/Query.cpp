/*
 * Runs SQL statements through the Firebird client and moves values between QVariant and the
 * client's raw message buffers. prepare() turns named parameters into positional ones, has the
 * server describe them and builds a Slot for each field. bind() then converts all values before
 * writing inBuffer, and executeOnce() either opens a cursor or runs the statement directly. Rows
 * land in outBuffer, which readRow() walks for one of two sinks: QVariants for value(), or packed
 * bytes for packRow(). The prepared state lives in Impl: a change of text or parameter mode drops
 * it, and the next method that needs it prepares again through the attached Transaction.
 */
#include "Query.h"

#include "Database.h"
#include "RowBuffer.h"
#include "FbApi.h"
#include "Numeric.h"
#include "SqlParams.h"
#include "Transaction.h"
#include "ValueRules.h"
#include "Win1251.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace land::db {

using Firebird::IMessageMetadata;
using Firebird::ThrowStatusWrapper;

namespace {

// The character set numbers here are the server's own ids, compared with what getCharSet() reports
// for a field.
constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetUnicodeFss = 3;
constexpr unsigned kCharsetUtf8 = 4;
constexpr unsigned kCharsetWin1251 = 52;
// Counted in bytes, not characters; bind() refuses to widen a text parameter beyond it.
constexpr unsigned kMaxVarchar = 32765;
constexpr qint64 kIscDateEpoch = 2400001; // Julian day of 17.11.1858, day 0 of ISC_DATE

// One field of a message, input or output: its type and where its value and null flag lie in the
// buffer. The scale keeps the server's sign, so two decimal digits are -2 here and are negated
// wherever a Numeric or a declaration is made. For input texts, length can grow in buildInput()
// while declared stays, so the limit checked in convert() does not grow with it.
struct Slot {
    unsigned type = 0;
    int scale = 0;
    unsigned length = 0;   // as sent (texts may be widened)
    unsigned declared = 0; // as the statement describes it
    unsigned charSet = 0;
    int subType = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

bool isText(unsigned type) { return type == SQL_TEXT || type == SQL_VARYING; }

// Values are copied bytewise because a field's offset in a byte buffer gives no typed object to
// point at. The template argument fixes how many bytes move, so it must match the slot's type
// exactly.
template <typename T>
void put(unsigned char* at, T value) { std::memcpy(at, &value, sizeof value); }
template <typename T>
T get(const unsigned char* at) { T v; std::memcpy(&v, at, sizeof v); return v; }

[[noreturn]] void refuse(const QString& param, const QString& reason)
{
    throw ValueRefused(param, reason);
}

// Tries the formats in order and takes the first that gives a real calendar date: "05.03.2024"
// fits the first, "5.3.2024" the second. Text such as "31.02.2024" fits none and comes back as an
// invalid QDate, which callers must test.
QDate parseDate(const QString& text)
{
    static const char* const formats[] = {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"};
    const QString t = text.trimmed();
    for (const char* f : formats) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid()) return d;
    }
    return {};
}

// Invalid when the value reads as no date.
QDate toDate(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    if (v.typeId() == QMetaType::QString) return parseDate(v.toString());
    return {};
}

// Only times, timestamps and ISO text such as "14:30:00" are read; anything else yields an invalid
// QTime, which convert() refuses. A timestamp loses its date part.
QTime toTime(const QVariant& v)
{
    if (v.typeId() == QMetaType::QTime) return v.toTime();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().time();
    if (v.typeId() == QMetaType::QString) return QTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
    return {};
}

QDateTime toDateTime(const QVariant& v)
{
    QDateTime dt;
    if (v.typeId() == QMetaType::QDateTime) dt = v.toDateTime();
    else if (v.typeId() == QMetaType::QDate) dt = v.toDate().startOfDay();
    else if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        if (!dt.isValid()) {
            const QDate d = parseDate(s);
            if (d.isValid()) dt = d.startOfDay();
        }
    }
    return dt;
}

// ISC_DATE counts days from the epoch above: 01.01.2000 has Julian day 2451545 and is sent as
// 51544. qDate() is the exact inverse.
ISC_DATE iscDate(const QDate& d) { return static_cast<ISC_DATE>(d.toJulianDay() - kIscDateEpoch); }
// ISC_TIME counts ten-thousandths of a second, hence the factor ten over milliseconds:
// 00:00:01.500 is 1500 ms and is sent as 15000. qTime() divides it back and drops any finer digit.
ISC_TIME iscTime(const QTime& t) { return static_cast<ISC_TIME>(t.msecsSinceStartOfDay()) * 10; }
QDate qDate(ISC_DATE d) { return QDate::fromJulianDay(static_cast<qint64>(d) + kIscDateEpoch); }
QTime qTime(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(static_cast<int>(t / 10)); }

// The text a parameter sends: WIN1251 for texts, raw bytes for binary values.
QByteArray textBytes(const QVariant& v, bool binary, const QString& param)
{
    // Dates and numbers get a fixed ASCII form here, so the text does not depend on how QVariant
    // or the locale would print them.
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return v.toByteArray();
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Whole doubles go out without a point or exponent, so 3.0 is sent as "3". Below 9e15 a
        // double still holds each integer exactly and the cast to qint64 cannot overflow. Other
        // values use 17 significant digits, enough to read the same double back.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
            return QByteArray::number(static_cast<qint64>(d));
        return QByteArray::number(d, 'g', 17);
    }
    case QMetaType::Bool:
        return v.toBool() ? "1" : "0";
    default:
        break;
    }
    const QString s = v.toString();
    // Binary targets take the string as UTF-8 and skip the character check, since no WIN1251
    // conversion happens. For texts the check must come before encode(), so that a character the
    // set lacks is refused with the parameter's name.
    if (binary) return s.toUtf8();
    if (const QString why = values::unsupportedCharacter(s); !why.isEmpty()) refuse(param, why);
    return win1251::encode(s);
}

// The server describes text lengths in bytes at the widest character, so dividing by this gives
// the length in characters: 40 bytes of UTF8 are 10 characters.
unsigned bytesPerCharacter(unsigned charSet)
{
    switch (charSet) {
    case kCharsetUtf8: return 4;
    case kCharsetUnicodeFss: return 3;
    default: return 1; // WIN1251 and the other single-byte sets
    }
}

// Gives the limits of a 2, 4 or 8 byte integer. Any type other than SQL_SHORT and SQL_LONG gets
// the 8 byte range, so call it for the exact integer types only.
StorageRange rangeOf(unsigned type)
{
    return storageRangeOfBytes(type == SQL_SHORT ? 2 : type == SQL_LONG ? 4 : 8);
}

// One parameter's value as it goes into the message.
struct Converted {
    std::int64_t integer = 0;
    double real = 0;
    QDate date;
    QTime time;
    QByteArray bytes;
};

// Converts a value to what the statement describes for the parameter; a value it cannot
// take is refused here, so the server never sees a half-bound message.
Converted convert(const Slot& s, const QVariant& v, const QString& param)
{
    // Starts from a fresh value, so nothing from an earlier execution can show through in members
    // this type does not set.
    Converted c;
    switch (s.type) {
    case SQL_TEXT: case SQL_VARYING: {
        const bool binary = s.charSet == kCharsetOctets;
        c.bytes = textBytes(v, binary, param);
        if (binary) {
            // In binary data a trailing 0x20 is content like any other byte, so the whole size
            // counts and no blanks are discounted.
            if (static_cast<unsigned>(c.bytes.size()) > s.declared) refuse(param, values::tooLong(s.declared, true));
            break;
        }
        // The server drops blanks beyond the length and refuses anything else there.
        qsizetype used = c.bytes.size();
        while (used > 0 && c.bytes.at(used - 1) == ' ') --used;
        // The bytes are WIN1251, one per character, so their count compares directly with a limit
        // in characters. A UTF8 VARCHAR(10) is described as 40 bytes and still takes only 10
        // characters. "abc  " passes for a length of 3 because used stops at 3, though all five
        // bytes stay in c.bytes and bind() must make room for them.
        const unsigned limit = s.declared / bytesPerCharacter(s.charSet);
        if (static_cast<unsigned>(used) > limit) refuse(param, values::tooLong(limit));
        break;
    }
    case SQL_BLOB:
        // Subtype 1 is a text blob and goes through the WIN1251 check; any other subtype is
        // treated as raw bytes. No length limit applies here, because bind() sends blobs in
        // pieces.
        c.bytes = textBytes(v, s.subType != 1, param);
        break;
    case SQL_SHORT: case SQL_LONG: case SQL_INT64: {
        // The server's scale is negative, so a NUMERIC(9,2) slot with scale -2 asks for two
        // decimal digits. The storage range goes along because bind() later narrows the integer
        // with a plain cast, which would wrap a number that does not fit.
        const values::Scaled n = values::toScaled(v, -s.scale, rangeOf(s.type), false);
        if (!n.refusal.isEmpty()) refuse(param, n.refusal);
        c.integer = n.value;
        break;
    }
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: {
        // The flag tells toReal() that the target is single precision, since bind() narrows such a
        // value to float.
        const values::Real r = values::toReal(v, s.type == SQL_FLOAT);
        if (!r.refusal.isEmpty()) refuse(param, r.refusal);
        c.real = r.value;
        break;
    }
    case SQL_TYPE_DATE:
        c.date = toDate(v);
        if (!c.date.isValid()) refuse(param, QStringLiteral("не дата"));
        // A valid QDate is not enough: the calendar of Qt reaches further than the dates accepted
        // here, so dateRefusal() has its say as well.
        if (const QString why = values::dateRefusal(c.date); !why.isEmpty()) refuse(param, why);
        break;
    case SQL_TYPE_TIME:
        c.time = toTime(v);
        if (!c.time.isValid()) refuse(param, QStringLiteral("не время"));
        break;
    case SQL_TIMESTAMP: {
        const QDateTime dt = toDateTime(v);
        if (!dt.isValid()) refuse(param, QStringLiteral("не дата и время"));
        if (const QString why = values::dateRefusal(dt.date()); !why.isEmpty()) refuse(param, why);
        c.date = dt.date();
        c.time = dt.time();
        break;
    }
    case SQL_BOOLEAN:
        c.integer = v.toBool() ? 1 : 0;
        break;
    case SQL_NULL:
        break; // only the null flag matters ("? is null")
    default:
        throw DbError(QStringLiteral("Параметр %1: тип %2 не поддерживается").arg(param).arg(s.type));
    }
    return c;
}

// NUMERIC and DECIMAL arrive as integers with a negative scale, so the scale alone separates them
// from true integer columns. Likewise OCTETS turns a text type into Binary. An unlisted type is
// reported as Unknown, and readRow() hands out null for it.
FieldType fieldTypeOf(const Slot& s)
{
    switch (s.type) {
    case SQL_SHORT: return s.scale < 0 ? FieldType::Numeric : FieldType::SmallInt;
    case SQL_LONG: return s.scale < 0 ? FieldType::Numeric : FieldType::Integer;
    case SQL_INT64: return s.scale < 0 ? FieldType::Numeric : FieldType::BigInt;
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return FieldType::Double;
    case SQL_TYPE_DATE: return FieldType::Date;
    case SQL_TYPE_TIME: return FieldType::Time;
    case SQL_TIMESTAMP: return FieldType::Timestamp;
    case SQL_VARYING: return s.charSet == kCharsetOctets ? FieldType::Binary : FieldType::String;
    case SQL_TEXT: return s.charSet == kCharsetOctets ? FieldType::Binary : FieldType::FixedString;
    case SQL_BLOB: return s.subType == 1 ? FieldType::TextBlob : FieldType::BinaryBlob;
    case SQL_BOOLEAN: return FieldType::Boolean;
    default: return FieldType::Unknown;
    }
}

// Only the two Unicode sets are read as UTF-8; everything else, NONE included, is taken as
// WIN1251. Callers must sort out OCTETS first, because binary data would be decoded as text here.
QString decodeText(const unsigned char* data, unsigned length, unsigned charSet)
{
    const char* p = reinterpret_cast<const char*>(data);
    if (charSet == kCharsetUtf8 || charSet == kCharsetUnicodeFss)
        return QString::fromUtf8(p, static_cast<qsizetype>(length));
    return win1251::decode(p, static_cast<qsizetype>(length));
}

// Copies the description into plain members, so that later code can read it without a status
// object or a call to the client.
Slot readSlot(ThrowStatusWrapper* st, IMessageMetadata* m, unsigned i)
{
    Slot s;
    s.type = m->getType(st, i);
    s.scale = m->getScale(st, i);
    s.length = m->getLength(st, i);
    s.declared = s.length;
    s.charSet = m->getCharSet(st, i);
    s.subType = m->getSubType(st, i);
    s.offset = m->getOffset(st, i);
    s.nullOffset = m->getNullOffset(st, i);
    return s;
}

// Accepts a null pointer and gives an empty string for it.
QString latin(const char* s) { return QString::fromLatin1(s ? s : ""); }

// The type as a declaration states it, for a variable that must hold what the slot holds;
// empty for a type no declaration here can state.
QString declarationOf(const Slot& s)
{
    // The precisions passed in are the digits each storage size holds in full: 4, 9 and 18. A
    // SQL_LONG with scale -2 becomes NUMERIC(9,2), with scale 0 plain INTEGER.
    auto exact = [&](const char* integer, int precision) {
        return s.scale < 0 ? QStringLiteral("NUMERIC(%1,%2)").arg(precision).arg(-s.scale) : QString::fromLatin1(integer);
    };
    auto charSet = [&]() -> QString {
        switch (s.charSet) {
        case kCharsetOctets: return QStringLiteral("OCTETS");
        case kCharsetUnicodeFss: return QStringLiteral("UNICODE_FSS");
        case kCharsetUtf8: return QStringLiteral("UTF8");
        case kCharsetWin1251: return QStringLiteral("WIN1251");
        case 0: return QStringLiteral("NONE");
        default: return {};
        }
    };
    switch (s.type) {
    case SQL_SHORT: return exact("SMALLINT", 4);
    case SQL_LONG: return exact("INTEGER", 9);
    case SQL_INT64: return exact("BIGINT", 18);
    case SQL_FLOAT: return QStringLiteral("FLOAT");
    case SQL_DOUBLE: return QStringLiteral("DOUBLE PRECISION");
    case SQL_TYPE_DATE: return QStringLiteral("DATE");
    case SQL_TYPE_TIME: return QStringLiteral("TIME");
    case SQL_TIMESTAMP: return QStringLiteral("TIMESTAMP");
    case SQL_BOOLEAN: return QStringLiteral("BOOLEAN");
    case SQL_VARYING: case SQL_TEXT: {
        const QString cs = charSet();
        if (cs.isEmpty()) return {};
        // Declarations count characters, so the described bytes are divided: 40 bytes of UTF8 give
        // VARCHAR(10). A described length of 0 is raised to 1, as a length of zero cannot be
        // declared.
        return QStringLiteral("%1(%2) CHARACTER SET %3")
            .arg(s.type == SQL_TEXT ? QStringLiteral("CHAR") : QStringLiteral("VARCHAR"))
            .arg(std::max(1u, s.declared / bytesPerCharacter(s.charSet)))
            .arg(cs);
    }
    default: return {};
    }
}

} // namespace

// Everything that exists only while the statement is prepared. The interface pointers are owned
// and released in release(), while Query's own members, such as parameter values and the current
// row, outlive it.
struct Query::Impl {
    Firebird::IStatement* statement = nullptr;
    Firebird::IResultSet* cursor = nullptr;
    IMessageMetadata* described = nullptr; // input as the server describes it
    IMessageMetadata* input = nullptr;     // input as we send it (texts widened as needed)
    std::vector<Slot> in;
    std::vector<unsigned char> inBuffer;
    IMessageMetadata* output = nullptr;
    std::vector<Slot> out;
    std::vector<unsigned char> outBuffer;
    std::vector<Column> columns;
    StatementKind kind = StatementKind::Unknown;
    bool hasCursor = false;
    fb::Status status; // reused by every execute and fetch of the statement
    // Reused by every execute: a statement run ten thousand times allocates them once.
    std::vector<std::optional<Converted>> converted;
    std::vector<unsigned> lengths;

    ~Impl() { release(); }

    // Goes from dependent to owner: the cursor first, then its statement, then the metadata. A
    // successful close() or free() also gives up the interface, so release() is called only when
    // they throw; calling both would release twice. Errors stop here because the destructor runs
    // this. Pointers are nulled, so a second call does nothing.
    void release()
    {
        fb::Status st;
        if (cursor) {
            try { cursor->close(st.get()); } catch (const Firebird::FbException&) { cursor->release(); }
            cursor = nullptr;
        }
        if (statement) {
            try { statement->free(st.get()); } catch (const Firebird::FbException&) { statement->release(); }
            statement = nullptr;
        }
        for (IMessageMetadata** m : {&described, &input, &output})
            if (*m) { (*m)->release(); *m = nullptr; }
    }

    // Builds the sending layout with texts as VARCHAR of the given lengths.
    void buildInput(ThrowStatusWrapper* st, const std::vector<unsigned>& textLengths)
    {
        // Starts from the server's description rather than the previous input layout, so fields
        // not touched below keep their described properties.
        Firebird::IMetadataBuilder* b = described->getBuilder(st);
        struct Release {
            Firebird::IMetadataBuilder* b;
            ~Release() { b->release(); }
        } release{b};
        for (unsigned i = 0; i < in.size(); ++i) {
            if (isText(in[i].type)) {
                // The low bit marks the field as nullable, which lets bind() send a null for any
                // parameter. CHAR is sent as VARCHAR too, so the real length travels with the text
                // and no padding is needed. Naming WIN1251 makes the server convert to the
                // target's own character set.
                b->setType(st, i, SQL_VARYING | 1);
                b->setLength(st, i, textLengths[i]);
                b->setCharSet(st, i, in[i].charSet == kCharsetOctets ? kCharsetOctets : kCharsetWin1251);
            } else {
                b->setType(st, i, in[i].type | 1);
            }
        }
        IMessageMetadata* m = b->getMetadata(st);
        // The old layout is released only once the new one exists, so a failure in the builder
        // leaves input and the offsets in agreement.
        if (input) input->release();
        input = m;
        // Widening one text shifts the fields behind it, so all offsets are read again. A buffer
        // written with the old ones would not match the layout passed to the server.
        for (unsigned i = 0; i < in.size(); ++i) {
            in[i].offset = m->getOffset(st, i);
            in[i].nullOffset = m->getNullOffset(st, i);
            if (isText(in[i].type)) in[i].length = textLengths[i];
        }
        inBuffer.assign(m->getMessageLength(st), 0);
    }
};

// Only registers with the transaction; the text is not sent until something calls prepare(). The
// transaction keeps a bare pointer to this object until the destructor removes it.
Query::Query(Transaction& transaction, const QString& sql) : transaction_(&transaction), sql_(sql)
{
    transaction_->add(this);
}

Query::~Query()
{
    // The statement and cursor are freed while the query is still registered, before the
    // transaction is told to forget it.
    impl_.reset();
    if (transaction_) transaction_->remove(this);
}

// Frees the statement and forgets the transaction, so the destructor skips remove(), and a later
// prepare() ends in the error from tx(). The last decoded row stays readable through value(),
// while packRow() refuses because its buffer went with Impl.
void Query::detachTransaction()
{
    impl_.reset();
    transaction_ = nullptr;
}

Transaction& Query::tx()
{
    if (!transaction_) throw DbError(QStringLiteral("Запрос не связан с транзакцией"));
    return *transaction_;
}

void Query::setSql(const QString& sql)
{
    // The same text keeps the prepared statement, which saves a round trip when one query is run
    // repeatedly. Parameter values are kept even when the text changes, and apply to the new text
    // by name.
    if (sql == sql_) return;
    unprepare();
    sql_ = sql;
}

void Query::setParamCheck(bool on)
{
    if (on == paramCheck_) return;
    unprepare();
    paramCheck_ = on;
}

void Query::setParam(const QString& name, const QVariant& value)
{
    // Most callers name parameters in capitals: then the slot is found as named and reused.
    if (auto it = params_.find(name); it != params_.end()) {
        *it = value;
        return;
    }
    // Keys are stored in capitals only, so the direct lookup above can match nothing but a
    // capitalised name. "id" misses it and lands here, replacing any value already held under
    // "ID".
    params_.insert(name.toUpper(), value);
}

QVariant Query::param(const QString& name) const
{
    return params_.value(name.toUpper());
}

bool Query::hasParam(const QString& name)
{
    // The names come from preparing, so this may go to the server and throws if the text cannot be
    // prepared. The comparison expects toPositional() to deliver names in capitals.
    prepare();
    return positionalNames_.contains(name.toUpper());
}

QStringList Query::paramNames()
{
    prepare();
    // A name used several times has one entry per position in positionalNames_; here A, B, A gives
    // A, B in order of first use.
    QStringList distinct;
    for (const QString& n : positionalNames_)
        if (!distinct.contains(n)) distinct << n;
    return distinct;
}

QString Query::paramDeclaration(const QString& name)
{
    prepare();
    const qsizetype i = positionalNames_.indexOf(name.toUpper());
    // For a repeated name the first position decides. Earlier widening does not show, because
    // declarationOf() uses the declared length.
    return i < 0 ? QString() : declarationOf(impl_->in[static_cast<size_t>(i)]);
}

QString Query::columnDeclaration(int column)
{
    prepare();
    if (column < 0 || column >= static_cast<int>(impl_->out.size())) return {};
    return declarationOf(impl_->out[static_cast<size_t>(column)]);
}

void Query::clearParams()
{
    params_.clear();
}

qint64 Query::rowsAffected() const
{
    // Asks the client once per execution and remembers the answer. The flag drops before the call,
    // so a failing request is not repeated and the count stays at the 0 set by executeOnce().
    if (affectedPending_ && impl_ && impl_->statement) {
        affectedPending_ = false;
        Impl& m = *impl_;
        rowsAffected_ = fb::call(m.status, [&](ThrowStatusWrapper* st) {
            return static_cast<qint64>(m.statement->getAffectedRecords(st));
        });
    }
    return rowsAffected_;
}

// Drops the prepared statement but keeps the SQL text, the parameter values and the affected
// count. The count must be fetched first, since it can only be asked of a living statement.
void Query::unprepare()
{
    try {
        (void)rowsAffected(); // still known after the statement goes
    } catch (const DbError&) {
        // A statement that cannot tell wrote nothing worth counting.
    }
    impl_.reset();
    row_.clear();
    eof_ = true;
}

void Query::prepare()
{
    // Makes this cheap to call from any method that needs the description; only the first call
    // after a change does the work.
    if (impl_) return;
    if (sql_.trimmed().isEmpty()) throw DbError(QStringLiteral("Пустой текст запроса"));
    QString text = sql_;
    positionalNames_.clear();
    if (paramCheck_) {
        PositionalSql p = toPositional(sql_);
        text = std::move(p.sql);
        positionalNames_ = std::move(p.names);
    }
    const QByteArray bytes = win1251::encode(text);
    Transaction& t = tx();
    // Built in a local object and moved to impl_ at the very end. If any step throws, impl_ stays
    // empty, the half-built statement is freed by Impl's destructor, and the next call starts
    // over.
    auto impl = std::make_unique<Impl>();
    fb::call([&](ThrowStatusWrapper* st) {
        // The prefetch flag brings type, flags and both descriptions along with the prepare,
        // sparing a round trip for each question below.
        impl->statement = t.database().attachment()->prepare(st, t.handle(), static_cast<unsigned>(bytes.size()),
                                                             bytes.constData(), SQL_DIALECT_V6,
                                                             Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        const unsigned type = impl->statement->getType(st);
        // This flag, not kind, decides in executeOnce() whether a cursor is opened. An INSERT with
        // RETURNING, for one, can deliver a row without having a cursor.
        impl->hasCursor = (impl->statement->getFlags(st) & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
        switch (type) {
        case isc_info_sql_stmt_select: impl->kind = StatementKind::Select; break;
        case isc_info_sql_stmt_select_for_upd: impl->kind = StatementKind::SelectForUpdate; break;
        case isc_info_sql_stmt_insert: impl->kind = StatementKind::Insert; break;
        case isc_info_sql_stmt_update: impl->kind = StatementKind::Update; break;
        case isc_info_sql_stmt_delete: impl->kind = StatementKind::Delete; break;
        case isc_info_sql_stmt_ddl: impl->kind = StatementKind::Ddl; break;
        case isc_info_sql_stmt_exec_procedure: impl->kind = StatementKind::ExecProcedure; break;
        default: impl->kind = StatementKind::Other; break;
        }

        impl->described = impl->statement->getInputMetadata(st);
        const unsigned inCount = impl->described->getCount(st);
        // bind() pairs slots and names by index, so the counts must agree. With paramCheck_ off
        // there are no names at all, and a text still holding ? markers is refused here.
        if (inCount != static_cast<unsigned>(positionalNames_.size()))
            throw DbError(QStringLiteral("Число параметров запроса (%1) не совпадает с числом имён (%2)")
                              .arg(inCount).arg(positionalNames_.size()));
        std::vector<unsigned> lengths(inCount);
        for (unsigned i = 0; i < inCount; ++i) {
            impl->in.push_back(readSlot(st, impl->described, i));
            // A described length of 0 becomes 1, so each text field has at least one byte of room.
            lengths[i] = std::max(impl->in[i].length, 1u);
        }
        impl->buildInput(st, lengths);

        impl->output = impl->statement->getOutputMetadata(st);
        const unsigned outCount = impl->output->getCount(st);
        for (unsigned i = 0; i < outCount; ++i) {
            Slot s = readSlot(st, impl->output, i);
            Column c;
            c.name = decodeText(reinterpret_cast<const unsigned char*>(impl->output->getAlias(st, i)),
                                static_cast<unsigned>(qstrlen(impl->output->getAlias(st, i))), kCharsetWin1251);
            c.field = latin(impl->output->getField(st, i));
            c.relation = latin(impl->output->getRelation(st, i));
            c.type = fieldTypeOf(s);
            // Turned positive for users of Column: the server's -2 means two digits after the
            // point. The size below remains in bytes, so a UTF8 VARCHAR(10) shows 40.
            c.scale = -s.scale;
            c.size = s.length;
            c.nullable = impl->output->isNullable(st, i);
            impl->out.push_back(s);
            impl->columns.push_back(std::move(c));
        }
        // One buffer serves all rows; each fetch overwrites it, so a row must be decoded or packed
        // before the next one is fetched.
        impl->outBuffer.assign(impl->output->getMessageLength(st), 0);
    });
    impl_ = std::move(impl);
}

StatementKind Query::kind()
{
    prepare();
    return impl_->kind;
}

int Query::columnCount()
{
    prepare();
    return static_cast<int>(impl_->columns.size());
}

const std::vector<Column>& Query::columns()
{
    prepare();
    return impl_->columns;
}

int Query::columnIndex(const QString& name)
{
    prepare();
    // Names are compared without regard to case. When several columns share an alias the first one
    // wins.
    for (size_t i = 0; i < impl_->columns.size(); ++i)
        if (impl_->columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

QVariantMap Query::rowByName()
{
    QVariantMap out;
    // Without a current row the map is empty rather than an error. Of columns sharing a name the
    // last value remains, whereas field() finds the first.
    if (eof_) return out;
    const std::vector<Column>& cols = columns();
    for (size_t c = 0; c < cols.size(); ++c) out.insert(cols[c].name, value(static_cast<int>(c)));
    return out;
}

QVariant Query::value(int column) const
{
    // Checked against the row, not the column list, so it also throws when there is no current row
    // or when decoding of rows is switched off.
    if (column < 0 || static_cast<size_t>(column) >= row_.size())
        throw DbError(QStringLiteral("Нет столбца с номером %1").arg(column));
    return row_[static_cast<size_t>(column)];
}

QVariant Query::field(const QString& name)
{
    const int i = columnIndex(name);
    if (i < 0) throw DbError(QStringLiteral("Поле %1 не найдено").arg(name));
    return value(i);
}

std::vector<QVariant> Query::takeRow()
{
    // Moves the values out without copying and leaves row_ empty, so value() throws until another
    // row is fetched. eof_ does not change.
    return std::move(row_);
}

namespace {

// Every present parameter converted and checked, in order; empty for NULLs.
void convertAll(const Query::Impl& m, const QStringList& names, const QHash<QString, QVariant>& params,
                std::vector<std::optional<Converted>>& out);

} // namespace

void Query::checkParams()
{
    prepare();
    std::vector<std::optional<Converted>> converted;
    // Works on its own vector and writes no buffer and creates no blob, so a refusal appears as it
    // would in bind() but the statement is left as it was.
    convertAll(*impl_, positionalNames_, params_, converted);
}

// Fills inBuffer for the next execution and needs prepare() to have run. It works in three passes:
// convert all values, find texts that need more room, then write.
void Query::bind()
{
    Impl& m = *impl_;
    const size_t n = m.in.size();
    // Everything is converted before the first byte (a blob) goes to the server.
    std::vector<std::optional<Converted>>& converted = m.converted;
    convertAll(m, positionalNames_, params_, converted);
    bool widen = false;
    std::vector<unsigned>& lengths = m.lengths;
    lengths.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // Starts from the present room, which may already be widened, so it only grows and a later
        // shorter text causes no rebuild. With room for 3 bytes, "abc  " raises it to 5.
        lengths[i] = m.in[i].length;
        if (!converted[i] || !isText(m.in[i].type)) continue;
        const auto size = static_cast<unsigned>(converted[i]->bytes.size());
        if (size > lengths[i]) { // blanks beyond the length: the server drops them
            if (size > kMaxVarchar)
                throw DbError(QStringLiteral("Параметр %1: текст длиннее %2 байт")
                                  .arg(positionalNames_[static_cast<qsizetype>(i)]).arg(kMaxVarchar));
            lengths[i] = size;
            widen = true;
        }
    }
    Transaction& t = tx();
    fb::call(m.status, [&](ThrowStatusWrapper* st) {
        // Must come before the buffer address is taken, because buildInput() may reallocate
        // inBuffer and changes the offsets.
        if (widen) m.buildInput(st, lengths);
        unsigned char* buf = m.inBuffer.data();
        for (size_t i = 0; i < n; ++i) {
            const Slot& s = m.in[i];
            // -1 marks a null and 0 a present value. For a null the value bytes are left as they
            // are, since the flag alone counts.
            put<short>(buf + s.nullOffset, converted[i] ? 0 : -1);
            if (!converted[i]) continue;
            const Converted& c = *converted[i];
            unsigned char* at = buf + s.offset;
            switch (s.type) {
            case SQL_TEXT: case SQL_VARYING:
                // CHAR is written the same way as VARCHAR, a two-byte length followed by the text,
                // because buildInput() declares both as SQL_VARYING.
                put<ISC_USHORT>(at, static_cast<ISC_USHORT>(c.bytes.size()));
                std::memcpy(at + 2, c.bytes.constData(), static_cast<size_t>(c.bytes.size()));
                break;
            case SQL_SHORT: put<short>(at, static_cast<short>(c.integer)); break;
            case SQL_LONG: put<ISC_LONG>(at, static_cast<ISC_LONG>(c.integer)); break;
            case SQL_INT64: put<ISC_INT64>(at, c.integer); break;
            case SQL_FLOAT: put<float>(at, static_cast<float>(c.real)); break;
            case SQL_DOUBLE: case SQL_D_FLOAT: put<double>(at, c.real); break;
            case SQL_TYPE_DATE: put<ISC_DATE>(at, iscDate(c.date)); break;
            case SQL_TYPE_TIME: put<ISC_TIME>(at, iscTime(c.time)); break;
            case SQL_TIMESTAMP:
                put<ISC_DATE>(at, iscDate(c.date));
                // A timestamp is a date directly followed by a time, and readRow() takes it apart
                // at the same offset.
                put<ISC_TIME>(at + sizeof(ISC_DATE), iscTime(c.time));
                break;
            case SQL_BOOLEAN: put<FB_BOOLEAN>(at, c.integer ? FB_TRUE : FB_FALSE); break;
            case SQL_BLOB: {
                ISC_QUAD id{};
                // The content is sent now, in the same transaction, and only the id goes into the
                // message. Empty content skips the loop but still creates a blob, so it arrives as
                // an empty value and not as null.
                Firebird::IBlob* blob = t.database().attachment()->createBlob(st, t.handle(), &id, 0, nullptr);
                try {
                    // A segment's length has to fit in 16 bits, so long content is split: 70000
                    // bytes go as 32000, 32000 and 6000.
                    constexpr qsizetype chunk = 32000;
                    for (qsizetype off = 0; off < c.bytes.size(); off += chunk)
                        blob->putSegment(st, static_cast<unsigned>(std::min(chunk, c.bytes.size() - off)),
                                         c.bytes.constData() + off);
                    blob->close(st);
                } catch (...) {
                    // Cancelling reports into a status of its own, and the original error is what
                    // gets rethrown. As in Impl::release(), the interface is released by hand only
                    // if the call that would give it up fails.
                    fb::Status quiet;
                    try { blob->cancel(quiet.get()); } catch (const Firebird::FbException&) { blob->release(); }
                    throw;
                }
                put<ISC_QUAD>(at, id);
                break;
            }
            default:
                break; // SQL_NULL: only the null flag matters
            }
        }
    });
}

namespace {

void convertAll(const Query::Impl& m, const QStringList& names, const QHash<QString, QVariant>& params,
                std::vector<std::optional<Converted>>& out)
{
    // The vector is reused between executions, so each entry is either reset or overwritten;
    // otherwise a parameter now null would send its previous value.
    out.resize(m.in.size());
    for (size_t i = 0; i < m.in.size(); ++i) {
        const QString& name = names[static_cast<qsizetype>(i)];
        auto it = params.constFind(name);
        // A parameter that was not set counts as null, with no error. A name used at several
        // positions is converted once for each, since the slots may differ in type.
        if (it == params.constEnd() || it->isNull()) out[i].reset();
        else out[i] = convert(m.in[i], *it, name);
    }
}

} // namespace

namespace {

// Builds the QVariant row a Query hands out.
struct VariantSink {
    std::vector<QVariant>& row;
    void null() { row.emplace_back(); }
    void text(const unsigned char* data, unsigned length, unsigned charSet)
    {
        if (charSet == kCharsetOctets) row.emplace_back(QByteArray(reinterpret_cast<const char*>(data), length));
        else row.emplace_back(decodeText(data, length, charSet));
    }
    void integer(std::int64_t v, int scale, bool wide)
    {
        // The variant's type follows the column, not the size of the number: 1234 with scale 2
        // becomes the Numeric 12.34, and a BIGINT holding 5 is still a qlonglong.
        if (scale > 0) row.emplace_back(QVariant::fromValue(Numeric(v, scale)));
        else if (wide) row.emplace_back(static_cast<qlonglong>(v));
        else row.emplace_back(static_cast<int>(v));
    }
    void real(double v) { row.emplace_back(v); }
    void date(ISC_DATE d) { row.emplace_back(qDate(d)); }
    void time(ISC_TIME t) { row.emplace_back(qTime(t)); }
    void timestamp(ISC_DATE d, ISC_TIME t) { row.emplace_back(QDateTime(qDate(d), qTime(t))); }
    void boolean(bool v) { row.emplace_back(v); }
};

// Packs the row for a dataset's buffer: texts stay in the bytes the server sent.
struct PackSink {
    RowWriter& w;
    void null() { w.null(); }
    void text(const unsigned char* data, unsigned length, unsigned charSet)
    {
        const char* p = reinterpret_cast<const char*>(data);
        if (charSet == kCharsetOctets) w.binary(p, length);
        else if (charSet == kCharsetUtf8 || charSet == kCharsetUnicodeFss) w.textUtf8(p, length);
        else w.text1251(p, length);
    }
    void integer(std::int64_t v, int scale, bool wide)
    {
        if (scale > 0) w.numeric(v, scale);
        else if (wide) w.int64(v);
        else w.int32(static_cast<std::int32_t>(v));
    }
    void real(double v) { w.real(v); }
    // Packed as a Julian day, and times as milliseconds of the day, the same units qDate() and
    // qTime() work from.
    void date(ISC_DATE d) { w.date(static_cast<std::int64_t>(d) + kIscDateEpoch); }
    void time(ISC_TIME t) { w.time(static_cast<std::int32_t>(t / 10)); }
    void timestamp(ISC_DATE d, ISC_TIME t) { w.dateTime(static_cast<std::int64_t>(d) + kIscDateEpoch, static_cast<std::int32_t>(t / 10)); }
    void boolean(bool v) { w.boolean(v); }
};

} // namespace

QByteArray Query::readBlob(const void* blobId)
{
    ISC_QUAD id;
    // The id lies in the row buffer at an offset not known to suit ISC_QUAD, so it is copied
    // before use.
    std::memcpy(&id, blobId, sizeof id);
    Transaction& t = tx();
    return fb::call([&](ThrowStatusWrapper* st) {
        Firebird::IBlob* blob = t.database().attachment()->openBlob(st, t.handle(), &id, 0, nullptr);
        QByteArray bytes;
        char chunk[32768];
        try {
            for (;;) {
                unsigned got = 0;
                const int rc = blob->getSegment(st, sizeof chunk, chunk, &got);
                // Only the end of the blob stops the loop. A segment longer than the chunk comes
                // in several parts, each reported with another code and appended like a whole one.
                if (rc == Firebird::IStatus::RESULT_NO_DATA) break;
                bytes.append(chunk, static_cast<qsizetype>(got));
            }
            blob->close(st);
        } catch (...) {
            blob->release();
            throw;
        }
        return bytes;
    });
}

// The single place that knows how a row lies in outBuffer; the sink decides what becomes of the
// values. It calls the sink exactly once per column, nulls and unknown types included, so
// positions in the result match columns().
template <typename Sink>
void Query::readRow(Sink& sink)
{
    Impl& m = *impl_;
    const unsigned char* buf = m.outBuffer.data();
    for (const Slot& s : m.out) {
        if (get<short>(buf + s.nullOffset)) {
            sink.null();
            continue;
        }
        const unsigned char* at = buf + s.offset;
        switch (s.type) {
        // A VARCHAR starts with its two-byte length. A CHAR below has none and is passed at full
        // length with its padding blanks.
        case SQL_VARYING: sink.text(at + 2, get<ISC_USHORT>(at), s.charSet); break;
        case SQL_TEXT: sink.text(at, s.length, s.charSet); break;
        case SQL_SHORT: sink.integer(get<short>(at), -s.scale, false); break;
        case SQL_LONG: sink.integer(get<ISC_LONG>(at), -s.scale, false); break;
        case SQL_INT64: sink.integer(get<ISC_INT64>(at), -s.scale, true); break;
        case SQL_FLOAT: sink.real(static_cast<double>(get<float>(at))); break;
        case SQL_DOUBLE: case SQL_D_FLOAT: sink.real(get<double>(at)); break;
        case SQL_TYPE_DATE: sink.date(get<ISC_DATE>(at)); break;
        case SQL_TYPE_TIME: sink.time(get<ISC_TIME>(at)); break;
        case SQL_TIMESTAMP: sink.timestamp(get<ISC_DATE>(at), get<ISC_TIME>(at + sizeof(ISC_DATE))); break;
        case SQL_BOOLEAN: sink.boolean(get<FB_BOOLEAN>(at) != FB_FALSE); break;
        case SQL_BLOB: {
            // The row holds only the blob's id, so each blob that is not null costs extra calls to
            // the server and needs the transaction still attached. Content other than text is
            // passed on as OCTETS.
            const QByteArray data = readBlob(at);
            sink.text(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned>(data.size()),
                      s.subType == 1 ? s.charSet : kCharsetOctets);
            break;
        }
        default:
            sink.null();
            break;
        }
    }
}

void Query::fetchRow()
{
    row_.clear();
    // With decoding off the row stays in outBuffer, where packRow() can take it without QVariants
    // being built first. value() then has nothing to return.
    if (!decodeRows_) return;
    row_.reserve(impl_->out.size());
    VariantSink sink{row_};
    readRow(sink);
}

void Query::packRow(RowWriter& writer)
{
    // eof_ guards against packing a stale buffer after the last row; the check of impl_ covers a
    // detached query, whose eof_ may still be false.
    if (eof_ || !impl_) throw DbError(QStringLiteral("Нет текущей строки результата"));
    PackSink sink{writer};
    readRow(sink);
}

void Query::execute()
{
    // An open cursor must go before the statement can run again. The prepared statement itself
    // stays and is reused.
    close();
    try {
        executeOnce();
    } catch (const DbError& e) {
        // A lost attachment is remembered, so what follows ends without asking the server.
        if (transaction_) transaction_->noteFailure(e);
        throw;
    }
}

void Query::executeOnce()
{
    prepare();
    // Needs the slots that prepare() made. It comes before the counters are reset, so a refused
    // value leaves the previous count in place.
    bind();
    Impl& m = *impl_;
    Transaction& t = tx();
    rowsAffected_ = 0;
    affectedPending_ = false;
    fb::call(m.status, [&](ThrowStatusWrapper* st) {
        if (m.hasCursor) {
            m.cursor = m.statement->openCursor(st, t.handle(), m.input, m.inBuffer.data(), m.output, 0);
            return;
        }
        const bool hasOutput = !m.out.empty();
        // A statement without a cursor returns its single row, if it has output, straight into
        // outBuffer as part of this call.
        m.statement->execute(st, t.handle(), m.input, m.inBuffer.data(), hasOutput ? m.output : nullptr,
                             hasOutput ? m.outBuffer.data() : nullptr);
        // The count of written rows is one more call to the client: asked for when wanted.
        affectedPending_ = m.kind == StatementKind::Insert || m.kind == StatementKind::Update
            || m.kind == StatementKind::Delete || m.kind == StatementKind::ExecProcedure;
    });
    if (m.hasCursor) {
        // Fetches the first row at once, so after execute() the query stands on that row or eof_
        // is true. Callers read first and call next() afterwards.
        next();
    } else if (!m.out.empty()) {
        fetchRow();
        eof_ = false;
    } else {
        eof_ = true;
    }
}

bool Query::next()
{
    // Also the way out for statements whose single row came without a cursor: the first next()
    // after it ends the result.
    if (!impl_ || !impl_->cursor) {
        eof_ = true;
        row_.clear();
        return false;
    }
    Impl& m = *impl_;
    int rc = 0;
    try {
        rc = fb::call(m.status, [&](ThrowStatusWrapper* st) { return m.cursor->fetchNext(st, m.outBuffer.data()); });
    } catch (const DbError& e) {
        if (transaction_) transaction_->noteFailure(e);
        throw;
    }
    if (rc != Firebird::IStatus::RESULT_OK) {
        // Past the last row the cursor is closed immediately, and further calls take the branch
        // above without asking the server.
        close();
        return false;
    }
    fetchRow();
    eof_ = false;
    return true;
}

void Query::close()
{
    eof_ = true;
    row_.clear();
    if (!impl_ || !impl_->cursor) return;
    Firebird::IResultSet* c = impl_->cursor;
    // Cleared before the attempt to close, so that Impl::release() cannot touch the same cursor
    // again whatever the outcome.
    impl_->cursor = nullptr;
    fb::Status st;
    try { c->close(st.get()); } catch (const Firebird::FbException&) { c->release(); }
}

// Accepts a Latin letter followed by at most 30 letters, digits, _ or $, so 31 characters in all;
// quoted names and the empty string do not match.
bool isPlainIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    return re.match(name).hasMatch();
}

qint64 generatorValue(Transaction& transaction, const QString& generator, int step)
{
    // The name becomes part of the SQL text, where a parameter marker cannot stand in for it, so
    // its form is checked before the text is built.
    if (!isPlainIdentifier(generator))
        throw DbError(QStringLiteral("Недопустимое имя генератора: %1").arg(generator));
    // rdb$database holds one row, so gen_id runs once. A step of 0 reads the current value, and
    // any other step changes the generator and returns the new value. Generators stand outside
    // transactions, so a rollback does not take the step back.
    Query q(transaction, QStringLiteral("select gen_id(%1, %2) from rdb$database").arg(generator).arg(step));
    q.execute();
    return q.value(0).toLongLong();
}

} // namespace land::db
