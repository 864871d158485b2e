/*
 * Checks that a value the database cannot hold is refused before it is written, and that failures
 * reach the user as one clear sentence. ValueRefused comes from three places: Query testing its
 * parameters in checkParams() or execute(), DataSet::post() testing those of its statements, and
 * setValue() on a field testing what was typed. The first group drives Query directly, the second
 * a DataSet over PASSPORT, and the last passes errors, some built by hand and some raised by a
 * server, to userReason(). A failed post() leaves the dataset in its editing state, so the caller
 * corrects the value and posts again, or cancels.
 */
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>
#include <ibase.h>
#include <iberror.h>
#include <stdexcept>

using namespace land::db;
using land::test::TestDatabase;

namespace {

QString refusal(const QString& field, const char* reason)
{
    return QStringLiteral("Поле «%1»: %2").arg(field, QString::fromUtf8(reason));
}

qint64 countOf(Transaction& tx, const QString& sql)
{
    Query q(tx, sql);
    // count(*) yields exactly one row, and execute() already stands on it, so value(0) needs no
    // next().
    q.execute();
    return q.value(0).toLongLong();
}

} // namespace

// ---- parameters are checked against what the statement describes -------------------------

TEST(ParameterCheck, EachTypeTakesOnlyWhatItsColumnCanHold)
{
    LAND_REQUIRE_SERVER();
    TestDatabase t;
    t.exec(R"(
create table V (
  ID bigint not null primary key,
  NAME varchar(10), CODE char(3), U varchar(10) character set UTF8, OCT varchar(4) character set octets,
  NOTES blob sub_type text,
  S smallint, I integer, B bigint, N42 numeric(4,2), D92 decimal(9,2), N183 numeric(18,3),
  DBL double precision, F float, DT date, TS timestamp);
)");
    struct Case {
        const char* column;
        QVariant value;
        const char* reason; // nullptr: written
    };
    // The range of a scaled column follows from its storage, not its declared precision:
    // DECIMAL(9,2) is a 32-bit integer of hundredths, so 2147483647 gives a top of 21474836.47.
    // Text is trimmed, takes a comma or a point, and may carry a zero fraction into an integer
    // column: 3.00 is accepted, 1,5 is not.
    const std::vector<Case> cases = {
        {"NAME", QStringLiteral("абвгдеёжзи"), nullptr},
        {"NAME", QStringLiteral("абвгдеёжзий"), "не более 10 символов"},
        {"NAME", QStringLiteral("abc          "), nullptr}, // blanks beyond the length are dropped
        {"CODE", "abcd", "не более 3 символов"},
        {"U", QStringLiteral("ёёёёёёёёёё"), nullptr}, // UTF8 counts characters, not bytes
        {"U", QStringLiteral("ёёёёёёёёёёё"), "не более 10 символов"},
        {"OCT", QByteArray("12345"), "не более 4 байт"},
        {"NAME", QStringLiteral("Лес \u4E2D"), "символ «\u4E2D» не поддерживается"},
        {"NAME", QStringLiteral("a\U0001F600"), "символ «\U0001F600» не поддерживается"},
        {"NOTES", QStringLiteral("текст \u4E2D"), "символ «\u4E2D» не поддерживается"},
        {"S", 32767, nullptr},
        {"S", " -32768 ", nullptr},
        {"S", 32768, "значение вне допустимого диапазона (от -32768 до 32767)"},
        {"S", "12a", "не число"},
        {"S", "1,5", "допускается только целое число"},
        {"S", 2.5, "допускается только целое число"},
        {"S", "3.00", nullptr},
        {"S", QDate(2020, 1, 1), "не число"},
        {"I", qint64(2147483648LL), "значение вне допустимого диапазона (от -2147483648 до 2147483647)"},
        {"B", "9223372036854775807", nullptr},
        {"B", 1e19, "значение вне допустимого диапазона (от -9223372036854775808 до 9223372036854775807)"},
        {"B", "99999999999999999999", "значение вне допустимого диапазона (от -9223372036854775808 до 9223372036854775807)"},
        {"N42", "327,67", nullptr}, // NUMERIC(4,2) is stored in 16 bits
        {"N42", "327.68", "значение вне допустимого диапазона (от -327.68 до 327.67)"},
        {"N42", "x", "не число"},
        {"D92", "21474836.47", nullptr},
        {"D92", "99999999.99", "значение вне допустимого диапазона (от -21474836.48 до 21474836.47)"},
        {"N183", QVariant::fromValue(Numeric(1, 6)), nullptr}, // rounded to the scale
        {"DBL", "1,5", nullptr},
        {"DBL", "полтора", "не число"},
        {"F", 1e39, "значение вне допустимого диапазона"},
        {"DT", "29.02.2024", nullptr},
        {"DT", "31.02.2024", "не дата"},
        {"DT", QDate(10000, 1, 1), "значение вне допустимого диапазона (от 01.01.0001 до 31.12.9999)"},
        {"TS", "когда-нибудь", "не дата и время"},
    };
    // Grows for refused cases too, so each case has a key of its own and a count by ID shows
    // whether that very case was written.
    qint64 id = 0;
    for (const Case& c : cases) {
        const QString column = QString::fromLatin1(c.column);
        SCOPED_TRACE(column.toStdString() + " = " + c.value.toString().toStdString());
        // One arg() fills both places of %1, so the parameter bears the column's name, which the
        // refusal then reports.
        Query q(t.tx(), QStringLiteral("insert into V (ID, %1) values (:ID, :%1)").arg(column));
        q.setParam("ID", ++id);
        q.setParam(column, c.value);
        if (!c.reason) {
            EXPECT_NO_THROW(q.checkParams());
            EXPECT_NO_THROW(q.execute());
            EXPECT_EQ(countOf(t.tx(), QStringLiteral("select count(*) from V where ID = %1").arg(id)), 1);
            continue;
        }
        // checkParams() alone and execute() have to refuse with the same text, parameter and
        // reason, so a caller may check early without meeting a different answer later.
        for (bool executing : {false, true}) {
            try {
                executing ? q.execute() : q.checkParams();
                ADD_FAILURE() << "accepted";
            } catch (const ValueRefused& e) {
                EXPECT_EQ(e.text(), refusal(column, c.reason));
                EXPECT_EQ(e.parameter(), column);
                EXPECT_EQ(e.reason(), QString::fromUtf8(c.reason));
            }
        }
        EXPECT_EQ(countOf(t.tx(), QStringLiteral("select count(*) from V where ID = %1").arg(id)), 0);
    }
    // Two rows match. The 'abc' value, bound with more blanks than fit, was cut to ten characters,
    // and 0.000001 at scale 3 became 0.000.
    Query stored(t.tx(), "select NAME, N183 from V where NAME starting with 'abc' or N183 is not null order by ID");
    stored.execute();
    EXPECT_EQ(stored.value(0).toString(), "abc       "); // VARCHAR keeps blanks up to its length
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.value(1).value<Numeric>().toString(), "0.000");
}

