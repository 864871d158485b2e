// The server as the second line, as a table of direct statements per account: what each demo
// role's own server account and the login account may do and what the server refuses them,
// whatever the program would offer. It runs against a demo database made by the database tool
// through the server and against one made embedded, as the demo runs.
#include "ServerFixture.h"

#include "Schema.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <optional>

using namespace land;
using namespace land::db;
using namespace land::servertest;

namespace {

// Connection parameters for the administrator, with an empty role. The suite uses them to add rows
// and to drop its databases; the scenarios themselves connect through account(), because what they
// test is the rights of the lesser accounts.
ConnectParams sysdba(const QString& database)
{
    return ConnectParams{database, QStringLiteral("SYSDBA"), test::TestServer::fromEnvironment().password, {}};
}

// One statement of a scenario and what the server must do with it.
struct Step {
    // Also serves as the trace text of the step, so a failure shows the statement itself.
    QString sql;
    // Pairs of a placeholder name, without its colon, and a value; empty when the statement holds
    // its values as literals. IDs above 2147483647, such as 3000000001, are wrapped in qint64 in
    // the table because such a literal does not fit an int, and where it becomes a long QVariant
    // has no constructor for it.
    Params params;
    // Compared as a part of the error text, so a fragment is enough: "no permission for" fits a
    // refused insert as well as a refused select. A refused step does not end the scenario, since
    // Firebird undoes just the failed statement and the transaction goes on.
    const char* refusal = nullptr; // a text of the server's refusal; nullptr: it runs
    // The first column of the first row, compared as a whole. It is read after a statement that
    // ran, and a result without rows counts as "no row". A step that sets it has to write nullptr
    // for the refusal first, as the fields are filled by position.
    const char* gives = nullptr;   // when it runs: its first value, as text
};

// account() compares the scenario's account with this name to pick the login password, and then
// connects without a role whatever the scenario says.
const char* const kLoginAccount = "LAND_LOGIN";

// Filled by position in the table, so the order of the fields is part of the format. The two
// fields with defaults stand last and can be left off when the steps themselves say enough.
struct Scenario {
    const char* name;
    // Has to be a name account() knows: a database user from schema::demoAccounts(), the login
    // account or the former synchronisation account. Another name is reported as a test failure.
    const char* account; // DB_USER of a demo account, or the login account; its own password
    const char* role;
    // Order matters, because a step sees what the earlier ones changed. The controller confirms
    // person 2000000002 in one step, and the next step expects a plain change of that same row to
    // be refused.
    std::vector<Step> steps; // in one transaction, rolled back at the end
    // Runs after the last step in the same transaction, so it sees the uncommitted changes. Its
    // text is read as Latin-1 and must stay plain ASCII, while the expected value is read as UTF-8
    // and may hold Cyrillic.
    const char* check = nullptr; // a select that must give `expected` before the rollback
    // Unlike a refusal, this must equal the whole value. Several columns are joined with '/' in
    // the select so that one text can prove them together.
    const char* expected = nullptr;
};

// These Russian texts are compared letter for letter with what the database raises, so a message
// reworded there must be reworded here as well.
const char* const kConfirmedChange = "подтвержденную или архивную запись нельзя изменить";
const char* const kConfirmedDelete = "подтвержденную или архивную запись нельзя удалить";
// Expected for a plain update of STATUS whatever state the row is in: the new person 2000000002,
// the confirmed person 2000000001 and the archived plot 2000000005 all give this text, not the one
// about confirmed rows.
const char* const kStatusChange = "статус меняется только процедурой смены статуса";
// Expected for an insert with status 2 as well as with status 3; an insert with status 0 runs.
const char* const kNewConfirmed = "новая запись не может быть подтвержденной или архивной";
// Covers more than touching another district's row. The operator of district 2 also gets it for
// moving an own row to district 3, and for inserting a person into district 3 or into the region,
// district 1.
const char* const kOtherDistrict = "запись другого района изменять нельзя";
// The controller gets this too, although that role may start a run: an insert into V_SYNC_USER is
// refused with it before PR_SYNC_BEGIN has been executed in the transaction.
const char* const kNoRunRight = "Недостаточно прав для синхронизации данных.";
// Has a password of its own in the test server's settings. The account can still log in; its
// scenario proves that nothing it tries after that is allowed.
const char* const kFormerSyncAccount = "LAND_SYNC";

// The start of Firebird's own message for a missing privilege, which goes on with the kind of
// access and the object. Where the object matters, the table writes the longer text, as for the
// insert into T_WORKFLOW_MARK.
const char* const kNoRight = "no permission for";
// Firebird words this differently from a missing privilege on an existing object. In the login
// account's scenario, creating a procedure or recreating a table gives this text, while altering
// or dropping a procedure that exists gives kNoRight.
const char* const kNoDdlRight = "There is no privilege for this operation";
// Part of the refusal for a grant by an account that neither owns the object nor holds the
// privilege with the right to pass it on. Granting a role is refused with other words, which the
// table spells out.
const char* const kNoGrantRight = "grant option";
// For a request whose record lies in another district. A request that itself carries another
// district has a different text, written out in the table, so the two checks cannot stand in for
// each other.
const char* const kNoDistrict = "запрос на запись другого района подать нельзя";

// Parameters for the status procedures. The names must match the placeholders :ID, :P, :D, :S and
// :F in the selects that use them. The id is 64-bit because the rows of district 3 start at
// 3000000001, beyond a 32-bit int.
Params statusCall(qint64 id, int status, int isDel)
{
    // P and the date are the same in all calls, so the outcome does not depend on the day the test
    // runs. What varies is the row, the target status and the delete flag: statusCall(2000000005,
    // 3, 1) archives a plot in place of a delete.
    return {{"ID", id}, {"P", 2}, {"D", QDate(2024, 1, 1)}, {"S", status}, {"F", isDel}};
}

// A report run as the report form makes it: the report date and every filter empty.
Step reportRun(const char* procedure, int inputs, const char* refusal = nullptr)
{
    // The date is the first argument and the rest are numbered from 1, so `inputs` counts the date
    // as well: 25 gives :D and :P1 to :P24. It has to agree with the number of inputs the
    // procedure takes.
    QStringList marks{QStringLiteral(":D")};
    Params params{{"D", QDate(2024, 1, 1)}};
    for (int i = 1; i < inputs; ++i) {
        marks << QStringLiteral(":P%1").arg(i);
        // An empty QVariant stands for a filter left blank. The name must be built just as in the
        // mark above, without the colon, or the value would have no placeholder to go to.
        params.emplace_back(QStringLiteral("P%1").arg(i), QVariant());
    }
    // The procedure name goes into the text because SQL cannot bind an identifier. Counting makes
    // the server run the body through all its rows, yet gives one row even for an empty report. No
    // expected count is set, so the step proves that the report runs, not what it holds.
    return {QStringLiteral("select count(*) from %1(%2)").arg(QLatin1String(procedure), marks.join(QStringLiteral(", "))),
            params, refusal};
}

// What a rewritten report procedure would do with its caller's rights.
const char* const kRewrittenReport =
    "alter procedure PR_REPORT1 returns (X integer) as begin update T_PERSON set FAMILY = 'X' where ID = 2000000002; "
    "X = 1; suspend; end";

// Demo rows: person 2000000001 confirmed, 2000000002 new; plots 2000000003 confirmed,
// 2000000004 new, 2000000005 active; users all confirmed; request 2000000001 by the operator.
std::vector<Scenario> scenarios()
{
    // These procedures are called through a select, so the call is an ordinary statement for
    // run(), and a refused transition arrives as an error like any other refusal.
    const char* person = "select * from PR_CHANGE_STATUS_PERSON(:ID, :P, :D, :S, :F)";
    const char* land = "select * from PR_CHANGE_STATUS_LAND(:ID, :P, :D, :S, :F)";
    // A refusal is often paired with an allowed statement, so a server that refused everything
    // would fail as well. An expected value can prove side effects: "2/1/3" comes from archiving
    // person 2000000001 without the delete flag. Two rows then share that INTERNAL_ID, the lowest
    // status is 1 and the highest 3, so an editable row stays beside the archived one. With the
    // delete flag, plot 2000000005 itself ends in status 3.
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

        {"values no plot, share or right can hold are refused, the record named as its card names it",
         "DEMO_OPERATOR", "DB_OPERATOR",
         {{"insert into T_LAND (ID, CAD_NUM, AREA, LOCAL_PREFIX, STATUS, IDENTIFY) values (2000000911, '62:09', -1, 2, 0, 0)",
           {}, "Земельный участок 62:09: площадь не может быть отрицательной."},
          {"update T_LAND set AREA = -5 where ID = :ID", {{"ID", 2000000005}}, "площадь не может быть отрицательной"},
          {"insert into T_RIGHT_OWNER (ID, PERSON_ID, SHARE_NUMERATOR, SHARE_DENOMINATOR, LOCAL_PREFIX, STATUS, IDENTIFY) "
           "values (2000000912, 2000000002, 3, 2, 2, 0, 0)", {}, "числитель доли не может быть больше знаменателя"},
          {"insert into T_RIGHT_OWNER (ID, PERSON_ID, SHARE_NUMERATOR, SHARE_DENOMINATOR, LOCAL_PREFIX, STATUS, IDENTIFY) "
           "values (2000000913, 2000000002, 0, 2, 2, 0, 0)", {}, "числитель и знаменатель доли должны быть больше нуля"},
          {"insert into T_LAND_LAND_TYPE (ID, LAND_ID, AREA, LOCAL_PREFIX, STATUS, IDENTIFY) "
           "values (2000000914, 2000000005, -0.5, 2, 0, 0)", {}, "площадь не может быть отрицательной"},
          {"insert into T_RIGHT (ID, RIGHT_BEGIN_DATE, RIGHT_END_DATE, LOCAL_PREFIX, STATUS, IDENTIFY) "
           "values (2000000915, date '2024-02-01', date '2024-01-31', 2, 0, 0)", {},
           "дата окончания права не может быть раньше даты возникновения права"},
          {"insert into T_RIGHT_OWNER (ID, PERSON_ID, SHARE_NUMERATOR, SHARE_DENOMINATOR, LOCAL_PREFIX, STATUS, IDENTIFY) "
           "values (2000000916, 2000000002, 1, 2, 2, 0, 0)", {}}},
         "select SHARE_NUMERATOR || '/' || SHARE_DENOMINATOR from T_RIGHT_OWNER where ID = 2000000916", "1/2"},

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
         {{"insert into T_WORKFLOW_MARK (MARK) values ('SYNC')", {}, kNoRight},
          {"update T_PERSON set FAMILY = :F where ID = :ID", {{"F", "x"}, {"ID", 2000000001}}, kConfirmedChange},
          // The users travel through the run's view, which outside a run shows and takes nothing.
          {"select DB_PASSWORD from T_USER", {}, kNoRight},
          {"select count(*) from V_SYNC_USER", {}, nullptr, "0"},
          {"update V_SYNC_USER set LOCAL_PREFIX = 1", {}},
          {"select LOCAL_PREFIX from V_USER where ID = 2000000001", {}, nullptr, "2"},
          {"insert into V_SYNC_USER (ID, LOGIN, STATUS, LOCAL_PREFIX, IDENTIFY) values (2000000921, 'x', 0, 1, 0)", {},
           kNoRunRight},
          {"execute procedure PR_SYNC_BEGIN", {}},
          {"update T_PERSON set FAMILY = :F where ID = :ID", {{"F", "Синхронизирован"}, {"ID", 2000000001}}}},
         "select FAMILY from T_PERSON where ID = 2000000001", "Синхронизирован"},
        {"a role without the run right cannot set the synchronisation's mark", "DEMO_OPERATOR", "DB_OPERATOR",
         {{"execute procedure PR_SYNC_BEGIN", {}, kNoRight},
          {"select count(*) from V_SYNC_USER", {}, kNoRight},
          {"insert into T_WORKFLOW_MARK (MARK) values ('SYNC')", {}, kNoRight},
          {"update T_PERSON set FAMILY = :F where ID = :ID", {{"F", "x"}, {"ID", 2000000001}}, kConfirmedChange}}},
        // The installation's former synchronisation account, whose password workstations kept.
        {"the former synchronisation account can do nothing", kFormerSyncAccount, "",
         {{"execute procedure PR_SYNC_BEGIN", {}, kNoRight},
          {"select count(*) from V_SYNC_USER", {}, kNoRight},
          {"insert into T_WORKFLOW_MARK (MARK) values ('SYNC')", {}, kNoRight},
          {"select USER_PASSWORD, DB_PASSWORD from T_USER", {}, kNoRight},
          {"update T_USER set LOCAL_PREFIX = 1, ROLE_ID = 4 where ID = :ID", {{"ID", 2000000001}}, kNoRight},
          {"update T_LAND set AREA = 1 where ID = :ID", {{"ID", 2000000003}}, kNoRight},
          {"delete from T_RIGHT_OWNER", {}, kNoRight}}},
        // The operator holds the plots' status procedure for merges and splits, which archive the
        // old plots in place of a delete; confirming and archiving stay the controller's.
        {"the operator's status procedure archives in place of a delete and nothing more", "DEMO_OPERATOR", "DB_OPERATOR",
         {{land, statusCall(2000000004, 2, 0), "Недостаточно прав"},
          {land, statusCall(2000000003, 3, 0), "Недостаточно прав"},
          {person, statusCall(2000000002, 2, 0), kNoRight},
          {land, statusCall(2000000005, 3, 1)},
          {"select STATUS from T_LAND where ID = 2000000004", {}, nullptr, "0"}}},

