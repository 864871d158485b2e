// The status procedures PR_CHANGE_STATUS_* and the history procedures of the same tables.
#include "ServerFixture.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Numeric.h"

#include <QDate>
#include <QElapsedTimer>
#include <QStringList>

using namespace land::db;
using namespace land::servertest;

namespace {

// Ties one status procedure to everything the tests need to drive it without special code: the
// table it changes, the generated names of its parameters and result, and its history procedure.
// The output name is stored because it varies: some procedures return VID, others a name built
// from the table, and callStatus compares it literally.
struct StatusProc {
    const char* proc;
    const char* table;
    const char* input;
    const char* output;
    const char* history; // the T_USER lineage has a second one, PR_USER_HISTORY
};

// Each test loops over this array, so a new entry is at once put through all transitions, the lock
// test, the history test and the date rules. T_LAND has to stay first: the end of
// TheSameDayRuleKeepsEveryVersionWhole takes kProcs[0] and then queries T_LAND by name.
const StatusProc kProcs[] = {
    {"PR_CHANGE_STATUS_LAND", "T_LAND", "ANLAND_ID", "VLAND_ID", "PR_REC_LAND_HISTORY"},
    {"PR_CHANGE_STATUS_LAND_CHAR", "T_LAND_CHARACTERISTIC", "ANLAND_CHARACTERISTIC_ID", "VID", "PR_REC_LAND_CHAR_HISTORY"},
    {"PR_CHANGE_STATUS_LAND_USE", "T_LAND_USE", "ANLAND_USE_ID", "VID", "PR_REC_LAND_USE_HISTORY"},
    {"PR_CHANGE_STATUS_LAND_LOCATION", "T_LAND_LOCATION", "ANLAND_LOCATION_ID", "VLAND_LOCATION_ID", "PR_REC_LAND_LOCATION_HISTORY"},
    {"PR_CHANGE_STATUS_LAND_LOC_OKATO", "T_LAND_LOCATION_OKATO", "ANLAND_LOCATION_OKATO_ID", "VID", "PR_REC_LAND_LOC_OKATO_HISTORY"},
    {"PR_CHANGE_STATUS_LAND_LAND_TYPE", "T_LAND_LAND_TYPE", "ANLAND_LAND_TYPE_ID", "VLAND_LAND_TYPE_ID", "PR_REC_LAND_LAND_TYPE_HISTORY"},
    {"PR_CHANGE_STATUS_LAND_RIGHT", "T_LAND_RIGHT", "ANLAND_RIGHT_ID", "VLAND_RIGHT_ID", "PR_REC_LAND_RIGHT_HISTORY"},
    {"PR_CHANGE_STATUS_RIGHT_OWNER", "T_RIGHT_OWNER", "ANRIGHT_OWNER_ID", "VID", "PR_REC_RIGHT_OWNER_HISTORY"},
    {"PR_CHANGE_STATUS_DOC_RIGHT", "T_ENTERPRISE_DOC_RIGHT", "ANDOC_RIGHT_ID", "VID", "PR_REC_DOC_RIGHT_HISTORY"},
    {"PR_CHANGE_STATUS_LAND_OBJECT", "T_LAND_OBJECT", "ANLAND_OBJECT_ID", "VID", "PR_REC_LAND_OBJECT_HISTORY"},
    {"PR_CHANGE_STATUS_OBJECT", "T_OBJECT", "ANOBJECT_ID", "VOBJECT_ID", "PR_REC_OBJECT_HISTORY"},
    {"PR_CHANGE_STATUS_PERSON", "T_PERSON", "ANPERSON_ID", "VPERSON_ID", "PR_REC_PERSON_HISTORY"},
    {"PR_CHANGE_STATUS_PERSON_DOC", "T_PERSON_DOC", "ANPERSON_DOC_ID", "VID", "PR_REC_PERSON_DOC_HISTORY"},
    {"PR_CHANGE_STATUS_SUB_ADDRESS", "T_SUBJECT_ADDRESS", "ANSUBJECT_ADDRESS_ID", "VID", "PR_REC_SUBJECT_ADDRESS_HISTORY"},
    {"PR_CHANGE_STATUS_ENTERPRISE", "T_ENTERPRISE", "ANENTERPRISE_ID", "VENTERPRISE_ID", "PR_REC_ENTERPRISE_HISTORY"},
    {"PR_CHANGE_STATUS_ENTERPRISE_DOC", "T_ENTERPRISE_DOC", "ANENTERPRISE_DOC_ID", "VENTERPRISE_DOC_ID", "PR_REC_ENTERPRISE_DOC_HISTORY"},
    {"PR_CHANGE_STATUS_ENTER_CHAR", "T_ENTERPRISE_CHARACTERISTIC", "ANENTERPRISE_CHARACTERISTIC_ID", "VID", "PR_REC_ENTERPRISE_CHAR_HISTORY"},
    {"PR_CHANGE_STATUS_RIGHT", "T_RIGHT", "ANRIGHT_ID", "VRIGHT_ID", "PR_REC_RIGHT_HISTORY"},
    {"PR_CHANGE_STATUS_RIGHT_REG_TYPE", "T_RIGHT_REGISTRATION_TYPE", "ANRIGHT_REGISTRATION_TYPE_ID", "VID", "PR_REC_RIGHT_REG_TYPE_HISTORY"},
    {"PR_CHANGE_STATUS_USER", "T_USER", "ANUSER_ID", "VID", "PR_REC_USER_HISTORY"},
};

// An identifier is a prefix times this unit plus a generator value, so prefix 3 and value 41 give
// 3000000041. Generator values therefore have to stay below the unit, or the sum would run into
// the next prefix.
constexpr qint64 kPrefixUnit = 1000000000;
// BEGIN_DATE of every row made by insertRow. The expected messages in
// TheSameDayRuleKeepsEveryVersionWhole spell out dates derived from it (31.12.2019, 01.01.2020,
// 31.01.2020, 01.02.2020), so changing it means changing those texts too.
const QDate kBegin(2020, 1, 1);

bool isLand(const StatusProc& p) { return QLatin1String(p.table) == QLatin1String("T_LAND"); }
// Drops the two characters "T_" and puts "G_" in front: T_LAND_USE gives G_LAND_USE. This relies
// on each table in kProcs having its generator named by that pattern.
QString generatorOf(const StatusProc& p) { return QStringLiteral("G_") + QString::fromLatin1(p.table).mid(2); }
// ISO text such as 2024-02-29, the form in which a Row holds its dates, so that expected values
// can be compared as strings.
QString day(const QDate& d) { return d.toString(Qt::ISODate); }

// How the row's INTERNAL_ID starts out (not T_LAND, whose lineage is INTERNAL_ID1).
enum class Lineage {
    Own,   // left empty: the insert trigger sets it to the row's ID
    Other, // a later version of an older record
    Null,  // emptied after the insert
};

// A row with every column filled, each with a value of its own, so that a copy leaving a column
// out or a history swapping two shows. Bookkeeping columns as the case asks.
qint64 insertRow(Transaction& tx, const StatusProc& p, int status, int identify, Lineage lineage = Lineage::Own)
{
    // Grows with each row made during the run, whatever the table, and goes into the numeric, text
    // and lineage fillers so that two rows of one table differ.
    static int serial = 0;
    ++serial;
    const QString table = QString::fromLatin1(p.table);
    // Test rows are given prefix 2, while the copies made by callStatus with its default arguments
    // get prefix 3. An original and its archive copy can thus be told apart by ID.
    const qint64 id = 2 * kPrefixUnit + generatorValue(tx, generatorOf(p));
    // The condition is false for every row, so the query delivers just the column descriptions.
    // Reading them from the database means that a column added to a table is filled and compared
    // without a change here.
    Query shape(tx, QStringLiteral("select * from %1 where 1 = 0").arg(table));
    const std::vector<Column> columns = shape.columns();
    QStringList names, marks;
    Params values;
    int n = 0;
    // Columns with a meaning for the procedures are set by name, the rest by type. T_LAND's
    // INTERNAL_ID1 and INTERNAL_ID2 match none of the names and get ordinary fillers, so the
    // lineage argument has no effect there. For the other tables Lineage::Other gives 7000000000 +
    // serial, a prefix no other identifier in these tests uses.
    for (const Column& c : columns) {
        ++n;
        QVariant v;
        if (c.name == QLatin1String("ID")) v = id;
        else if (c.name == QLatin1String("STATUS")) v = status;
        else if (c.name == QLatin1String("IDENTIFY")) v = identify;
        else if (c.name == QLatin1String("LOCAL_PREFIX")) v = 2;
        else if (c.name == QLatin1String("BEGIN_DATE")) v = kBegin;
        else if (c.name == QLatin1String("END_DATE")) v = QVariant();
        else if (c.name == QLatin1String("INTERNAL_ID")) v = lineage == Lineage::Other ? QVariant(7 * kPrefixUnit + serial) : QVariant();
        else {
            // The fillers combine the column's position n with the serial where the type leaves
            // room. For serial 2 and column 5 a BigInt is 9205 and a string is "v2_5", cut to the
            // column's size. Dates stay in 2019 with a day of at most 28, so they are valid in any
            // month and lie before kBegin: n = 13 gives 2019-02-14.
            switch (c.type) {
        case FieldType::BigInt: v = qint64(9000 + 100 * serial + n); break;
        case FieldType::Integer:
        case FieldType::SmallInt: v = 1; break; // 1 suits every flag column too
        case FieldType::Numeric: v = QVariant::fromValue(Numeric::parse(QStringLiteral("%1.5").arg(n), c.scale)); break;
        case FieldType::Double: v = n + 0.25; break;
        case FieldType::Date: v = QDate(2019, 1 + n % 12, 1 + n % 28); break;
        case FieldType::String: v = QStringLiteral("v%1_%2").arg(serial).arg(n).left(static_cast<int>(c.size)); break;
        // A column type not handled above fails the test by name. Otherwise the column would stay
        // null in both the row and its copy, and a copy that leaves it out would look right.
        default: ADD_FAILURE() << table.toStdString() << "." << c.name.toStdString() << ": no filler for this type";
            }
        }
        names << c.name;
        marks << QLatin1Char(':') + c.name;
        values.emplace_back(c.name, v);
    }
    run(tx, QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(QStringLiteral(", ")),
                                                                 marks.join(QStringLiteral(", "))),
        values);
    // A null given in the insert would be replaced by the trigger with the row's own ID, so a row
    // without lineage can only be had by a separate update.
    if (lineage == Lineage::Null && !isLand(p))
        run(tx, QStringLiteral("update %1 set INTERNAL_ID = null where ID = :ID").arg(table), {{"ID", id}});
    return id;
}

