/*
 * Drives the land card against the demo database and checks what it shows, what it writes and what
 * it says to the user. Typically a test inserts rows by SQL, commits them, opens the card with
 * withCard and then reads the tables and the ScriptedMessages log back. The body given to withCard
 * runs from a timer while the card's entry call is still waiting, so anything the card asks must
 * have its answer scripted beforehand. LandCardTest seeds a small plot tree and two rights;
 * LandGuardTest builds on it with two rows in several detail lists and works as the operator. The
 * card, the session and the registry of card entries outlive a test, so what a test registers has
 * to be unregistered again.
 */
#include "LandFixture.h"
#include "core/StatusMenu.h"
#include "core_forms/Uni_Calls.h"
#include "core/Uni_DM.h"
#include "core/Uni_IN_LOG.h"
#include "forms/CardEntries.h"
#include "land/LandOperationsTab.h"
#include "land/Uni_Land.h"
#include "platform/db/DataSet.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/DbTree.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

using namespace land;
using land::plots::TfLand;
using land::test::PlotRow;
using land::test::ScriptedMessages;

namespace {

// Ids are written out so that tests can compare them directly. SetUp seeds kRoot over kA and kB,
// with kA1 under kA; an id that a test adds must differ from these within the same table.
constexpr qint64 kRoot = 2000900101;   // a quarter at the top
constexpr qint64 kA = 2000900111;      // its child, with a child of its own
constexpr qint64 kB = 2000900112;      // its other child
constexpr qint64 kA1 = 2000900121;     // A's child
// Not seeded by SetUp: the farm view test inserts it under kA1, three levels below kRoot.
constexpr qint64 kFarmPlot = 2000900131;
// SetUp gives the two rights the same type, date and status; besides the id they differ in
// LOCAL_PREFIX, 2 against 3, which decides whether a link of district 2 may take them.
constexpr qint64 kRight = 2000900501;  // a right of district 2
constexpr qint64 kOtherRight = 3000900501; // a right of district 3
// First line of the error on a refused save; the reason follows after a line break.
const QString kCannotSave = QStringLiteral("Невозможно сохранить запись!");

// The base SetUp deletes the rows of T_LAND, so the tree seeded here is what a level can show
// until a test adds plots of its own.
class LandCardTest : public land::test::LandFixture {
protected:
    // Seeds the tree and the two rights. Statements run on the session's transaction and are
    // committed before a card is opened.
    void SetUp() override
    {
        // Has to come first: it sets district 2 and the working date in the session and empties
        // T_LAND, and the lines below write through that same session.
        LandFixture::SetUp();
        core::session().work.WorkDistrictText = QStringLiteral("2    Северный район");
        // The data module is built on the session's transaction, the one run() writes with, so
        // card and test work on the same data.
        core::createDM(core::session().transaction());
        // Reached through a reference to a value that outlives a test, so it is zeroed in case an
        // earlier test left something in it.
        core::PendingAction() = 0;
        // The empty parent of kRoot is a null QVariant and is stored as NULL, which puts the plot
        // at the top. Fields not named take the PlotRow defaults: district 2, begun on 2020-01-01,
        // open end, status 0, identify 0.
        insertPlots({{kRoot, {}, "61:01"},
                     {kA, kRoot, "61:01:0001"},
                     {kB, kRoot, "61:01:0002"},
                     {kA1, kA, "61:01:0001:7"}});
        // One right for district 2 and one for district 3. The type is the lowest id found in
        // T_RIGHT_TYPE, so the test does not depend on how the demo data numbers its types.
        for (const auto& [id, prefix] : {std::pair{kRight, 2}, std::pair{kOtherRight, 3}})
            run(QStringLiteral("insert into T_RIGHT (ID, RIGHT_TYPE_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                               "values (:ID, (select min(ID) from T_RIGHT_TYPE), :LP, date '2020-01-01', 0, 0)"),
                {{"ID", id}, {"LP", prefix}});
        // insertPlots committed the plots, but the rights were written after that and need a
        // commit of their own.
        core::session().transaction().commitRetaining();
    }
    // Drops the Right entry for the tests that register it. One of those handlers captures test
    // locals by reference, so it must not stay in the registry after the test.
    void TearDown() override
    {
        forms::cardEntries().unregister(forms::entry::Right);
        LandFixture::TearDown();
    }
    QVariant scalar(const QString& sql) { return CoreFixture::scalar(sql); }
    // Opens the card on plot `id`, or at the top for 0, and runs `body` inside the entry call, so
    // locals captured by reference are alive. A failing ASSERT in the body leaves only the body:
    // the card still cancels what is typed and closes. Without `ok` it closes by reject.
    bool withCard(double& id, const std::function<void(TfLand&)>& body, QList<double> details = {}, bool ok = false)
    {
        return test::showLandCard(id, body, std::move(details), ok);
    }
    // Fires a data set action as a user would: show the page, focus the control, then trigger. The
    // result is the action's own answer; for a Delete that merely drops an unsaved row the tests
    // expect false.
    static bool trigger(TfLand& card, QWidget* page, QWidget* control, ui::DataSetAction a)
    {
        // A control on a hidden page cannot take the focus, so its page is brought up first.
        if (card.pc->currentWidget() != page) card.pc->setCurrentWidget(page);
        control->setFocus();
        // Lets the focus change be handled before the action fires; without it the action could
        // still go to the list of the control focused before.
        QApplication::processEvents();
        return card.actions().trigger(a);
    }
    // Cadastral numbers of the shown level in data set order. It reads by row index instead of
    // stepping through the rows, so the current plot is not meant to change, and tests that
    // compare whole lists depend on the order.
    static QStringList level(TfLand& card)
    {
        QStringList numbers;
        db::DataSet& ds = card.dstLand();
        for (int r = 0; r < ds.recordCount(); ++r) numbers << ds.value(r, ds.field("CAD_NUM").position()).toString();
        return numbers;
    }
};

} // namespace

// Walks from kRoot down to kA1 and back. The button names the parent of the shown level: "<<" and
// disabled at the top, "61:01 <<" among the children of kRoot, "61:01:0001 <<" among the children
// of kA.
TEST_F(LandCardTest, TheTreeIsWalkedDownAndUpWithTheParentNamedOnTheButton)
{
    ScriptedMessages messages;
    double id = 0;
    withCard(id, [&](TfLand& card) {
        EXPECT_TRUE(level(card).contains("61:01"));
        EXPECT_EQ(card.bPred->text(), "<<");
        EXPECT_FALSE(card.bPred->isEnabled());
        ASSERT_TRUE(card.locatePlot(kRoot));
        card.goDown();
        EXPECT_EQ(level(card), (QStringList{"61:01:0001", "61:01:0002"}));
        EXPECT_EQ(card.bPred->text(), "61:01 <<");
        ASSERT_TRUE(card.locatePlot(kB));
        card.goDown(); // a plot without children is no level
        EXPECT_EQ(level(card), (QStringList{"61:01:0001", "61:01:0002"}));
        ASSERT_TRUE(card.locatePlot(kA));
        card.goDown();
        EXPECT_EQ(level(card), QStringList{"61:01:0001:7"});
        EXPECT_EQ(card.bPred->text(), "61:01:0001 <<");
        // Going up has to land on the plot whose level was just left, kA first and then kRoot, so
        // that the user keeps their place in the tree.
        card.goUp();
        EXPECT_EQ(card.dstLand().field("ID").asInt64(), kA);
        EXPECT_EQ(card.bPred->text(), "61:01 <<");
        card.goUp();
        EXPECT_EQ(card.dstLand().field("ID").asInt64(), kRoot);
        EXPECT_FALSE(card.bPred->isEnabled());
    });
    // Nothing was typed during the walk, so neither a question nor an error may have come up.
    EXPECT_TRUE(messages.empty());
}

// Checks that opening on a plot shows the level the plot belongs to and selects the named detail
// rows. The lists get two rows apiece and the second is asked for, so a card that merely stayed on
// the first row would fail.
TEST_F(LandCardTest, TheEntryOpensThePlotsLevelAndPositionsOnEveryDetailNamed)
{
    run("insert into T_LAND_CHARACTERISTIC (ID, LAND_ID, IS_INVESTMENT, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000900201, :L, 0, 2, date '2020-01-01', 0, 0)", {{"L", kA}});
    run("insert into T_LAND_CHARACTERISTIC (ID, LAND_ID, IS_INVESTMENT, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000900202, :L, 1, 2, date '2020-01-01', 0, 0)", {{"L", kA}});
    run("insert into T_LAND_USE (ID, LAND_ID, FACTUAL_USE, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000900301, :L, 'пашня', 2, date '2020-01-01', 0, 0)", {{"L", kA}});
    run("insert into T_LAND_USE (ID, LAND_ID, FACTUAL_USE, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000900302, :L, 'сенокос', 2, date '2020-01-01', 0, 0)", {{"L", kA}});
    // The rows have to be committed before the card opens and loads its lists.
    core::session().transaction().commitRetaining();
    ScriptedMessages messages;
    double id = kA;
    // The six details are passed by position: here the fourth names the characteristic and the
    // sixth the use, and 0 names nothing. The last argument closes the card with OK, for which the
    // entry is expected to return true.
    EXPECT_TRUE(withCard(id, [&](TfLand& card) {
        EXPECT_EQ(level(card), (QStringList{"61:01:0001", "61:01:0002"}));
        EXPECT_EQ(card.dstLand().field("ID").asInt64(), kA);
        EXPECT_EQ(card.bPred->text(), "61:01 <<");
        EXPECT_EQ(card.list("dstLand_Characteristic").dataSet().field("ID").asInt64(), 2000900202);
        EXPECT_EQ(card.list("dstLand_Use").dataSet().field("ID").asInt64(), 2000900302);
        // The last detail named shows its tab.
        EXPECT_EQ(card.pc->currentWidget(), card.tshLand_Use);
    }, {0, 0, 0, 2000900202, 0, 2000900302}, true));
    // The id travels as a double. Values near 2000900111 are far below 2^53, so they are held
    // exactly and can be compared with ==.
    EXPECT_EQ(id, static_cast<double>(kA));
    // A plot nobody has: the top level.
    id = 77;
    // 77 matches no plot, as T_LAND holds just the seeded tree. The card then falls back to the
    // top level and reports nothing.
    withCard(id, [&](TfLand& card) {
        EXPECT_TRUE(level(card).contains("61:01"));
        EXPECT_FALSE(card.bPred->isEnabled());
    });
    // Closed without OK, so the caller's id must come back unchanged even though no such plot was
    // found.
    EXPECT_EQ(id, 77);
    EXPECT_TRUE(messages.empty());
}

// Ticking the filter without a farm unticks it again with a notice. With a farm set, its plots are
// listed without regard to depth: kB from the second level next to kFarmPlot from the fourth.
TEST_F(LandCardTest, TheFarmViewNeedsAFarmAndListsItsPlotsFlat)
{
    // An empty table would give a null value, which converts to 0; the assertion stops the test
    // before such an id is used as a farm.
    const qint64 farm = scalar("select min(ID) from T_KOLKHOZ").toLongLong();
    ASSERT_GT(farm, 0);
    // The farm is put on two plots of different depth, one inserted with it and one updated, so a
    // view limited to a single level could not show both.
    insertPlots({{kFarmPlot, kA1, "61:01:0001:7:1", farm}});
    run("update T_LAND set KOLKHOZ_ID = :F where ID = :ID", {{"F", farm}, {"ID", kB}});
    core::session().transaction().commitRetaining();
    ScriptedMessages messages;
    double id = 0;
    withCard(id, [&](TfLand& card) {
        card.chbFilter_Land_Kolkhoz->setChecked(true);
        EXPECT_FALSE(card.chbFilter_Land_Kolkhoz->isChecked());
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Notice), QStringList{"Задайте значение для отбора!"});
        // Name and id are set directly in place of the farm picker. Both are in place before the
        // box is ticked, because ticking is what checks them and loads the list.
        card.edFilter_Land_Kolkhoz->setText("Колхоз");
        card.FKolkhozID = static_cast<double>(farm);
        card.chbFilter_Land_Kolkhoz->setChecked(true);
        // The expected order is the text order of the numbers: at the tenth character
        // "61:01:0001:7:1" has 1 and "61:01:0002" has 2. The depth in the tree plays no part.
        EXPECT_EQ(level(card), (QStringList{"61:01:0001:7:1", "61:01:0002"}));
        // A flat list has no common parent to name on the button, so the parent is shown per plot:
        // for kFarmPlot that is kA1 with "61:01:0001:7".
        EXPECT_TRUE(card.edParentCAD_NUM->isVisibleTo(&card));
        ASSERT_TRUE(card.locatePlot(kFarmPlot));
        EXPECT_EQ(card.dstLand().field("PARENT_CAD_NUM").asString(), "61:01:0001:7");
        card.chbFilter_Land_Kolkhoz->setChecked(false);
        EXPECT_TRUE(level(card).contains("61:01"));
    });
}