        // Every registry row carries a district: one written with none gets the caller's, or
        // keeps its own.
        {"a row written without a district is the caller's district's", "DEMO_OPERATOR", "DB_OPERATOR",
         {{"insert into T_PERSON (ID, FAMILY, STATUS, IDENTIFY) values (2000000911, :F, 0, 0)", {{"F", "x"}}},
          {"select LOCAL_PREFIX from T_PERSON where ID = 2000000911", {}, nullptr, "2"},
          {"insert into T_OBJECT (ID, NAME, LOCAL_PREFIX, STATUS, IDENTIFY) values (2000000912, :N, null, 0, 0)", {{"N", "x"}}},
          {"select LOCAL_PREFIX from T_OBJECT where ID = 2000000912", {}, nullptr, "2"},
          {"update T_PERSON set LOCAL_PREFIX = null where ID = :ID", {{"ID", 2000000002}}},
          {"select LOCAL_PREFIX from T_PERSON where ID = :ID", {{"ID", 2000000002}}, nullptr, "2"},
          // Then another district's user cannot touch it.
          {"update T_PERSON set LOCAL_PREFIX = null, FAMILY = 'x' where ID = :ID", {{"ID", qint64(3000000001)}}, kOtherDistrict}}},

        // A request names a record of the caller's district; the region's user files for any.
        {"a district's user files requests for its own district's records only", "DEMO_OPERATOR", "DB_OPERATOR",
         {{"insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, LOCAL_PREFIX, BEGIN_DATE, IDENTIFY) "
           "values (900011, 'T_PERSON', 3000000001, 2, current_date, 0)", {}, kNoDistrict},
          {"insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, LOCAL_PREFIX, BEGIN_DATE, IDENTIFY) "
           "values (900012, 'T_PERSON', 2000000001, 3, current_date, 0)", {}, "запрос другого района подать нельзя"},
          {"insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, LOCAL_PREFIX, BEGIN_DATE, IDENTIFY) "
           "values (900013, 'T_PERSON', 2000000999, 2, current_date, 0)", {}, "запрос подается только на запись реестра"},
          {"insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, LOCAL_PREFIX, BEGIN_DATE, IDENTIFY) "
           "values (900014, 'T_SECRET', 2000000001, 2, current_date, 0)", {}, "запрос подается только на запись реестра"},
          // An address of a person goes under its own name.
          {"insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, LOCAL_PREFIX, BEGIN_DATE, IDENTIFY) "
           "values (900015, 'T_PERSON_ADDRESS', 1000000901, 2, current_date, 0)", {}},
          {"insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, BEGIN_DATE, IDENTIFY) "
           "values (900016, 'T_PERSON', 2000000001, current_date, 0)", {}},
          {"select LOCAL_PREFIX from T_CALLS where ID = 900016", {}, nullptr, "2"}}},
        {"the region's user files requests for every district's records", "DEMO_CONTROLLER", "RDB$CONTROLLER",
         {{"insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, LOCAL_PREFIX, BEGIN_DATE, IDENTIFY) "
           "values (900021, 'T_PERSON', 3000000001, 3, current_date, 0)", {}},
          {"insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, LOCAL_PREFIX, BEGIN_DATE, IDENTIFY) "
           "values (900022, 'T_OBJECT', 3000000999, 3, current_date, 0)", {}, "запрос подается только на запись реестра"}}},

