// land::schema::createDatabase: what it refuses, what it leaves behind when a script fails, and
// the demo database it makes through the server, with the demo accounts logging in.
#include "ServerFixture.h"

#include "Schema.h"
#include "core/ReportProcedures.h"
#include "platform/crypto/PasswordHash.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <optional>

using namespace land;
using namespace land::db;
using namespace land::servertest;

namespace {

// What a file looked like at one moment. The modification time is kept beside the bytes so that a
// rewrite with identical content still counts as a change.
struct FileState {
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};

// A file that cannot be opened is a non-fatal failure: the caller goes on with empty bytes, and
// the test is already marked as failed.
FileState stateOf(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return {f.readAll(), QFileInfo(path).lastModified()};
}

// ASSERT_TRUE leaves only this helper, not the test that called it. Empty bytes give a file of
// length zero, and the QFile closes on return, so the content is on disk before anyone else opens
// it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Serves both kinds of address: a plain path, where the embedded engine does not need the
// password, and host:path, where the server checks it. No role is set.
ConnectParams sysdba(const QString& database)
{
    ConnectParams p;
    p.database = database;
    p.user = QStringLiteral("SYSDBA");
    p.password = test::TestServer::fromEnvironment().password;
    return p;
}

// Drops a database made by a test, whatever the test's outcome.
// A database of this run on the private server.
QString onTheServer(const QString& stem)
{
    const test::TestServer server = test::TestServer::fromEnvironment();
    // The path is the server's own, inside its data directory, with the host put in front to make
    // a Firebird connection string.
    return server.host + QLatin1Char(':') + QDir(server.dataDir).filePath(test::uniqueName(stem) + QStringLiteral(".fdb"));
}

// Declare it before creating the database and before opening connections to it: locals are
// destroyed in reverse order, so those connections are closed by the time the drop runs.
struct DropAtEnd {
    QString database;
    ~DropAtEnd()
    {
        // A destructor must not let an exception out, and the drop can fail for a harmless reason,
        // such as the database not having been created at all.
        try {
            Database d;
            d.connect(sysdba(database));
            d.drop();
        } catch (const DbError&) {
            // The run's scratch folder goes anyway.
        }
    }
};

// Takes the target twice: params says how createDatabase reaches it, file is the path by which
// this process reads it directly. Through the server the two differ by the host prefix, so the
// data directory has to be readable from here.
void expectRefusedAndUntouched(const ConnectParams& params, const QString& file)
{
    const FileState before = stateOf(file);
    try {
        schema::createDatabase(params, true);
        ADD_FAILURE() << "created over an existing file";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.text().isEmpty());
    }
    EXPECT_TRUE(stateOf(file) == before) << "the existing file changed";
}

} // namespace

// Tries three kinds of existing file, since each could slip past a different check: one that is no
// database, one of length zero, and a real database that could be opened.
TEST(CreateDatabase, RefusesAnExistingFileAndTouchesNothing)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.fdb"));
    // 15 bytes repeated 1000 times give 15000 bytes, so the file has a plausible size and only its
    // content is wrong.
    writeFile(junk, QByteArray("not a database\n").repeated(1000));
    const QString empty = dir.filePath(QStringLiteral("empty.fdb"));
    writeFile(empty, {});
    const QString database = dir.filePath(QStringLiteral("real.fdb"));
    {
        // Created and disconnected in a scope of its own, so that no open connection alters the
        // file between the two snapshots.
        Database d;
        d.create(sysdba(database));
        d.disconnect();
    }
    for (const QString& path : {junk, empty, database}) {
        SCOPED_TRACE(path.toStdString());
        // Taken anew for each path right before the attempt, so the comparison covers the attempt
        // alone.
        const FileState before = stateOf(path);
        try {
            schema::createDatabase(sysdba(path), true);
            ADD_FAILURE() << "created over an existing file";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().contains(path)) << e.what(); // the message names the file
        }
        EXPECT_TRUE(stateOf(path) == before) << "the existing file changed";
    }
}

