// Status changes, moves, merges, splits and request executions on one working day, run as the
// demo roles that do them, and a property test of the version rule against the private server.
#include "LandFixture.h"
#include "Schema.h"
#include "core/StatusMenu.h"
#include "core_forms/Uni_Calls.h"
#include "core/Uni_DM.h"
#include "core/Uni_Status.h"
#include "land/LandOperations.h"
#include "land/LandOperationsTab.h"
#include "land/Uni_Land.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>

using namespace land;
using land::plots::LandOperations;
using land::plots::OperationRefused;
using land::plots::TfLand;
using land::test::ScriptedMessages;

namespace {

constexpr qint64 kRoot = 2000910101;
constexpr qint64 kA = 2000910111;
constexpr qint64 kB = 2000910112;
constexpr qint64 kC = 2000910113;

// Rows of T_LAND that end before they begin: none may ever exist.
const char* kInverted = "select count(*) from T_LAND where END_DATE < BEGIN_DATE";

class OneWorkingDay : public land::test::LandFixture {
protected:
    void SetUp() override
    {
        LandFixture::SetUp();
        core::session().work.WorkDistrictText = QStringLiteral("2    Северный район");
        core::createDM(core::session().transaction());
        // A and C began today (a plot made or archived today); B long ago.
        insertPlots({{.id = kRoot, .cad = "62:01"},
                     {.id = kA, .parent = kRoot, .cad = "62:01:0001", .begin = workDate(), .status = 1},
                     {.id = kB, .parent = kRoot, .cad = "62:01:0002", .status = 1},
                     {.id = kC, .parent = kRoot, .cad = "62:01:0003", .begin = workDate()}});
    }
    void withCard(double id, const std::function<void(TfLand&)>& body) { test::showLandCard(id, body); }
    void moveThroughTheMenu(TfLand& card, qint64 plot, qint64 target)
    {
        ASSERT_TRUE(card.locatePlot(plot));
        card.itMove->trigger();
        ASSERT_TRUE(card.locatePlot(target) || (card.goUp(), card.locatePlot(target)));
        card.itMove->trigger();
    }
    int versionsOf(qint64 plot)
    {
        return scalar(QStringLiteral("select count(*) from T_LAND where ID = %1 or (INTERNAL_ID1 = %1 and STATUS = 3 "
                                     "and GUID is null and INTERNAL_ID2 is null and ID <> %1)").arg(plot)).toInt();
    }
    QVariant scalar(const QString& sql) { return CoreFixture::scalar(sql); }
    // B confirmed, its live version beginning on `begin`, and one open request for it; the
    // request list of the district's controller.
    core::TfCalls& requestListWith(qint64 call, const QDate& begin)
    {
        run("update T_LAND set STATUS = 2, BEGIN_DATE = :D where ID = :ID", {{"D", begin}, {"ID", kB}});
        run("delete from T_CALLS");
        run("insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, BEGIN_DATE, LOCAL_PREFIX, IDENTIFY) "
            "values (:ID, 'T_LAND', :O, :D, 2, 0)", {{"ID", call}, {"O", kB}, {"D", workDate()}});
        core::session().transaction().commitRetaining();
        connectAs(QStringLiteral("controller"));
        core::session().state.UserLocalPrefix = kDistrict;
        return core::fCalls();
    }
};

} // namespace

TEST_F(OneWorkingDay, TheOperatorMovesAPlotThatBeganTodayAndMovesItAgain)
{
    connectAs(QStringLiteral("operator"));
    ScriptedMessages messages;
    withCard(kA, [&](TfLand& card) {
        moveThroughTheMenu(card, kA, kB);
        EXPECT_EQ(card.mainList().currentId(), kA);
        // The wrong target, corrected the same day.
        moveThroughTheMenu(card, kA, kC);
    });
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select PARENT_ID from T_LAND where ID = %1").arg(kA)).toLongLong(), kC);
    // The day keeps one version: the one it ends with.
    EXPECT_EQ(versionsOf(kA), 1);
    EXPECT_EQ(scalar(kInverted).toInt(), 0);
}