        // The reports run for the roles that run them, with the program's bodies; the controller
        // and the administration run the main report only, as their privileges say.
        {"the operator runs every report with the program's bodies", "DEMO_OPERATOR", "DB_OPERATOR",
         {reportRun("PR_REPORT1", 25), reportRun("PR_REPORT2", 23), reportRun("PR_REPORT", 23),
          {"select count(*) from PR_FIND_TEMPTABLE_GUID('x', 'NO_SUCH_TABLE')", {}, nullptr, "0"},
          {kRewrittenReport, {}, kNoRight}}},
        {"the analyst reads and reports, and changes nothing", "DEMO_ANALYST", "DB_ANALYST",
         {reportRun("PR_REPORT1", 25), reportRun("PR_REPORT2", 23), reportRun("PR_REPORT", 23),
          {"select count(*) from T_PERSON where ID = 2000000001", {}, nullptr, "1"},
          {"update T_PERSON set FAMILY = :F where ID = :ID", {{"F", "x"}, {"ID", 2000000002}}, kNoRight},
          {"insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, LOCAL_PREFIX, BEGIN_DATE, IDENTIFY) "
           "values (900031, 'T_PERSON', 2000000001, 1, current_date, 0)", {}, kNoRight},
          {person, statusCall(2000000002, 2, 0), kNoRight},
          {kRewrittenReport, {}, kNoRight}}},
        {"the controller runs the main report, not the others", "DEMO_CONTROLLER", "RDB$CONTROLLER",
         {reportRun("PR_REPORT", 23), reportRun("PR_REPORT1", 25, kNoRight), {kRewrittenReport, {}, kNoRight, nullptr}}},
        {"the administration owns no report procedure either", "DEMO_ADMIN", "RDB$ANALYST",
         {reportRun("PR_REPORT", 23), {kRewrittenReport, {}, kNoRight},
          {"grant execute on procedure PR_REPORT1 to PUBLIC", {}, kNoGrantRight},
          {"select count(*) from T_USER where ID = 2000000001", {}, nullptr, "1"}}},