// ---- a dataset refuses with the field's label and keeps what was typed -------------------

namespace {

// Gives each test a PASSPORT table with one row, ID 1, which the modify cases edit; inserts use
// other IDs.
class RefusalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LAND_REQUIRE_SERVER();
        db_ = std::make_unique<TestDatabase>();
        db_->exec(R"(
create table PASSPORT (ID bigint not null primary key, ISSUED_BY varchar(2000), BIRTH_PLACE varchar(100),
  AREA numeric(12,3), FLOORS smallint, ISSUED date);
insert into PASSPORT values (1, 'ОВД Центрального района', 'Москва', 10.5, 2, '2001-02-03');
)");
    }
    // FLOORS is read as an expression (BIGINT) but written into its SMALLINT column: only the
    // statement's parameter knows the narrower range.
    std::unique_ptr<DataSet> makePassports(const QString& refreshWhere = QStringLiteral("ID = :ID"))
    {
        // refreshWhere lets a test give the refresh statement a tighter parameter than the insert
        // and update have.
        auto ds = std::make_unique<DataSet>(db_->tx(), "dstPassport");
        ds->setSelectSql("select ID, ISSUED_BY, BIRTH_PLACE, AREA, FLOORS + 0 as FLOORS, ISSUED from PASSPORT order by ID");
        ds->setInsertSql("insert into PASSPORT (ID, ISSUED_BY, BIRTH_PLACE, AREA, FLOORS, ISSUED) "
                         "values (:ID, :ISSUED_BY, :BIRTH_PLACE, :AREA, :FLOORS, :ISSUED)");
        ds->setModifySql("update PASSPORT set ISSUED_BY = :ISSUED_BY, BIRTH_PLACE = :BIRTH_PLACE, AREA = :AREA, "
                         "FLOORS = :FLOORS, ISSUED = :ISSUED where ID = :OLD_ID");
        ds->setRefreshSql("select ID, ISSUED_BY, BIRTH_PLACE, AREA, FLOORS + 0 as FLOORS, ISSUED from PASSPORT where "
                          + refreshWhere);
        ds->fieldInfo("ISSUED_BY").label = "Кем выдан";
        ds->fieldInfo("BIRTH_PLACE").label = "Место рождения";
        ds->fieldInfo("AREA").label = "Площадь";
        ds->fieldInfo("FLOORS").label = "Этажность";
        ds->fieldInfo("ISSUED").label = "Дата выдачи";
        ds->open();
        return ds;
    }
    // Counts in the dataset's own transaction, so rows it has posted are visible without a commit.
    qint64 count(const QString& where) { return countOf(db_->tx(), "select count(*) from PASSPORT where " + where); }

    std::unique_ptr<TestDatabase> db_;
};

} // namespace