Row rowById(Transaction& tx, const StatusProc& p, qint64 id)
{
    return row(tx, QStringLiteral("select * from %1 where ID = :ID").arg(QString::fromLatin1(p.table)), {{"ID", id}});
}

qint64 rowCount(Transaction& tx, const StatusProc& p)
{
    return scalar(tx, QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(p.table))).toLongLong();
}

// The variable belongs to the session, not to the transaction, so a rollback does not bring back
// its earlier value. Whoever sets it has to clear it, which passing null does; a value left behind
// would change the prefix of copies made by later cases on the same connection.
void setInstallPrefix(Transaction& tx, const QVariant& prefix)
{
    run(tx, "select rdb$set_context('USER_SESSION', 'INSTALL_PREFIX', cast(:P as varchar(10))) from rdb$database", {{"P", prefix}});
}

// Arguments of one call. The defaults are those of an ordinary archive: prefix 3, which decides
// the copy's ID unless INSTALL_PREFIX is set, and a fixed date well after kBegin. ID, status and
// delete flag start as null, so a test has to name them or it tests the refusal of missing
// arguments.
struct Call {
    QVariant id{};
    QVariant localPrefix = 3;
    QVariant date = QDate(2024, 3, 1);
    QVariant status{};
    QVariant isDel{};
    bool viaExecute = false;
};

