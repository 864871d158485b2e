// What the demo roles may do on the server, that the program's privilege rows claim no more and
// no less, and the seed every database carries.
#include "ServerFixture.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"

#include <QDate>
#include <QSet>
#include <QStringList>

using namespace land::db;
using namespace land::servertest;

namespace {

// Checks a demo database with SQL, in two suites. The role cases in Grants each open their own
// connection as one user under one role, try a statement, compare the outcome with the expected
// refusal and roll back. The other tests read through the fixture's tx(): one compares the
// program's privilege rows with the server's catalogue of grants, and the Seed tests compare the
// seeded access objects and the generators with what the system tables say exists.
class Grants : public DemoSuite {};
class Seed : public DemoSuite {};

// An empty role connects without one. The denial is matched as a part of the error text, so a case
// may leave out what it doesn't pin down: the operator's update of T_USER expects only "access to
// TABLE T_USER", whichever right is reported.
struct GrantCase {
    const char* user;
    const char* role;
    const char* sql;
    Params params;
    const char* denial; // nullptr: allowed
};

// A generator does not roll back, so the row goes with its transaction but the number stays used,
// and a later case gets a new ID. With BASE 2000000000 and a next value of 101 the ID is
// 2000000101.
const char* kInsertPerson = "insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, STATUS, IDENTIFY) "
                            "values (gen_id(G_PERSON, 1) + :BASE, :FAMILY, :P, :S, :I)";
// BASE is P * 10^9, here 2 * 10^9, so the two must change together or the ID no longer carries the
// row's own prefix.
const Params kPerson = {{"BASE", 2000000000LL}, {"FAMILY", "Новикова"}, {"P", 2}, {"S", 0}, {"I", 0}};

// The keys must match the placeholders :ID, :P, :D, :S and :F in the PR_CHANGE_STATUS_ statements.
// The prefix and the date are the same for every call; statusCall(2000000001, 3, 1) gives S = 3
// and F = 1.
Params statusCall(qint64 id, int status, int isDel)
{
    return {{"ID", id}, {"P", 2}, {"D", QDate(2024, 1, 1)}, {"S", status}, {"F", isDel}};
}

} // namespace