// Goes through every case twice, as an insert and as a modify: fill the record, spoil one field,
// post and be refused, check that nothing typed was lost, correct that field alone and post again.
TEST_F(RefusalTest, PostRefusesBeforeWritingAndKeepsEveryTypedValue)
{
    struct Case {
        const char* field;
        QVariant bad, good;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"ISSUED_BY", QString(2001, QChar(0x0430)), QString(2000, QChar(0x0430)),
         "Поле «Кем выдан»: не более 2000 символов"},
        {"BIRTH_PLACE", QStringLiteral("Пекин \u4E2D"), QStringLiteral("Пекин"),
         "Поле «Место рождения»: символ «\u4E2D» не поддерживается"},
        {"FLOORS", 40000, 4, "Поле «Этажность»: значение вне допустимого диапазона (от -32768 до 32767)"},
    };
    auto ds = makePassports();
    int hookCalls = 0;
    QString hookSaw;
    ds->events.onPostError = [&](DataSet&, const DbError& e) {
        // Counts calls so that a refusal reported twice, or not at all, is caught.
        ++hookCalls;
        hookSaw = userReason(e);
    };
    qint64 nextId = 10;
    int attempt = 0;
    for (const bool inserting : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(inserting ? "insert " : "modify ") + c.field);
            const qint64 id = inserting ? ++nextId : 1;
            if (inserting) {
                ds->append();
                ds->field("ID").setValue(id);
            } else {
                // The inserts before this left another row current, so row 1 is looked up before
                // edit().
                ASSERT_TRUE(ds->locate("ID", 1));
                ds->edit();
            }
            // A new number on each pass, ОВД №1 to ОВД №6, lets the counts tell this pass's write
            // from earlier ones on the same row.
            const QString issuedBy = QStringLiteral("ОВД №%1").arg(++attempt);
            ds->field("ISSUED_BY").setValue(issuedBy);
            ds->field("BIRTH_PLACE").setValue("Тверь");
            ds->field("AREA").setValue("12,5");
            ds->field("FLOORS").setValue(3);
            ds->field("ISSUED").setValue("01.02.2003");
            // Comes last so that it overrides the valid value just set. FLOORS accepts 40000 here
            // because the field is read as a BIGINT expression; post() meets the SMALLINT
            // parameter and refuses.
            ds->field(c.field).setValue(c.bad);
            hookCalls = 0;
            try {
                ds->post();
                ADD_FAILURE() << "posted";
            } catch (const ValueRefused& e) {
                EXPECT_EQ(e.text(), QString::fromUtf8(c.text));
                EXPECT_EQ(e.parameter(), c.field);
                EXPECT_EQ(userReason(e), QString::fromUtf8(c.text));
            }
            EXPECT_EQ(hookCalls, 1); // the form's error hook hears of it like of any failed save
            EXPECT_EQ(hookSaw, QString::fromUtf8(c.text));
            EXPECT_EQ(ds->state(), inserting ? DataSetState::Insert : DataSetState::Edit);
            EXPECT_TRUE(ds->modified());
            EXPECT_EQ(ds->field("ID").asInt64(), id);
            // The spoiled field is left out here, as it holds the refused value and is compared
            // with that below; qstrcmp compares the text, not the pointers.
            if (qstrcmp(c.field, "ISSUED_BY") != 0) {
                EXPECT_EQ(ds->field("ISSUED_BY").asString(), issuedBy);
            }
            if (qstrcmp(c.field, "BIRTH_PLACE") != 0) {
                EXPECT_EQ(ds->field("BIRTH_PLACE").asString(), "Тверь");
            }
            if (qstrcmp(c.field, "FLOORS") != 0) {
                EXPECT_EQ(ds->field("FLOORS").asInt(), 3);
            }
            EXPECT_EQ(ds->field("AREA").asNumeric().toString(), "12.500");
            EXPECT_EQ(ds->field("ISSUED").asDate(), QDate(2003, 2, 1));
            EXPECT_EQ(ds->field(c.field).value().toString(), c.bad.toString()); // the refused value too
            // For a modify, ID 1 exists anyway, so the unique ISSUED_BY is what shows that the
            // update did not reach the row.
            EXPECT_EQ(count(QStringLiteral("ID = %1 and ISSUED_BY = '%2'").arg(id).arg(issuedBy)), 0);

            ds->field(c.field).setValue(c.good);
            // Same record, no new append() or edit(): the refused post() must have left it ready
            // to go.
            ds->post();
            EXPECT_EQ(ds->state(), DataSetState::Browse);
            // AREA and ISSUED are part of the condition, which proves that the values typed before
            // the refusal reached the table.
            EXPECT_EQ(count(QStringLiteral("ID = %1 and ISSUED_BY = '%2' and AREA = 12.5 and ISSUED = '2003-02-01'")
                                .arg(id)
                                .arg(qstrcmp(c.field, "ISSUED_BY") == 0 ? c.good.toString() : issuedBy)),
                      1);
        }
    }
}