// The procedure's one output, checked to be named as the contract says and to come alone.
QVariant callStatus(Transaction& tx, const StatusProc& p, const Call& c)
{
    const QString proc = QString::fromLatin1(p.proc);
    // Firebird offers two ways to call such a procedure, and the cases use both. "execute
    // procedure" returns a single set of outputs, while "select" needs the procedure to suspend a
    // row and could deliver several. That is why the check for a second row below is limited to
    // the select form.
    const QString sql = c.viaExecute ? QStringLiteral("execute procedure %1 :ID, :PREFIX, :ADATE, :ASTATUS, :AISDEL").arg(proc)
                                     : QStringLiteral("select * from %1(:ID, :PREFIX, :ADATE, :ASTATUS, :AISDEL)").arg(proc);
    auto q = run(tx, sql, {{"ID", c.id}, {"PREFIX", c.localPrefix}, {"ADATE", c.date}, {"ASTATUS", c.status}, {"AISDEL", c.isDel}});
    EXPECT_FALSE(q->eof());
    EXPECT_EQ(q->columns().size(), 1u);
    EXPECT_EQ(q->columns().front().name, QString::fromLatin1(p.output));
    // Read before next() is called, since moving on would leave the row that holds the value.
    const QVariant out = q->value(0);
    if (!c.viaExecute) {
        EXPECT_FALSE(q->next()) << "more than one row";
    }
    return out;
}

// Expected IDENTIFY of a live row after a successful change: 1 becomes 2, while 0 and 2 stay as
// they are. The value 3 does not come up, because the procedures treat such a row as missing.
QString identifyAfter(int before) { return QString::number(before == 1 ? 2 : before); }

// What a call does to the data. Confirm sets the row's status to 2. Archive adds a copy with
// status 3 holding the old state and lets the original go on with status 1 from the given date.
// ArchiveInPlace closes the row itself with status 3 and adds nothing. Raise leaves the row as it
// was.
enum class Effect { Confirm, Archive, ArchiveInPlace, Raise };

// One case: the row to prepare, the arguments and session state of the call, and the result to
// expect. The defaults let a case name just what matters to it; effect defaults to Raise, so the
// refusals below give an error and no effect.
struct Transition {
    const char* name;
    int status = 0;   // of the row before
    int identify = 0; // of the row before
    Lineage lineage = Lineage::Own;
    QVariant anStatus{};
    QVariant anIsDel{};
    QVariant localPrefix = 3;
    QVariant installPrefix{}; // INSTALL_PREFIX of the session; null: not set
    bool noDate = false;
    bool unknownId = false;
    bool generatorExhausted = false;
    bool viaExecute = false;
    Effect effect = Effect::Raise;
    int copyPrefix = 0;     // Archive: the prefix of the copy's identifier
    const char* error = ""; // Raise: the exception and a fragment of its text
    const char* errorText = "";
};