TEST_F(Grants, DemoRolesDoWhatTheirRoleAllows)
{
    // Cases do not build on each other's changes, which is why the controller and the
    // administrator can both change the status of user 2000000001. A denial need not be about a
    // grant: V_USER has no USER_PASSWORD column, so that case expects "Column unknown".
    const GrantCase cases[] = {
        {"DEMO_OPERATOR", "DB_OPERATOR", kInsertPerson, kPerson, nullptr},
        {"DEMO_OPERATOR", "DB_OPERATOR", "select * from pr_REC_PERSON_HISTORY(:ID)", {{"ID", 2000000001}}, nullptr},
        {"DEMO_OPERATOR", "DB_OPERATOR", "select * from PR_ADDRESS_STRING(:ID)", {{"ID", 5}}, nullptr},
        {"DEMO_OPERATOR", "DB_OPERATOR", "select * from PR_REC_LAND(:ID)", {{"ID", 2000000002}}, nullptr},
        {"DEMO_OPERATOR", "DB_OPERATOR", "select * from PR_CHANGE_STATUS_PERSON(:ID, :P, :D, :S, :F)",
         statusCall(2000000002, 2, 0), "no permission for EXECUTE access to PROCEDURE PR_CHANGE_STATUS_PERSON"},
        {"DEMO_OPERATOR", "DB_OPERATOR", "execute procedure PR_DELETE_FROM_T_CALLS :P", {{"P", 2}},
         "no permission for EXECUTE access to PROCEDURE PR_DELETE_FROM_T_CALLS"},
        {"DEMO_OPERATOR", "DB_OPERATOR", "update T_USER set FAMILY = :F where ID = :ID", {{"F", "x"}, {"ID", 2000000001}},
         "access to TABLE T_USER"},
        {"DEMO_OPERATOR", "DB_OPERATOR", "update T_CALLS set NOTES = :N where ID = :ID", {{"N", "x"}, {"ID", 2000000001}},
         "no permission for UPDATE access to TABLE T_CALLS"},
        // Grants go to the roles only: without one, or with a role not granted, nothing.
        {"DEMO_OPERATOR", "", "select count(*) from T_PERSON", {}, "no permission for SELECT access to TABLE T_PERSON"},
        {"DEMO_OPERATOR", "RDB$CONTROLLER", "select * from PR_CHANGE_STATUS_PERSON(:ID, :P, :D, :S, :F)",
         statusCall(2000000002, 2, 0), "no permission for EXECUTE access to PROCEDURE PR_CHANGE_STATUS_PERSON"},

        {"DEMO_CONTROLLER", "RDB$CONTROLLER", "select * from PR_CHANGE_STATUS_PERSON(:ID, :P, :D, :S, :F)",
         statusCall(2000000002, 2, 0), nullptr},
        {"DEMO_CONTROLLER", "RDB$CONTROLLER", "select * from PR_CHANGE_STATUS_LAND(:ID, :P, :D, :S, :F)",
         statusCall(2000000003, 3, 0), nullptr},
        {"DEMO_CONTROLLER", "RDB$CONTROLLER", "select * from PR_CHANGE_STATUS_USER(:ID, :P, :D, :S, :F)",
         statusCall(2000000001, 3, 1), nullptr},
        {"DEMO_CONTROLLER", "RDB$CONTROLLER", "execute procedure PR_DELETE_FROM_T_CALLS :P", {{"P", 2}}, nullptr},
        {"DEMO_CONTROLLER", "RDB$CONTROLLER", kInsertPerson, kPerson, nullptr},
        {"DEMO_CONTROLLER", "RDB$CONTROLLER", "insert into T_ROLE (ID, NAME) values (gen_id(G_ROLE, 1), :N)",
         {{"N", "x"}}, "no permission for INSERT access to TABLE T_ROLE"},

        {"DEMO_ANALYST", "DB_ANALYST", "select count(*) from T_LAND", {}, nullptr},
        {"DEMO_ANALYST", "DB_ANALYST", "select * from PR_REC_LAND(:ID)", {{"ID", 2000000002}}, nullptr},
        {"DEMO_ANALYST", "DB_ANALYST", "insert into T_LOG_L (ID, MODE, DATE_TIME, ID_RECORD, ERROR) "
                                       "values (gen_id(G_LOG_L, 1), :M, :T, :R, :E)",
         {{"M", "Просмотр"}, {"T", "01.01.2024 10:00:00"}, {"R", 0}, {"E", ""}}, nullptr},
        {"DEMO_ANALYST", "DB_ANALYST", kInsertPerson, kPerson, "no permission for INSERT access to TABLE T_PERSON"},
        {"DEMO_ANALYST", "DB_ANALYST", "select * from PR_CHANGE_STATUS_LAND(:ID, :P, :D, :S, :F)",
         statusCall(2000000003, 3, 0), "no permission for EXECUTE access to PROCEDURE PR_CHANGE_STATUS_LAND"},

        {"DEMO_ADMIN", "RDB$ANALYST", "insert into T_ROLE (ID, NAME) values (gen_id(G_ROLE, 1), :N)", {{"N", "x"}}, nullptr},
        {"DEMO_ADMIN", "RDB$ANALYST", "update T_USER set FAMILY = :F where ID = :ID", {{"F", "x"}, {"ID", 2000000001}}, nullptr},
        {"DEMO_ADMIN", "RDB$ANALYST", "select * from PR_CHANGE_STATUS_USER(:ID, :P, :D, :S, :F)",
         statusCall(2000000001, 3, 1), nullptr},
        {"DEMO_ADMIN", "RDB$ANALYST", "update T_ACCESS_TYPE set NAME = :N where ID = :ID", {{"N", "x"}, {"ID", 1}},
         "no permission for UPDATE access to TABLE T_ACCESS_TYPE"},

        // The users' secrets: the administration reads T_USER, every other role the view without them,
        // and no role the login's lookup.
        {"DEMO_ADMIN", "RDB$ANALYST", "select count(USER_PASSWORD) + count(DB_PASSWORD) from T_USER", {}, nullptr},
        {"DEMO_OPERATOR", "DB_OPERATOR", "select USER_PASSWORD from T_USER", {}, "no permission for SELECT access to TABLE T_USER"},
        {"DEMO_ANALYST", "DB_ANALYST", "select DB_PASSWORD from T_USER", {}, "no permission for SELECT access to TABLE T_USER"},
        {"DEMO_CONTROLLER", "RDB$CONTROLLER", "select DB_PASSWORD from T_USER", {},
         "no permission for SELECT access to TABLE T_USER"},
        {"DEMO_ANALYST", "DB_ANALYST", "select LOGIN, FAMILY, NAME from V_USER where ID = :ID", {{"ID", 2000000001}}, nullptr},
        {"DEMO_CONTROLLER", "RDB$CONTROLLER", "select USER_PASSWORD from V_USER", {}, "Column unknown"},
        {"DEMO_OPERATOR", "DB_OPERATOR", "select DB_PASSWORD from PR_LOGIN_USER(:L, null, current_date, null)", {{"L", "admin"}},
         "no permission for EXECUTE access to PROCEDURE PR_LOGIN_USER"},
        {"DEMO_ADMIN", "RDB$ANALYST", "select DB_PASSWORD from PR_LOGIN_USER(:L, null, current_date, null)", {{"L", "admin"}},
         "no permission for EXECUTE access to PROCEDURE PR_LOGIN_USER"},
    };
    for (const GrantCase& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.role + ": " + c.sql);
        // The role is chosen when connecting, so each case needs a new connection. It is declared
        // before the transaction, which is therefore destroyed first.
        Database conn;
        conn.connect(demo().params(QLatin1String(c.user), QLatin1String(c.role)));
        Transaction tx(conn);
        // Only the statement is inside the try. A failed connection is thus never mistaken for the
        // refusal a case expects.
        try {
            run(tx, QLatin1String(c.sql), c.params);
            EXPECT_EQ(c.denial, nullptr) << "allowed";
        } catch (const DbError& e) {
            // A refusal counts only with the right text, so an unrelated error, such as a misspelt
            // column, fails the case even where a denial is expected.
            if (c.denial) {
                EXPECT_TRUE(e.text().contains(QLatin1String(c.denial))) << e.what();
            } else {
                ADD_FAILURE() << e.what();
            }
        }
        // Reached after success and refusal alike, since the EXPECT checks do not leave the loop.
        // It undoes what an allowed statement changed, such as deleted requests, before the next
        // case connects.
        tx.rollback();
    }
}