        // The login account's password is on every workstation: it looks users up and does
        // nothing else, and the lookup gives no secret without proof of the user's password.
        {"the login account looks users up and nothing more", kLoginAccount, "",
         {{"select count(*) from T_ROLE", {}, nullptr, "4"},
          {"select count(*) from T_NAME_LOCAL_PREFIX where LOCAL_PREFIX = 2", {}, nullptr, "1"},
          {"select count(SALT) || '/' || count(ID) || '/' || count(DB_USER) || '/' || count(DB_PASSWORD) "
           "from PR_LOGIN_USER('operator', 1, current_date, null)", {}, nullptr, "1/0/0/0"},
          {"select count(SALT) || '/' || count(DB_PASSWORD) from PR_LOGIN_USER('admin', null, current_date, null)", {},
           nullptr, "1/0"},
          {"select count(*) from PR_LOGIN_USER('operator', 1, current_date, "
           "(select first 1 SALT from PR_LOGIN_USER('operator', 1, current_date, null)) || '$' || "
           "'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=')", {}, nullptr, "0"},
          {"select count(*) from PR_LOGIN_USER('operator', 1, current_date, "
           "(select first 1 SALT from PR_LOGIN_USER('operator', 1, current_date, null)))", {}, nullptr, "0"},
          {"select count(*) from PR_LOGIN_USER('operator', 1, current_date, '')", {}, nullptr, "0"},
          {"select count(*) from T_USER", {}, kNoRight},
          {"select count(*) from V_USER", {}, kNoRight},
          {"select count(*) from T_LAND", {}, kNoRight},
          {"select count(*) from T_ACCESS_PRIVILEGE", {}, kNoRight},
          {"update T_ROLE set NOTES = 'x'", {}, kNoRight},
          {"insert into T_NAME_LOCAL_PREFIX (ID, NAME, LOCAL_PREFIX) values (99, 'x', 99)", {}, kNoRight},
          {"insert into T_WORKFLOW_MARK (MARK) values ('SYNC')", {}, kNoRight},
          {land, statusCall(2000000004, 2, 0), kNoRight},
          {kRewrittenReport, {}, kNoRight},
          {"create or alter procedure PR_FIND_TEMPTABLE_GUID (POLE varchar(60), NAME_TABLE_TEMP varchar(60)) "
           "returns (RES integer) as begin RES = 1; suspend; end", {}, kNoRight},
          {"drop procedure PR_REPORT2", {}, kNoRight},
          {"create procedure PR_NOT_OURS as begin end", {}, kNoDdlRight},
          {"alter procedure PR_DELETE_FROM_T_CALLS (ANLOCAL_PREFIX integer) as begin end", {}, kNoRight},
          {"recreate table T_NOT_OURS (X integer)", {}, kNoDdlRight},
          {"grant execute on procedure PR_REPORT1 to PUBLIC", {}, kNoGrantRight},
          {"grant execute on procedure PR_REPORT1 to role DB_ANALYST", {}, kNoGrantRight},
          {"grant select on T_ROLE to role DB_OPERATOR", {}, kNoGrantRight},
          {"grant execute on procedure PR_LOGIN_USER to PUBLIC", {}, kNoGrantRight},
          {"grant DB_CONTROLLER to LAND_LOGIN", {}, "is not a member of SQL role"}}},
    };
}