// The prefix cases fix an order of precedence. A non-zero INSTALL_PREFIX wins over the argument: 1
// against 3 gives copies with prefix 1. Zero counts as not set: "0" against 4 gives 4. If neither
// supplies a usable value the archive is refused with E_PREFIX_MISSING. Confirming and deleting
// need no prefix, as they create no identifier.
const Transition kTransitions[] = {
    {.name = "confirm a new row", .status = 0, .identify = 0, .anStatus = 2, .anIsDel = 0, .viaExecute = true,
     .effect = Effect::Confirm},
    {.name = "confirm an active synchronised row without lineage", .status = 1, .identify = 1, .lineage = Lineage::Null,
     .anStatus = 2, .anIsDel = 0, .effect = Effect::Confirm},
    {.name = "archive a confirmed row under INSTALL_PREFIX", .status = 2, .identify = 1, .lineage = Lineage::Other,
     .anStatus = 3, .anIsDel = 0, .installPrefix = QStringLiteral("1"), .effect = Effect::Archive, .copyPrefix = 1},
    {.name = "archive an active row with the district's prefix", .status = 1, .identify = 1, .anStatus = 3,
     .anIsDel = 0, .effect = Effect::Archive, .copyPrefix = 3},
    {.name = "archive with INSTALL_PREFIX 0 takes the district's", .status = 2, .identify = 2, .anStatus = 3,
     .anIsDel = 0, .localPrefix = 4, .installPrefix = QStringLiteral("0"), .viaExecute = true,
     .effect = Effect::Archive, .copyPrefix = 4},
    {.name = "archive with INSTALL_PREFIX alone", .status = 2, .identify = 0, .anStatus = 3, .anIsDel = 0,
     .localPrefix = QVariant(), .installPrefix = QStringLiteral("2"), .effect = Effect::Archive, .copyPrefix = 2},
    {.name = "archive a row without lineage", .status = 1, .identify = 0, .lineage = Lineage::Null, .anStatus = 3,
     .anIsDel = 0, .effect = Effect::Archive, .copyPrefix = 3},
    {.name = "delete a new row", .status = 0, .identify = 0, .anStatus = 3, .anIsDel = 1, .viaExecute = true,
     .effect = Effect::ArchiveInPlace},
    {.name = "delete an active row", .status = 1, .identify = 1, .anStatus = 3, .anIsDel = 1,
     .effect = Effect::ArchiveInPlace},
    {.name = "delete a confirmed row without lineage", .status = 2, .identify = 2, .lineage = Lineage::Null,
     .anStatus = 3, .anIsDel = 1, .effect = Effect::ArchiveInPlace},

    {.name = "confirm a confirmed row", .status = 2, .identify = 1, .anStatus = 2, .anIsDel = 0,
     .error = "E_STATUS_FORBIDDEN", .errorText = "Смена статуса невозможна"},
    {.name = "confirm an archived row", .status = 3, .identify = 1, .anStatus = 2, .anIsDel = 0,
     .error = "E_STATUS_FORBIDDEN", .errorText = "Смена статуса невозможна"},
    {.name = "archive a new row", .status = 0, .identify = 1, .anStatus = 3, .anIsDel = 0,
     .error = "E_STATUS_FORBIDDEN", .errorText = "Смена статуса невозможна"},
    {.name = "archive an archived row", .status = 3, .identify = 1, .anStatus = 3, .anIsDel = 0,
     .error = "E_STATUS_FORBIDDEN", .errorText = "Смена статуса невозможна"},
    {.name = "delete an archived row", .status = 3, .identify = 1, .anStatus = 3, .anIsDel = 1,
     .error = "E_STATUS_FORBIDDEN", .errorText = "Смена статуса невозможна"},
    {.name = "status 1", .status = 1, .identify = 1, .anStatus = 1, .anIsDel = 0,
     .error = "E_STATUS_ARGS", .errorText = "Недопустимые параметры смены статуса"},
    {.name = "status 4", .status = 1, .identify = 1, .anStatus = 4, .anIsDel = 0,
     .error = "E_STATUS_ARGS", .errorText = "Недопустимые параметры смены статуса"},
    {.name = "delete flag 5", .status = 1, .identify = 1, .anStatus = 3, .anIsDel = 5,
     .error = "E_STATUS_ARGS", .errorText = "Недопустимые параметры смены статуса"},
    {.name = "confirm with the delete flag", .status = 1, .identify = 1, .anStatus = 2, .anIsDel = 1,
     .error = "E_STATUS_ARGS", .errorText = "Недопустимые параметры смены статуса"},
    {.name = "no date", .status = 1, .identify = 1, .anStatus = 3, .anIsDel = 0, .noDate = true,
     .error = "E_STATUS_ARGS", .errorText = "Недопустимые параметры смены статуса"},
    {.name = "no status", .status = 1, .identify = 1, .anStatus = QVariant(), .anIsDel = 0,
     .error = "E_STATUS_ARGS", .errorText = "Недопустимые параметры смены статуса"},
    {.name = "no delete flag", .status = 1, .identify = 1, .anStatus = 3, .anIsDel = QVariant(),
     .error = "E_STATUS_ARGS", .errorText = "Недопустимые параметры смены статуса"},
    {.name = "unknown identifier", .status = 1, .identify = 1, .anStatus = 2, .anIsDel = 0, .unknownId = true,
     .error = "E_STATUS_NO_ROW", .errorText = "не найдена или удалена"},
    {.name = "row deleted for the synchronisation", .status = 2, .identify = 3, .anStatus = 3, .anIsDel = 1,
     .error = "E_STATUS_NO_ROW", .errorText = "не найдена или удалена"},
    {.name = "archive without any prefix", .status = 2, .identify = 1, .anStatus = 3, .anIsDel = 0,
     .localPrefix = QVariant(), .error = "E_PREFIX_MISSING", .errorText = "Не задан локальный префикс"},
    {.name = "archive with prefix 0", .status = 2, .identify = 1, .anStatus = 3, .anIsDel = 0, .localPrefix = 0,
     .installPrefix = QStringLiteral("0"), .error = "E_PREFIX_MISSING", .errorText = "Не задан локальный префикс"},
    {.name = "archive with the generator exhausted", .status = 2, .identify = 1, .anStatus = 3, .anIsDel = 0,
     .generatorExhausted = true, .error = "E_ID_OVERFLOW", .errorText = "исчерпан"},
};

class StatusProcedures : public DemoSuite {};

} // namespace