// The program's T_ACCESS_PRIVILEGE rows of each demo role against the server's grants to its
// DB_ROLE: a privilege the server withholds would make the program offer what then fails, and
// a grant the program does not know of would let the login's report grants drift.
TEST_F(Grants, DemoPrivilegesAreExactlyTheServerGrants)
{
    const std::vector<Row> roles = rows(tx(), "select ID, DB_ROLE from T_ROLE order by ID");
    // With no roles the loop below would check nothing and still pass.
    ASSERT_EQ(roles.size(), 4u);
    for (const Row& role : roles) {
        SCOPED_TRACE(role.value("DB_ROLE").toStdString());
        // Both sides are brought to the same form, the object's name, a colon and the catalogue's
        // privilege letter, so that they compare as sets: SELECT on T_PERSON becomes T_PERSON:S.
        QSet<QString> program;
        for (const Row& p : rows(tx(), "select trim(O.SYS_NAME) as OBJ, O.OBJECT_ACCESS_TYPE as KIND, trim(T.NAME) as PRIV "
                                       "from T_ACCESS_PRIVILEGE P join T_ACCESS_OBJECT O on O.ID = P.ACCESS_OBJECT_ID "
                                       "join T_ACCESS_TYPE T on T.ID = P.ACCESS_TYPE_ID where P.ROLE_ID = :R",
                                 {{"R", role.value("ID").toLongLong()}})) {
            QString letter = p.value("PRIV").left(1);
            // The first letter serves for SELECT, INSERT, UPDATE and DELETE, but EXECUTE would
            // give E, which the catalogue does not use. It records X for a procedure and G for a
            // generator, so the object's kind decides.
            if (p.value("PRIV") == QLatin1String("EXECUTE"))
                letter = p.value("KIND") == QStringLiteral("Генератор") ? QStringLiteral("G") : QStringLiteral("X");
            program.insert(p.value("OBJ") + QLatin1Char(':') + letter);
        }
        // A right on no server object the server cannot grant: only the program checks it.
        program.remove(QStringLiteral("SYNCHRONIZATION:X"));
        QSet<QString> server;
        // Filtering by the grantee's type as well as its name keeps out grants to a user or other
        // object that has the role's name.
        for (const Row& g : rows(tx(), "select distinct trim(RDB$RELATION_NAME) as OBJ, trim(RDB$PRIVILEGE) as PRIV "
                                       "from RDB$USER_PRIVILEGES where RDB$USER = :R and RDB$USER_TYPE = :T",
                                 {{"R", role.value("DB_ROLE")}, {"T", 13}}))
            server.insert(g.value("OBJ") + QLatin1Char(':') + g.value("PRIV"));
        // Two empty sets would agree, so a role without privilege rows has to fail here.
        EXPECT_FALSE(program.isEmpty());
        // subtract() changes the set it is called on, so each difference works on a copy and both
        // originals stay whole for the other one.
        QStringList onlyProgram = QSet<QString>(program).subtract(server).values();
        QStringList onlyServer = QSet<QString>(server).subtract(program).values();
        // A QSet has no fixed order; sorting keeps the failure message the same from run to run.
        onlyProgram.sort();
        onlyServer.sort();
        EXPECT_TRUE(onlyProgram.isEmpty()) << "claimed but not granted: " << onlyProgram.join(", ").toStdString();
        EXPECT_TRUE(onlyServer.isEmpty()) << "granted but not claimed: " << onlyServer.join(", ").toStdString();
    }
}