// The database tool, as scripts/create-db runs it, with the accounts' passwords in its
// environment. The demo accounts belong to the server, shared with other tests making demo
// databases at the same time: a collision there fails the making, which is tried again.
void createWithTheTool(const QString& database)
{
    const test::TestServer server = test::TestServer::fromEnvironment();
    // Starts from the test's own environment, because setProcessEnvironment replaces the whole of
    // it and the tool would otherwise lose settings such as the library paths.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LAND_ADMIN_USER"), QStringLiteral("SYSDBA"));
    env.insert(QStringLiteral("LAND_ADMIN_PASSWORD"), server.password);
    // The same values that account() later connects with. If the tool were given others, the login
    // and synchronisation scenarios would fail at the connection, before their first statement.
    env.insert(QStringLiteral("LAND_LOGIN_PASSWORD"), server.loginPassword);
    env.insert(QStringLiteral("LAND_SYNC_PASSWORD"), server.syncPassword);
    // Has no end condition of its own. It is left by the return on success or by a failing ASSERT,
    // which returns from the function; this is also why the function must be void.
    for (int attempt = 1;; ++attempt) {
        // A new process object for each attempt, so no error text or exit state of a failed one is
        // carried over.
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(LAND_CREATE_DB_TOOL), {database, QStringLiteral("--demo")});
        // Four minutes, in milliseconds. The wait also gives false when the tool could not be
        // started at all. Neither case is tried again; a tool still running is killed when its
        // QProcess is destroyed.
        ASSERT_TRUE(tool.waitForFinished(240000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        if (tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0) return;
        const QString said = QString::fromUtf8(tool.readAllStandardError());
        // Allows five attempts: the fifth failure compares 5 with 5 and ends the making with the
        // tool's error output. The output of the earlier failures is dropped.
        ASSERT_LT(attempt, 5) << said.toStdString();
        // Waits 300, 600, 900 and 1200 ms after the first four failures, 3 seconds in all, to let
        // the other tests finish with the shared accounts.
        QThread::msleep(static_cast<unsigned long>(300 * attempt));
    }
}

// One of the two databases the table runs against.
struct Target {
    // Used in the failure trace and in the printed count, to tell the two runs of the table apart.
    const char* name;
    // The form of this text decides how the database is opened: with "host:" in front the
    // connection goes to the server, as a plain path it is opened embedded.
    QString database;
    // Decides only whether the script for the synchronised demo is loaded. It does not choose the
    // way of connecting.
    bool embedded;
};

// The databases are made once and shared by the whole suite, so a test must leave them as it found
// them, which the scenarios do by rolling back.
class Workflow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const test::TestServer server = test::TestServer::fromEnvironment();
        // Without a server targets_ stays empty and there is nothing to tear down. The test body
        // therefore asks for the server before it asserts that there are two targets.
        if (!server.available()) return;
        const QString stem = test::uniqueName(QStringLiteral("workflow"));
        // Both files lie in the server's data folder under one stem. With host h, folder /d and
        // stem s they are h:/d/s.fdb and /d/s-embedded.fdb. The list is filled before anything is
        // made, so the teardown also tries to drop a database whose making stopped halfway.
        targets_ = {{"made through the server", server.host + QLatin1Char(':') + QDir(server.dataDir).filePath(stem + QStringLiteral(".fdb")), false},
                    {"the embedded demo", QDir(server.dataDir).filePath(stem + QStringLiteral("-embedded.fdb")), true}};
        for (const Target& t : targets_) {
            createWithTheTool(t.database);
            // A failed ASSERT leaves only the function it stands in, so without this check the
            // setup would go on to connect to a database that was not made.
            if (::testing::Test::HasFatalFailure()) return;
            Database d;
            // As administrator, because the rows added below belong to district 3 and to the
            // region, where the demo operator may not insert.
            d.connect(sysdba(t.database));
            Transaction tx(d);
            // The demo as scripts/run leaves it: the district's rows marked synchronised once.
            if (t.embedded) schema::loadScript(tx, QDir(schema::scriptsDir()).filePath(QStringLiteral("23-demo-synchronised.sql")));
            // The rows the district scenarios rely on. The address belongs to person 2000000002 of
            // district 2 but carries the region's district 1, which lets a scenario show that a
            // district's user may still edit it. The texts hold Cyrillic, hence the reading as
            // UTF-8.
            for (const char* sql :
                 {"insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                  "values (3000000001, 'Орлов', 3, date '2020-01-01', 0, 0)",
                  "insert into T_OBJECT (ID, NAME, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                  "values (3000000001, 'Ток', 3, date '2020-01-01', 0, 0)",
                  "insert into T_SUBJECT_ADDRESS (ID, PERSON_ID, ADDRESS_TYPE, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                  "values (1000000901, 2000000002, 'Регистрации', 1, date '2020-01-01', 0, 0)"})
                run(tx, QString::fromUtf8(sql), {});
            // The scenarios open connections of their own, which see these rows only once they are
            // committed.
            tx.commit();
        }
    }
    static void TearDownTestSuite()
    {
        for (const Target& t : targets_) {
            // Inside the loop, so a database that was never made or cannot be reached does not
            // keep the other one from being dropped.
            try {
                Database d;
                d.connect(sysdba(t.database));
                // Dropping works on the attached database, so it needs the connection opened just
                // above.
                d.drop();
            } catch (const DbError&) {
                // The run's scratch folder goes anyway.
            }
        }
        // The list is static and outlives the suite; emptied, it does not point a repeated run in
        // the same process at files that are gone.
        targets_.clear();
    }
    // Turns a scenario's account into connection parameters. The two accounts that are not demo
    // users are settled first, since their passwords come from the test server's settings and not
    // from the demo list.
    static ConnectParams account(const QString& database, const QString& dbUser, const QString& role)
    {
        if (dbUser == QLatin1String(kFormerSyncAccount))
            return ConnectParams{database, dbUser, test::TestServer::fromEnvironment().syncPassword, role};
        if (dbUser == QLatin1String(kLoginAccount))
            return ConnectParams{database, dbUser, test::TestServer::fromEnvironment().loginPassword, {}};
        // The names are compared exactly, including case. The password comes from the demo list
        // and the role from the scenario, so the table decides which role an account is tested
        // with.
        for (const schema::DemoAccount& a : schema::demoAccounts())
            if (a.dbUser == dbUser) return ConnectParams{database, a.dbUser, a.dbPassword, role};
        // ADD_FAILURE records the error and goes on; FAIL would return without a value, which a
        // function with a result does not allow.
        ADD_FAILURE() << "no demo account " << dbUser.toStdString();
        return {};
    }
    // Static because GoogleTest creates a new fixture object for each test, while the databases
    // are made before the first of them.
    static std::vector<Target> targets_;
};
std::vector<Target> Workflow::targets_;

} // namespace