// A plot in status 0 or 1 accepts new satellite rows, one in status 2 or 3 refuses them. The five
// lists are tried for each status, with a fresh card and a fresh message log.
TEST_F(LandCardTest, SatellitesTakeNewRowsOnlyUnderAnOpenPlot)
{
    struct Case { int plotStatus; bool allowed; };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, false}}) {
        // The status is set and committed by SQL before the card opens, so the card loads the plot
        // in the state under test.
        run("update T_LAND set STATUS = :S where ID = :ID", {{"S", c.plotStatus}, {"ID", kB}});
        core::session().transaction().commitRetaining();
        ScriptedMessages messages;
        double id = kB;
        withCard(id, [&](TfLand& card) {
            ASSERT_EQ(card.dstLand().field("ID").asInt64(), kB);
            // Pairs of a page and a control on it. The first two share a page but belong to
            // different lists, which shows that the insert follows the focused control and not the
            // page.
            const std::pair<QWidget*, QWidget*> targets[] = {
                {card.tshLand_Char, card.edLandCharCAD_PRICE}, {card.tshLand_Char, card.grLand_Land_Type},
                {card.tshLand_Use, card.edLand_Factual_Use}, {card.tshLand_Common, card.edAddress_Notes},
                {card.tshLand_Right, card.edLandCHARGE_TYPE}};
            for (const auto& [page, control] : targets) {
                const std::string what = QStringLiteral("plot status %1, %2").arg(c.plotStatus).arg(control->objectName()).toStdString();
                EXPECT_EQ(trigger(card, page, control, ui::DataSetAction::Insert), c.allowed) << what;
                // The data set is taken from the control itself, so the check covers the list the
                // action should have reached. dynamic_cast gives null for a control that is not
                // DataAware, so a target added here has to be one.
                db::DataSet& ds = *dynamic_cast<ui::DataAware*>(control)->dataSource()->dataSet();
                if (c.allowed) {
                    EXPECT_EQ(ds.state(), db::DataSetState::Insert) << what;
                    // The new row must already carry the plot's id, otherwise it would be saved
                    // without belonging to kB.
                    EXPECT_EQ(ds.field("LAND_ID").asInt64(), kB) << what;
                    // Ctrl+Del on the new row drops it, asks nothing.
                    EXPECT_FALSE(trigger(card, page, control, ui::DataSetAction::Delete)) << what;
                    EXPECT_FALSE(ds.editing()) << what;
                }
            }
        });
        const auto refusals = messages.texts(ScriptedMessages::Kind::Error).count("Невозможно вставить запись!");
        // One refusal per target: 5 is the length of the target array and has to change with it.
        EXPECT_EQ(refusals, c.allowed ? 0 : 5) << c.plotStatus;
        // No confirmation is expected in either case: a refused insert leaves nothing to confirm,
        // and dropping an unsaved row does not ask.
        EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Confirm).isEmpty());
    }
}

// Picking a holder type in the box must write it to the row and, if the type really changed, empty
// the person chosen for the old type.
TEST_F(LandCardTest, TheHolderTypeChosenInItsBoxIsWrittenToTheNewHolder)
{
    // A holder hangs on a right link, so kB needs one before a holder can be inserted.
    run("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000900611, :R, :L, 2, date '2020-01-01', 0, 0)", {{"R", kRight}, {"L", kB}});
    core::session().transaction().commitRetaining();
    ScriptedMessages messages;
    double id = kB;
    withCard(id, [&](TfLand& card) {
        card.pcOwner->setCurrentWidget(card.grLand_Right_Owner);
        ASSERT_TRUE(trigger(card, card.tshLand_Right, card.grLand_Right_Owner, ui::DataSetAction::Insert));
        db::DataSet& ds = card.list("dstLand_Right_Owner").dataSet();
        ds.field("OWNER_TYPE").setValue("Физическое лицо");
        ds.field("PERSON_ID").setValue(2000000001);
        // The other type empties the person chosen; the same type again keeps the holder.
        auto choose = [&](int index) {
            // Qt sends activated for a choice made by the user and not for setCurrentIndex, so the
            // test emits it by hand to reach what a real choice would trigger.
            card.edOwnerOWNER_TYPE->setCurrentIndex(index);
            emit card.edOwnerOWNER_TYPE->activated(index);
            EXPECT_EQ(ds.field("OWNER_TYPE").asString(), card.edOwnerOWNER_TYPE->itemText(index));
            EXPECT_EQ(card.edOwnerOWNER_TYPE->currentIndex(), index);
        };
        // Index 1 is another type and empties PERSON_ID. Index 0 changes the type back, after
        // which the person is entered again; choosing 0 once more changes nothing, so 2000000001
        // has to stay.
        choose(1);
        EXPECT_TRUE(ds.field("PERSON_ID").isNull());
        choose(0);
        ds.field("PERSON_ID").setValue(2000000001);
        choose(0);
        EXPECT_EQ(ds.field("PERSON_ID").asInt64(), 2000000001);
    });
    // The unfinished holder is cancelled when the card closes, so no save is tried and no message
    // may appear.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
}

// Tries to save four holders on one right link: without a person, with both area and share, with
// an area alone and with a share alone. The first two must be refused with their reason, the last
// two saved.
TEST_F(LandCardTest, AHolderNeedsAHolderAndEitherAnAreaOrAShare)
{
    run("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000900601, :R, :L, 2, date '2020-01-01', 0, 0)", {{"R", kRight}, {"L", kB}});
    core::session().transaction().commitRetaining();
    // The person is taken from district 2, the district of the link and of the user.
    const qint64 person = scalar("select min(ID) from T_PERSON where LOCAL_PREFIX = 2").toLongLong();
    struct Case { QVariant personId; QVariant area; QVariant numerator; QString reason; };
    // An empty QVariant writes NULL to its field, and an empty reason means that the save is
    // expected to work.
    const Case cases[] = {
        {{}, 2.5, {}, "Не указан правообладатель"},
        {person, 2.5, 1, "Часть правообладателя указывается либо площадью, либо долей"},
        {person, 2.5, {}, {}},
        {person, {}, 1, {}},
    };
    for (const Case& c : cases) {
        ScriptedMessages messages;
        double id = kB;
        withCard(id, [&](TfLand& card) {
            card.pcOwner->setCurrentWidget(card.grLand_Right_Owner);
            ASSERT_TRUE(trigger(card, card.tshLand_Right, card.grLand_Right_Owner, ui::DataSetAction::Insert));
            db::DataSet& ds = card.list("dstLand_Right_Owner").dataSet();
            // The test does not set this field: the new holder has to take the id of the current
            // right link by itself.
            EXPECT_EQ(ds.field("LAND_RIGHT_ID").asInt64(), 2000900601);
            ds.field("OWNER_TYPE").setValue("Физическое лицо");
            ds.field("PERSON_ID").setValue(c.personId);
            ds.field("AREA").setValue(c.area);
            ds.field("SHARE_NUMERATOR").setValue(c.numerator);
            // A share needs both halves, so a numerator of 1 comes with a denominator of 2, a
            // share of one half.
            if (!c.numerator.isNull()) ds.field("SHARE_DENOMINATOR").setValue(2);
            // Post goes through the same focus route as Insert and tells whether the row was
            // saved.
            const bool saved = trigger(card, card.tshLand_Right, card.grLand_Right_Owner, ui::DataSetAction::Post);
            EXPECT_EQ(saved, c.reason.isEmpty()) << c.reason.toStdString();
            // A refused holder stays as typed.
            if (!saved) {
                EXPECT_EQ(ds.state(), db::DataSetState::Insert);
            }
        });
        const QStringList errors = messages.texts(ScriptedMessages::Kind::Error);
        // The error is the general line, a line break and the reason, compared as a whole; a saved
        // holder leaves the list empty.
        EXPECT_EQ(errors, c.reason.isEmpty() ? QStringList() : QStringList{kCannotSave + "\n" + c.reason});
    }
    // Only the two accepted cases may have reached the table. The refused ones were cancelled when
    // their card closed.
    EXPECT_EQ(scalar("select count(*) from T_RIGHT_OWNER where LAND_RIGHT_ID = 2000900601").toInt(), 2);
}

// Picking a right or a document needs the select right on each table its list reads. The cases
// take one of those rights from the operator's role at a time and expect the pick to leave the row
// alone and say nothing; with the rights complete the row goes into editing.
TEST_F(LandCardTest, ARightOrADocumentIsReadOnlyWithEverySelectRightOfItsList)
{
    // kRight2 differs from kRight, which the link already holds, so an accepted pick is a real
    // change of the row.
    constexpr qint64 kRight2 = 2000900502, kDoc = 2000900521;
    run("insert into T_RIGHT (ID, RIGHT_TYPE_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (:ID, (select min(ID) from T_RIGHT_TYPE), 2, date '2020-01-01', 0, 0)", {{"ID", kRight2}});
    run("insert into T_ENTERPRISE_DOC (ID, NUM, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (:ID, '17', 2, date '2020-01-01', 0, 0)", {{"ID", kDoc}});
    run("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000900601, :R, :L, 2, date '2020-01-01', 0, 0)", {{"R", kRight}, {"L", kB}});
    // The document link hangs on kRight but names no document yet, which gives the document list a
    // row to pick for.
    run("insert into T_ENTERPRISE_DOC_RIGHT (ID, RIGHT_ID, ENTERPRISE_DOC_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000900631, :R, null, 2, date '2020-01-01', 0, 0)", {{"R", kRight}});
    core::session().transaction().commitRetaining();
    // Both pickers are replaced by handlers that answer at once with a fixed id. The init-capture
    // copies the structured binding, so a handler keeps its own id after the loop has ended.
    for (const auto& [entry, handed] : {std::pair{forms::entry::Right, kRight2}, std::pair{forms::entry::DocResolution, kDoc}})
        forms::cardEntries().registerCard(entry, [handed = handed](double& picked, bool, const QList<double>&) {
            picked = static_cast<double>(handed);
            return true;
        });
    // TearDown drops the Right entry but not this one. The guard also runs when a failing ASSERT
    // leaves the test early.
    auto unregister = qScopeGuard([] { forms::cardEntries().unregister(forms::entry::DocResolution); });
    connectAs(QStringLiteral("operator"));
    // Read after connectAs, as the role belongs to the user who is connected now.
    const QString role = core::session().state.CurDBRole;
    // The operator's role loses, or gets back, one select right, committed by another connection.
    auto selectRight = [&](const char* table, bool held) {
        db::Database admin;
        admin.connect(db_->params());
        db::Transaction tx(admin);
        db::Query q(tx, QStringLiteral("update T_ACCESS_PRIVILEGE set ACCESS_TYPE_ID = %1 where ACCESS_TYPE_ID = %2 and "
                                       "ROLE_ID = (select ID from T_ROLE where DB_ROLE = :R) and ACCESS_OBJECT_ID = "
                                       "(select ID from T_ACCESS_OBJECT where NAME = :T)")
                            .arg(held ? 1 : 901).arg(held ? 901 : 1));
        q.setParam("R", role);
        q.setParam("T", QString::fromLatin1(table));
        q.execute();
        // An update that touched no row would leave the operator's rights as they were and the
        // case would test nothing, so at least one changed row is required.
        EXPECT_GT(q.rowsAffected(), 0) << table;
        // The operator works on another connection, and that one can see the change only once it
        // is committed.
        tx.commit();
    };
    struct Case { const char* list; const char* field; const char* table; };
    // Five cases for the rights list and three for the document list. The one with an empty table
    // name takes nothing away and shows that the pick works when the rights are complete.
    const Case cases[] = {{"dstLand_Right", "RIGHT_TYPE", "T_RIGHT"}, {"dstLand_Right", "RIGHT_TYPE", "T_RIGHT_TYPE"},
                          {"dstLand_Right", "RIGHT_TYPE", "T_CHARGE_TYPE"},
                          {"dstLand_Right", "RIGHT_TYPE", "T_RESTRICTION_TYPE"}, {"dstLand_Right", "RIGHT_TYPE", ""},
                          {"dstLand_Right_Doc", "DOC_TYPE", "T_ENTERPRISE_DOC"},
                          {"dstLand_Right_Doc", "DOC_TYPE", "T_DOC_TYPE"}, {"dstLand_Right_Doc", "DOC_TYPE", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + c.table);
        ScriptedMessages messages;
        double id = kB;
        withCard(id, [&](TfLand& card) {
            db::DataSet& rows = card.list(c.list).dataSet();
            ASSERT_TRUE(rows.active() && !rows.isEmpty());
            // Taken away after the card has opened and its rows are loaded, so it is the pick
            // itself that meets the lost right.
            if (*c.table) selectRight(c.table, false);
            card.pick(card.list(c.list), c.field);
            // *c.table is 0 for the empty name, so editing is expected in just those two cases.
            EXPECT_EQ(rows.editing(), !*c.table);
            // Given back before the next case, so that no case runs with more than one right gone.
            if (*c.table) selectRight(c.table, true);
        });
        EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
    }
}

