/*
 * Runs merge, split and move of land plots against a test database and checks the rows, history
 * and log entries they leave. The fixture fills T_LAND with one small tree of plots in different
 * states; each test then connects as a user, calls LandOperations on the session's transaction and
 * reads the table back through plain SQL. Refusals are checked by their text and by comparing a
 * snapshot of the table before and after. The connection has to come before the operation, because
 * rights and district limits depend on who is connected.
 */
#include "LandFixture.h"
#include "core/PrefixedId.h"
#include "land/LandOperations.h"
#include "platform/db/DbError.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

using namespace land;
using land::plots::LandOperations;
using land::plots::OperationRefused;
using land::test::PlotRow;

namespace {

// An identifier is a district prefix followed by a serial number: 2000910001 is prefix 2 with
// serial 910001, and dividing by core::kPrefixFactor gives the 2 back.
constexpr qint64 kQ1 = 2000910001;        // a quarter
constexpr qint64 kQ2 = 2000910002;        // another quarter
// Status 2: a move accepts such a plot neither as the target nor as the plot being moved.
constexpr qint64 kConfirmedQ = 2000910003;
constexpr qint64 kNewSynced = 2000910011; // status 0, synchronised
constexpr qint64 kActive = 2000910012;    // status 1, synchronised
constexpr qint64 kConfirmed = 2000910013;
// Status 3 with an end date set: refused in a merge, a split and a move, and also as a parent.
constexpr qint64 kArchived = 2000910014;
// Prefix 3, while the operator works in district 2. The operator may not change this plot but may
// move a plot under it; the regional user may change it too.
constexpr qint64 kOtherDistrict = 3000910015;
constexpr qint64 kWithChild = 2000910016;
constexpr qint64 kChild = 2000910017;
constexpr qint64 kNew = 2000910018;       // status 0, never synchronised

// The history is read in ID order, so the expected lists are sorted before comparing; tests can
// then name plots in the order of their lineage.
std::vector<qint64> sorted(std::vector<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

class LandOperationsTest : public land::test::LandFixture {
protected:
    void SetUp() override
    {
        // The base set-up goes first, since the lines below already use the session and insert
        // rows.
        LandFixture::SetUp();
        // The tests expect plots created here to carry 2, the number this text starts with, as
        // identifier prefix and as LOCAL_PREFIX.
        core::session().work.WorkDistrictText = QStringLiteral("2    Северный район");
        // In the long rows the last two values are IDENTIFY and STATUS: kActive ends in 1, 1 and
        // kArchived in 1, 3. The value before the dates is the district, 3 for kOtherDistrict
        // alone. Short rows rely on the defaults, which leave a plot new and not synchronised. A
        // parent precedes its children in the list, as kWithChild does kChild.
        insertPlots({{kQ1, {}, "62:01:0001"},
                     {kQ2, {}, "62:01:0002"},
                     {kConfirmedQ, {}, "62:01:0003", {}, {}, 2, QDate(2020, 1, 1), {}, 1, 2},
                     {kNewSynced, kQ1, "62:01:0001:1", {}, {}, 2, QDate(2020, 1, 1), {}, 1, 0},
                     {kActive, kQ1, "62:01:0001:2", {}, {}, 2, QDate(2020, 1, 1), {}, 1, 1},
                     {kConfirmed, kQ1, "62:01:0001:3", {}, {}, 2, QDate(2020, 1, 1), {}, 1, 2},
                     {kArchived, kQ1, "62:01:0001:4", {}, {}, 2, QDate(2020, 1, 1), QDate(2023, 1, 1), 1, 3},
                     {kOtherDistrict, kQ1, "62:01:0001:5", {}, {}, 3},
                     {kWithChild, kQ1, "62:01:0001:6"},
                     {kChild, kWithChild, "62:01:0001:6:1"},
                     {kNew, kQ1, "62:01:0001:8"}});
    }
    // The operations run as the demo operator, so the server's own guards hold them too.
    void asOperator() { connectAs(QStringLiteral("operator")); }
    // Takes the session's transaction at the moment of the call, so it is called after connectAs
    // and not kept across a change of user.
    LandOperations ops() { return LandOperations(core::session().transaction()); }
    QVariant value(const char* column, qint64 id)
    {
        // A column name cannot be a query parameter, so it is put into the text; callers pass
        // literals only.
        return scalar(QStringLiteral("select %1 from T_LAND where ID = %2").arg(QLatin1String(column)).arg(id));
    }
    // Every plot row as text: what a refused operation must leave exactly as it was.
    QString snapshot()
    {
        // The coalesce calls matter: joining NULL to text gives NULL, and list skips NULLs, so a
        // plot without a parent would drop out of the snapshot unnoticed. The ordered subquery
        // keeps the rows in one sequence, so equal tables give equal text. These five columns are
        // all that is compared.
        return scalar("select list(ID || ':' || coalesce(PARENT_ID, 0) || ':' || STATUS || ':' || IDENTIFY || ':' "
                      "|| coalesce(INTERNAL_ID2, 0), ',') from (select * from T_LAND order by ID)")
            .toString();
    }
    // The rows of the plot's history, by ID.
    std::vector<qint64> history(qint64 id)
    {
        // The procedure wants both the plot's INTERNAL_ID1, the plot it was made from, and its own
        // ID; the subquery looks up the first, so callers pass just the ID.
        db::Query q(core::session().transaction(),
                    "select ID from pr_REC_LAND_HISTORY((select INTERNAL_ID1 from T_LAND where ID = :ID), :ID) order by ID");
        q.setParam("ID", id);
        q.execute();
        std::vector<qint64> ids;
        for (; !q.eof(); q.next()) ids.push_back(q.value(0).toLongLong());
        return ids;
    }
};

} // namespace

TEST_F(LandOperationsTest, AMergeMakesOnePlotFromTheFirstAndArchivesEveryMergedPlotNamingIt)
{
    asOperator();
    // The order of the list matters: the first plot becomes the merged plot's INTERNAL_ID1. The
    // spaces around the number are there to show that it is stored trimmed.
    const plots::OperationResult r = ops().merge({kNewSynced, kActive, kConfirmed, kNew}, kQ2, " 62:01:0002:9 ", 0);
    // A fatal check, because front() on an empty list below would be undefined.
    ASSERT_EQ(r.created.size(), 1);
    const qint64 merged = r.show;
    EXPECT_EQ(r.created.front(), merged);
    EXPECT_EQ(r.parent, kQ2);
    EXPECT_EQ(merged / core::kPrefixFactor, 2);
    EXPECT_EQ(value("CAD_NUM", merged).toString(), "62:01:0002:9");
    EXPECT_EQ(value("PARENT_ID", merged).toLongLong(), kQ2);
    EXPECT_EQ(value("INTERNAL_ID1", merged).toLongLong(), kNewSynced);
    EXPECT_EQ(value("STATUS", merged).toInt(), 0);
    EXPECT_EQ(value("IDENTIFY", merged).toInt(), 0);
    EXPECT_EQ(value("LOCAL_PREFIX", merged).toInt(), 2);
    EXPECT_EQ(value("BEGIN_DATE", merged).toDate(), workDate());
    // Each old plot ends the day before, names the merged plot, and a synchronised one is marked changed.
    const std::pair<qint64, int> identifies[] = {{kNewSynced, 2}, {kActive, 2}, {kConfirmed, 2}, {kNew, 0}};
    for (const auto& [id, identify] : identifies) {
        SCOPED_TRACE(id);
        EXPECT_EQ(value("STATUS", id).toInt(), 3);
        EXPECT_EQ(value("END_DATE", id).toDate(), workDate().addDays(-1));
        EXPECT_EQ(value("INTERNAL_ID2", id).toLongLong(), merged);
        EXPECT_EQ(value("IDENTIFY", id).toInt(), identify);
    }
    // Only kNewSynced can be reached through the merged plot's INTERNAL_ID1; the other three are
    // tied to it by their own INTERNAL_ID2, so the history has to follow both links.
    EXPECT_EQ(history(merged), sorted({kNewSynced, kActive, kConfirmed, kNew, merged}));
    // The new plot's insert is logged in the same commit.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_LOG_L where ID_RECORD = %1 and ACTION_ID = 2").arg(merged)).toInt(), 1);
    // Committed: another connection sees it.
    db::Database other;
    other.connect(db_->params());
    db::Transaction tx(other);
    db::Query q(tx, "select count(*) from T_LAND where INTERNAL_ID2 = :M");
    q.setParam("M", merged);
    q.execute();
    // Four is the number of plots merged, each naming the new one.
    EXPECT_EQ(q.value(0).toInt(), 4);
}

TEST_F(LandOperationsTest, ASplitMakesThePartsFromThePlotAndTheHistoryFollowsTheLineageBack)
{
    asOperator();
    const QStringList parts = LandOperations::parseParts("62:01:0001:21, 62:01:0001:22 ,62:01:0001:23");
    EXPECT_EQ(parts, (QStringList{"62:01:0001:21", "62:01:0001:22", "62:01:0001:23"}));
    // The plot shown afterwards is the last part created, and the parts come back in the order of
    // the list, which the loop below relies on.
    const plots::OperationResult split = ops().split(kActive, parts, kQ1, 0);
    ASSERT_EQ(split.created.size(), 3);
    EXPECT_EQ(split.show, split.created.back());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(value("CAD_NUM", split.created[i]).toString(), parts[i]);
        EXPECT_EQ(value("INTERNAL_ID1", split.created[i]).toLongLong(), kActive);
        EXPECT_EQ(value("PARENT_ID", split.created[i]).toLongLong(), kQ1);
    }
    EXPECT_EQ(value("STATUS", kActive).toInt(), 3);
    // A split has several successors, so the old plot names none of them; the link is kept only in
    // the parts' INTERNAL_ID1.
    EXPECT_TRUE(value("INTERNAL_ID2", kActive).isNull());
    // Without a quarter the parts stand at the top of the tree.
    const plots::OperationResult top = ops().split(kNew, {"62:01:0001:31"}, 0, 0);
    EXPECT_TRUE(value("PARENT_ID", top.show).isNull());