// Runs each procedure through each transition inside one transaction and compares whole rows, row
// counts and generator values before and after. Every case makes its own row, so the outcome of
// one does not become the starting state of the next.
TEST_F(StatusProcedures, EveryTransitionOfEveryProcedure)
{
    for (const StatusProc& p : kProcs) {
        const QString table = QString::fromLatin1(p.table);
        const QString generator = generatorOf(p);
        for (const Transition& t : kTransitions) {
            SCOPED_TRACE(std::string(p.proc) + ": " + t.name);
            const qint64 id = insertRow(tx(), p, t.status, t.identify, t.lineage);
            // For the unknown identifier the call is aimed 500000 past the newest generator value,
            // where no row has been created yet. The prepared row still exists and is compared
            // afterwards, which shows that a miss touches nothing else.
            const qint64 target = t.unknownId ? id + 500000 : id;
            const Row before = rowById(tx(), p, id);
            const qint64 countBefore = rowCount(tx(), p);
            // A step of 0 reads the generator without advancing it, so the measurement does not
            // disturb the count being checked.
            const qint64 generatorStart = generatorValue(tx(), generator, 0);
            qint64 generatorBefore = generatorStart;
            if (t.generatorExhausted) {
                // Moves the generator to 999999999, the last value that fits under a prefix. From
                // a start of 40 the step is 999999959. The next value would be 1000000000, which
                // the procedure has to refuse with E_ID_OVERFLOW.
                run(tx(), QStringLiteral("select gen_id(%1, cast(:STEP as bigint)) from rdb$database").arg(generator),
                    {{"STEP", kPrefixUnit - 1 - generatorBefore}});
                generatorBefore = kPrefixUnit - 1;
            }
            if (!t.installPrefix.isNull()) setInstallPrefix(tx(), t.installPrefix);

            const QDate date(2024, 3, 1);
            const Call call{.id = target,
                            .localPrefix = t.localPrefix,
                            .date = t.noDate ? QVariant() : QVariant(date),
                            .status = t.anStatus,
                            .isDel = t.anIsDel,
                            .viaExecute = t.viaExecute};
            QVariant out;
            QString error;
            QString sqlState;
            QString shown;
            // A DbError is kept rather than reported here, since for Raise cases it is the
            // expected result. An empty error text afterwards means the call went through.
            // Firebird undoes a failed statement alone, so the transaction can still be used for
            // the comparisons below.
            try {
                out = callStatus(tx(), p, call);
            } catch (const DbError& e) {
                error = e.text();
                sqlState = e.sqlState();
                shown = e.exceptionMessage();
            }
            // Done right after the call, before any check can leave the test or skip to the next
            // case, so that the session variable does not leak into another case.
            if (!t.installPrefix.isNull()) setInstallPrefix(tx(), QVariant());
            // Reads the prepared row by id, not by target, because in the unknown identifier case
            // there is nothing to read under target.
            const Row after = rowById(tx(), p, id);
            const qint64 generatorAfter = generatorValue(tx(), generator, 0);

            if (t.effect == Effect::Raise) {
                // The error text has to hold both the exception's name, which tells the refusals
                // apart, and a piece of the message meant for the user. HY000 is the general
                // SQLSTATE under which a user-defined exception arrives.
                EXPECT_TRUE(error.contains(QLatin1String(t.error))) << error.toStdString();
                EXPECT_TRUE(error.contains(QString::fromUtf8(t.errorText))) << error.toStdString();
                EXPECT_EQ(sqlState.toStdString(), "HY000");
                if (QLatin1String(t.error) == QLatin1String("E_STATUS_FORBIDDEN")
                    || QLatin1String(t.error) == QLatin1String("E_STATUS_NO_ROW")) {
                    // What the user reads names the record as its card does, never a table or an ID.
                    EXPECT_FALSE(shown.contains(table) || shown.contains(QString::number(target))) << shown.toStdString();
                    EXPECT_TRUE(shown.contains(QStringLiteral("Обновите данные"))) << shown.toStdString();
                }
                EXPECT_EQ(describe(after), describe(before)) << "the row changed";
                EXPECT_EQ(rowCount(tx(), p), countBefore) << "rows were added or removed";
                // Generators stand outside transactions: neither the failed call nor the final
                // rollback returns a value. Here the step is negative: from a start of 40 and a
                // present value of 1000000000 it is -999999960.
                if (t.generatorExhausted) {
                    // Back to where it was for the next cases (the failed call used a value).
                    run(tx(), QStringLiteral("select gen_id(%1, cast(:STEP as bigint)) from rdb$database").arg(generator),
                        {{"STEP", generatorStart - generatorAfter}});
                } else {
                    // Except in the exhausted case a refusal has to come before a value is drawn,
                    // so refused calls leave no gaps in the numbering.
                    EXPECT_EQ(generatorAfter, generatorBefore) << "an identifier was taken";
                }
                continue;
            }

            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(out.toLongLong(), id) << "the output is the input's ID";
            // Starts from the full earlier row and changes just the columns the transition may
            // touch. Any other column the procedure alters then shows up as a difference.
            Row expected = before;
            expected[QStringLiteral("IDENTIFY")] = identifyAfter(t.identify);
            // A missing lineage is filled in on any successful change: the row becomes the head of
            // its own lineage under its own ID. An existing one, such as 7000000012, is kept.
            // T_LAND's columns INTERNAL_ID1 and INTERNAL_ID2 are expected to stay untouched on the
            // live row.
            if (!isLand(p))
                expected[QStringLiteral("INTERNAL_ID")] = before.value(QStringLiteral("INTERNAL_ID")) == QLatin1String("NULL")
                                                               ? QString::number(id)
                                                               : before.value(QStringLiteral("INTERNAL_ID"));
            switch (t.effect) {
            case Effect::Confirm:
                expected[QStringLiteral("STATUS")] = QStringLiteral("2");
                break;
            case Effect::ArchiveInPlace:
                expected[QStringLiteral("STATUS")] = QStringLiteral("3");
                // The date given is the first day on which the row no longer applies, so the end
                // is the day before: 2024-03-01 gives 2024-02-29.
                expected[QStringLiteral("END_DATE")] = day(date.addDays(-1));
                break;
            case Effect::Archive:
                // The live row keeps its ID and begins anew on the given date with status 1, even
                // if it was confirmed before. Records that refer to the ID go on pointing at the
                // current version.
                expected[QStringLiteral("STATUS")] = QStringLiteral("1");
                expected[QStringLiteral("BEGIN_DATE")] = day(date);
                break;
            // Not reached, as Raise cases have already gone on to the next case; listed so that
            // the switch names every Effect.
            case Effect::Raise:
                break;
            }
            EXPECT_EQ(describe(after), describe(expected));

            if (t.effect != Effect::Archive) {
                EXPECT_EQ(rowCount(tx(), p), countBefore) << "rows were added or removed";
                EXPECT_EQ(generatorAfter, generatorBefore) << "an identifier was taken";
                continue;
            }
            EXPECT_EQ(rowCount(tx(), p), countBefore + 1);
            EXPECT_EQ(generatorAfter, generatorBefore + 1);
            // The ID is worked out from the prefix and the one generator value the call took,
            // since the procedure returns the original's ID and not the copy's. With copyPrefix 1
            // and value 41 the copy is looked for under 1000000041.
            const qint64 copyId = t.copyPrefix * kPrefixUnit + generatorAfter;
            // Built from the row before the call, so the copy keeps the old BEGIN_DATE of
            // 2020-01-01. With its END_DATE of 2024-02-29 it meets the live row's new beginning on
            // 2024-03-01 with neither gap nor overlap.
            Row copy = before;
            copy[QStringLiteral("ID")] = QString::number(copyId);
            copy[QStringLiteral("STATUS")] = QStringLiteral("3");
            copy[QStringLiteral("END_DATE")] = day(date.addDays(-1));
            // The copy starts with 0 whatever the original had.
            copy[QStringLiteral("IDENTIFY")] = QStringLiteral("0");
            // A plot's copy points back to the live row through INTERNAL_ID1 and carries neither a
            // second predecessor nor the GUID, which stays with the original alone.
            if (isLand(p)) {
                copy[QStringLiteral("INTERNAL_ID1")] = QString::number(id);
                copy[QStringLiteral("INTERNAL_ID2")] = QStringLiteral("NULL");
                copy[QStringLiteral("GUID")] = QStringLiteral("NULL");
            } else {
                // Taken from expected, not from before: if the lineage was null, both the live row
                // and its copy have to end up with the live row's ID, or the history could not
                // join them.
                copy[QStringLiteral("INTERNAL_ID")] = expected.value(QStringLiteral("INTERNAL_ID"));
            }
            EXPECT_EQ(describe(rowById(tx(), p, copyId)), describe(copy));
        }
    }
    tx().rollback();
}