// The link belongs to district 2. A right of district 3 has to be refused with an error and leave
// the row untouched; a right of district 2 is then taken by the same link.
TEST_F(LandCardTest, ARightOfAnotherDistrictIsNotLinked)
{
    // The link starts without a right, so a RIGHT_ID that is still NULL after the first pick
    // proves that nothing was written.
    run("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000900601, null, :L, 2, date '2020-01-01', 0, 0)", {{"L", kB}});
    core::session().transaction().commitRetaining();
    qint64 handed = kOtherRight;
    // The handler reads `handed` by reference, so the test can change the right that the picker
    // returns between the two picks.
    forms::cardEntries().registerCard(forms::entry::Right, [&](double& rightId, bool showOK, const QList<double>&) {
        EXPECT_TRUE(showOK);
        rightId = static_cast<double>(handed);
        return true;
    });
    ScriptedMessages messages;
    double id = kB;
    withCard(id, [&](TfLand& card) {
        db::DataSet& links = card.list("dstLand_Right").dataSet();
        ASSERT_TRUE(card.edLandRIGHT_TYPE->button()->isEnabled());
        // First pick: kOtherRight has prefix 3 and the link 2, so the row does not even go into
        // editing.
        card.pick(card.list("dstLand_Right"), "RIGHT_TYPE");
        EXPECT_FALSE(links.editing());
        EXPECT_TRUE(links.field("RIGHT_ID").isNull());
        handed = kRight;
        card.pick(card.list("dstLand_Right"), "RIGHT_TYPE");
        ASSERT_TRUE(links.editing());
        EXPECT_EQ(links.field("RIGHT_ID").asInt64(), kRight);
        // Besides the id the shown type text has to be filled in, otherwise the user would see an
        // empty field until the list is loaded again.
        EXPECT_FALSE(links.field("RIGHT_TYPE").asString().isEmpty());
    });
    // One message for two picks: the refusal of the first. The accepted one says nothing.
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error),
              QStringList{"Локальный префикс участка не совпадает с локальным префиксом права!"});
}

// With the plot and a use both changed, the guard asks a single question for the two. Cancel stops
// the caller and keeps both edits open, No drops both, Yes saves both.
TEST_F(LandCardTest, TheGuardSavesOrDropsEveryPendingListOrStopsTheCaller)
{
    run("insert into T_LAND_USE (ID, LAND_ID, FACTUAL_USE, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000900301, :L, 'пашня', 2, date '2020-01-01', 0, 0)", {{"L", kB}});
    core::session().transaction().commitRetaining();
    struct Case { ui::Answer answer; bool goesOn; const char* plotNumber; const char* use; };
    // Yes stands last because it changes the stored rows for good; Cancel and No leave them as
    // inserted, so the rows need no reset between cases.
    const Case cases[] = {{ui::Answer::Cancel, false, "61:01:0002", "пашня"},
                          {ui::Answer::No, true, "61:01:0002", "пашня"},
                          {ui::Answer::Yes, true, "61:01:0002-x", "луг"}};
    for (const Case& c : cases) {
        ScriptedMessages messages;
        messages.answer(c.answer);
        double id = kB;
        withCard(id, [&](TfLand& card) {
            db::DataSet& plot = card.dstLand();
            db::DataSet& use = card.list("dstLand_Use").dataSet();
            plot.edit();
            plot.field("CAD_NUM").setValue("61:01:0002-x");
            use.edit();
            use.field("FACTUAL_USE").setValue("луг");
            // The result tells the caller whether to go on: false for Cancel alone.
            EXPECT_EQ(card.Fland_Save_ClosQuery(nullptr), c.goesOn);
            // Both lists must share one fate. After Cancel they are still in editing when the body
            // ends; the helper then cancels them before it closes the card, so closing brings no
            // second question.
            EXPECT_EQ(plot.editing(), !c.goesOn);
            EXPECT_EQ(use.editing(), !c.goesOn);
        });
        EXPECT_EQ(messages.count(ScriptedMessages::Kind::ConfirmYesNoCancel), 1);
        // Read from the database and not from the card, so a value that is merely displayed does
        // not count as saved.
        EXPECT_EQ(scalar(QStringLiteral("select CAD_NUM from T_LAND where ID = %1").arg(kB)).toString(), c.plotNumber);
        EXPECT_EQ(scalar("select FACTUAL_USE from T_LAND_USE where ID = 2000900301").toString(), c.use);
    }
}

// Adding a child asks first, then starts a new plot whose parent is the current one and whose
// number begins as the parent's, ready to be extended.
TEST_F(LandCardTest, TheMenuAddsAChildUnderThePlotWithItsNumberAndItsLevelFollows)
{
    ScriptedMessages messages;
    messages.answerYes();
    double id = kB;
    withCard(id, [&](TfLand& card) {
        card.addChild();
        db::DataSet& plot = card.dstLand();
        ASSERT_EQ(plot.state(), db::DataSetState::Insert);
        EXPECT_EQ(plot.field("PARENT_ID").asInt64(), kB);
        // Here that is "61:01:0002"; the test turns it into "61:01:0002:5" before saving.
        EXPECT_EQ(plot.field("CAD_NUM").asString(), "61:01:0002");
        plot.field("CAD_NUM").setValue("61:01:0002:5");
        EXPECT_TRUE(trigger(card, card.tshLand_Common, card.edLandCAD_NUM, ui::DataSetAction::Post));
        // The new child's level: its parent's children.
        EXPECT_EQ(level(card), QStringList{"61:01:0002:5"});
        // After the save the card has moved one level down: the list holds just the new child and
        // the button names kB.
        EXPECT_EQ(card.bPred->text(), "61:01:0002 <<");
    });
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Confirm), QStringList{"Добавить потомка для \"61:01:0002\"?"}) << messages.texts().join("|").toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_LAND where PARENT_ID = %1").arg(kB)).toInt(), 1);
}

// The holder's picker is usable while a card is registered for the holder's type, and it follows
// registrations made while the card is open.
TEST_F(LandCardTest, AHoldersPickerIsTheCardOfItsTypeAndWaitsForIt)
{
    run("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000900601, :R, :L, 2, date '2020-01-01', 0, 0)", {{"R", kRight}, {"L", kB}});
    // The holder gets the type for legal entities and no entity yet; the type decides which
    // registered card the button depends on.
    run("insert into T_RIGHT_OWNER (ID, LAND_RIGHT_ID, OWNER_TYPE, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000900701, 2000900601, 'Юридическое лицо', 2, date '2020-01-01', 0, 0)");
    core::session().transaction().commitRetaining();
    ScriptedMessages messages;
    double id = kB;
    withCard(id, [&](TfLand& card) {
        ASSERT_EQ(card.list("dstLand_Right_Owner").dataSet().field("ID").asInt64(), 2000900701);
        // No legal entities card is registered in this test.
        EXPECT_FALSE(card.edOwner->button()->isEnabled());
        // The button is not clicked here, so the handler's answer does not matter: registering it
        // is enough to enable the button, and unregistering it disables the button again.
        forms::cardEntries().registerCard(forms::entry::Enterprise, [](double&, bool, const QList<double>&) { return false; });
        EXPECT_TRUE(card.edOwner->button()->isEnabled());
        forms::cardEntries().unregister(forms::entry::Enterprise);
        EXPECT_FALSE(card.edOwner->button()->isEnabled());
    });
    EXPECT_TRUE(messages.empty());
}

// Confirms the plot from status 0 to 2, then archives its characteristic, which starts in status
// 2. Both steps ask once, hence the two scripted answers.
TEST_F(LandCardTest, TheStatusMenuConfirmsAPlotOnItsLevelAndArchivesASatellite)
{
    run("insert into T_LAND_CHARACTERISTIC (ID, LAND_ID, IS_INVESTMENT, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000900201, :L, 0, 2, date '2020-01-01', 2, 0)", {{"L", kB}});
    core::session().transaction().commitRetaining();
    ScriptedMessages messages;
    messages.answerYes().answerYes();
    double id = kB;
    withCard(id, [&](TfLand& card) {
        // prepare sets the menu up for one data set; the state of the items belongs to that list
        // until prepare is called with another.
        ASSERT_TRUE(card.statusMenu().prepare(card.dstLand()));
        EXPECT_TRUE(card.statusMenu().itStatus1->isEnabled());
        card.statusMenu().itStatus1->trigger();
        // The list is loaded again after the status change. The level must stay the same and kB
        // must still be the current plot, or the next command would act on a different one.
        EXPECT_EQ(level(card), (QStringList{"61:01:0001", "61:01:0002"}));
        EXPECT_EQ(card.dstLand().field("ID").asInt64(), kB);
        EXPECT_EQ(card.dstLand().field("STATUS").asInt(), 2);
        // The status label is coloured by status and has to follow the change while the card is
        // open.
        EXPECT_EQ(card.dbtStatus->palette().color(QPalette::WindowText), ui::statusColor(2));
        db::DataSet& chars = card.list("dstLand_Characteristic").dataSet();
        ASSERT_TRUE(card.statusMenu().prepare(chars));
        EXPECT_TRUE(card.statusMenu().itStatus2->isEnabled());
        // Archiving keeps the id on the live row, which goes back to status 1, and puts the old
        // state into a copy with status 3.
        card.statusMenu().itStatus2->trigger();
        // The archived version ends the day before; the live row goes on in status 1.
        ASSERT_TRUE(chars.active());
        EXPECT_EQ(chars.field("ID").asInt64(), 2000900201);
        EXPECT_EQ(chars.field("STATUS").asInt(), 1);
        EXPECT_EQ(card.dbtLand_CharStatus->palette().color(QPalette::WindowText), ui::statusColor(1));
    });
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Confirm).size(), 2);
    EXPECT_EQ(scalar(QStringLiteral("select STATUS from T_LAND where ID = %1").arg(kB)).toInt(), 2);
    // The copy has an id of its own and points back to the live row through INTERNAL_ID.
    EXPECT_EQ(scalar("select count(*) from T_LAND_CHARACTERISTIC where INTERNAL_ID = 2000900201 and STATUS = 3").toInt(), 1);
}