TEST(CreateDatabase, RefusesAnExistingFileThroughTheServer)
{
    LAND_REQUIRE_SERVER();
    const test::TestServer server = test::TestServer::fromEnvironment();
    const QString file = QDir(server.dataDir).filePath(test::uniqueName(QStringLiteral("existing")) + QStringLiteral(".fdb"));
    writeFile(file, QByteArray("kept as it is\n").repeated(1000));
    expectRefusedAndUntouched(sysdba(server.host + QLatin1Char(':') + file), file);
    // The file lies in the server's data directory and not in a QTemporaryDir, so the test removes
    // it itself.
    QFile::remove(file);
}

// A database whose scripts failed half way is no use to anyone: no file stays behind, and the
// message says which script failed.
TEST(CreateDatabase, FailedScriptLeavesNoFile)
{
    QTemporaryDir scripts;
    // Copied while scriptsDir() still points to the real scripts. The set has to be complete, so
    // that the replaced script is the one thing that can fail.
    for (const QString& path : schema::schemaScripts() + schema::demoScripts()
                                   + QStringList{QDir(schema::scriptsDir()).filePath(QStringLiteral("demo-accounts.tsv"))})
        ASSERT_TRUE(QFile::copy(path, scripts.filePath(QFileInfo(path).fileName())));
    // The statement is valid by itself and fails because T_LAND exists by then. The error
    // therefore comes in the middle of the run, with tables already in the file.
    writeFile(scripts.filePath(QStringLiteral("03-triggers.sql")), "CREATE TABLE T_LAND (ID INTEGER);\n");
    // Sends the script lookup of this process to the altered copies. It is unset again below,
    // because tests that run later in the same process read the same variable.
    qputenv("LAND_DB_SCRIPTS", scripts.path().toLocal8Bit());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("half.fdb"));
    try {
        schema::createDatabase(sysdba(path), false);
        ADD_FAILURE() << "a broken script went through";
    } catch (const DbError& e) {
        // The message must begin with the script's file name, followed by a colon and the reason.
        EXPECT_TRUE(e.text().startsWith(QLatin1String("03-triggers.sql: "))) << e.what();
    }
    qunsetenv("LAND_DB_SCRIPTS");
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Without demo rows the region asked for is recorded as given. With them, 0 stands for no choice
// and gives 1, while 5 overrides that and is recorded as 5.
TEST(CreateDatabase, RecordsTheRegionTheServerHoldsDistrictsTo)
{
    // (demo, region asked, region recorded)
    const struct { bool demo; int asked; int recorded; } cases[] = {{false, 7, 7}, {true, 0, 1}, {true, 5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "demo " << c.demo << ", region " << c.asked);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("region.fdb"));
        schema::createDatabase(sysdba(path), c.demo, {}, {}, c.asked);
        Database d;
        d.connect(sysdba(path));
        Transaction tx(d);
        // list() joins the prefixes of all rows, so this checks the row count as well: a leftover
        // row 1 beside 5 would give two values joined by a comma, not "5".
        EXPECT_EQ(scalar(tx, "select list(LOCAL_PREFIX) from T_REGION").toString(), QString::number(c.recorded));
        // Ends the read before the drop, which needs the database free of active work.
        tx.rollback();
        d.drop();
    }
}