// Another workstation holding the row makes the call fail at once instead of waiting.
TEST_F(StatusProcedures, RowHeldElsewhereFailsAtOnce)
{
    std::vector<qint64> rowIds;
    for (const StatusProc& p : kProcs) rowIds.push_back(insertRow(tx(), p, 2, 0));
    // Another connection sees committed rows only; without this commit the updates below would
    // match nothing and lock nothing.
    tx().commit();

    Database other;
    other.connect(demo().params());
    // Declared after the connection it works on, so it is destroyed first.
    Transaction holder(other);
    // The status is set to the value it already has. The update serves just to make the
    // uncommitted transaction hold each row.
    for (std::size_t i = 0; i < std::size(kProcs); ++i)
        run(holder, QStringLiteral("update %1 set STATUS = :S where ID = :ID").arg(QString::fromLatin1(kProcs[i].table)),
            {{"S", 2}, {"ID", rowIds[i]}});

    for (std::size_t i = 0; i < std::size(kProcs); ++i) {
        SCOPED_TRACE(kProcs[i].proc);
        QElapsedTimer timer;
        timer.start();
        try {
            // The rows are already confirmed, so without the lock this call would be refused with
            // E_STATUS_FORBIDDEN. Getting a lock conflict instead shows that the procedure takes
            // the row before it judges the status.
            callStatus(tx(), kProcs[i], {.id = rowIds[i], .status = 2, .isDel = 0});
            ADD_FAILURE() << "went through a row another transaction holds";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.isLockConflict()) << e.what();
        }
        // The holder is released after the loop, on this same thread, so a call that waited for it
        // could not finish by itself. The limit also catches a lock timeout that is merely long.
        EXPECT_LT(timer.elapsed(), 5000);
    }
    holder.rollback();
    tx().rollback();
}