TEST_F(RefusalTest, AValueTheRefreshCannotTakeIsRefusedBeforeTheWrite)
{
    // Москва-3 has eight characters: fine for the insert's varchar(100), too long for the cast to
    // varchar(5) in the refresh. Had only the insert been checked, the row would be written and
    // the refresh would fail after it.
    auto ds = makePassports(QStringLiteral("ID = :ID and BIRTH_PLACE = cast(:BIRTH_PLACE as varchar(5))"));
    ds->append();
    ds->field("ID").setValue(7);
    ds->field("BIRTH_PLACE").setValue("Москва-3");
    try {
        ds->post();
        FAIL() << "posted";
    } catch (const ValueRefused& e) {
        EXPECT_EQ(e.text(), "Поле «Место рождения»: не более 5 символов");
    }
    EXPECT_EQ(count("ID = 7"), 0);
    EXPECT_EQ(ds->state(), DataSetState::Insert);
    ds->field("BIRTH_PLACE").setValue("Тула");
    ds->post();
    EXPECT_EQ(count("ID = 7"), 1);
}

TEST_F(RefusalTest, TypedValuesAreConvertedExactlyOrRefusedWithTheFieldsLabel)
{
    // Unlike makePassports(), this select reads FLOORS directly, so the field itself is SMALLINT
    // and setValue() refuses 40000 without waiting for post().
    auto ds = std::make_unique<DataSet>(db_->tx(), "dstPlain");
    ds->setSelectSql("select ID, AREA, FLOORS, ISSUED from PASSPORT");
    ds->fieldInfo("AREA").label = "Площадь";
    ds->fieldInfo("FLOORS").label = "Этажность";
    ds->fieldInfo("ISSUED").label = "Дата выдачи";
    ds->open();
    ds->edit();
    struct Refused {
        const char* field;
        QVariant value;
        const char* text;
    };
    // Typed text must lose nothing: 12,3456 has a fourth decimal that scale 3 would drop, so it is
    // refused, while the table below accepts 12.3450, whose extra digit is zero.
    const std::vector<Refused> refused = {
        {"FLOORS", "три", "Поле «Этажность»: не число"},
        {"FLOORS", "2,5", "Поле «Этажность»: допускается только целое число"},
        {"FLOORS", 2.5, "Поле «Этажность»: допускается только целое число"},
        {"FLOORS", 40000, "Поле «Этажность»: значение вне допустимого диапазона (от -32768 до 32767)"},
        {"AREA", "12,3456", "Поле «Площадь»: не более 3 знаков после запятой"},
        {"AREA", "12 м", "Поле «Площадь»: не число"},
        {"AREA", "1e3", "Поле «Площадь»: не число"},
        {"ISSUED", "31.02.2024", "Поле «Дата выдачи»: не дата"},
        {"ID", "x", "Поле «ID»: не число"}, // no label: the name
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.field + std::string(" = ") + c.value.toString().toStdString());
        // A refused setValue() must not touch the field, so its earlier value is kept for
        // comparison.
        const QVariant before = ds->field(c.field).value();
        try {
            ds->field(c.field).setValue(c.value);
            ADD_FAILURE() << "accepted";
        } catch (const ValueRefused& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(c.text));
        }
        EXPECT_EQ(ds->field(c.field).value(), before);
    }

    struct Accepted {
        const char* field;
        QVariant value;
        const char* stored; // as the field then shows it
    };
    // 9007199254740993 is 2^53 + 1; going through a double would turn it into 9007199254740992.
    const std::vector<Accepted> accepted = {
        {"ID", "9007199254740993", "9007199254740993"}, // beyond a double's exact integers
        {"ID", 51000000007.0, "51000000007"},
        {"FLOORS", " 7 ", "7"},
        {"FLOORS", "-32768", "-32768"},
        {"AREA", "12,5", "12.500"},
        {"AREA", "12.3450", "12.345"},
        {"AREA", 0.1 + 0.2, "0.300"}, // a computed double is rounded to the scale
        {"ISSUED", "29.02.2024", "2024-02-29"},
    };
    for (const Accepted& c : accepted) {
        SCOPED_TRACE(c.field + std::string(" = ") + c.value.toString().toStdString());
        ds->field(c.field).setValue(c.value);
        const QVariant v = ds->field(c.field).value();
        // Numeric sits in the QVariant as a user type, so its own toString() is used to show the
        // full scale, as in 12.500.
        EXPECT_EQ(v.userType() == qMetaTypeId<Numeric>() ? v.value<Numeric>().toString() : v.toString(),
                  QString::fromUtf8(c.stored));
    }
}