namespace {

// Each status procedure with the table in which its archived copy is looked for. The pairs are
// written out because the names do not follow from each other: PR_CHANGE_STATUS_SUB_ADDRESS works
// on T_SUBJECT_ADDRESS. The first column also feeds the list of procedures expected in the schema.
const char* kStatusProcs[][2] = {
    {"PR_CHANGE_STATUS_LAND", "T_LAND"},
    {"PR_CHANGE_STATUS_LAND_CHAR", "T_LAND_CHARACTERISTIC"},
    {"PR_CHANGE_STATUS_LAND_USE", "T_LAND_USE"},
    {"PR_CHANGE_STATUS_LAND_LOCATION", "T_LAND_LOCATION"},
    {"PR_CHANGE_STATUS_LAND_LOC_OKATO", "T_LAND_LOCATION_OKATO"},
    {"PR_CHANGE_STATUS_LAND_LAND_TYPE", "T_LAND_LAND_TYPE"},
    {"PR_CHANGE_STATUS_LAND_RIGHT", "T_LAND_RIGHT"},
    {"PR_CHANGE_STATUS_RIGHT_OWNER", "T_RIGHT_OWNER"},
    {"PR_CHANGE_STATUS_DOC_RIGHT", "T_ENTERPRISE_DOC_RIGHT"},
    {"PR_CHANGE_STATUS_LAND_OBJECT", "T_LAND_OBJECT"},
    {"PR_CHANGE_STATUS_OBJECT", "T_OBJECT"},
    {"PR_CHANGE_STATUS_PERSON", "T_PERSON"},
    {"PR_CHANGE_STATUS_PERSON_DOC", "T_PERSON_DOC"},
    {"PR_CHANGE_STATUS_SUB_ADDRESS", "T_SUBJECT_ADDRESS"},
    {"PR_CHANGE_STATUS_ENTERPRISE", "T_ENTERPRISE"},
    {"PR_CHANGE_STATUS_ENTERPRISE_DOC", "T_ENTERPRISE_DOC"},
    {"PR_CHANGE_STATUS_ENTER_CHAR", "T_ENTERPRISE_CHARACTERISTIC"},
    {"PR_CHANGE_STATUS_RIGHT", "T_RIGHT"},
    {"PR_CHANGE_STATUS_RIGHT_REG_TYPE", "T_RIGHT_REGISTRATION_TYPE"},
    {"PR_CHANGE_STATUS_USER", "T_USER"},
};

// Those that take a single ID and give one row for the same demo ID. PR_REC_LAND_HISTORY takes two
// arguments and is added separately in readCalls().
const char* kHistoryProcs[] = {
    "PR_REC_LAND_CHAR_HISTORY", "PR_REC_LAND_USE_HISTORY", "PR_REC_LAND_LOCATION_HISTORY",
    "PR_REC_LAND_LOC_OKATO_HISTORY", "PR_REC_LAND_LAND_TYPE_HISTORY", "PR_REC_LAND_RIGHT_HISTORY",
    "PR_REC_RIGHT_OWNER_HISTORY", "PR_REC_DOC_RIGHT_HISTORY", "PR_REC_LAND_OBJECT_HISTORY", "PR_REC_OBJECT_HISTORY",
    "PR_REC_PERSON_HISTORY", "PR_REC_PERSON_DOC_HISTORY", "PR_REC_SUBJECT_ADDRESS_HISTORY", "PR_REC_ENTERPRISE_HISTORY",
    "PR_REC_ENTERPRISE_DOC_HISTORY", "PR_REC_ENTERPRISE_CHAR_HISTORY", "PR_REC_RIGHT_HISTORY",
    "PR_REC_RIGHT_REG_TYPE_HISTORY", "PR_REC_USER_HISTORY", "PR_USER_HISTORY",
};

// A read procedure, its call and the rows the demo gives.
struct ReadCall {
    const char* proc;
    QString sql; // %1 for the name
    Params params;
    // An exact count, so a change to the demo rows may need a change here.
    std::size_t rows;
};

// The list has two uses in DemoThroughTheServer: its names are part of the procedures expected in
// the schema, and its calls are run for each account. A new read procedure needs an entry here, or
// the comparison of names fails.
std::vector<ReadCall> readCalls()
{
    std::vector<ReadCall> calls;
    for (const char* h : kHistoryProcs) calls.push_back({h, "select * from %1(:ID)", {{"ID", 2000000001}}, 1});
    calls.push_back({"PR_REC_LAND_HISTORY", "select * from %1(null, :ID)", {{"ID", 2000000003}}, 1});
    // Procedure and number of rows it returns when started from ID 1.
    const std::pair<const char*, int> subtrees[] = {
        {"PR_REC_ACTIVITY_TYPE", 2}, {"PR_REC_OBJECT_TYPE", 2}, {"PR_REC_LAND_GROUP", 2},
        {"PR_REC_DOC_TYPE", 3},      {"PR_REC_RIGHT_TYPE", 5},  {"PR_REC_OKATO", 4},
    };
    for (const auto& [proc, n] : subtrees)
        calls.push_back({proc, "select * from %1(:ID)", {{"ID", 1}}, static_cast<std::size_t>(n)});
    calls.push_back({"PR_REC_UNIT_TYPE", "select * from %1(:ID)", {{"ID", 15}}, 3});
    calls.push_back({"PR_REC_LAND", "select * from %1(:ID)", {{"ID", 1000000001}}, 8});
    calls.push_back({"PR_TREE_UNIT_TYPE", "select * from %1", {}, 14});
    calls.push_back({"PR_ADDRESS_STRING", "select * from %1(:ID)", {{"ID", 5}}, 1});
    calls.push_back({"PR_UNIT_KOEF", "select * from %1(:A, :B)", {{"A", 21}, {"B", 18}}, 1});
    Params report;
    QStringList marks;
    // Builds 23 parameters, P0 to P22, all null, and the matching text ":P0, :P1, ..., :P22". Both
    // come from one loop, so names and placeholders cannot drift apart.
    for (int i = 0; i < 23; ++i) {
        report.emplace_back(QStringLiteral("P%1").arg(i), QVariant());
        marks << QStringLiteral(":P%1").arg(i);
    }
    calls.push_back({"PR_REPORT", QStringLiteral("execute procedure %1 ") + marks.join(QStringLiteral(", ")), report, 1});
    return calls;
}

} // namespace