// Each case inserts one row, deletes it through the focused control and reads back the row, the
// log and the errors. A new row disappears, a synchronised one is marked, a confirmed one is
// archived, and an archived one or one under a plot in status 2 or 3 is refused. Live dependants
// block the first two ways, but not archiving.
TEST_F(LandCardTest, DeletesFollowTheRowsStatusItsGateAndItsLiveDependants)
{
    // A location and a right link of the plot that the OKATO units, documents and holders hang on.
    constexpr qint64 kLocation = 2000900700;
    constexpr qint64 kLink = 2000900701;
    run("insert into T_LAND_LOCATION (ID, LAND_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (:ID, :L, 2, date '2020-01-01', 0, 0)", {{"ID", kLocation}, {"L", kB}});
    run("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (:ID, :R, :L, 2, date '2020-01-01', 0, 0)", {{"ID", kLink}, {"R", kRight}, {"L", kB}});
    // Describes one list: where its rows are stored, what has to be current before its rows can be
    // seen, and what may hang on them.
    struct ListCase {
        const char* list;
        const char* table;
        const char* key;            // the column the row hangs on, and its value
        qint64 keyValue;
        const char* parentList;     // positioned on parentRow first (OKATO units, documents, holders)
        qint64 parentRow;
        const char* dependantTable; // a live row that hangs on the deleted one
        const char* dependantKey;
        std::function<QWidget*(TfLand&)> focus; // the page shown and the control the action follows
    };
    // The `focus` functions below capture this helper by reference, so they may only run inside
    // this test.
    auto page = [](TfLand& c, QWidget* p) { c.pc->setCurrentWidget(p); };
    // Hangs directly on the plot the card opens on, so no parent row has to be chosen, and nothing
    // hangs on it in turn.
    const ListCase chars{"dstLand_Characteristic", "T_LAND_CHARACTERISTIC", "LAND_ID", kB, nullptr, 0, nullptr, nullptr,
                         [&](TfLand& c) { page(c, c.tshLand_Char); return static_cast<QWidget*>(c.edLandCharCAD_PRICE); }};
    const ListCase use{"dstLand_Use", "T_LAND_USE", "LAND_ID", kB, nullptr, 0, nullptr, nullptr,
                       [&](TfLand& c) { page(c, c.tshLand_Use); return static_cast<QWidget*>(c.edLand_Factual_Use); }};
    // OKATO units hang on a location, so a live unit has to stop the deletion of its location.
    const ListCase location{"dstLand_Location", "T_LAND_LOCATION", "LAND_ID", kB, nullptr, 0, "T_LAND_LOCATION_OKATO",
                            "LAND_LOCATION_ID",
                            [&](TfLand& c) { page(c, c.tshLand_Common); return static_cast<QWidget*>(c.edAddress_Notes); }};
    // Units are shown for the current location, so the location list has to stand on kLocation
    // before a unit can be found.
    const ListCase okato{"dstLand_Location_OKATO", "T_LAND_LOCATION_OKATO", "LAND_LOCATION_ID", kLocation,
                         "dstLand_Location", kLocation, nullptr, nullptr,
                         [&](TfLand& c) { page(c, c.tshLand_Common); return static_cast<QWidget*>(c.grLand_Location_OKATO); }};
    const ListCase kinds{"dstLand_Land_Type", "T_LAND_LAND_TYPE", "LAND_ID", kB, nullptr, 0, nullptr, nullptr,
                         [&](TfLand& c) { page(c, c.tshLand_Char); return static_cast<QWidget*>(c.grLand_Land_Type); }};
    // The holders of a link are its dependants. The grid is on the second page of pcRight, which
    // has to be shown before the grid can take the focus.
    const ListCase link{"dstLand_Right", "T_LAND_RIGHT", "LAND_ID", kB, nullptr, 0, "T_RIGHT_OWNER", "LAND_RIGHT_ID",
                        [&](TfLand& c) {
                            page(c, c.tshLand_Right);
                            c.pcRight->setCurrentIndex(1);
                            return static_cast<QWidget*>(c.grLand_Right_List);
                        }};
    // Documents hang on the right and not on the link: the key is RIGHT_ID with kRight, while the
    // list is reached by standing on kLink, which carries that right.
    const ListCase docs{"dstLand_Right_Doc", "T_ENTERPRISE_DOC_RIGHT", "RIGHT_ID", kRight, "dstLand_Right", kLink, nullptr, nullptr,
                        [&](TfLand& c) {
                            page(c, c.tshLand_Right);
                            c.pcRight->setCurrentIndex(0);
                            return static_cast<QWidget*>(c.grLand_Right_Doc);
                        }};
    const ListCase holders{"dstLand_Right_Owner", "T_RIGHT_OWNER", "LAND_RIGHT_ID", kLink, "dstLand_Right", kLink, nullptr, nullptr,
                           [&](TfLand& c) {
                               page(c, c.tshLand_Right);
                               c.pcOwner->setCurrentIndex(1);
                               return static_cast<QWidget*>(c.grLand_Right_Owner);
                           }};

    // Gone: no row is left. Marked: IDENTIFY becomes 3, with or without a log entry. Archived:
    // STATUS becomes 3. Refused: the row stays as it was and an error is shown.
    enum Outcome { Gone, MarkedSilently, MarkedAndLogged, Archived, Refused };
    struct Case { const char* name; const ListCase* list; int plotStatus; int status; int identify; bool dependant; Outcome outcome; };
    // Read across: plot status, row status, identify, dependant, outcome. For "synchronised
    // location with a unit" the row has status 1 and identify 1, the unit blocks the deletion, and
    // the row must still show 1 and 1. Locations and right links, the two lists with dependants,
    // are the ones marked without a log entry.
    const Case cases[] = {
        {"new characteristic", &chars, 0, 0, 0, false, Gone},
        {"synchronised characteristic", &chars, 0, 1, 1, false, MarkedAndLogged},
        {"confirmed characteristic", &chars, 0, 2, 1, false, Archived},
        {"archived characteristic", &chars, 0, 3, 1, false, Refused},
        {"characteristic of a confirmed plot", &chars, 2, 0, 0, false, Refused},
        {"new use", &use, 0, 0, 0, false, Gone},
        {"synchronised use", &use, 1, 1, 1, false, MarkedAndLogged},
        {"use of an archived plot", &use, 3, 1, 1, false, Refused},
        {"synchronised location without units", &location, 0, 1, 1, false, MarkedSilently},
        {"synchronised location with a unit", &location, 0, 1, 1, true, Refused},
        {"new location with a unit", &location, 0, 0, 0, true, Refused},
        {"confirmed location with a unit", &location, 0, 2, 1, true, Archived},
        {"synchronised OKATO unit", &okato, 0, 1, 1, false, MarkedAndLogged},
        {"confirmed OKATO unit", &okato, 0, 2, 0, false, Archived},
        {"new kind of land", &kinds, 0, 0, 0, false, Gone},
        {"confirmed kind of land", &kinds, 0, 2, 1, false, Archived},
        {"synchronised right link without holders", &link, 0, 1, 1, false, MarkedSilently},
        {"synchronised right link with a holder", &link, 0, 1, 1, true, Refused},
        {"synchronised basis document link", &docs, 0, 1, 1, false, MarkedAndLogged},
        {"new holder", &holders, 0, 0, 0, false, Gone},
        {"confirmed holder", &holders, 0, 2, 1, false, Archived},
    };
    qint64 rowId = 2000900800;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh id per case, the first being 2000900801. Rows of earlier cases stay in the
        // tables, and the log is searched by record id alone, so an id may not be used twice even
        // in different tables.
        ++rowId;
        const ListCase& l = *c.list;
        run("update T_LAND set STATUS = :S where ID = :ID", {{"S", c.plotStatus}, {"ID", kB}});
        run(QStringLiteral("insert into %1 (ID, %2, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                           "values (:ID, :K, 2, date '2020-01-01', :S, :I)").arg(l.table, l.key),
            {{"ID", rowId}, {"K", l.keyValue}, {"S", c.status}, {"I", c.identify}});
        // The dependant takes the row's id plus 50, for example 2000900860 for 2000900810. It has
        // status 0 and identify 1, so it counts as live.
        if (c.dependant)
            run(QStringLiteral("insert into %1 (ID, %2, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                               "values (:ID, :K, 2, date '2020-01-01', 0, 1)").arg(l.dependantTable, l.dependantKey),
                {{"ID", rowId + 50}, {"K", rowId}});
        core::session().transaction().commitRetaining();
        ScriptedMessages messages;
        messages.answerYes();
        double id = kB;
        withCard(id, [&](TfLand& card) {
            // A detail list follows the current row of its parent list, so the parent is
            // positioned before the row is looked for.
            if (l.parentList) {
                ASSERT_TRUE(card.list(l.parentList).dataSet().locate("ID", l.parentRow));
            }
            db::DataSet& ds = card.list(l.list).dataSet();
            // Located by id, because the list may also show rows left by earlier cases.
            ASSERT_TRUE(ds.locate("ID", rowId));
            QWidget* control = l.focus(card);
            control->setFocus();
            QApplication::processEvents();
            // The return value is ignored on purpose: the outcome is judged from the tables and
            // the messages.
            card.actions().trigger(ui::DataSetAction::Delete);
        });
        // For a row that no longer exists scalar gives a null value, which is how Gone is
        // recognised below.
        const QVariant identify = scalar(QStringLiteral("select IDENTIFY from %1 where ID = %2").arg(l.table).arg(rowId));
        const QVariant status = scalar(QStringLiteral("select STATUS from %1 where ID = %2").arg(l.table).arg(rowId));
        const int logged = scalar(QStringLiteral("select count(*) from T_LOG_L where ID_RECORD = %1 and ACTION_ID = 4").arg(rowId)).toInt();
        const QStringList errors = messages.texts(ScriptedMessages::Kind::Error);
        switch (c.outcome) {
        case Gone: EXPECT_TRUE(identify.isNull()); EXPECT_EQ(logged, 1); break;
        case MarkedSilently: EXPECT_EQ(identify.toInt(), 3); EXPECT_EQ(logged, 0); break;
        case MarkedAndLogged: EXPECT_EQ(identify.toInt(), 3); EXPECT_EQ(logged, 1); break;
        // Archiving turns identify 1 into 2 and leaves other values alone: the confirmed OKATO
        // unit starts with 0 and keeps 0.
        case Archived: EXPECT_EQ(status.toInt(), 3); EXPECT_EQ(identify.toInt(), c.identify == 1 ? 2 : c.identify); EXPECT_EQ(logged, 0); break;
        case Refused:
            // Nothing changes, and the failure is on record.
            EXPECT_EQ(status.toInt(), c.status);
            EXPECT_EQ(identify.toInt(), c.identify);
            // A refusal leaves a log entry under the same ACTION_ID as a deletion that worked, so
            // the log alone does not tell the two apart.
            EXPECT_EQ(logged, 1);
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.front().startsWith("Невозможно удалить запись!")) << errors.front().toStdString();
            // Linked records are named as the reason exactly when the case has a dependant;
            // refusals for status or for the plot's state must not mention them.
            EXPECT_EQ(errors.front().contains("есть связанные записи"), c.dependant) << errors.front().toStdString();
            break;
        }
        if (c.outcome != Refused) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
        }
    }
}

