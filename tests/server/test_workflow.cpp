// The server as the second line: a demo role's own server account, sending plain statements,
// cannot confirm, change or delete confirmed rows, nor write log and request rows in another
// user's name; the status procedures and the program's own writes keep working.
#include "ServerFixture.h"

#include "Schema.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"

#include <QDate>
#include <QDir>
#include <QThread>
#include <optional>

using namespace land;
using namespace land::db;
using namespace land::servertest;

namespace {

ConnectParams sysdba(const QString& database)
{
    return ConnectParams{database, QStringLiteral("SYSDBA"), test::TestServer::fromEnvironment().password, {}};
}

// One statement of a scenario and what the server must do with it.
struct Step {
    const char* sql;
    Params params;
    const char* refusal = nullptr; // a text of the server's refusal; nullptr: it runs
};

struct Scenario {
    const char* name;
    const char* account; // DB_USER of a demo account; its own password, its own role
    const char* role;
    std::vector<Step> steps; // in one transaction, rolled back at the end
    const char* check = nullptr; // a select that must give `expected` before the rollback
    const char* expected = nullptr;
};

const char* const kConfirmedChange = "подтвержденную или архивную запись нельзя изменить";
const char* const kConfirmedDelete = "подтвержденную или архивную запись нельзя удалить";
const char* const kStatusChange = "статус меняется только процедурой смены статуса";
const char* const kNewConfirmed = "новая запись не может быть подтвержденной или архивной";
const char* const kOtherDistrict = "запись другого района изменять нельзя";
const char* const kNoPermission = "no permission for";
const char* const kNoRunRight = "Недостаточно прав для синхронизации данных.";
const char* const kFormerSyncAccount = "LAND_SYNC";

Params statusCall(qint64 id, int status, int isDel)
{
    return {{"ID", id}, {"P", 2}, {"D", QDate(2024, 1, 1)}, {"S", status}, {"F", isDel}};
}

// Demo rows: person 2000000001 confirmed, 2000000002 new; plots 2000000003 confirmed,
// 2000000004 new, 2000000005 active; users all confirmed; request 2000000001 by the operator.
std::vector<Scenario> scenarios()
{
    const char* person = "select * from PR_CHANGE_STATUS_PERSON(:ID, :P, :D, :S, :F)";
    const char* land = "select * from PR_CHANGE_STATUS_LAND(:ID, :P, :D, :S, :F)";
    return {
        {"plain statements cannot confirm, change or delete confirmed rows", "DEMO_OPERATOR", "DB_OPERATOR",
         {{"update T_PERSON set STATUS = 2 where ID = :ID", {{"ID", 2000000002}}, kStatusChange},
          {"update T_PERSON set FAMILY = :F where ID = :ID", {{"F", "x"}, {"ID", 2000000001}}, kConfirmedChange},
          {"update T_PERSON_DOC set NUM = :N where ID = :ID", {{"N", "1"}, {"ID", 2000000001}}, kConfirmedChange},
          {"delete from T_PERSON where ID = :ID", {{"ID", 2000000001}}, kConfirmedDelete},
          {"update T_LAND set AREA = 1 where ID = :ID", {{"ID", 2000000003}}, kConfirmedChange},
          {"update T_LAND set INTERNAL_ID2 = 2000000004 where ID = :ID", {{"ID", 2000000003}}, kConfirmedChange},
          {"delete from T_LAND where ID = :ID", {{"ID", 2000000003}}, kConfirmedDelete},
          {"insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, STATUS, IDENTIFY) values (2000000901, :F, 2, 2, 0)",
           {{"F", "x"}}, kNewConfirmed},
          {"insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, STATUS, IDENTIFY) values (2000000902, :F, 2, 3, 0)",
           {{"F", "x"}}, kNewConfirmed},
          // The mark is the procedures' own: no client may write it.
          {"insert into T_WORKFLOW_MARK (MARK) values ('PROC')", {},
           "no permission for INSERT access to TABLE T_WORKFLOW_MARK"},
          {"insert into T_WORKFLOW_MARK (MARK) values ('SYNC')", {},
           "no permission for INSERT access to TABLE T_WORKFLOW_MARK"}},
         "select STATUS || '/' || FAMILY from T_PERSON where ID = 2000000001", "2/Иванов"},

        {"new and active rows stay the operator's to edit", "DEMO_OPERATOR", "DB_OPERATOR",
         {{"update T_PERSON set FAMILY = :F where ID = :ID", {{"F", "Ёлкина-Петрова"}, {"ID", 2000000002}}},
          {"update T_LAND set AREA = 31 where ID = :ID", {{"ID", 2000000005}}},
          {"update T_LAND set IDENTIFY = 3 where ID = :ID", {{"ID", 2000000004}}},
          {"delete from T_LAND where ID = :ID", {{"ID", 2000000004}}},
          {"insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, STATUS, IDENTIFY) values (2000000903, :F, 2, 0, 0)",
           {{"F", "x"}}}},
         "select FAMILY from T_PERSON where ID = 2000000002", "Ёлкина-Петрова"},

        {"a confirmation goes through the procedure, which leaves no way in behind it", "DEMO_CONTROLLER",
         "RDB$CONTROLLER",
         {{person, statusCall(2000000002, 2, 0)},
          {"update T_PERSON set FAMILY = :F where ID = :ID", {{"F", "x"}, {"ID", 2000000002}}, kConfirmedChange},
          // A refused transition, then a plain change: the failed call left no mark either.
          {person, statusCall(2000000001, 2, 0), "E_STATUS_FORBIDDEN"},
          {"update T_PERSON set FAMILY = :F where ID = :ID", {{"F", "x"}, {"ID", 2000000001}}, kConfirmedChange},
          {"update T_PERSON set STATUS = 0 where ID = :ID", {{"ID", 2000000001}}, kStatusChange},
          {person, statusCall(2000000001, 3, 0)},
          {"update T_PERSON set FAMILY = :F where ID = :ID", {{"F", "Иванов-2"}, {"ID", 2000000001}}}},
         "select count(*) || '/' || min(STATUS) || '/' || max(STATUS) from T_PERSON where INTERNAL_ID = 2000000001",
         "2/1/3"},

        {"a merge names the new plot on the plots it has just archived, and nothing more", "DEMO_CONTROLLER",
         "RDB$CONTROLLER",
         {{land, statusCall(2000000005, 3, 1)},
          {"update T_LAND set INTERNAL_ID2 = :N, IDENTIFY = iif(IDENTIFY = 1, 2, IDENTIFY) where ID = :ID",
           {{"N", 2000000004}, {"ID", 2000000005}}},
          {"update T_LAND set AREA = 1 where ID = :ID", {{"ID", 2000000005}}, kConfirmedChange},
          {"update T_LAND set INTERNAL_ID1 = :N where ID = :ID", {{"N", 2000000004}, {"ID", 2000000005}}, kConfirmedChange},
          {"update T_LAND set STATUS = 1 where ID = :ID", {{"ID", 2000000005}}, kStatusChange},
          {"update T_LAND set INTERNAL_ID2 = :N where ID = :ID", {{"N", 2000000004}, {"ID", 2000000003}}, kConfirmedChange},
          {"delete from T_LAND where ID = :ID", {{"ID", 2000000005}}, kConfirmedDelete}},
         "select STATUS || '/' || INTERNAL_ID2 from T_LAND where ID = 2000000005", "3/2000000004"},

        {"the user list saves a confirmed user, never its status or bookkeeping", "DEMO_ADMIN", "RDB$ANALYST",
         {{"update T_USER set FAMILY = :F, BEGIN_DATE = :B, IDENTIFY = 2 where ID = :ID",
           {{"F", "Петрова"}, {"B", QDate(2021, 1, 1)}, {"ID", 2000000001}}},
          {"update T_USER set STATUS = 1 where ID = :ID", {{"ID", 2000000001}}, kStatusChange},
          {"update T_USER set END_DATE = :E where ID = :ID", {{"E", QDate(2021, 1, 1)}, {"ID", 2000000001}},
           kConfirmedChange},
          {"update T_USER set LOCAL_PREFIX = 3 where ID = :ID", {{"ID", 2000000001}}, kConfirmedChange},
          {"delete from T_USER where ID = :ID", {{"ID", 2000000001}}, kConfirmedDelete},
          {"select * from PR_CHANGE_STATUS_USER(:ID, :P, :D, :S, :F)", statusCall(2000000001, 3, 1)},
          {"update T_USER set FAMILY = :F where ID = :ID", {{"F", "x"}, {"ID", 2000000001}}, kConfirmedChange}},
         "select FAMILY || '/' || STATUS from T_USER where ID = 2000000001", "Петрова/3"},

        {"a log row names the connection's own user", "DEMO_OPERATOR", "DB_OPERATOR",
         {{"insert into T_LOG_L (ID, MODE, USER_ID, DATE_TIME, ID_RECORD, ERROR) values (900001, :M, :U, :T, 0, '')",
           {{"M", "Просмотр"}, {"U", 1000000003}, {"T", "01.01.2024 10:00:00"}}}},
         "select USER_ID from T_LOG_L where ID = 900001", "2000000001"},

        {"a request names the connection's own user, and keeps its author", "DEMO_OPERATOR", "DB_OPERATOR",
         {{"insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, USER_ID, LOCAL_PREFIX, BEGIN_DATE, IDENTIFY) "
           "values (900002, 'T_PERSON', 2000000001, :U, 2, current_date, 0)",
           {{"U", 1000000002}}}},
         "select USER_ID from T_CALLS where ID = 900002", "2000000001"},

        // The operator's user row is of district 2; the region is 1 (T_REGION). Rows of district 3:
        // person 3000000001 and object 3000000001; address 1000000901 is the region's own.
        {"a district's user changes its own district's rows only", "DEMO_OPERATOR", "DB_OPERATOR",
         {{"update T_PERSON set FAMILY = :F where ID = :ID", {{"F", "x"}, {"ID", qint64(3000000001)}}, kOtherDistrict},
          {"delete from T_OBJECT where ID = :ID", {{"ID", qint64(3000000001)}}, kOtherDistrict},
          {"update T_PERSON set LOCAL_PREFIX = 3 where ID = :ID", {{"ID", 2000000002}}, kOtherDistrict},
          {"insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, STATUS, IDENTIFY) values (3000000904, :F, 3, 0, 0)",
           {{"F", "x"}}, kOtherDistrict},
          {"insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, STATUS, IDENTIFY) values (1000000905, :F, 1, 0, 0)",
           {{"F", "x"}}, kOtherDistrict},
          {"insert into T_LAND_OBJECT (ID, OBJECT_ID, LAND_ID, LOCAL_PREFIX, STATUS, IDENTIFY) "
           "values (3000000906, 3000000001, 2000000004, 3, 0, 0)", {}, kOtherDistrict},
          // The region's addresses are every district's to keep, as the subjects' cards let them.
          {"update T_SUBJECT_ADDRESS set NOTES = :N where ID = :ID", {{"N", "Ёж"}, {"ID", 1000000901}}},
          {"update T_PERSON set FAMILY = :F where ID = :ID", {{"F", "Ёлкина-Сидорова"}, {"ID", 2000000002}}}},
         "select (select FAMILY || LOCAL_PREFIX from T_PERSON where ID = 3000000001) || '/'"
         " || (select FAMILY || LOCAL_PREFIX from T_PERSON where ID = 2000000002)"
         " || '/' || (select count(*) from T_OBJECT where ID = 3000000001) from RDB$DATABASE",
         "Орлов3/Ёлкина-Сидорова2/1"},

        {"the region's user changes every district's rows", "DEMO_CONTROLLER", "RDB$CONTROLLER",
         {{"update T_PERSON set FAMILY = :F where ID = :ID", {{"F", "Зуев"}, {"ID", qint64(3000000001)}}},
          {person, statusCall(3000000001, 2, 0)},
          {"insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, STATUS, IDENTIFY) values (3000000907, :F, 3, 0, 0)",
           {{"F", "x"}}},
          {"delete from T_OBJECT where ID = :ID", {{"ID", qint64(3000000001)}}}},
         "select FAMILY || '/' || STATUS from T_PERSON where ID = 3000000001", "Зуев/2"},

        {"executing a request does not change who filed it", "DEMO_CONTROLLER", "RDB$CONTROLLER",
         {{"update T_CALLS set USER_ID = :U, END_DATE = current_date where ID = :ID", {{"U", 1000000002}, {"ID", 2000000001}}}},
         "select USER_ID || '/' || iif(END_DATE is null, 'open', 'done') from T_CALLS where ID = 2000000001",
         "2000000001/done"},

        // The synchronisation runs with the account of a user holding the run right; its mark
        // comes from the procedure that checks that right, never from a plain insert.
        {"the synchronisation's mark is the run right's", "DEMO_CONTROLLER", "RDB$CONTROLLER",
         {{"insert into T_WORKFLOW_MARK (MARK) values ('SYNC')", {}, kNoPermission},
          {"update T_PERSON set FAMILY = :F where ID = :ID", {{"F", "x"}, {"ID", 2000000001}}, kConfirmedChange},
          {"execute procedure PR_SYNC_BEGIN", {}},
          {"update T_PERSON set FAMILY = :F where ID = :ID", {{"F", "Синхронизирован"}, {"ID", 2000000001}}}},
         "select FAMILY from T_PERSON where ID = 2000000001", "Синхронизирован"},
        {"a role without the run right cannot set the synchronisation's mark", "DEMO_OPERATOR", "DB_OPERATOR",
         {{"execute procedure PR_SYNC_BEGIN", {}, kNoRunRight},
          {"insert into T_WORKFLOW_MARK (MARK) values ('SYNC')", {}, kNoPermission},
          {"update T_PERSON set FAMILY = :F where ID = :ID", {{"F", "x"}, {"ID", 2000000001}}, kConfirmedChange}}},
        // The installation's former synchronisation account, whose password workstations kept.
        {"the former synchronisation account can do nothing", kFormerSyncAccount, "",
         {{"execute procedure PR_SYNC_BEGIN", {}, kNoRunRight},
          {"insert into T_WORKFLOW_MARK (MARK) values ('SYNC')", {}, kNoPermission},
          {"select USER_PASSWORD, DB_PASSWORD from T_USER", {}, kNoPermission},
          {"update T_USER set LOCAL_PREFIX = 1, ROLE_ID = 4 where ID = :ID", {{"ID", 2000000001}}, kNoPermission},
          {"update T_LAND set AREA = 1 where ID = :ID", {{"ID", 2000000003}}, kNoPermission},
          {"delete from T_RIGHT_OWNER", {}, kNoPermission}}},
    };
}

class Workflow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const test::TestServer server = test::TestServer::fromEnvironment();
        if (!server.available()) return;
        database_ = server.host + QLatin1Char(':')
                  + QDir(server.dataDir).filePath(test::uniqueName(QStringLiteral("workflow")) + QStringLiteral(".fdb"));
        // The demo accounts belong to the server, shared with other tests making demo databases.
        for (int attempt = 1;; ++attempt) {
            try {
                schema::createDatabase(sysdba(database_), true, {},
                                       schema::SyncAccount{QString::fromLatin1(kFormerSyncAccount), server.syncPassword});
                break;
            } catch (const DbError& e) {
                if (!e.isLockConflict() || attempt == 5) throw;
                QThread::msleep(static_cast<unsigned long>(300 * attempt));
            }
        }
        Database d;
        d.connect(sysdba(database_));
        Transaction tx(d);
        for (const char* sql :
             {"insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
              "values (3000000001, 'Орлов', 3, date '2020-01-01', 0, 0)",
              "insert into T_OBJECT (ID, NAME, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
              "values (3000000001, 'Ток', 3, date '2020-01-01', 0, 0)",
              "insert into T_SUBJECT_ADDRESS (ID, PERSON_ID, ADDRESS_TYPE, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
              "values (1000000901, 2000000002, 'Регистрации', 1, date '2020-01-01', 0, 0)"})
            run(tx, QString::fromUtf8(sql), {});
        tx.commit();
    }
    static void TearDownTestSuite()
    {
        if (database_.isEmpty()) return;
        try {
            Database d;
            d.connect(sysdba(database_));
            d.drop();
        } catch (const DbError&) {
            // The run's scratch folder goes anyway.
        }
    }
    static ConnectParams account(const QString& dbUser, const QString& role)
    {
        if (dbUser == QLatin1String(kFormerSyncAccount))
            return ConnectParams{database_, dbUser, test::TestServer::fromEnvironment().syncPassword, role};
        for (const schema::DemoAccount& a : schema::demoAccounts())
            if (a.dbUser == dbUser) return ConnectParams{database_, a.dbUser, a.dbPassword, role};
        ADD_FAILURE() << "no demo account " << dbUser.toStdString();
        return {};
    }
    static QString database_;
};
QString Workflow::database_;

} // namespace

TEST_F(Workflow, ServerRefusesWhatOnlyTheWorkflowMayDo)
{
    LAND_REQUIRE_SERVER();
    int refused = 0;
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        Database conn;
        conn.connect(account(QLatin1String(s.account), QLatin1String(s.role)));
        Transaction tx(conn);
        for (const Step& step : s.steps) {
            SCOPED_TRACE(step.sql);
            try {
                run(tx, QLatin1String(step.sql), step.params);
                EXPECT_EQ(step.refusal, nullptr) << "the server let it through";
            } catch (const DbError& e) {
                if (!step.refusal) {
                    ADD_FAILURE() << e.what();
                } else {
                    EXPECT_TRUE(e.text().contains(QString::fromUtf8(step.refusal))) << e.what();
                    ++refused;
                }
            }
        }
        if (s.check) {
            EXPECT_EQ(text(scalar(tx, QLatin1String(s.check))), QString::fromUtf8(s.expected));
        }
        tx.rollback();
    }
    RecordProperty("refused", refused);
    std::printf("statements refused by the server: %d\n", refused);
}