// The acceptance: a demo database made through the server, every procedure there and valid,
// each demo account logging in with its stored password and role, and every procedure running
// for the roles that may run it.
TEST(CreateDatabase, DemoThroughTheServer)
{
    LAND_REQUIRE_SERVER();
    const QString database = onTheServer(QStringLiteral("demo"));
    DropAtEnd drop{database};
    // The demo accounts belong to the server, and every test making a demo database through it
    // writes the same ones: two at once collide there, and the loser's database is dropped.
    for (int attempt = 1;; ++attempt) {
        // Five attempts at most, with pauses of 300, 600, 900 and 1200 ms, three seconds in all.
        // The growing pause lets the competing test finish. An error other than a lock conflict,
        // or a conflict on the fifth attempt, goes on to the test.
        try {
            schema::createDatabase(sysdba(database), true);
            break;
        } catch (const DbError& e) {
            if (!e.isLockConflict() || attempt == 5) throw;
            QThread::msleep(static_cast<unsigned long>(300 * attempt));
        }
    }

    Database admin;
    admin.connect(sysdba(database));
    Transaction tx(admin);

    std::vector<ReadCall> reads = readCalls();
    QStringList expected{QStringLiteral("PR_DELETE_FROM_T_CALLS")};
    for (const auto& s : kStatusProcs) expected << QLatin1String(s[0]);
    for (const ReadCall& r : reads) expected << QLatin1String(r.proc);
    expected << QStringLiteral("PR_LOGIN_USER") << QStringLiteral("PR_RENEW_CREDENTIALS") << QStringLiteral("PR_SYNC_BEGIN");
    // The report procedures are the schema's from the start, the database owner's.
    expected << QStringLiteral("PR_REPORT1") << QStringLiteral("PR_REPORT2") << QStringLiteral("PR_FIND_TEMPTABLE_GUID");
    expected.sort();
    QStringList present;
    // The system flag leaves out Firebird's own procedures, and trim removes the padding of the
    // name column. RDB$VALID_BLR is 1 while the compiled body still fits the objects it uses.
    for (auto q = run(tx, "select trim(RDB$PROCEDURE_NAME), RDB$VALID_BLR from RDB$PROCEDURES where RDB$SYSTEM_FLAG = 0");
         !q->eof(); q->next()) {
        present << q->value(0).toString();
        EXPECT_EQ(q->value(1).toInt(), 1) << q->value(0).toString().toStdString() << " does not compile";
    }
    // Both lists are sorted here by the same Qt comparison, so the server's collation has no say.
    // Comparing the joined text catches a surplus procedure as well as an absent one, and shows
    // the names when it fails.
    present.sort();
    EXPECT_EQ(present.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));

    const std::vector<schema::DemoAccount> accounts = schema::demoAccounts();
    ASSERT_EQ(accounts.size(), 4u);
    for (const schema::DemoAccount& a : accounts) {
        SCOPED_TRACE(a.login.toStdString());
        // Read over the SYSDBA connection, since the accounts themselves may not read T_USER.
        const Row user = row(tx, "select U.LOGIN, U.USER_PASSWORD, U.DB_USER, U.DB_PASSWORD, trim(R.DB_ROLE) as DB_ROLE "
                                 "from T_USER U join T_ROLE R on R.ID = U.ROLE_ID where U.ID = :ID",
                             {{"ID", a.userId}});
        ASSERT_FALSE(user.isEmpty());
        EXPECT_EQ(user.value("LOGIN"), a.login);
        EXPECT_EQ(user.value("DB_USER"), a.dbUser);

        // Stored hashed and encrypted, and the program gets the server password back from them.
        const QString hash = user.value("USER_PASSWORD");
        const QString secret = user.value("DB_PASSWORD");
        // Neither column may contain its password as plain text, in whatever letter case.
        EXPECT_FALSE(hash.contains(a.loginPassword, Qt::CaseInsensitive));
        EXPECT_FALSE(secret.contains(a.dbPassword, Qt::CaseInsensitive));
        EXPECT_TRUE(crypto::verifyPassword(a.loginPassword, hash));
        EXPECT_FALSE(crypto::verifyPassword(a.loginPassword + QLatin1Char('x'), hash));
        // The login password is the key to the stored server password. The connection below uses
        // this decrypted value, so it shows that the stored row alone is enough to log in.
        const QString dbPassword = crypto::decryptSecret(secret, a.loginPassword);
        EXPECT_EQ(dbPassword, a.dbPassword);

        Database conn;
        const QString role = user.value("DB_ROLE");
        conn.connect(ConnectParams{database, user.value("DB_USER"), dbPassword, role});
        Transaction own(conn);
        // Asks the server which user and role it really granted. describe() orders by column name,
        // so R comes before U although U is selected first.
        EXPECT_EQ(describe(row(own, "select trim(current_user) as U, trim(current_role) as R from rdb$database")),
                  QStringLiteral("R=%1; U=%2").arg(role, a.dbUser));

        // The read procedures for every role, the status procedures for the two that confirm.
        for (const ReadCall& r : reads) {
            // Caught for each call, so one failing procedure is reported by name and the others
            // still run.
            try {
                EXPECT_EQ(rows(own, r.sql.arg(QLatin1String(r.proc)), r.params).size(), r.rows) << r.proc;
            } catch (const DbError& e) {
                ADD_FAILURE() << r.proc << ": " << e.what();
            }
        }
        const bool confirms = role == QLatin1String("RDB$CONTROLLER") || role == QLatin1String("RDB$ANALYST");
        for (const auto& s : kStatusProcs) {
            // The operator runs the plots' procedure too (merge, split and move do), but archives
            // no confirmed plot with it: the server says who may.
            const bool runs = confirms;
            // This pair is refused too, but from inside the procedure: the role holds the execute
            // right and the body raises an exception. The other refusals come from the missing
            // right, before the body starts, which is why the catch below expects two different
            // messages.
            const bool operatorOnLand =
                role == QLatin1String("DB_OPERATOR") && QLatin1String(s[0]) == QLatin1String("PR_CHANGE_STATUS_LAND");
            try {
                // The procedure is called as a select and returns the ID it was given, which shows
                // that it got as far as producing a row.
                const QVariant out = scalar(own, QStringLiteral("select * from %1(:ID, :P, :D, :S, :F)").arg(QLatin1String(s[0])),
                                            {{"ID", 2000000001}, {"P", 2}, {"D", QDate(2024, 1, 1)}, {"S", 3}, {"F", 0}});
                EXPECT_TRUE(runs) << s[0] << " ran for " << role.toStdString();
                EXPECT_EQ(out.toLongLong(), 2000000001) << s[0];
                // The live row and its copy share the lineage; a plot's copy names it in INTERNAL_ID1.
                const bool land = QLatin1String(s[1]) == QLatin1String("T_LAND");
                // Only the administration reads T_USER; every role sees the users through V_USER.
                const QString table = QLatin1String(s[1]) == QLatin1String("T_USER") ? QStringLiteral("V_USER") : QLatin1String(s[1]);
                // Asked in the same transaction, because the copy is not committed and other
                // connections cannot see it.
                const QString lineage = QStringLiteral("select count(*) from %1 where %2 = :ID")
                                            .arg(table, land ? QStringLiteral("INTERNAL_ID1") : QStringLiteral("INTERNAL_ID"));
                EXPECT_EQ(scalar(own, lineage, {{"ID", 2000000001}}).toInt(), land ? 1 : 2) << s[0] << ": the archived copy";
            } catch (const DbError& e) {
                EXPECT_FALSE(runs) << s[0] << ": " << e.what();
                EXPECT_TRUE(operatorOnLand ? e.exceptionMessage().startsWith(QStringLiteral("Недостаточно прав: архивировать"))
                                           : e.text().contains(QLatin1String("no permission for EXECUTE")))
                    << e.what();
            }
        }
        try {
            run(own, "execute procedure PR_DELETE_FROM_T_CALLS :P", {{"P", 2}});
            EXPECT_TRUE(confirms) << "PR_DELETE_FROM_T_CALLS ran for " << role.toStdString();
        } catch (const DbError& e) {
            EXPECT_FALSE(confirms) << e.what();
        }
        // Takes back the archived copies, so the next account starts from the demo rows that the
        // counts above rely on.
        own.rollback();

        // One character too many must be refused, which shows that the server really checks the
        // password of this account.
        Database wrong;
        EXPECT_THROW(wrong.connect(ConnectParams{database, a.dbUser, a.dbPassword + QLatin1Char('x'), role}), DbError);
    }
    tx.commit();
    admin.disconnect();
}