// Deletes plots from the tree with and without a child. A child blocks the deletion in status 0
// and 1, while a confirmed plot is archived even with one. The child's own row stays unchanged in
// the three cases that have one.
TEST_F(LandCardTest, APlotDeletedFromTheTreeNeverLeavesItsChildrenBehind)
{
    enum Outcome { Gone, MarkedSilently, Archived, Refused };
    struct Case { const char* name; int status; int identify; bool child; Outcome outcome; };
    const Case cases[] = {
        {"a new plot", 0, 0, false, Gone},
        {"a new plot with a child", 0, 0, true, Refused},
        {"a synchronised plot", 1, 1, false, MarkedSilently},
        {"a synchronised plot with a child", 1, 1, true, Refused},
        {"a confirmed plot with a child", 2, 1, true, Archived},
    };
    qint64 plot = 2000900900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++plot;
        // The fields go by position in PlotRow, where identify comes before status, the reverse of
        // Case. The first plot, 2000900901, gets the number "61:01:091" from its id modulo 100.
        insertPlots({{plot, kRoot, QStringLiteral("61:01:09%1").arg(plot % 100), {}, {}, 2, QDate(2020, 1, 1), {}, c.identify, c.status}});
        if (c.child) insertPlots({{plot + 50, plot, "61:01:0900:1", {}, {}, 2, QDate(2020, 1, 1), {}, 1, 0}});
        ScriptedMessages messages;
        messages.answerYes();
        double id = static_cast<double>(plot);
        withCard(id, [&](TfLand& card) {
            // deletePlot acts on the current plot, so the test first makes sure that the card
            // really opened on the one meant.
            ASSERT_EQ(card.mainList().currentId(), plot);
            card.deletePlot();
        });
        const QVariant identify = scalar(QStringLiteral("select IDENTIFY from T_LAND where ID = %1").arg(plot));
        const QVariant status = scalar(QStringLiteral("select STATUS from T_LAND where ID = %1").arg(plot));
        const QStringList errors = messages.texts(ScriptedMessages::Kind::Error);
        switch (c.outcome) {
        case Gone: EXPECT_TRUE(identify.isNull()); break;
        // Unlike the satellites, plots are not checked against the log here; the mark on the row
        // is what counts.
        case MarkedSilently: EXPECT_EQ(identify.toInt(), 3); break;
        case Archived: EXPECT_EQ(status.toInt(), 3); break;
        case Refused:
            EXPECT_EQ(identify.toInt(), c.identify);
            // Same reason as for a satellite but a different first line: it speaks of the object,
            // not of the record.
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.front().startsWith("Невозможно удалить объект!")) << errors.front().toStdString();
            EXPECT_TRUE(errors.front().contains("есть связанные записи")) << errors.front().toStdString();
            break;
        }
        if (c.outcome != Refused) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
        }
        if (c.child) {
            // Marking the parent must not reach the child: its identify of 1 has to survive,
            // whether the parent was refused or archived.
            EXPECT_EQ(scalar(QStringLiteral("select IDENTIFY from T_LAND where ID = %1").arg(plot + 50)).toInt(), 1);
        }
    }
}

// Merges two plots chosen from the tree's menu, then splits the merged one into two numbers typed
// in a field. The two lists are filled in different ways, and both have to be empty again after
// their operation.
TEST_F(LandCardTest, TheOperationsTabMergesTheChosenPlotsAndSplitsTheCurrentOne)
{
    // A third child of kRoot, because kA has a child and cannot be merged, and a merge needs two
    // plots.
    constexpr qint64 kC = 2000900113;
    insertPlots({{kC, kRoot, "61:01:0003"}});
    ScriptedMessages messages;
    double id = kB;
    withCard(id, [&](TfLand& card) {
        plots::LandOperationsTab& tab = *card.operations;
        // With nothing chosen the merge stops with an error. The log is cleared afterwards, so
        // later checks see just what follows.
        tab.Button_Merge->click();
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), QStringList{"Не заданы Участки для объединения!"});
        messages.clear();
        // The tree's menu as it opens on a plot.
        auto menuOn = [&](qint64 plot) {
            EXPECT_TRUE(card.locatePlot(plot));
            emit card.dxDBTreeView->customContextMenuRequested({1, 1});
            card.PopupMenu->hide();
        };
        // A plot with children is never offered for a merge.
        menuOn(kA);
        EXPECT_FALSE(card.itJoint->isEnabled());
        // kC comes twice on purpose: the item is still enabled for it, but the second choice is
        // refused with an error and the list stays at two plots.
        for (qint64 plot : {kB, kC, kC}) {
            menuOn(plot);
            EXPECT_TRUE(card.itJoint->isEnabled());
            card.itJoint->trigger();
        }
        // The first choice already brings up the operations page, so the user sees the list grow.
        EXPECT_EQ(card.pc->currentWidget(), card.tshLand_Operation);
        EXPECT_EQ(tab.Memo_Merge->toPlainText(), "61:01:0002, 61:01:0003");
        EXPECT_EQ(tab.MergeLandIDs, (QList<qint64>{kB, kC}));
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), QStringList{"Участок 61:01:0003 уже выбран для объединения!"});
        // Set directly in place of the parent picker.
        tab.MergeParentID = kRoot;
        tab.edCad_Num_Merge->setText("61:01:0009");
        tab.Button_Merge->click();
        // kB and kC have left the level and the new plot stands in their place as the current one,
        // which is what the split below works on.
        EXPECT_EQ(level(card), (QStringList{"61:01:0001", "61:01:0009"}));
        const qint64 merged = card.mainList().currentId();
        EXPECT_EQ(card.dstLand().field("CAD_NUM").asString(), "61:01:0009");
        EXPECT_TRUE(tab.Memo_Merge->toPlainText().isEmpty());
        EXPECT_TRUE(tab.MergeLandIDs.isEmpty());

        // The second number has spaces around it; the memo shows it without them, and the field is
        // empty after each number added.
        for (const char* part : {"61:01:0010", " 61:01:0011 "}) {
            tab.edCad_Num_Separate->setText(part);
            tab.Button_Add->click();
        }
        EXPECT_EQ(tab.Memo_Separate->toPlainText(), "61:01:0010, 61:01:0011");
        EXPECT_TRUE(tab.edCad_Num_Separate->text().isEmpty());
        tab.SplitParentID = kRoot;
        tab.Button_Separate->click();
        // Merged and split on one day, the merged plot ends on that day: it stays listed, archived,
        // for the rest of it.
        EXPECT_EQ(level(card), (QStringList{"61:01:0001", "61:01:0009", "61:01:0010", "61:01:0011"}));
        EXPECT_EQ(scalar(QStringLiteral("select END_DATE from T_LAND where ID = %1").arg(merged)).toDate(), workDate());
        EXPECT_EQ(card.dstLand().field("CAD_NUM").asString(), "61:01:0011");
        // A part points back to the plot it was cut from through INTERNAL_ID1.
        EXPECT_EQ(card.dstLand().field("INTERNAL_ID1").asInt64(), merged);
        EXPECT_TRUE(tab.Memo_Separate->toPlainText().isEmpty());
        // A plot chosen and the card closed: the merge list goes with its memo.
        menuOn(card.mainList().currentId());
        card.itJoint->trigger();
        EXPECT_EQ(tab.MergeLandIDs.size(), 1);
    });
    // fLand gives the same card object after closing, so a list left behind would turn up here and
    // in the next merge.
    EXPECT_TRUE(plots::fLand().operations->MergeLandIDs.isEmpty());
    EXPECT_TRUE(plots::fLand().operations->Memo_Merge->toPlainText().isEmpty());
    // The first error was cleared with the log, so the one left is the refusal of the plot chosen
    // twice.
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error).size(), 1);
    // The merged source plots are kept in the table as archived rows and not deleted.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_LAND where STATUS = 3 and ID in (%1, %2)").arg(kB).arg(kC)).toInt(), 2);
}

// The first click on the menu item remembers the current plot and renames the item to "Привязать";
// the second hangs the remembered plot under the one that is current by then. A refused target
// keeps the move pending.
TEST_F(LandCardTest, TheMoveTakesTwoClicksAndEndsOnTheTargetsLevel)
{
    // Puts kA1 into status 2 for the part that shows a confirmed plot being turned down.
    run("update T_LAND set STATUS = 2 where ID = :ID", {{"ID", kA1}});
    core::session().transaction().commitRetaining();
    ScriptedMessages messages;
    double id = kB;
    withCard(id, [&](TfLand& card) {
        ASSERT_TRUE(card.locatePlot(kB));
        card.itMove->trigger();
        EXPECT_EQ(card.itMove->text(), "Привязать");
        // The plot itself as the target: said, and the move stays pending.
        card.itMove->trigger();
        EXPECT_EQ(card.itMove->text(), "Привязать");
        ASSERT_TRUE(card.locatePlot(kA));
        card.itMove->trigger();
        EXPECT_EQ(card.itMove->text(), "Переместить");
        // The card has followed the plot to the children of kA, where kB now stands beside kA1 and
        // is the current plot.
        EXPECT_EQ(level(card), (QStringList{"61:01:0001:7", "61:01:0002"}));
        EXPECT_EQ(card.mainList().currentId(), kB);
        EXPECT_EQ(card.bPred->text(), "61:01:0001 <<");
        // A confirmed plot is not moved.
        ASSERT_TRUE(card.locatePlot(kA1));
        card.itMove->trigger();
        // The refusal comes on the first click, so no move is started and the item keeps its first
        // caption.
        EXPECT_EQ(card.itMove->text(), "Переместить");
        // A pending move ends when the card is opened again.
        ASSERT_TRUE(card.locatePlot(kB));
        card.itMove->trigger();
    });
    // In order of the clicks: the plot chosen as its own target, then the confirmed plot.
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error),
              (QStringList{"Привязка невозможна!", "Перемещение невозможно!"}));
    EXPECT_EQ(scalar(QStringLiteral("select PARENT_ID from T_LAND where ID = %1").arg(kB)).toLongLong(), kA);
    // The card object lives on after closing and still shows the pending caption; opening it again
    // is what resets the move.
    EXPECT_EQ(plots::fLand().itMove->text(), "Привязать");
    id = kB;
    withCard(id, [&](TfLand& card) { EXPECT_EQ(card.itMove->text(), "Переместить"); });
}