// Every version of a record, oldest first, and nothing of another record or of a version
// deleted for the synchronisation; the columns are the table's own.
TEST_F(StatusProcedures, HistoryReturnsTheWholeLineageAndNothingElse)
{
    for (const StatusProc& p : kProcs) {
        const QString table = QString::fromLatin1(p.table);
        const qint64 live = insertRow(tx(), p, 2, 1);
        const qint64 other = insertRow(tx(), p, 2, 0);
        std::vector<qint64> copies;
        // Two archives make three versions: 2020-01-01 to 2020-12-31, 2021-01-01 to 2021-12-31,
        // and the live row from 2022-01-01. Each copy's ID is read from the generator straight
        // after its call, before another row can take a value.
        for (const QDate& d : {QDate(2021, 1, 1), QDate(2022, 1, 1)}) {
            callStatus(tx(), p, {.id = live, .date = d, .status = 3, .isDel = 0});
            copies.push_back(3 * kPrefixUnit + generatorValue(tx(), generatorOf(p), 0));
        }
        // Prepared with IDENTIFY 3 and then linked to the live row by hand, as insertRow cannot
        // give it that lineage. It belongs to the record in every other respect, so only a filter
        // on IDENTIFY keeps it out of the history.
        const qint64 deleted = insertRow(tx(), p, 3, 3);
        run(tx(), QStringLiteral("update %1 set %2 = :LIVE where ID = :ID").arg(table, isLand(p) ? "INTERNAL_ID1" : "INTERNAL_ID"),
            {{"LIVE", live}, {"ID", deleted}});

        // Builds the expected history from the table rows, adding what the history procedures do
        // to them: the numbers of related plots for T_LAND and the masking of passwords.
        auto expectedRows = [&](const std::vector<qint64>& idsInOrder) {
            std::vector<Row> out;
            for (qint64 id : idsInOrder) {
                Row r = rowById(tx(), p, id);
                if (isLand(p)) {
                    // Looks up CAD_NUM for each of the two predecessor IDs. A Row holds null as
                    // the text "NULL", which toLongLong turns into 0, so for a copy's empty
                    // INTERNAL_ID2 the lookup is made with ID 0.
                    for (const char* n : {"1", "2"}) {
                        const QVariant cad = scalar(tx(), "select CAD_NUM from T_LAND where ID = :ID",
                                                    {{"ID", r.value(QStringLiteral("INTERNAL_ID") + QLatin1String(n)).toLongLong()}});
                        r[QStringLiteral("INTERNAL_CAD_NUM") + QLatin1String(n)] = text(cad);
                    }
                }
                // Passwords are expected as eight asterisks whatever their length, while an empty
                // one stays null. Tables without these columns pass through unchanged.
                for (const char* secret : {"USER_PASSWORD", "DB_PASSWORD"})
                    if (r.contains(QLatin1String(secret)) && r.value(QLatin1String(secret)) != QLatin1String("NULL"))
                        r[QLatin1String(secret)] = QStringLiteral("********");
                out.push_back(r);
            }
            return out;
        };
        QStringList histories{QString::fromLatin1(p.history)};
        if (table == QLatin1String("T_USER")) histories << QStringLiteral("PR_USER_HISTORY");
        for (const QString& history : histories) {
            SCOPED_TRACE(history.toStdString());
            // The plot history takes two arguments and is called with the first one null, so that
            // the lineage is found by ID.
            const QString sql = isLand(p) ? QStringLiteral("select * from %1(null, :ID)").arg(history)
                                          : QStringLiteral("select * from %1(:ID)").arg(history);
            // The live row comes last although its ID is the lowest, prefix 2 against 3 for the
            // copies. An order by ID would fail here; the order has to follow the dates.
            EXPECT_EQ(describe(rows(tx(), sql, {{"ID", live}})),
                      describe(expectedRows({copies[0], copies[1], live})));
            EXPECT_EQ(describe(rows(tx(), sql, {{"ID", other}})), describe(expectedRows({other})));

            // Under the table's own names and types, plus the plots' numbers for T_LAND.
            Query tableShape(tx(), QStringLiteral("select * from %1 where 1 = 0").arg(table));
            Query historyShape(tx(), sql);
            std::vector<Column> want = tableShape.columns();
            if (isLand(p))
                for (const char* n : {"INTERNAL_CAD_NUM1", "INTERNAL_CAD_NUM2"}) {
                    // The two extra columns follow the table's own and have to match CAD_NUM in
                    // type, scale and size, so its description is copied and renamed.
                    Column c = want[static_cast<std::size_t>(tableShape.columnIndex(QStringLiteral("CAD_NUM")))];
                    c.name = QLatin1String(n);
                    want.push_back(c);
                }
            const std::vector<Column>& got = historyShape.columns();
            // Has to stop the test on a difference, because the loop uses one index for both
            // lists.
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].name, want[i].name);
                EXPECT_EQ(got[i].type, want[i].type) << want[i].name.toStdString();
                EXPECT_EQ(got[i].scale, want[i].scale) << want[i].name.toStdString();
                EXPECT_EQ(got[i].size, want[i].size) << want[i].name.toStdString();
            }
        }
    }
    tx().rollback();
}