// A database an earlier version made: the login account owned the report procedures (so it could
// rewrite them at will), the lookup gave every hash away, and no district guard stood. The tool's
// upgrade, as the owner, brings it to this version, and running it again changes nothing.
TEST(CreateDatabase, UpgradeTakesTheReportProceduresFromTheLoginAccount)
{
    LAND_REQUIRE_SERVER();
    const test::TestServer server = test::TestServer::fromEnvironment();
    const QString database = onTheServer(QStringLiteral("upgrade"));
    DropAtEnd drop{database};
    // No demo rows, but a login account and region 7. The login account gets the server's test
    // password, so the test can connect as LAND_LOGIN itself.
    schema::createDatabase(sysdba(database), false, schema::LoginAccount{QStringLiteral("LAND_LOGIN"), server.loginPassword},
                           {}, 7);
    const ConnectParams login{database, QStringLiteral("LAND_LOGIN"), server.loginPassword, {}};
    {
        Database d;
        d.connect(sysdba(database));
        Transaction tx(d);
        // Takes the new database back to the older state: no guard trigger, no PR_REPORT1, a login
        // account that may create procedures, and a PR_LOGIN_USER with three inputs. Each
        // statement is committed separately, so the next one and the second connection find it in
        // force.
        for (const char* sql : {"drop trigger DG_T_PERSON", "drop procedure PR_REPORT1", "grant create procedure to user LAND_LOGIN",
                                "create or alter procedure PR_LOGIN_USER (ALOGIN varchar(200), AROLE_ID bigint, ADATE date) "
                                "returns (USER_PASSWORD varchar(200)) as begin suspend; end"}) {
            run(tx, QLatin1String(sql));
            tx.commit();
        }
        Database own;
        own.connect(login);
        Transaction ownTx(own);
        // Run over the login account's connection, because Firebird makes the creator the owner of
        // a procedure.
        run(ownTx, core::reportProcedureText(QStringLiteral("PR_REPORT1")));
        ownTx.commit();
        // Confirms the starting point: without it the ownership check after the upgrade could pass
        // with nothing having been taken over.
        EXPECT_EQ(text(scalar(tx, "select trim(RDB$OWNER_NAME) from RDB$PROCEDURES where RDB$PROCEDURE_NAME = 'PR_REPORT1'")),
                  "LAND_LOGIN");
        tx.commit();
    }
    // The tool gets the administrator's name and password through its environment, so they do not
    // show up among its arguments.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LAND_ADMIN_USER"), QStringLiteral("SYSDBA"));
    env.insert(QStringLiteral("LAND_ADMIN_PASSWORD"), server.password);
    // The first round does the upgrade. The second runs the tool on a database already upgraded
    // and must pass the very same checks.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(LAND_CREATE_DB_TOOL), {database, QStringLiteral("--upgrade")});
        // Waits up to two minutes. It also returns false when the tool could not be started, so
        // the exit code is read only after a real run.
        ASSERT_TRUE(tool.waitForFinished(120000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

        Database d;
        d.connect(sysdba(database));
        Transaction tx(d);
        // One owner for each procedure found, so four times SYSDBA means that all four exist and
        // none belongs to another user. With one of them absent, the list would have three names.
        EXPECT_EQ(text(scalar(tx, "select list(trim(RDB$OWNER_NAME)) from RDB$PROCEDURES where RDB$PROCEDURE_NAME "
                                  "in ('PR_REPORT', 'PR_REPORT1', 'PR_REPORT2', 'PR_FIND_TEMPTABLE_GUID')")),
                  "SYSDBA,SYSDBA,SYSDBA,SYSDBA");
        // Dropping PR_REPORT1 took its grants with it, so the upgrade has to grant execution,
        // privilege X, to the three roles again.
        EXPECT_EQ(text(scalar(tx, "select count(*) from RDB$USER_PRIVILEGES where RDB$RELATION_NAME = 'PR_REPORT1' "
                                  "and RDB$PRIVILEGE = 'X' and RDB$USER in ('DB_OPERATOR', 'DB_ANALYST', 'DB_CONTROLLER')")),
                  "3");
        // Parameter type 0 is an input. The older procedure set up above had three, so 4 proves
        // that the upgrade replaced it.
        EXPECT_EQ(text(scalar(tx, "select count(*) from RDB$PROCEDURE_PARAMETERS where RDB$PROCEDURE_NAME = 'PR_LOGIN_USER' "
                                  "and RDB$PARAMETER_TYPE = 0")),
                  "4");
        EXPECT_EQ(text(scalar(tx, "select count(*) from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'DG_T_PERSON'")), "1");
        tx.commit();

        Database own;
        own.connect(login);
        Transaction ownTx(own);
        EXPECT_THROW(run(ownTx, "alter procedure PR_REPORT1 returns (X integer) as begin X = 1; suspend; end"), DbError);
        // The grant made above would have allowed this, so the refusal shows that the upgrade
        // revoked it.
        EXPECT_THROW(run(ownTx, "create procedure PR_NOT_OURS as begin end"), DbError);
        // A select without the right to read would throw, so the answer 0 also shows that the
        // login account may still read T_ROLE.
        EXPECT_EQ(text(scalar(ownTx, "select count(*) from T_ROLE")), "0");
        ownTx.rollback();
    }
}