// Opens seven requests from the list, one for the plot itself and one for a row in each of six
// detail tables, and checks that the card stands on the row named. Then the requests are executed
// together.
TEST_F(LandCardTest, TheRequestListOpensALandRequestOnItsRowAndExecutesIt)
{
    // A confirmed row of each of the seven land tables, each behind a row of its list that the
    // card would show first.
    struct Target { const char* table; const char* list; const char* key; qint64 keyValue; qint64 id; };
    constexpr qint64 kLocation = 2000901110;
    // The location comes before the OKATO unit, which hangs on it, so that the parent exists when
    // the unit is inserted.
    const Target targets[] = {
        {"T_LAND_LOCATION", "dstLand_Location", "LAND_ID", kB, kLocation},
        {"T_LAND_LOCATION_OKATO", "dstLand_Location_OKATO", "LAND_LOCATION_ID", kLocation, 2000901120},
        {"T_LAND_CHARACTERISTIC", "dstLand_Characteristic", "LAND_ID", kB, 2000901130},
        {"T_LAND_RIGHT", "dstLand_Right", "LAND_ID", kB, 2000901140},
        {"T_LAND_USE", "dstLand_Use", "LAND_ID", kB, 2000901150},
        {"T_LAND_LAND_TYPE", "dstLand_Land_Type", "LAND_ID", kB, 2000901160},
    };
    for (const Target& t : targets) {
        // Rows of T_LAND_RIGHT also get RIGHT_ID; for the other tables both additions are empty
        // and the statement keeps its common form.
        const QString extra = QLatin1String(t.table) == QLatin1String("T_LAND_RIGHT") ? QStringLiteral(", RIGHT_ID") : QString();
        const QString value = extra.isEmpty() ? QString() : QStringLiteral(", %1").arg(kRight);
        // Two rows per table: the decoy with the id less 5 and status 0, and the target with
        // status 2. For locations these are 2000901105 and 2000901110.
        for (const auto& [id, status] : {std::pair{t.id - 5, 0}, std::pair{t.id, 2}})
            run(QStringLiteral("insert into %1 (ID, %2%3, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                               "values (:ID, :K%4, 2, date '2020-01-01', :S, 1)").arg(t.table, t.key, extra, value),
                {{"ID", id}, {"K", t.keyValue}, {"S", status}});
    }
    // The plot is a target as well and needs status 2 like the others. SQL writes it directly, so
    // it does not matter that satellites were added to it before.
    run("update T_LAND set STATUS = 2 where ID = :ID", {{"ID", kB}});
    run("delete from T_CALLS"); // the demo's requests name plots this fixture does not hold
    qint64 call = 2000901200;
    // Holds pointers to `plot` and into `targets`, so both must stay in place until the last loop
    // has run.
    std::vector<std::pair<qint64, const Target*>> requests;
    const Target plot{"T_LAND", "dstLand", "", 0, kB};
    // Counted up before use: the plot's request is 2000901201 and the last one 2000901207.
    requests.push_back({++call, &plot});
    for (const Target& t : targets) requests.push_back({++call, &t});
    for (const auto& [id, t] : requests)
        run("insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, BEGIN_DATE, LOCAL_PREFIX, IDENTIFY) "
            "values (:ID, :T, :O, date '2024-05-01', 2, 0)", {{"ID", id}, {"T", t->table}, {"O", t->id}});
    core::session().transaction().commitRetaining();
    // The request list opens cards through the registry, so the land entries are needed here.
    // TearDown does not remove them, hence the guard.
    plots::registerEntries();
    auto unregister = qScopeGuard([] {
        forms::cardEntries().unregister(forms::entry::Land);
        forms::cardEntries().unregister(forms::entry::Objects);
    });

    ScriptedMessages messages;
    core::TfCalls& calls = core::fCalls();
    // The list is loaded after the commit, so it sees the requests inserted above.
    ASSERT_TRUE(calls.reload());
    for (const auto& [id, t] : requests) {
        SCOPED_TRACE(t->table);
        ASSERT_TRUE(calls.dstCalls().locate("ID", id));
        bool shown = false;
        // Queued before openRecord, which returns once the card is closed: the timer fires while
        // the card is up, checks it and closes it. Copying `t` keeps the structured binding usable
        // in the lambda.
        QTimer::singleShot(0, [&, t = t] {
            TfLand& card = plots::fLand();
            shown = card.isVisible();
            EXPECT_EQ(card.mainList().currentId(), kB);
            EXPECT_EQ(card.list(t->list).currentId(), t->id);
            card.reject();
        });
        calls.openRecord();
        // Shows that the card was really up when the checks ran; otherwise they might have looked
        // at a card still standing where the last request left it.
        EXPECT_TRUE(shown);
    }
    // Every request is executed through its table's status procedure: the row goes on in
    // status 1 beside its archived copy, and the request is closed.
    EXPECT_EQ(calls.changeStatus(), 7);
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << messages.texts().join("|").toStdString();
    for (const auto& [id, t] : requests) {
        SCOPED_TRACE(t->table);
        // The archived copy of a plot refers to the live row through INTERNAL_ID1, a copy in the
        // other tables through INTERNAL_ID.
        const QString lineage = QLatin1String(t->table) == QLatin1String("T_LAND") ? "INTERNAL_ID1" : "INTERNAL_ID";
        EXPECT_EQ(scalar(QStringLiteral("select STATUS from %1 where ID = %2").arg(t->table).arg(t->id)).toInt(), 1);
        // The condition on ID leaves out the live row itself, so exactly one separate archived
        // copy is required.
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from %1 where %2 = %3 and STATUS = 3 and ID <> %3")
                             .arg(t->table, lineage).arg(t->id)).toInt(), 1);
        // A request is closed by giving it an end date, here the working date.
        EXPECT_EQ(scalar(QStringLiteral("select END_DATE from T_CALLS where ID = %1").arg(id)).toDate(), workDate());
    }
}

// Goes through four statuses, two users and nine lists and compares which menu items are enabled.
// The menu has to depend on the row's status and the user's rights in the same way for the plot
// and for its eight detail lists.
TEST_F(LandCardTest, TheStatusMenuOfEveryDisplayFollowsTheRowsStatusAndTheUsersRights)
{
    constexpr qint64 kLink = 2000901310;
    constexpr qint64 kLocation = 2000901320;
    struct Row { const char* table; const char* list; const char* key; qint64 keyValue; qint64 id; };
    // Parents stand before the rows that hang on them: the location before its unit, the link
    // before its holder.
    const Row rows[] = {
        {"T_LAND_LOCATION", "dstLand_Location", "LAND_ID", kB, kLocation},
        {"T_LAND_LOCATION_OKATO", "dstLand_Location_OKATO", "LAND_LOCATION_ID", kLocation, 2000901330},
        {"T_LAND_CHARACTERISTIC", "dstLand_Characteristic", "LAND_ID", kB, 2000901340},
        {"T_LAND_LAND_TYPE", "dstLand_Land_Type", "LAND_ID", kB, 2000901350},
        {"T_LAND_USE", "dstLand_Use", "LAND_ID", kB, 2000901360},
        {"T_LAND_RIGHT", "dstLand_Right", "LAND_ID", kB, kLink},
        {"T_ENTERPRISE_DOC_RIGHT", "dstLand_Right_Doc", "RIGHT_ID", kRight, 2000901370},
        {"T_RIGHT_OWNER", "dstLand_Right_Owner", "LAND_RIGHT_ID", kLink, 2000901380},
    };
    for (const Row& r : rows)
        run(QStringLiteral("insert into %1 (ID, %2, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                           "values (:ID, :K, 2, date '2020-01-01', 0, 0)").arg(r.table, r.key),
            {{"ID", r.id}, {"K", r.keyValue}});
    // The common insert has no column for it. The document list is reached through the right of
    // the link, so without this it would have no right to follow.
    run("update T_LAND_RIGHT set RIGHT_ID = :R where ID = :ID", {{"R", kRight}, {"ID", kLink}});
    core::session().transaction().commitRetaining();
    struct Expect { bool confirm, archive, request; };
    // A controller holds all nine procedures; the operator holds the plots' one only, which is not enough.
    const std::pair<const char*, const char*> users[] = {{"SYSDBA", ""}, {"DEMO_OPERATOR", "DB_OPERATOR"}};
    for (int status = 0; status <= 3; ++status) {
        SCOPED_TRACE(status);
        for (const Row& r : rows)
            run(QStringLiteral("update %1 set STATUS = :S where ID = :ID").arg(r.table), {{"S", status}, {"ID", r.id}});
        run("update T_LAND set STATUS = :S where ID = :ID", {{"S", status}, {"ID", kB}});
        core::session().transaction().commitRetaining();
        double id = kB;
        withCard(id, [&](TfLand& card) {
            std::vector<const char*> lists{"dstLand"};
            for (const Row& r : rows) lists.push_back(r.list);
            for (const auto& [user, role] : users) {
                SCOPED_TRACE(user);
                // The user changes while the card stays open; prepare is called again for each
                // list and has to look at the rights of that moment.
                actAs(user, role);
                const bool controller = QLatin1String(user) == QLatin1String("SYSDBA");
                // The controller may confirm in status 0 and 1 and archive in status 2. The
                // operator may do neither and can just file a request in status 2. In status 3
                // these three items are disabled for both.
                const Expect want = controller ? Expect{status < 2, status == 2, false} : Expect{false, false, status == 2};
                for (const char* name : lists) {
                    SCOPED_TRACE(name);
                    db::DataSet& ds = card.list(name).dataSet();
                    // The plot list shows the level with kA and kB, hence 2; the other lists hold
                    // the single row inserted above.
                    ASSERT_EQ(ds.recordCount(), QLatin1String(name) == QLatin1String("dstLand") ? 2 : 1);
                    if (QLatin1String(name) == QLatin1String("dstLand")) {
                        ASSERT_EQ(card.mainList().currentId(), kB);
                    }
                    ASSERT_TRUE(card.statusMenu().prepare(ds));
                    EXPECT_EQ(card.statusMenu().itStatus1->isEnabled(), want.confirm);
                    EXPECT_EQ(card.statusMenu().itStatus2->isEnabled(), want.archive);
                    EXPECT_EQ(card.statusMenu().itStatus3->isEnabled(), want.request);
                    EXPECT_TRUE(card.statusMenu().itStatus4->isEnabled());
                }
            }
            // Back to the first user before the card closes and before the next round updates the
            // rows.
            actAs("SYSDBA", "");
        });
    }
}

namespace {

// A plot with two rows in every list the five navigators move, an OKATO unit on the first
// location and a holder on the first right link.
class LandGuardTest : public LandCardTest {
protected:
    // The unit hangs on kL1 and the holder on kR1. The second rows, kL2 and kR2, have nothing
    // below them and serve as the place to move to.
    static constexpr qint64 kL1 = 2000900401, kL2 = 2000900402, kOkato1 = 2000900451;
    static constexpr qint64 kR1 = 2000900611, kR2 = 2000900612, kHolder1 = 2000900651;
    void SetUp() override
    {
        // Comes first because the rows below refer to kB and kRight.
        LandCardTest::SetUp();
        // Taken as text because it is joined into the insert statement further down.
        const QString okato = scalar("select min(ID) from T_OKATO").toString();
        struct Rows { const char* table; const char* columns; const char* values; qint64 firstId; };
        // One filler column per table lets a single statement serve the three. The ids are firstId
        // and the one after it, so the locations become kL1 and kL2.
        for (const Rows& r : {Rows{"T_LAND_LOCATION", "NOTES", "'у реки'", kL1},
                              Rows{"T_LAND_CHARACTERISTIC", "IS_INVESTMENT", "0", 2000900411},
                              Rows{"T_LAND_USE", "FACTUAL_USE", "'пашня'", 2000900421}})
            for (const qint64 rowId : {r.firstId, r.firstId + 1})
                run(QStringLiteral("insert into %1 (ID, LAND_ID, %2, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) values "
                                   "(:ID, :L, %3, 2, date '2020-01-01', 0, 0)")
                        .arg(QLatin1String(r.table), QLatin1String(r.columns), QString::fromUtf8(r.values)),
                    {{"ID", rowId}, {"L", kB}});
        run("insert into T_LAND_LOCATION_OKATO (ID, LAND_LOCATION_ID, OKATO_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
            "values (:ID, :L, " + okato + ", 2, date '2020-01-01', 0, 0)", {{"ID", kOkato1}, {"L", kL1}});
        // Both links carry the same right, so tests tell them apart by the id of the link.
        for (const qint64 link : {kR1, kR2})
            run("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                "values (:ID, :R, :L, 2, date '2020-01-01', 0, 0)", {{"ID", link}, {"R", kRight}, {"L", kB}});
        // The holder names a person but neither area nor share, so a test can start typing either
        // of them.
        run("insert into T_RIGHT_OWNER (ID, LAND_RIGHT_ID, OWNER_TYPE, PERSON_ID, UNIT_TYPE_ID, LOCAL_PREFIX, BEGIN_DATE, "
            "STATUS, IDENTIFY) values (:ID, :R, 'Физическое лицо', (select min(ID) from T_PERSON where LOCAL_PREFIX = 2), "
            "21, 2, date '2020-01-01', 0, 0)", {{"ID", kHolder1}, {"R", kR1}});
        core::session().transaction().commitRetaining();
        // Done last, after the rows are committed, so that the tests run with the operator's
        // rights.
        connectAs(QStringLiteral("operator"));
    }
    // Finds the navigator of a list by its data source and passes over the card's main one, which
    // can be tied to the same source. Gives null when there is none, so a caller that uses the
    // result at once relies on the list having a navigator.
    static ui::DbNavigator* navigatorOf(TfLand& card, const char* list)
    {
        for (ui::DbNavigator* n : card.findChildren<ui::DbNavigator*>())
            if (n->dataSource() == &card.list(list).source() && n != card.navigator) return n;
        return nullptr;
    }
};

} // namespace

// For each of five navigators something is typed in another list, then Next is pressed. The
// question must come up, and after Cancel the list stays on its row and the typed value stays
// open.
TEST_F(LandGuardTest, EveryNavigatorOffersWhatIsTypedElsewhereAndCancelStopsIt)
{
    struct Case { const char* navigator; const char* typedIn; const char* field; QVariant value; };
    // In the first and fourth case the typed list hangs on the one being moved; in the others the
    // two lists are independent. The empty value in the first case clears the unit.
    const Case cases[] = {{"dstLand_Location", "dstLand_Location_OKATO", "OKATO_ID", QVariant()},
                          {"dstLand_Characteristic", "dstLand_Use", "FACTUAL_USE", "луг"},
                          {"dstLand_Use", "dstLand_Characteristic", "NOTES", "заметка"},
                          {"dstLand_Right", "dstLand_Right_Owner", "AREA", "2.5"},
                          {"dstLand_Right_Owner", "dstLand_Location", "NOTES", "у леса"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.navigator);
        ScriptedMessages messages;
        messages.answer(ui::Answer::Cancel);
        double id = kB;
        withCard(id, [&](TfLand& card) {
            db::DataSet& moved = card.list(c.navigator).dataSet();
            db::DataSet& typed = card.list(c.typedIn).dataSet();
            ASSERT_TRUE(typed.active() && !typed.isEmpty());
            // Remembered before the press. The list has two rows, so without the question Next
            // could really move it.
            const qint64 before = moved.field("ID").asInt64();
            typed.edit();
            typed.field(c.field).setValue(c.value);
            ui::DbNavigator* nav = navigatorOf(card, c.navigator);
            ASSERT_NE(nav, nullptr);
            nav->press(ui::NavButton::Next);
            EXPECT_EQ(moved.field("ID").asInt64(), before);
            EXPECT_TRUE(typed.editing());
        });
        // Compares the whole list, so a second question for the same press would fail as well.
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::ConfirmYesNoCancel), QStringList{"Данные были изменены! Сохранить?"});
    }
}