// An archive whose date would leave a version valid on no date is refused on every table: on
// or before the row's beginning (a second archive on the same date among them) and far ahead;
// a delete's archive may end on the row's first day but not before it.
// The one rule for versions: a change dated on the day the live version began changes that
// version in place; one dated before it began, after it ended or far ahead is refused, in words
// the user can act on. No version ever ends before it begins.
TEST_F(StatusProcedures, TheSameDayRuleKeepsEveryVersionWhole)
{
    // Copy and InPlace are the two successful archives, EndsThatDay and EndsDayBefore the two
    // successful deletes; they differ by whether the date is the row's first day.
    enum class Outcome { Copy, InPlace, EndsThatDay, EndsDayBefore, Refused };
    struct Case {
        const char* name;
        int isDel;
        QDate date;
        QDate end; // of the live row before; invalid: open
        Outcome outcome;
        const char* says = "";
    };
    // 2020-01-31. The expected texts below name this day and the one after it.
    const QDate later = kBegin.addDays(30);
    // Each row begins on 2020-01-01. Its last day, if it has one, still allows an archive; the day
    // after does not. The dates far ahead are counted from today, so they stay beyond the one-year
    // limit whenever the test runs. In the messages %1 stands for the name of the record.
    const Case cases[] = {
        {"archive on the first day", 0, kBegin, {}, Outcome::InPlace},
        {"archive after the first day", 0, later, {}, Outcome::Copy},
        {"archive on the last day", 0, later, later, Outcome::Copy},
        {"archive before the first day", 0, kBegin.addDays(-1), {}, Outcome::Refused,
         "Смена статуса на дату 31.12.2019 невозможна: %1 действует с 01.01.2020. Установите в настройках рабочую "
         "дату не ранее 01.01.2020."},
        {"archive after the last day", 0, later.addDays(1), later, Outcome::Refused,
         "Смена статуса на дату 01.02.2020 невозможна: %1 действует по 31.01.2020."},
        {"archive far ahead", 0, QDate::currentDate().addYears(2), {}, Outcome::Refused, "больше чем на год"},
        {"delete on the first day", 1, kBegin, {}, Outcome::EndsThatDay},
        {"delete after the first day", 1, later, {}, Outcome::EndsDayBefore},
        {"delete before the first day", 1, kBegin.addDays(-1), {}, Outcome::Refused, "действует с 01.01.2020"},
        {"delete far ahead", 1, QDate::currentDate().addYears(2), {}, Outcome::Refused, "больше чем на год"},
    };
    for (const StatusProc& p : kProcs) {
        const QString table = QString::fromLatin1(p.table);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p.proc) + ": " + c.name);
            const qint64 id = insertRow(tx(), p, 2, 0);
            // insertRow leaves END_DATE null, so a closed version is made by a separate update
            // before the count is taken.
            if (c.end.isValid())
                run(tx(), QStringLiteral("update %1 set END_DATE = :E where ID = :ID").arg(table), {{"E", c.end}, {"ID", id}});
            const qint64 countBefore = rowCount(tx(), p);
            try {
                callStatus(tx(), p, {.id = id, .date = c.date, .status = 3, .isDel = c.isDel});
                EXPECT_NE(c.outcome, Outcome::Refused) << "went through";
            } catch (const DbError& e) {
                // Fatal on purpose: when a call that should succeed fails, there is no result for
                // the later checks to look at.
                ASSERT_EQ(c.outcome, Outcome::Refused) << e.what();
                const QString name = scalar(tx(), QStringLiteral("select %1 from %2 where ID = :ID")
                                                      .arg(isLand(p) ? "'Земельный участок ' || CAD_NUM" : "''", table),
                                            {{"ID", id}}).toString();
                QString says = QString::fromUtf8(c.says);
                // For a plot the record's name is put in and the whole sentence is checked. For
                // the other tables only the part after %1 is compared, for example " действует по
                // 31.01.2020.", so the test need not know how each of them names its record. A
                // text without %1 is compared whole.
                if (isLand(p)) says = says.arg(name);
                else says = says.section(QStringLiteral("%1"), -1);
                EXPECT_TRUE(e.exceptionMessage().contains(says)) << e.exceptionMessage().toStdString();
                EXPECT_FALSE(e.exceptionMessage().contains(table)) << e.exceptionMessage().toStdString();
                continue;
            }
            const Row after = rowById(tx(), p, id);
            const qint64 added = rowCount(tx(), p) - countBefore;
            switch (c.outcome) {
            case Outcome::Copy:
                EXPECT_EQ(added, 1);
                EXPECT_EQ(after.value(QStringLiteral("BEGIN_DATE")), day(c.date));
                break;
            case Outcome::InPlace:
                // Splitting on the first day would give the old version the span 2020-01-01 to
                // 2019-12-31. The row is changed in place instead: its status goes from 2 to 1 and
                // its beginning stays.
                EXPECT_EQ(added, 0) << "a copy valid on no day";
                EXPECT_EQ(after.value(QStringLiteral("STATUS")), QStringLiteral("1"));
                EXPECT_EQ(after.value(QStringLiteral("BEGIN_DATE")), day(kBegin));
                break;
            case Outcome::EndsThatDay:
                // A delete on the first day leaves a version of one day, 2020-01-01 to 2020-01-01;
                // ending it the day before would put the end ahead of the beginning.
                EXPECT_EQ(after.value(QStringLiteral("END_DATE")), day(c.date));
                break;
            case Outcome::EndsDayBefore:
                // With the delete dated 2020-01-31 the last valid day is 2020-01-30.
                EXPECT_EQ(after.value(QStringLiteral("END_DATE")), day(c.date.addDays(-1)));
                break;
            case Outcome::Refused:
                break;
            }
            // Counts over the whole table, so that the copies are covered as well, whose IDs are
            // not worked out in this test.
            EXPECT_EQ(scalar(tx(), QStringLiteral("select count(*) from %1 where END_DATE < BEGIN_DATE").arg(table)).toInt(), 0)
                << "a version ends before it begins";
        }
    }
    // The same archive twice on one day, and a confirm and an archive on one day: one version each.
    const qint64 id = insertRow(tx(), kProcs[0], 2, 0);
    // This first archive splits the row: one copy up to 2020-01-30, and the live row from
    // 2020-01-31 with status 1. The three calls after it fall on the live version's first day, so
    // they only move its status, to 2, to 1 and to 1 again.
    callStatus(tx(), kProcs[0], {.id = id, .date = later, .status = 3, .isDel = 0});
    callStatus(tx(), kProcs[0], {.id = id, .date = later, .status = 2, .isDel = 0});
    callStatus(tx(), kProcs[0], {.id = id, .date = later, .status = 3, .isDel = 0});
    callStatus(tx(), kProcs[0], {.id = id, .date = later, .status = 3, .isDel = 0});
    // Counts the copies, which point to the live row through INTERNAL_ID1. The live row is not
    // among them, because its own INTERNAL_ID1 holds a filler from insertRow.
    EXPECT_EQ(scalar(tx(), "select count(*) from T_LAND where INTERNAL_ID1 = :ID", {{"ID", id}}).toInt(), 1);
    EXPECT_EQ(scalar(tx(), "select STATUS from T_LAND where ID = :ID", {{"ID", id}}).toInt(), 1);
    tx().rollback();
}