// ---- why a write failed, for the user -----------------------------------------------------

TEST(UserReason, EachKindOfFailureHasItsSentence)
{
    const QString locked = "Запись редактируется другим пользователем. Повторите попытку позже.";
    const QString lost = "Соединение с базой данных потеряно. Сохраните нужные данные и перезапустите программу.";
    const QString values = "Сервер не принял значения записи.";
    const QString other = "Сервер отклонил операцию.";
    struct Case {
        // One failure may carry several codes, as in isc_except followed by isc_random and
        // isc_stack_trace; exceptionMessage holds the words of a database exception, if it has
        // any.
        std::vector<long> codes;
        QString exceptionMessage;
        QString expected;
    };
    const std::vector<Case> cases = {
        {{isc_deadlock, isc_update_conflict, isc_concurrent_transaction}, {}, locked},
        {{isc_lock_conflict}, {}, locked},
        {{isc_network_error, isc_net_write_err}, {}, lost},
        {{isc_net_read_err}, {}, lost},
        {{isc_att_shutdown}, {}, lost},
        {{isc_shutdown}, {}, lost},
        {{isc_conn_lost}, {}, lost},
        {{isc_lost_db_connection}, {}, lost},
        {{isc_no_priv}, {}, "Недостаточно прав для этой операции."},
        {{isc_unique_key_violation}, {}, "Такая запись уже есть."},
        {{isc_no_dup}, {}, "Такая запись уже есть."},
        {{isc_check_constraint, isc_stack_trace}, {}, values},
        {{isc_not_valid}, {}, values},
        {{isc_except, isc_random, isc_random, isc_stack_trace}, "Участок уже продан", "Участок уже продан"},
        {{isc_except, isc_random}, {}, other}, // an exception without words of its own
        {{isc_foreign_key}, {}, other},
        {{isc_dsql_error, isc_dsql_relation_err}, {}, other},
        {{}, {}, other}, // the layer's own failures
    };
    for (const Case& c : cases) {
        // The server text, -913 and 40001 are the same in each case, so the sentence can come only
        // from the codes and the exception's message.
        const DbError e("deadlock\nserver text", -913, "40001", c.codes, c.exceptionMessage);
        const QString reason = userReason(e);
        // front() on an empty vector is undefined, and the last case has no codes.
        EXPECT_EQ(reason, c.expected) << (c.codes.empty() ? 0 : c.codes.front());
        EXPECT_FALSE(reason.contains("server text"));
    }
    EXPECT_EQ(userReason(ValueRefused("Площадь", "не число")), "Поле «Площадь»: не число");
    EXPECT_EQ(userReason(RowNotWritten("dstPerson: запись не найдена")),
              "Запись изменена другим пользователем. Обновите данные.");
    // An exception from outside the database layer gets the general sentence, and its what() stays
    // hidden.
    EXPECT_EQ(userReason(std::runtime_error("bad_alloc")), other);
}