// Moving a parent list reloads the list below it, so an open edit there has to be settled first.
// One half answers Yes through the grid, the other No through the navigator.
TEST_F(LandGuardTest, AMoveOfAParentListNeverDropsWhatIsTypedBelowUnasked)
{
    // The holder's area typed, another right chosen in "Список прав": Yes saves the area first.
    {
        ScriptedMessages messages;
        messages.answerYes();
        double id = kB;
        withCard(id, [&](TfLand& card) {
            card.pc->setCurrentWidget(card.tshLand_Right);
            db::DataSet& rights = card.list("dstLand_Right").dataSet();
            ASSERT_TRUE(rights.locate("ID", kR1));
            // The first page of pcOwner has the entry fields; the holder grid used by other tests
            // is on the second.
            card.pcOwner->setCurrentIndex(0);
            card.edLandOwnerAREA->setFocus();
            // Real key strokes instead of setValue, so that the control itself has to put the
            // holder into editing.
            QTest::keyClicks(card.edLandOwnerAREA, "3.25");
            ASSERT_TRUE(card.list("dstLand_Right_Owner").dataSet().editing());
            card.pcRight->setCurrentWidget(card.grLand_Right_List);
            // Two links exist, so the other row is 1 when the current one is 0, and 0 otherwise.
            // That works whatever order they are listed in.
            const int other = rights.recNo() == 0 ? 1 : 0;
            card.grLand_Right_List->setCurrentIndex(card.grLand_Right_List->model()->index(other, 0));
            QApplication::processEvents();
            EXPECT_EQ(rights.field("ID").asInt64(), kR2);
        });
        EXPECT_EQ(messages.count(ScriptedMessages::Kind::ConfirmYesNoCancel), 1);
        // 3.25 has an exact binary form, so comparing the doubles with == holds.
        EXPECT_EQ(scalar(QStringLiteral("select AREA from T_RIGHT_OWNER where ID = %1").arg(kHolder1)).toDouble(), 3.25);
    }
    // The OKATO unit changed, the location navigator pressed: No drops it, the list moves.
    {
        ScriptedMessages messages;
        messages.answerNo();
        // The unit is read beforehand, since its id comes from the demo data and is not fixed in
        // the test.
        const QVariant okato = scalar(QStringLiteral("select OKATO_ID from T_LAND_LOCATION_OKATO where ID = %1").arg(kOkato1));
        double id = kB;
        withCard(id, [&](TfLand& card) {
            db::DataSet& locations = card.list("dstLand_Location").dataSet();
            ASSERT_TRUE(locations.locate("ID", kL1));
            db::DataSet& units = card.list("dstLand_Location_OKATO").dataSet();
            units.edit();
            units.field("OKATO_ID").clear();
            navigatorOf(card, "dstLand_Location")->press(ui::NavButton::Next);
            EXPECT_EQ(locations.field("ID").asInt64(), kL2);
            EXPECT_FALSE(units.editing());
        });
        EXPECT_EQ(messages.count(ScriptedMessages::Kind::ConfirmYesNoCancel), 1);
        // The cleared field must not have reached the table: the unit is the one read at the
        // start.
        EXPECT_EQ(scalar(QStringLiteral("select OKATO_ID from T_LAND_LOCATION_OKATO where ID = %1").arg(kOkato1)), okato);
    }
}

// Leaving the common page with the plot changed brings the question. Cancel keeps the edit but not
// the page: the new page is shown while the highlight stays on the old tab. Going back to the
// common page asks nothing, as that is where the plot is edited.
TEST_F(LandGuardTest, ATabChangeAsksWithoutThePlotOnlyForTheCommonPageAndCancelLeavesItUnhighlighted)
{
    ScriptedMessages messages;
    messages.answer(ui::Answer::Cancel);
    double id = kB;
    withCard(id, [&](TfLand& card) {
        QTabBar* bar = card.pc->tabBar();
        const QColor highlight(Qt::darkBlue);
        card.dstLand().edit();
        card.dstLand().field("CAD_NUM").setValue("61:01:0002-x");
        card.pc->setCurrentWidget(card.tshLand_Char); // the plot's edit counts: Cancel
        EXPECT_EQ(card.pc->currentWidget(), card.tshLand_Char);
        // The missing highlight tells the user that the change of page was not accepted. Tab 0 is
        // the common page, tab 1 the characteristics.
        EXPECT_NE(bar->tabTextColor(1), highlight);
        EXPECT_EQ(bar->tabTextColor(0), highlight);
        EXPECT_TRUE(card.dstLand().editing());
        card.pc->setCurrentWidget(card.tshLand_Common); // back to its own page: nothing to ask
        EXPECT_EQ(bar->tabTextColor(0), highlight);
        EXPECT_TRUE(card.dstLand().editing());
    });
    // Two page changes, one question: the way back did not ask.
    EXPECT_EQ(messages.count(ScriptedMessages::Kind::ConfirmYesNoCancel), 1);
}

// Checks which grid cells and fields accept typing. Columns that a save does not write, such as
// looked-up names, must be closed to it, or a user could type something that is then lost.
TEST_F(LandGuardTest, OnlyWhatASaveWritesTakesTyping)
{
    run("insert into T_LAND_LAND_TYPE (ID, LAND_ID, LAND_TYPE_ID, AREA, UNIT_TYPE_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, "
        "IDENTIFY) values (2000900801, :L, (select min(ID) from T_LAND_TYPE), 1, 21, 2, date '2020-01-01', 0, 0)",
        {{"L", kB}});
    core::session().transaction().commitRetaining();
    ScriptedMessages messages;
    double id = kB;
    withCard(id, [&](TfLand& card) {
        emit card.pickersChanged(); // as when the program registers its card entries
        // Finds the column by its field name and reads the editable flag of the cell, which is
        // what the view goes by when it opens an editor.
        auto editable = [](ui::DbGrid* grid, int row, const char* field) {
            const auto& columns = grid->gridModel().columns();
            for (size_t c = 0; c < columns.size(); ++c)
                if (columns[c].field == QLatin1String(field))
                    return bool(grid->model()->flags(grid->model()->index(row, static_cast<int>(c))) & Qt::ItemIsEditable);
            // Reported as a failure of its own: returning false alone would let a misspelt name
            // pass where "not editable" is expected.
            ADD_FAILURE() << field;
            return false;
        };
        // The kind-of-land dates are typed, on saved and on new rows; the shown names are not.
        for (const char* f : {"BEGIN_DATE", "END_DATE", "AREA"}) EXPECT_TRUE(editable(card.grLand_Land_Type, 0, f)) << f;
        EXPECT_FALSE(editable(card.grLand_Land_Type, 0, "lpStatus"));
        EXPECT_FALSE(editable(card.grLand_Location_OKATO, 0, "NOTES"));
        EXPECT_FALSE(editable(card.grLand_Location_OKATO, 0, "BEGIN_DATE"));
        ASSERT_TRUE(trigger(card, card.tshLand_Char, card.grLand_Land_Type, ui::DataSetAction::Insert));
        // The number of the inserted row, as a new row need not be row 0.
        const int added = card.list("dstLand_Land_Type").dataSet().recNo();
        EXPECT_TRUE(editable(card.grLand_Land_Type, added, "BEGIN_DATE"));
        // Cancelled so that nothing is pending when the page changes below.
        card.list("dstLand_Land_Type").dataSet().cancel();
        // The encumbrance and the farm filter are shown, never typed, also after the lists move.
        card.pc->setCurrentWidget(card.tshLand_Right);
        // Moving the list refreshes the controls, and the read-only state has to survive that.
        navigatorOf(card, "dstLand_Right")->press(ui::NavButton::Next);
        EXPECT_TRUE(card.edLandCHARGE_TYPE->isReadOnly());
        const QString before = card.edLandCHARGE_TYPE->text();
        card.edLandCHARGE_TYPE->setFocus();
        QTest::keyClicks(card.edLandCHARGE_TYPE, "abc");
        EXPECT_EQ(card.edLandCHARGE_TYPE->text(), before);
        // Besides keeping its text, the field must not have put the link into editing, which would
        // bring a save question for nothing.
        EXPECT_FALSE(card.list("dstLand_Right").dataSet().editing());
        card.edFilter_Land_Kolkhoz->setFocus();
        QTest::keyClicks(card.edFilter_Land_Kolkhoz, "abc");
        EXPECT_TRUE(card.edFilter_Land_Kolkhoz->text().isEmpty());
    });
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << messages.texts().join("|").toStdString();
}

// Three objects are linked to the plot, but one is marked with identify 3 and one ended on
// 2023-01-01, before the working date 2024-06-01. Just the first may be listed.
TEST_F(LandGuardTest, TheObjectsListShowsOnlyObjectsThatLiveOnTheDate)
{
    struct Obj { qint64 id; const char* name; const char* end; int identify; };
    const Obj objects[] = {{2000900901, "амбар", nullptr, 0}, {2000900902, "снесенный", nullptr, 3},
                           {2000900903, "старый", "2023-01-01", 0}};
    for (const Obj& o : objects) {
        // The end date is joined in as SQL text because it is either a date literal or null.
        run(QStringLiteral("insert into T_OBJECT (ID, NAME, LOCAL_PREFIX, BEGIN_DATE, END_DATE, STATUS, IDENTIFY) values "
                           "(:ID, :N, 2, date '2020-01-01', %1, 0, :I)")
                .arg(o.end ? QStringLiteral("date '%1'").arg(QLatin1String(o.end)) : QStringLiteral("null")),
            {{"ID", o.id}, {"N", QString::fromUtf8(o.name)}, {"I", o.identify}});
        // The links themselves are all live and open, so it must be the state of the object that
        // hides the other two.
        run("insert into T_LAND_OBJECT (ID, LAND_ID, OBJECT_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
            "values (:ID, :L, :O, 2, date '2020-01-01', 0, 0)", {{"ID", o.id + 50}, {"L", kB}, {"O", o.id}});
    }
    core::session().transaction().commitRetaining();
    double id = kB;
    withCard(id, [&](TfLand& card) {
        db::DataSet& ds = card.list("dstLand_Object").dataSet();
        ASSERT_EQ(ds.recordCount(), 1);
        EXPECT_EQ(ds.field("NAME").asString(), "амбар");
    });
}