TEST_F(Workflow, ServerRefusesWhatOnlyTheWorkflowMayDo)
{
    // Comes before the size check, which would otherwise report an absent server as a broken
    // setup.
    LAND_REQUIRE_SERVER();
    ASSERT_EQ(targets_.size(), 2u);
    for (const Target& target : targets_) {
        SCOPED_TRACE(target.name);
        // Starts again for each database, so the two printed counts can be compared.
        int refused = 0;
        for (const Scenario& s : scenarios()) {
            SCOPED_TRACE(s.name);
            // A new connection per scenario, since the account and role are given when connecting.
            // It is declared before the transaction and so outlives it.
            Database conn;
            // Stands outside the try below: a login that fails is not taken for a refusal but
            // leaves the test as an exception, and the rest of the table does not run.
            conn.connect(account(target.database, QLatin1String(s.account), QLatin1String(s.role)));
            Transaction tx(conn);
            for (const Step& step : s.steps) {
                SCOPED_TRACE(step.sql.toStdString());
                try {
                    // An expected refusal must come out of this call, because a step with no
                    // expected value reads nothing from the result afterwards.
                    auto q = run(tx, step.sql, step.params);
                    // EXPECT and not ASSERT, so the remaining steps still run and one pass shows
                    // all the differences. Later steps may then fail as a consequence, so read the
                    // first failure of a scenario first.
                    EXPECT_EQ(step.refusal, nullptr) << "the server let it through";
                    if (step.gives) {
                        // A missing row is turned into the text "no row", so it shows up as a
                        // readable mismatch instead of a read past the end.
                        EXPECT_EQ(q->eof() ? QStringLiteral("no row") : text(q->value(0)), QString::fromUtf8(step.gives));
                    }
                } catch (const DbError& e) {
                    if (!step.refusal) {
                        // The step should have run; the server's message is reported and the
                        // scenario goes on with the next statement.
                        ADD_FAILURE() << e.what();
                    } else {
                        EXPECT_TRUE(e.text().contains(QString::fromUtf8(step.refusal))) << e.what();
                        // Counts an expected refusal even when its text does not fit; the mismatch
                        // is reported by the line above.
                        ++refused;
                    }
                }
            }
            if (s.check) {
                // Also outside the try, so an error in the check select itself ends the test
                // instead of being counted as a refusal.
                EXPECT_EQ(text(scalar(tx, QLatin1String(s.check))), QString::fromUtf8(s.expected));
            }
            // Gives the next scenario the same demo rows. Plot 2000000005, for example, is
            // archived in the merge scenario and must be active again when the operator archives
            // it in a later one.
            tx.rollback();
        }
        // Information for the reader of the log; no assertion depends on the count.
        std::printf("%s: statements refused by the server: %d\n", target.name, refused);
    }
}