TEST_F(OneWorkingDay, TheOperatorMergesTwoPlotsAndSplitsTheResult)
{
    connectAs(QStringLiteral("operator"));
    LandOperations ops(core::session().transaction());
    const plots::OperationResult merged = ops.merge({kA, kB}, kRoot, QStringLiteral("62:01:0009"), 0);
    const plots::OperationResult parts = ops.split(merged.show, {QStringLiteral("62:01:0010"), QStringLiteral("62:01:0011")},
                                                   kRoot, 0);
    EXPECT_EQ(scalar(kInverted).toInt(), 0);
    // The history of the last part: itself and the plot it came from, each beginning before it ends.
    db::Query history(core::session().transaction(),
                      QStringLiteral("select ID, BEGIN_DATE, END_DATE from pr_REC_LAND_HISTORY(:I1, :ID)"));
    history.setParam(QStringLiteral("I1"), merged.show);
    history.setParam(QStringLiteral("ID"), parts.show);
    history.execute();
    std::set<qint64> shown;
    for (; !history.eof(); history.next()) {
        shown.insert(history.value(0).toLongLong());
        if (!history.value(2).isNull()) {
            EXPECT_LE(history.value(1).toDate(), history.value(2).toDate()) << history.value(0).toLongLong();
        }
    }
    EXPECT_TRUE(shown.count(merged.show) && shown.count(parts.show));
    // The merged plot lived one day: it ends on it, as the plots merged into it end the day before.
    EXPECT_EQ(scalar(QStringLiteral("select END_DATE from T_LAND where ID = %1").arg(merged.show)).toDate(), workDate());
    EXPECT_EQ(scalar(QStringLiteral("select END_DATE from T_LAND where ID = %1").arg(kB)).toDate(), workDate().addDays(-1));
}

TEST_F(OneWorkingDay, TheControllerConfirmsAPlotAndArchivesItTheSameDay)
{
    connectAs(QStringLiteral("controller"));
    core::session().state.UserLocalPrefix = kDistrict;
    ScriptedMessages messages;
    messages.answerYes().answerYes();
    withCard(kC, [&](TfLand& card) {
        ASSERT_TRUE(card.locatePlot(kC));
        ASSERT_TRUE(card.statusMenu().prepare(card.dstLand()));
        ASSERT_TRUE(card.statusMenu().itStatus1->isEnabled());
        card.statusMenu().itStatus1->trigger();
        ASSERT_TRUE(card.statusMenu().prepare(card.dstLand()));
        ASSERT_TRUE(card.statusMenu().itStatus2->isEnabled());
        card.statusMenu().itStatus2->trigger();
        EXPECT_EQ(card.mainList().currentId(), kC);
        EXPECT_EQ(card.dstLand().field("STATUS").asInt(), 1);
    });
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(versionsOf(kC), 1);
    EXPECT_EQ(scalar(kInverted).toInt(), 0);
}

TEST_F(OneWorkingDay, TheControllerExecutesARequestAndExecutesItAgain)
{
    core::TfCalls& calls = requestListWith(2000910901, QDate(2020, 1, 1));
    ScriptedMessages messages;
    ASSERT_TRUE(calls.reload());
    EXPECT_EQ(calls.changeStatus(), 1);
    // Executed, it is unticked; ticked again, it runs again on the same working date.
    ASSERT_TRUE(calls.reload());
    ASSERT_TRUE(calls.dstCalls().locate(QStringLiteral("ID"), 2000910901));
    EXPECT_EQ(calls.dstCalls().field("IS_PREPARED").asInt(), 0);
    calls.dstCalls().edit();
    calls.dstCalls().field("IS_PREPARED").setValue(1);
    calls.dstCalls().post();
    EXPECT_EQ(calls.changeStatus(), 1);
    calls.dstCalls().close();
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(scalar("select END_DATE from T_CALLS where ID = 2000910901").toDate(), workDate());
    EXPECT_EQ(scalar(QStringLiteral("select STATUS from T_LAND where ID = %1").arg(kB)).toInt(), 1);
    // One archived copy for the version before the day, none for the day's own.
    EXPECT_EQ(versionsOf(kB), 2);
    EXPECT_EQ(scalar(kInverted).toInt(), 0);
}