// Three ways in which the shown level could lose touch with the tree: a plot without a parent
// added from deep down, a level that has become empty, and the way back from it.
TEST_F(LandGuardTest, LevelsFollowARootPlotAddedBelowTheTopAnEmptyLevelAndTheFarm)
{
    ScriptedMessages messages;
    double id = kA1;
    withCard(id, [&](TfLand& card) {
        ASSERT_EQ(level(card), QStringList{"61:01:0001:7"});
        // Ctrl+Ins in a plot field makes a plot without a parent: saved, it shows at the top.
        ASSERT_TRUE(trigger(card, card.tshLand_Common, card.edLandCAD_NUM, ui::DataSetAction::Insert));
        EXPECT_EQ(card.dstLand().field("CAD_NUM").asString(), "новая запись");
        card.dstLand().field("CAD_NUM").setValue("61:09");
        ASSERT_TRUE(trigger(card, card.tshLand_Common, card.edLandCAD_NUM, ui::DataSetAction::Post));
        // The card was on the level of kA1. After the save it has to show the top, since the new
        // plot would not appear among the children of kA.
        EXPECT_TRUE(level(card).contains("61:09"));
        EXPECT_TRUE(level(card).contains("61:01"));
        EXPECT_EQ(card.dstLand().field("CAD_NUM").asString(), "61:09");
        EXPECT_FALSE(card.bPred->isEnabled());
        // "<<" on an empty level goes back to the top.
        ASSERT_TRUE(card.locatePlot(kRoot));
        card.goDown();
        ASSERT_TRUE(card.locatePlot(kB));
        // Marks the children of kRoot with identify 3, which takes them out of the level. No
        // commit is needed, as the card reads through the same transaction.
        run("update T_LAND set IDENTIFY = 3 where PARENT_ID = :P", {{"P", kRoot}});
        card.ReOpenLand(0, static_cast<double>(kRoot));
        ASSERT_TRUE(level(card).isEmpty());
        // There is no current row to take a parent from here, and the button must work all the
        // same.
        card.bPred->click();
        EXPECT_TRUE(level(card).contains("61:01"));
        EXPECT_FALSE(card.bPred->isEnabled());
    });
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << messages.texts().join("|").toStdString();
}

// Backspace pressed in the tree must not leave the farm view: the filter stays ticked, the list
// stays the same and the button stays disabled.
TEST_F(LandGuardTest, BackspaceInTheFarmViewKeepsTheFarm)
{
    const qint64 farm = scalar("select min(ID) from T_KOLKHOZ").toLongLong();
    // The farm is put on kA and its child kA1, so going up from kA1 would have a real parent to go
    // to.
    run("update T_LAND set KOLKHOZ_ID = :K where ID in (:A, :A1)", {{"K", farm}, {"A", kA}, {"A1", kA1}});
    core::session().transaction().commitRetaining();
    ScriptedMessages messages;
    double id = 0;
    withCard(id, [&](TfLand& card) {
        card.edFilter_Land_Kolkhoz->setText("колхоз");
        card.FKolkhozID = static_cast<double>(farm);
        card.chbFilter_Land_Kolkhoz->setChecked(true);
        ASSERT_EQ(level(card), (QStringList{"61:01:0001", "61:01:0001:7"}));
        ASSERT_TRUE(card.locatePlot(kA1));
        card.dxDBTreeView->setFocus();
        // Sent to the focused tree with kA1 as the current plot.
        QTest::keyClick(card.dxDBTreeView, Qt::Key_Backspace);
        EXPECT_TRUE(card.chbFilter_Land_Kolkhoz->isChecked());
        EXPECT_TRUE(card.edParentCAD_NUM->isVisibleTo(&card));
        EXPECT_EQ(level(card), (QStringList{"61:01:0001", "61:01:0001:7"}));
        EXPECT_FALSE(card.bPred->isEnabled());
    });
    EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
}

// Opens ten lists of the data module directly, without the card, and checks that each visible
// column has a caption other than its column name and that at least one is visible.
TEST_F(LandCardTest, EveryPickedListShowsCaptionsAndHidesItsKeys)
{
    // The lists the plot, quarter, farm, subject, right, document and object pickers show.
    for (const char* name : {"dstLand", "dstPerson", "dstDoc", "dstEnterprise", "dstEnterprise_Doc", "dstRight", "dstObject",
                             "dstKolkhoz", "dstSettle", "dstName_Local_Prefix"}) {
        SCOPED_TRACE(name);
        db::DataSet* ds = core::DM().dataSet(QString::fromLatin1(name));
        ASSERT_NE(ds, nullptr);
        // Closed first, so that the date set next takes effect when the list is opened.
        ds->close();
        ds->setParam("pDate", workDate());
        ds->open();
        QStringList shown;
        for (int i = 0; i < ds->fieldCount(); ++i) {
            const db::FieldInfo& f = ds->field(i).info();
            // Keys and other internal columns may go without a caption, but only if they are
            // hidden.
            if (!f.visible) continue;
            shown << f.displayLabel();
            EXPECT_NE(f.displayLabel(), f.name) << "a column name shown: " << f.name.toStdString();
        }
        EXPECT_FALSE(shown.isEmpty());
        ds->close();
    }
    db::DataSet* plots = core::DM().dataSet("dstLand");
    plots->open();
    QStringList shown;
    for (int i = 0; i < plots->fieldCount(); ++i)
        if (plots->field(i).info().visible) shown << plots->field(i).info().displayLabel();
    // For the plots the exact captions and their order are checked too, as an added column would
    // pass the general test.
    EXPECT_EQ(shown, (QStringList{"Кадастровый номер", "Площадь", "Дата начала", "Дата окончания"}));
    plots->close();
}

// A holder's part is either an area or a share. While one of them is filled in, the fields of the
// other are read only; once it is emptied, they open again. The denominator also drops a leading
// zero.
TEST_F(LandGuardTest, AHoldersPartIsTypedAsAnAreaOrAShareAndADenominatorNeverStartsWithZero)
{
    ScriptedMessages messages;
    double id = kB;
    withCard(id, [&](TfLand& card) {
        card.pc->setCurrentWidget(card.tshLand_Right);
        // The holder on kR1 was stored without area and share, so both sides start out empty.
        ASSERT_TRUE(card.list("dstLand_Right").dataSet().locate("ID", kR1));
        card.pcOwner->setCurrentIndex(0);
        // Moves the focus and lets the events run, so that the read-only state has settled before
        // it is checked.
        auto enter = [&](QLineEdit* e) {
            e->setFocus();
            QApplication::processEvents();
        };
        // An area shown: the share stays read only; emptied again, everything takes typing.
        enter(card.edLandOwnerAREA);
        QTest::keyClicks(card.edLandOwnerAREA, "4");
        enter(card.edLandOwnerPART_NUMERATOR);
        EXPECT_TRUE(card.edLandOwnerPART_NUMERATOR->isReadOnly());
        EXPECT_TRUE(card.edLandOwnerPART_DENOMINATOR->isReadOnly());
        // The key stroke goes to a read-only field, so its text has to stay empty.
        QTest::keyClicks(card.edLandOwnerPART_NUMERATOR, "1");
        EXPECT_TRUE(card.edLandOwnerPART_NUMERATOR->text().isEmpty());
        enter(card.edLandOwnerAREA);
        card.edLandOwnerAREA->selectAll();
        QTest::keyClick(card.edLandOwnerAREA, Qt::Key_Delete);
        enter(card.edLandOwnerPART_DENOMINATOR);
        EXPECT_FALSE(card.edLandOwnerPART_DENOMINATOR->isReadOnly());
        // A share shown: the area stays read only; the denominator's leading 0 is ignored.
        QTest::keyClicks(card.edLandOwnerPART_DENOMINATOR, "05");
        EXPECT_EQ(card.edLandOwnerPART_DENOMINATOR->text(), "5");
        QTest::keyClicks(card.edLandOwnerPART_DENOMINATOR, "0");
        EXPECT_EQ(card.edLandOwnerPART_DENOMINATOR->text(), "50");
        enter(card.edLandOwnerAREA);
        EXPECT_TRUE(card.edLandOwnerAREA->isReadOnly());
        // A new characteristic is "not attractive" until chosen otherwise (the typed share is
        // dropped when the tab changes).
        messages.answerNo();
        // Changing the page here brings the save question for the typed share, which the scripted
        // No answers; without it the insert would not be reached.
        ASSERT_TRUE(trigger(card, card.tshLand_Char, card.edLandCharCAD_PRICE, ui::DataSetAction::Insert));
        EXPECT_EQ(card.list("dstLand_Characteristic").dataSet().field("IS_INVESTMENT").asInt(), 0);
        EXPECT_EQ(card.cbIs_Investment->currentText(), "Инвестиционно непривлекательный");
    });
}

// In the farm view the parent can be picked. A parent with another district prefix is refused with
// an error and the plot stays untouched; kA, with the same prefix as kB, is taken.
TEST_F(LandGuardTest, TheFarmViewsParentPickerTakesOnlyAPlotOfThePlotsDistrict)
{
    const qint64 farm = scalar("select min(ID) from T_KOLKHOZ").toLongLong();
    // Written by the server's administrator beside the operator's session.
    db::Database admin;
    admin.connect(db_->params());
    {
        // The block ends the transaction before the card is used, so the rows are committed and
        // nothing is left open beside the operator's session.
        db::Transaction tx(admin);
        db::Query farmOf(tx, "update T_LAND set KOLKHOZ_ID = :K where ID = :B");
        farmOf.setParam("K", farm);
        farmOf.setParam("B", kB);
        farmOf.execute();
        // A top-level plot with prefix 3, against prefix 2 of kB.
        db::Query other(tx, "insert into T_LAND (ID, CAD_NUM, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                            "values (3000900141, '63:01', 3, date '2020-01-01', 0, 0)");
        other.execute();
        tx.commit();
    }
    qint64 handed = 0;
    QString caption;
    // Answers in place of the guide: it notes the caption it was called with and returns the id in
    // `handed`. Both are captured by reference, so the test can set the id for each case.
    forms::cardEntries().registerGuide(forms::entry::SimpleGuide,
                                       [&](double& picked, ui::DataSource*, const QString& c, const QString&, bool) {
                                           caption = c;
                                           picked = static_cast<double>(handed);
                                           return 1;
                                       });
    // TearDown does not drop this entry, and the handler refers to locals of this test, so it must
    // go when the test ends.
    auto unregister = qScopeGuard([] { forms::cardEntries().unregister(forms::entry::SimpleGuide); });
    struct Case { qint64 parent; bool taken; };
    // The refused parent comes first, while kB still has its original one; the accepted pick is
    // left unsaved and is cancelled as the card closes.
    for (const Case c : {Case{3000900141, false}, Case{kA, true}}) {
        SCOPED_TRACE(c.parent);
        ScriptedMessages messages;
        handed = c.parent;
        double id = 0;
        withCard(id, [&](TfLand& card) {
            card.edFilter_Land_Kolkhoz->setText("колхоз");
            card.FKolkhozID = static_cast<double>(farm);
            card.chbFilter_Land_Kolkhoz->setChecked(true);
            ASSERT_TRUE(card.locatePlot(kB));
            ASSERT_TRUE(card.edParentCAD_NUM->button()->isEnabled());
            card.edParentCAD_NUM->button()->click();
            // An accepted parent puts the plot into editing but does not save it; a refused one
            // must not even start an edit.
            EXPECT_EQ(card.dstLand().editing(), c.taken);
            if (c.taken) {
                // The shown number has to follow the new parent at once: "61:01:0001" belongs to
                // kA.
                EXPECT_EQ(card.dstLand().field("PARENT_CAD_NUM").asString(), "61:01:0001");
            }
        });
        // The caption proves that the button opened the guide for land plots, also in the refused
        // case.
        EXPECT_EQ(caption, "Земельные участки");
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error),
                  c.taken ? QStringList{} : QStringList{"Локальные префиксы участков не совпадают!"});
    }
}