TEST(UserReason, RealServerFailures)
{
    LAND_REQUIRE_SERVER();
    TestDatabase t;
    // The trigger raises E_SOLD in two ways: 99 uses the text stored with the exception, 98 a text
    // built for that row, giving Участок 98 уже продан.
    t.exec(R"(
create exception E_SOLD 'Участок продан';
create table PLOT (ID integer not null primary key, NAME varchar(20) not null, AREA numeric(9,2) check (AREA >= 0));
insert into PLOT values (1, 'Первый', 1);
SET TERM ^ ;
create trigger PLOT_BI for PLOT before insert as
begin
  if (new.ID = 99) then exception E_SOLD;
  if (new.ID = 98) then exception E_SOLD 'Участок ' || new.ID || ' уже продан';
end^
SET TERM ; ^
)");
    // Query is built inside the try, so a failure there counts the same as one in execute(). The
    // final text matches no expected reason, so a statement that goes through fails its case.
    auto reasonOf = [&](Transaction& tx, const QString& sql) {
        try {
            Query q(tx, sql);
            q.execute();
        } catch (const DbError& e) {
            return userReason(e);
        }
        return QStringLiteral("<written>");
    };
    struct Case {
        const char* sql;
        const char* reason;
    };
    const Case cases[] = {
        {"insert into PLOT values (1, 'Ещё', 2)", "Такая запись уже есть."},
        {"insert into PLOT values (2, null, 2)", "Сервер не принял значения записи."},
        {"insert into PLOT values (3, 'Третий', -1)", "Сервер не принял значения записи."},
        {"insert into PLOT values (99, 'Проданный', 1)", "Участок продан"},
        {"insert into PLOT values (98, 'Проданный', 1)", "Участок 98 уже продан"},
        {"insert into NO_SUCH_TABLE values (1)", "Сервер отклонил операцию."},
    };
    // All cases run in one transaction, which goes on to serve the update below, so a refused
    // statement must not end it.
    for (const Case& c : cases) EXPECT_EQ(reasonOf(t.tx(), c.sql), QString::fromUtf8(c.reason)) << c.sql;

    // Two transactions on one row: the second, no-wait, is refused at once.
    Query hold(t.tx(), "update PLOT set NAME = 'Занят' where ID = 1");
    // Left uncommitted, the update keeps row 1 held until the commit below.
    hold.execute();
    Transaction other(t.db());
    DataSet plots(other, "dstPlot");
    plots.setSelectSql("select ID, NAME from PLOT");
    plots.setModifySql("update PLOT set NAME = :NAME where ID = :OLD_ID");
    plots.open();
    plots.edit();
    plots.field("NAME").setValue("Мой");
    try {
        plots.post();
        FAIL() << "posted over a held row";
    } catch (const DbError& e) {
        EXPECT_EQ(userReason(e), "Запись редактируется другим пользователем. Повторите попытку позже.") << e.what();
    }
    EXPECT_EQ(plots.state(), DataSetState::Edit);
    plots.cancel();
    t.tx().commit();

    // The row went away behind the list's back.
    t.exec("delete from PLOT where ID = 1;");
    // plots has not been reopened and still lists row 1. Its update matches no row, and post() has
    // to report that as RowNotWritten instead of taking it for success.
    plots.edit();
    plots.field("NAME").setValue("Мой");
    try {
        plots.post();
        FAIL() << "posted into no row";
    } catch (const RowNotWritten& e) {
        EXPECT_EQ(userReason(e), "Запись изменена другим пользователем. Обновите данные.");
    }
}

TEST(UserReason, MissingRightsAreNamedAsSuch)
{
    // The embedded engine does not check passwords but still applies grants, so connecting under
    // another name is enough to lack rights on T1.
    TestDatabase t(TestDatabase::Mode::Embedded);
    t.exec("create table T1 (ID integer);");
    // Without the commit the second connection would not see T1, and the insert would fail for a
    // missing table instead of missing rights.
    t.tx().commit();
    // Declared after t, with its transaction and query after it, so they are destroyed in reverse
    // order: query, transaction, connection, then the database.
    Database stranger;
    stranger.connect(t.params("STRANGER", "any password"));
    Transaction tx(stranger);
    Query q(tx, "insert into T1 values (1)");
    try {
        q.execute();
        FAIL() << "written without a grant";
    } catch (const DbError& e) {
        EXPECT_EQ(userReason(e), "Недостаточно прав для этой операции.") << e.what();
    }
}