TEST_F(Seed, AccessTypesAndEveryObjectTheProgramNames)
{
    // The IDs matter as well as the names, because T_ACCESS_PRIVILEGE refers to these rows by
    // ACCESS_TYPE_ID.
    EXPECT_EQ(describe(rows(tx(), "select ID, NAME from T_ACCESS_TYPE order by ID")),
              "{ID=1; NAME=SELECT}\n{ID=2; NAME=INSERT}\n{ID=3; NAME=UPDATE}\n{ID=4; NAME=DELETE}\n{ID=5; NAME=EXECUTE}");

    // Every table, generator and procedure of the database, and the procedures the login makes.
    // and the run right of the synchronisation, which only the program checks.
    QSet<QString> expected{QStringLiteral("Процедура:PR_REPORT1"), QStringLiteral("Процедура:PR_REPORT2"),
                           QStringLiteral("Процедура:PR_FIND_TEMPTABLE_GUID"),
                           QStringLiteral("Действие:SYNCHRONIZATION")};
    // The first word is the OBJECT_ACCESS_TYPE the seed must use. RDB$RELATIONS lists views too,
    // so V_USER is expected among the tables.
    const std::pair<const char*, const char*> kinds[] = {
        {"Таблица", "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0"},
        {"Генератор", "select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where RDB$SYSTEM_FLAG = 0"},
        {"Процедура", "select trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES where RDB$SYSTEM_FLAG = 0"},
    };
    // Inserting into a set makes it harmless if a procedure named above, such as PR_REPORT1,
    // already exists in the database and is found again.
    for (const auto& [kind, sql] : kinds)
        for (auto q = run(tx(), QLatin1String(sql)); !q->eof(); q->next())
            expected.insert(QString::fromUtf8(kind) + QLatin1Char(':') + q->value(0).toString());

    QSet<QString> seeded;
    qint64 count = 0, maxId = 0;
    for (const Row& o : rows(tx(), "select ID, OBJECT_ACCESS_TYPE, NAME, SYS_NAME from T_ACCESS_OBJECT")) {
        ++count;
        maxId = std::max(maxId, o.value("ID").toLongLong());
        // The catalogue holds unquoted names in upper case, so SYS_NAME is the form that can be
        // matched with it: pr_USER_HISTORY is stored there as PR_USER_HISTORY.
        EXPECT_EQ(o.value("SYS_NAME"), o.value("NAME").toUpper());
        seeded.insert(o.value("OBJECT_ACCESS_TYPE") + QLatin1Char(':') + o.value("SYS_NAME"));
    }
    // The set keeps a repeated kind and name once while count takes every row, so a duplicate
    // makes the set smaller.
    EXPECT_EQ(seeded.size(), count) << "an object seeded twice";
    QStringList missing = QSet<QString>(expected).subtract(seeded).values();
    QStringList extra = QSet<QString>(seeded).subtract(expected).values();
    missing.sort();
    extra.sort();
    EXPECT_TRUE(missing.isEmpty()) << "not seeded: " << missing.join(", ").toStdString();
    EXPECT_TRUE(extra.isEmpty()) << "seeded but no such object: " << extra.join(", ").toStdString();
    // A new table, view, generator or procedure needs its own seed row, and this number raised
    // with it.
    EXPECT_EQ(count, 163);
    // With distinct positive IDs, a highest ID equal to the number of rows means they run from 1
    // without a gap.
    EXPECT_EQ(maxId, count);
    // The generator stands on the last seeded ID, so the next object added gets 164.
    EXPECT_EQ(generatorValue(tx(), "G_ACCESS_OBJECT", 0), count);
    // The history of users is checked under the name the program passes.
    EXPECT_EQ(scalar(tx(), "select count(*) from T_ACCESS_OBJECT where NAME = :N", {{"N", "pr_USER_HISTORY"}}).toInt(), 1);
}