    // A part merged with another plot, then split again: each generation leads back to the first.
    const qint64 merged = ops().merge({split.created[0], kNewSynced}, kQ1, "62:01:0001:40", 0).show;
    const qint64 last = ops().split(merged, {"62:01:0001:41", "62:01:0001:42"}, kQ1, 0).show;
    // Traced back from last: it was made from merged, merged from split.created[0] and kNewSynced,
    // and split.created[0] from kActive. That gives five plots with last itself; its sibling
    // 62:01:0001:41 is not among them.
    EXPECT_EQ(history(last), sorted({kNewSynced, kActive, merged, split.created[0], last}));
    // The sibling parts of a split are not the plot's lineage.
    EXPECT_EQ(history(split.created[1]), sorted({kActive, split.created[1]}));
}

TEST_F(LandOperationsTest, ARefusedMergeOrSplitWritesNothingAndSaysWhy)
{
    // The demo operator's role without the plots' status procedure.
    run("delete from T_ACCESS_PRIVILEGE where ROLE_ID = 1 and ACCESS_OBJECT_ID = "
        "(select ID from T_ACCESS_OBJECT where NAME = 'PR_CHANGE_STATUS_LAND')");
    // Committed before the operator connects, since other transactions do not see an uncommitted
    // delete.
    core::session().transaction().commitRetaining();
    // With operatorRights true the case runs as SYSDBA, so the right removed above cannot be what
    // refuses it. False runs it as DEMO_OPERATOR, for the two cases that expect the message about
    // missing rights.
    struct Case { const char* name; std::function<void(LandOperations&)> op; const char* message; bool operatorRights; };
    const QString n = "62:01:0002:9";
    // Each case breaks one rule and otherwise uses acceptable plots, so the expected message can
    // come from that rule alone. Numbers are compared after trimming, which is why "62:1" and "
    // 62:1" count as the same part. The calls are wrapped in lambdas so that they run inside the
    // try block below, parseParts included.
    const Case cases[] = {
        {"nothing chosen", [&](LandOperations& o) { o.merge({}, 0, n, 0); }, "Не заданы Участки для объединения!", true},
        {"no status right", [&](LandOperations& o) { o.merge({kNew, kNewSynced}, 0, n, 0); },
         "Недостаточно прав для операции над участками!", false},
        {"an archived plot", [&](LandOperations& o) { o.merge({kNew, kArchived}, 0, n, 0); },
         "Участок 62:01:0001:4 архивный: операция невозможна!", true},
        {"a plot twice", [&](LandOperations& o) { o.merge({kNew, kNewSynced, kNew}, 0, n, 0); },
         "Участок 62:01:0001:8 выбран для объединения дважды!", true},
        {"another district's plot", [&](LandOperations& o) { o.merge({kNew, kOtherDistrict}, 0, n, 0); },
         "Участок 62:01:0001:5 другого муниципального района: операция невозможна!", true},
        {"another district's plot split", [&](LandOperations& o) { o.split(kOtherDistrict, {"62:1"}, 0, 0); },
         "Участок 62:01:0001:5 другого муниципального района: операция невозможна!", true},
        {"a plot with children", [&](LandOperations& o) { o.merge({kNew, kWithChild}, 0, n, 0); },
         "У участка 62:01:0001:6 есть дочерние участки: операция невозможна!", true},
        {"no number", [&](LandOperations& o) { o.merge({kNew, kNewSynced}, 0, "  ", 0); },
         "Не задан кадастровый номер участка!", true},
        {"a merged plot as the quarter", [&](LandOperations& o) { o.merge({kNew, kNewSynced}, kNew, n, 0); },
         "Участок не может быть подчинен самому себе или своему потомку!", true},
        {"an archived quarter", [&](LandOperations& o) { o.merge({kNew}, kArchived, n, 0); },
         "Квартал 62:01:0001:4 архивный!", true},
        {"an unknown plot", [&](LandOperations& o) { o.merge({kNew, 2000919999}, 0, n, 0); },
         "Участок не найден (ID 2000919999)!", true},
        {"no parts", [&](LandOperations& o) { o.split(kNew, {}, 0, 0); }, "Не заданы Участки для разбиения!", true},
        {"an empty part", [&](LandOperations& o) { o.split(kNew, LandOperations::parseParts("62:1,, 62:2"), 0, 0); },
         "В списке участков для разбиения есть пустой номер!", true},
        {"a part twice", [&](LandOperations& o) { o.split(kNew, {"62:1", " 62:1"}, 0, 0); },
         "Номер участка 62:1 задан дважды!", true},
        {"a part too long", [&](LandOperations& o) { o.split(kNew, {"62:01:0001:0000000000000001"}, 0, 0); },
         "Кадастровый номер «62:01:0001:0000000000000001»: не более 25 символов", true},
        {"an archived plot split", [&](LandOperations& o) { o.split(kArchived, {"62:1"}, 0, 0); },
         "Участок 62:01:0001:4 архивный: операция невозможна!", true},
        {"a split without the status right", [&](LandOperations& o) { o.split(kNew, {"62:1"}, 0, 0); },
         "Недостаточно прав для операции над участками!", false},
    };
    asOperator();
    // Taken once for all cases: anything a refused operation left behind would also show in every
    // case after it.
    const QString before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        actAs(c.operatorRights ? QStringLiteral("SYSDBA") : QStringLiteral("DEMO_OPERATOR"), QStringLiteral("DB_OPERATOR"));
        LandOperations o = ops();
        try {
            c.op(o);
            ADD_FAILURE() << "not refused";
        } catch (const OperationRefused& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(LandOperationsTest, ASplitFailingAtItsThirdPartIsUndoneWhole)
{
    // The third new identifier is one a plot holds already, the ones after it are free.
    insertPlots({{2000920003, kQ1, "62:01:0001:99"}});
    // The next serials are 920001, 920002 and 920003, so the third part would get 2000920003, the
    // plot inserted above. Two parts are therefore already written when the insert fails, which is
    // what makes the undo worth checking.
    run("set generator G_LAND to 920000");
    core::session().transaction().commitRetaining();
    asOperator();
    const QString before = snapshot();
    EXPECT_THROW(ops().split(kNewSynced, {"62:01:0001:51", "62:01:0001:52", "62:01:0001:53"}, kQ1, 0), db::DbError);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_LAND where INTERNAL_ID1 = %1").arg(kNewSynced)).toInt(), 0);
    // The parts' log rows went with them; the failure is on record.
    EXPECT_EQ(scalar("select count(*) from T_LOG_L where ID_RECORD in (2000920001, 2000920002)").toInt(), 0);
    // This row outlives the undo of the parts. Its ID_RECORD is 0, as no plot came of the insert.
    EXPECT_EQ(scalar("select count(*) from T_LOG_L where ID_RECORD = 0 and ACTION_ID = 2 and ERROR <> ''").toInt(), 1);
    // The card's transaction goes on: the same split with free identifiers is written.
    EXPECT_EQ(ops().split(kNewSynced, {"62:01:0001:51", "62:01:0001:52", "62:01:0001:53"}, kQ1, 0).created.size(), 3);
    EXPECT_EQ(value("STATUS", kNewSynced).toInt(), 3);
}

TEST_F(LandOperationsTest, AMoveReparentsANewPlotAndArchivesTheVersionOfAnActiveOne)
{
    asOperator();
    // A null refusal means the move is accepted, and only then is identifyAfter read. keepPending
    // is compared only for refusals, and is true just for a plot dropped onto itself.
    struct Case { const char* name; qint64 plot; qint64 target; const char* refusal; bool keepPending; int identifyAfter; };
    // The cases share one database, and accepted moves stay in place for those that follow. The
    // refused moves of kWithChild come before its accepted one, and each plot is moved
    // successfully at most once.
    const Case cases[] = {
        {"a new synchronised plot", kNewSynced, kQ2, nullptr, false, 2},
        {"a plot never synchronised", kNew, kQ2, nullptr, false, 0},
        {"an active plot", kActive, kQ2, nullptr, false, 2},
        {"a confirmed plot", kConfirmed, kQ2, "Перемещение невозможно!", false, 0},
        {"an archived plot", kArchived, kQ2, "Перемещение невозможно!", false, 0},
        {"onto itself", kWithChild, kWithChild, "Привязка невозможна!", true, 0},
        {"onto a confirmed plot", kWithChild, kConfirmedQ, "Привязка невозможна!", false, 0},
        {"onto an archived plot", kWithChild, kArchived, "Привязка невозможна!", false, 0},
        {"onto its own child", kWithChild, kChild, "Участок не может быть подчинен самому себе или своему потомку!", false, 0},
        {"another district's plot", kOtherDistrict, kQ2, "Участок 62:01:0001:5 другого муниципального района: операция невозможна!",
         false, 0},
        // The moved plot is the user's; the parent is written nothing.
        {"onto another district's plot", kWithChild, kOtherDistrict, nullptr, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, unlike in the refusal test, because accepted moves change the
        // table between cases.
        const QString before = snapshot();
        const qint64 copies = scalar(QStringLiteral("select count(*) from T_LAND where INTERNAL_ID1 = %1").arg(c.plot)).toLongLong();
        LandOperations o = ops();
        if (c.refusal) {
            try {
                // startMove is not called first here, so these refusals show that move checks the
                // plot's state by itself.
                o.move(c.plot, c.target);
                ADD_FAILURE() << "not refused";
            } catch (const OperationRefused& e) {
                EXPECT_EQ(e.text(), QString::fromUtf8(c.refusal));
                EXPECT_EQ(e.keepPending(), c.keepPending);
            }
            EXPECT_EQ(snapshot(), before);
            continue;
        }
        EXPECT_NO_THROW(o.startMove(c.plot));
        const plots::OperationResult r = o.move(c.plot, c.target);
        EXPECT_EQ(r.show, c.plot); // the live row keeps its identifier
        EXPECT_EQ(r.parent, c.target);
        EXPECT_EQ(value("PARENT_ID", c.plot).toLongLong(), c.target);
        EXPECT_EQ(value("IDENTIFY", c.plot).toInt(), c.identifyAfter);
        // One update entry is enough to expect, since no plot in the table is accepted twice.
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_LOG_L where ID_RECORD = %1 and ACTION_ID = 3").arg(c.plot)).toInt(), 1);
        const qint64 copiesAfter =
            scalar(QStringLiteral("select count(*) from T_LAND where INTERNAL_ID1 = %1 and STATUS = 3 and PARENT_ID = %2")
                       .arg(c.plot)
                       .arg(kQ1))
                .toLongLong();
        // Only the active plot leaves a version under its old parent.
        EXPECT_EQ(copiesAfter - copies, c.plot == kActive ? 1 : 0);
        if (c.plot == kActive) {
            // The live row stays active and its period starts on the work date, the earlier one
            // being kept by the archived copy.
            EXPECT_EQ(value("STATUS", c.plot).toInt(), 1);
            EXPECT_EQ(value("BEGIN_DATE", c.plot).toDate(), workDate());
        }
    }
    // The same state rule applies at the start of a move, before a target is chosen.
    EXPECT_THROW(ops().startMove(kConfirmed), OperationRefused);
}

TEST_F(LandOperationsTest, ARegionalUserMergesSplitsAndMovesEveryDistrictsPlots)
{
    // Two more plots of district 3, so that merge, split and move each get their own: the merge
    // archives kOtherDistrict, and an archived plot can be neither moved nor split.
    insertPlots({{3000910016, kQ1, "62:01:0001:9", {}, {}, 3}, {3000910017, kQ1, "62:01:0001:10", {}, {}, 3}});
    connectAs(QStringLiteral("controller"));
    // Without this role the calls below would be refused for the district, so the test stops here
    // if the user is not a regional one.
    ASSERT_TRUE(core::session().isRegionalUser());
    // Mixes districts 2 and 3 in one merge, which the operator is refused for the same two plots.
    const plots::OperationResult merged = ops().merge({kNew, kOtherDistrict}, kQ2, "62:01:0002:9", 0);
    EXPECT_EQ(value("STATUS", kOtherDistrict).toInt(), 3);
    EXPECT_EQ(value("INTERNAL_ID2", kOtherDistrict).toLongLong(), merged.show);
    EXPECT_NO_THROW(ops().move(3000910016, kQ2));
    EXPECT_EQ(value("PARENT_ID", 3000910016).toLongLong(), kQ2);
    const plots::OperationResult split = ops().split(3000910017, {"62:01:0001:10:1", "62:01:0001:10:2"}, 0, 0);
    EXPECT_EQ(split.created.size(), 2);
    EXPECT_EQ(value("STATUS", 3000910017).toInt(), 3);
}

TEST_F(LandOperationsTest, TheServerRefusesAPlotUnderItselfOrItsDescendant)
{
    asOperator();
    for (const qint64 parent : {kWithChild, kChild}) {
        SCOPED_TRACE(parent);
        try {
            // A direct update goes past LandOperations and its checks, so the refusal comes from
            // the database itself. The two parents cover a plot under itself and under its own
            // child.
            run("update T_LAND set PARENT_ID = :P where ID = :ID", {{"P", parent}, {"ID", kWithChild}});
            ADD_FAILURE() << "not refused";
        } catch (const db::DbError& e) {
            EXPECT_EQ(db::userReason(e), "Участок 62:01:0001:6 не может быть подчинен самому себе или своему потомку!");
        }
    }
    EXPECT_EQ(value("PARENT_ID", kWithChild).toLongLong(), kQ1);
    // An ordinary parent is still accepted, so the guard stops only cycles, and the transaction
    // remains usable after two refused statements.
    EXPECT_NO_THROW(run("update T_LAND set PARENT_ID = :P where ID = :ID", {{"P", kQ2}, {"ID", kWithChild}}));
}