TEST_F(OneWorkingDay, ARefusedDateSaysWhatToDoInTheUsersWords)
{
    // A request executed with a working date before the plot's live version began.
    core::TfCalls& calls = requestListWith(2000910902, workDate().addDays(1));
    ScriptedMessages messages;
    ASSERT_TRUE(calls.reload());
    EXPECT_EQ(calls.changeStatus(), 0);
    calls.dstCalls().close();
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error),
              QStringList{"Запрос не выполнен: Смена статуса на дату 01.06.2024 невозможна: Земельный участок "
                          "62:01:0002 действует с 02.06.2024. Установите в настройках рабочую дату не ранее 02.06.2024."});
    EXPECT_EQ(scalar(QStringLiteral("select STATUS from T_LAND where ID = %1").arg(kB)).toInt(), 2);
}

TEST_F(OneWorkingDay, TheOperatorConfirmsNothingThroughTheServer)
{
    run("update T_LAND set STATUS = 2 where ID = :ID", {{"ID", kRoot}});
    core::session().transaction().commitRetaining();
    connectAs(QStringLiteral("operator"));
    // Confirming an active plot, archiving a confirmed one: the operator holds the procedure for
    // merges, splits, moves and deletes only.
    for (const auto& [status, flag, plot] : {std::tuple{2, 0, kB}, std::tuple{3, 0, kRoot}}) {
        try {
            core::changeStatus(core::session().transaction(), QStringLiteral("PR_CHANGE_STATUS_LAND"),
                               QStringLiteral("VLAND_ID"), static_cast<double>(plot), status, flag);
            ADD_FAILURE() << "the operator changed a status the program offers only the controller";
        } catch (const db::DbError& e) {
            EXPECT_TRUE(e.exceptionMessage().startsWith(QStringLiteral("Недостаточно прав: "))) << e.what();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The property: whatever the order of confirms, archives, deletes, request executions, moves,
// merges, splits and edits over a few plots and working dates, no version ends before it
// begins, at most one live version of a plot is valid on any date, every step's lineage stays,
// and no edit that went through is lost.

namespace {

class VersionProperty : public ::testing::Test {
protected:
    void SetUp() override
    {
        LAND_REQUIRE_SERVER();
        db_ = std::make_unique<land::test::TestDatabase>(land::test::TestDatabase::Mode::Server);
        schema::populate(db_->tx(), true, true);
        db_->tx().commit();
        core::Session& s = core::session();
        s.installation.adminAccountName = "SYSDBA";
        s.installation.regionLocalPrefix = 1;
        s.installation.allowedLocalPrefixes = {1, 2, 3};
        s.work = core::WorkSettings{};
        s.work.WorkDistrictText = QStringLiteral("2    Северный район");
        // The controller does every step: its role holds the operator's rights and the status procedures'.
        for (const schema::DemoAccount& a : schema::demoAccounts())
            if (a.login == QLatin1String("controller")) {
                s.state = core::LoginState{};
                s.state.UserID = static_cast<double>(a.userId);
                s.state.CurDBUser = a.dbUser;
                s.state.CurDBRole = QStringLiteral("RDB$CONTROLLER");
                s.state.UserLocalPrefix = 1;
                s.database().connect(db_->params(a.dbUser, a.dbPassword, s.state.CurDBRole));
            }
        ASSERT_TRUE(s.database().connected());
    }
    void TearDown() override
    {
        if (core::session().database().connected()) core::session().database().disconnect();
    }
    db::Transaction& tx() { return core::session().transaction(); }
    QVariant scalar(const QString& sql, qint64 id = 0)
    {
        db::Query q(tx(), sql);
        if (sql.contains(QLatin1String(":ID"))) q.setParam(QStringLiteral("ID"), id);
        q.execute();
        return q.eof() ? QVariant() : q.value(0);
    }
    void exec(const QString& sql, std::initializer_list<std::pair<const char*, QVariant>> params)
    {
        db::Query q(tx(), sql);
        for (const auto& [n, v] : params) q.setParam(QString::fromLatin1(n), v);
        q.execute();
    }
    std::unique_ptr<land::test::TestDatabase> db_;
};

struct Model {
    std::vector<qint64> plots;               // every record: the first ones and what operations made
    std::map<qint64, QString> cad;           // the number each one's live row must hold
    std::map<qint64, qint64> origin;         // made by merge or split: the plot it came from
    std::map<qint64, qint64> mergedInto;     // merged away: the plot it went into
};

} // namespace

TEST_F(VersionProperty, NoSequenceOfOperationsBreaksTheVersions)
{
    const char* fixed = std::getenv("LAND_PROPERTY_SEED");
    const unsigned seed = fixed ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
    std::cout << "version property seed: " << seed << " (LAND_PROPERTY_SEED replays it)" << std::endl;
    SCOPED_TRACE("LAND_PROPERTY_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng)); };
    const QDate today = QDate::currentDate();
    const QDate dates[] = {today.addDays(-2), today.addDays(-1), today};
    constexpr int kSequences = 8;
    constexpr int kSteps = 30;

    for (int sequence = 0; sequence < kSequences; ++sequence) {
        // Each sequence on plots of its own.
        const qint64 kQuarter = 2000920000 + 100 * sequence;
        Model m;
        exec(QStringLiteral("insert into T_LAND (ID, CAD_NUM, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                            "values (:ID, '63:01', 2, :B, 0, 0)"), {{"ID", kQuarter}, {"B", today.addDays(-30)}});
        for (qint64 n = 1; n <= 4; ++n) {
            const qint64 id = kQuarter + n;
            m.plots.push_back(id);
            m.cad[id] = QStringLiteral("63:01:%1").arg(n);
            exec(QStringLiteral("insert into T_LAND (ID, PARENT_ID, CAD_NUM, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                                "values (:ID, :P, :C, 2, :B, :S, :I)"),
                 {{"ID", id}, {"P", kQuarter}, {"C", m.cad[id]}, {"B", dates[pick(3)]}, {"S", int(pick(2))},
                  {"I", int(pick(2))}});
        }
        tx().commitRetaining();
        int call = 0;
        std::string trail;
        for (int step = 0; step < kSteps; ++step) {
            core::session().work.WorkingDate = dates[pick(3)];
            const qint64 plot = m.plots[pick(m.plots.size())];
            const qint64 other = m.plots[pick(m.plots.size())];
            const int op = static_cast<int>(pick(8));
            trail += std::to_string(op) + "@" + core::session().work.WorkingDate.toString(Qt::ISODate).toStdString() + " ";
            LandOperations ops(tx());
            try {
                switch (op) {
                case 0: // confirm
                    core::changeStatus(tx(), QStringLiteral("PR_CHANGE_STATUS_LAND"), QStringLiteral("VLAND_ID"), double(plot), 2, 0);
                    break;
                case 1: // archive
                    core::changeStatus(tx(), QStringLiteral("PR_CHANGE_STATUS_LAND"), QStringLiteral("VLAND_ID"), double(plot), 3, 0);
                    break;
                case 2: // archive in place of a delete
                    core::changeStatus(tx(), QStringLiteral("PR_CHANGE_STATUS_LAND"), QStringLiteral("VLAND_ID"), double(plot), 3, 1);
                    break;
                case 3: { // a request executed, then perhaps again, as the request list does it
                    const qint64 id = 2000929000 + ++call;
                    exec(QStringLiteral("insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, BEGIN_DATE, LOCAL_PREFIX, IDENTIFY) "
                                        "values (:ID, 'T_LAND', :O, :D, 2, 0)"),
                         {{"ID", id}, {"O", plot}, {"D", core::session().work.WorkingDate}});
                    for (int again = 0; again <= int(pick(2)); ++again) {
                        exec(QStringLiteral("update T_CALLS set END_DATE = :D where ID = :ID"),
                             {{"D", core::session().work.WorkingDate}, {"ID", id}});
                        core::changeStatus(tx(), QStringLiteral("PR_CHANGE_STATUS_LAND"), QStringLiteral("VLAND_ID"), double(plot), 3, 0);
                    }
                    break;
                }
                case 4: // move
                    ops.move(plot, pick(2) ? other : kQuarter);
                    break;
                case 5: { // merge
                    const plots::OperationResult r = ops.merge({plot, other}, kQuarter, QStringLiteral("63:01:m%1").arg(step), 0);
                    const qint64 made = r.created.front();
                    m.plots.push_back(made);
                    m.cad[made] = QStringLiteral("63:01:m%1").arg(step);
                    m.origin[made] = plot;
                    m.mergedInto[plot] = made;
                    m.mergedInto[other] = made;
                    break;
                }
                case 6: { // split
                    const plots::OperationResult r =
                        ops.split(plot, {QStringLiteral("63:01:s%1a").arg(step), QStringLiteral("63:01:s%1b").arg(step)}, kQuarter, 0);
                    for (int i = 0; i < r.created.size(); ++i) {
                        m.plots.push_back(r.created[i]);
                        m.cad[r.created[i]] = QStringLiteral("63:01:s%1%2").arg(step).arg(QChar(i ? 'b' : 'a'));
                        m.origin[r.created[i]] = plot;
                    }
                    break;
                }
                default: { // edit, as the card saves a plot
                    db::Query q(tx(), QStringLiteral("update T_LAND set CAD_NUM = :C, IDENTIFY = iif(IDENTIFY = 1, 2, IDENTIFY) "
                                                     "where ID = :ID and STATUS in (0, 1) and IDENTIFY <> 3"));
                    q.setParam(QStringLiteral("C"), QStringLiteral("63:01:e%1").arg(step));
                    q.setParam(QStringLiteral("ID"), plot);
                    q.execute();
                    if (q.rowsAffected() == 1) m.cad[plot] = QStringLiteral("63:01:e%1").arg(step);
                    break;
                }
                }
                tx().commitRetaining();
            } catch (const OperationRefused&) {
                // Refused before anything was written.
            } catch (const db::DbError& e) {
                // A refusal of the server: what it says is for the user, never a table or an ID.
                EXPECT_FALSE(e.exceptionMessage().contains(QLatin1String("T_LAND"))) << e.exceptionMessage().toStdString();
                tx().commitRetaining();
            }
            SCOPED_TRACE("steps: " + trail);

            ASSERT_EQ(scalar(QString::fromLatin1(kInverted)).toInt(), 0) << "a version ends before it begins";
            std::set<qint64> records(m.plots.begin(), m.plots.end());
            for (qint64 p : m.plots) {
                // The plot's versions: its own row and the archived copies that name it as theirs.
                const QString versions = QStringLiteral(
                    "select count(*) from T_LAND where (ID = :ID or (INTERNAL_ID1 = :ID and ID not in (%1))) "
                    "and IDENTIFY <> 3 and (BEGIN_DATE is null or BEGIN_DATE <= '%2') "
                    "and (END_DATE is null or END_DATE >= '%2')");
                QStringList made;
                for (qint64 r : records) made << QString::number(r);
                for (QDate d = dates[0].addDays(-1); d <= dates[2].addDays(1); d = d.addDays(1))
                    ASSERT_LE(scalar(versions.arg(made.join(QLatin1Char(',')), d.toString(Qt::ISODate)), p).toInt(), 1)
                        << p << " has two live versions on " << d.toString(Qt::ISODate).toStdString();
                ASSERT_EQ(scalar(QStringLiteral("select CAD_NUM from T_LAND where ID = :ID"), p).toString(), m.cad[p])
                    << "an edit of " << p << " was lost";
                if (m.origin.count(p)) {
                    ASSERT_EQ(scalar(QStringLiteral("select INTERNAL_ID1 from T_LAND where ID = :ID"), p).toLongLong(), m.origin[p]);
                }
                if (m.mergedInto.count(p)) {
                    ASSERT_EQ(scalar(QStringLiteral("select INTERNAL_ID2 from T_LAND where ID = :ID"), p).toLongLong(),
                              m.mergedInto[p]);
                }
                // Its history shows its row and, for a plot made by an operation, the plot it came from.
                const qint64 from = m.origin.count(p) ? m.origin[p] : 0;
                db::Query h(tx(), QStringLiteral("select count(*) from pr_REC_LAND_HISTORY(:I1, :ID) where ID in (:ID, :I1)"));
                h.setParam(QStringLiteral("I1"), from);
                h.setParam(QStringLiteral("ID"), p);
                h.execute();
                ASSERT_EQ(h.value(0).toInt(), from ? 2 : 1) << "the history of " << p << " lost a step";
            }
        }
    }
}