// A new identifier, P * 10^9 + the generator's next value (or the value itself for the
// classifiers), never meets a row the scripts wrote.
TEST_F(Seed, GeneratorsAreAheadOfEveryRow)
{
    // RDB$VIEW_BLR is null for tables only, which leaves the views out.
    const std::vector<Row> tables = rows(tx(), "select trim(RDB$RELATION_NAME) as T from RDB$RELATIONS "
                                               "where RDB$SYSTEM_FLAG = 0 and RDB$VIEW_BLR is null order by 1");
    int checked = 0;
    for (const Row& t : tables) {
        const QString table = t.value("T");
        // T_PERSON loses its first two characters and becomes G_PERSON.
        QString generator = QStringLiteral("G_") + table.mid(2);
        // This generator's name has a single C. Without the exception the lookup below would find
        // nothing and the table would be skipped unnoticed.
        if (table == QLatin1String("T_OCCUPATION_GROUP")) generator = QStringLiteral("G_OCUPATION_GROUP");
        if (scalar(tx(), "select count(*) from RDB$GENERATORS where RDB$GENERATOR_NAME = :G", {{"G", generator}}).toInt() == 0)
            continue;
        ++checked;
        // The remainder drops the prefix: 2000000005 gives 5, while a classifier's small ID stays
        // as it is. The table's name is put into the text because SQL cannot bind an identifier as
        // a parameter.
        const QVariant highest =
            scalar(tx(), QStringLiteral("select max(mod(ID, 1000000000)) from %1").arg(table));
        // The maximum over an empty table is null, and then any generator value will do.
        if (!highest.isNull()) {
            // Equal is enough, since the next value is one higher: with 5 as the highest row and
            // the generator at 5, the new row gets 6.
            EXPECT_GE(generatorValue(tx(), generator, 0), highest.toLongLong()) << table.toStdString();
        }
    }
    // Tables without a matching generator are passed over silently, so this floor catches a change
    // of naming that would leave few or none checked.
    EXPECT_GE(checked, 45);
}
