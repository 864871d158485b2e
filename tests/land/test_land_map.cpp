// The land card's map items against the map's stand-in: opening and closing the link, binding
// and unbinding plots, showing, finding and measuring a plot's object, the map's callback and
// the watchdog.
#include "LandFixture.h"
#include "core/Uni_DM.h"
#include "core/Uni_IN_LOG.h"
#include "land/LandMap.h"
#include "land/LandOperations.h"
#include "land/LandQueries.h"
#include "land/Uni_Land.h"
#include "maplink/Uni_Load_Quillon.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/gis/MapProject.h"
#include "platform/gis/SimGis.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DbTree.h"
#include "support/ScriptedMessages.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace land;
using gis::Op;
using land::plots::LandMap;
using land::plots::TfLand;
using land::test::ScriptedMessages;
using Kind = ScriptedMessages::Kind;

namespace {

constexpr qint64 kRoot = 2000920101;  // a quarter at the top
constexpr qint64 kA = 2000920111;     // its child, not bound
constexpr qint64 kB = 2000920112;     // its child, bound to the object GuidB
constexpr qint64 kC = 2000920113;     // its child, not bound
const QString GuidB = QStringLiteral("{B0B0B0B0-0000-0000-0000-000000000001}");
const QString GuidGone = QStringLiteral("{D0D0D0D0-0000-0000-0000-000000000001}");  // on the map, no live plot
const QString kLinkLost = QStringLiteral("Потеряна связь с картой!");
const QString kSelected = QStringLiteral("Выбрали участок на карте?");
// The simulated window is looked up by this title, so it comes from the link's own constant and
// the two can't drift apart.
const QString kTitle = QString::fromUtf8(maplink::MapWindowTitle);

// The square stands on the x axis with its left edge at x, so its area is side × side. B's object
// is square(40, 20), which gives the 400 that the measuring test expects; field 0 is square(0, 10)
// and would give 100.
QPolygonF square(double x, double side)
{
    return QPolygonF({QPointF(x, 0), QPointF(x + side, 0), QPointF(x + side, side), QPointF(x, side)});
}

// Layer 0: three unbound fields; layer 1: an unbound one, the object of the archived plot and
// B's object, so B is found in all layers as layer 1, object 2.
gis::MapProject project()
{
    // Tests address objects by position in these lists, so object(1, 2) is B's object. Inserting
    // or reordering entries shifts the handles, the journal texts and the index into the file read
    // back from disk.
    gis::MapProject p;
    p.name = QStringLiteral("Проба");
    p.layers.push_back({QStringLiteral("Поля"),
                        {{QString(), "Поле 0", square(0, 10)}, {QString(), "Поле 1", square(20, 10)},
                         {QString(), "Поле 2", square(40, 10)}}});
    p.layers.push_back({QStringLiteral("Кварталы"),
                        {{QString(), "Квартал 0", square(0, 5)}, {GuidGone, "Квартал 1", square(20, 5)},
                         {GuidB, "Квартал 2", square(40, 20)}}});
    return p;
}

// Joins three things that have to agree: plots in the database, a map project on disk and a
// simulated map program holding that project. Plots and map objects meet only through equal GUIDs,
// at the start just B's and the archived version's.
class LandMapTest : public land::test::LandFixture {
protected:
    void SetUp() override
    {
        LandFixture::SetUp();
        core::session().work.WorkDistrictText = QStringLiteral("2    Северный район");
        core::createDM(core::session().transaction());
        core::PendingAction() = 0;
        insertPlots({{kRoot, {}, "61:02"},
                     {kA, kRoot, "61:02:0001", {}, {}, 2, QDate(2020, 1, 1), {}, 1},
                     {kB, kRoot, "61:02:0002", {}, GuidB},
                     {kC, kRoot, "61:02:0003"},
                     // An archived version of C that kept an old GUID: it never answers a pick.
                     {2000920114, kRoot, "61:02:0003", {}, GuidGone, 2, QDate(2019, 1, 1), QDate(2019, 12, 31), 0, 3}});
        // Gives B a land category, so its answer to a pick has a filled last value while A's stays
        // empty. Taking min(ID) keeps the row valid whatever category IDs the table holds.
        run(QStringLiteral("insert into T_LAND_CHARACTERISTIC (ID, LAND_ID, LAND_CATEGORY_ID, IS_INVESTMENT, LOCAL_PREFIX, "
                           "BEGIN_DATE, STATUS, IDENTIFY) values (2000920201, :L, (select min(ID) from T_LAND_CATEGORY), "
                           "0, 2, date '2020-01-01', 0, 0)"),
            {{"L", kB}});
        core::session().transaction().commitRetaining();

        // A fatal failure here ends SetUp and the test body is skipped, but TearDown still runs,
        // so TearDown has to cope with a link that was never given a backend.
        ASSERT_TRUE(dir_.isValid());
        mapFile_ = dir_.filePath(QStringLiteral("район.map"));
        // The project goes to a real file because saving a layer is checked by reading that file
        // back, not just by asking the simulator.
        gis::writeMapProject(mapFile_, project());
        settings_ = dir_.filePath(QStringLiteral("Ini.ini"));
        ini::IniFile(settings_).writeString(QStringLiteral("DIRMAP"), QStringLiteral("DIRMAP"), mapFile_);
        // One simulator fills both backend roles, so calls to the map and the state of its window
        // can be checked on the same object.
        link().setBackend(&sim_, &sim_);
        link().setSettingsFile(settings_);
        link().setRenameWait(0);
    }
    void TearDown() override
    {
        // Catches whatever closing the link may report, since the test's own message script is
        // already gone by now.
        ScriptedMessages quiet;
        // The order matters: the link closes while it can still reach the simulator and is
        // detached afterwards. sim_ is a member of the fixture and dies with it, whereas the link
        // is reached through a global accessor, so a pointer left in it would dangle in the next
        // test.
        link().CloseLink();
        link().setBackend(nullptr, nullptr);
        link().setSettingsFile(QString());
        LandFixture::TearDown();
    }
    static maplink::MapLink& link() { return maplink::mapLink(); }
    static LandMap& items(TfLand& card) { return card.mapItems(); }

    // The card takes its ID as a double. IDs of about two billion are far below 2^53, so the
    // conversion loses nothing. The checks run inside the body, while the card is shown.
    void withCard(const std::function<void(TfLand&)>& body, double id = kA) { test::showLandCard(id, body); }
    // "Открыть карту" with a map that opens; the card's tree on the plot.
    void openOn(TfLand& card, qint64 plot)
    {
        items(card).Connect_Guide->trigger();
        ASSERT_TRUE(link().isOpen());
        ASSERT_TRUE(card.locatePlot(plot));
    }
    // Needs a running map, because sim_.app() is dereferenced: call it after openOn and not once
    // the link is closed.
    gis::ObjectHandle object(int layer, int index) { return sim_.app()->handle(layer, index); }
    void select(std::vector<gis::ObjectHandle> handles) { sim_.app()->setSelection(std::move(handles)); }
    // Reads the table with its own query rather than the card's dataset, so a check sees what was
    // written and not what the card shows. The column name is pasted into the text because SQL
    // can't take one as a parameter; pass literals only.
    QVariant plotValue(qint64 id, const char* column)
    {
        return scalar(QStringLiteral("select %1 from T_LAND where ID = %2").arg(QString::fromLatin1(column)).arg(id));
    }
    // Names come in the order of the menu's actions, so comparing the list with an expected one
    // checks the order as well as the enabled state.
    static QStringList enabledItems(TfLand& card)
    {
        QStringList on;
        for (QAction* a : card.itFinrLandGUId->actions())
            if (a->isEnabled()) on << a->objectName();
        return on;
    }
    // Reads rows by index instead of moving the dataset's cursor, because the tests also check
    // which plot the card stands on. Gives -1 when the plot is not among the rows loaded at the
    // card's current level.
    static int imageOf(TfLand& card, qint64 id)
    {
        db::DataSet& ds = card.dstLand();
        for (int r = 0; r < ds.recordCount(); ++r)
            if (ds.value(r, ds.field("ID").position()).toLongLong() == id)
                return ds.value(r, ds.field("IMAGE_INDEX").position()).toInt();
        return -1;
    }

    QTemporaryDir dir_;
    QString mapFile_;
    QString settings_;
    gis::SimGis sim_;
};

// The items enabled once the map is open, in menu order. Connect_Guide is left out because it is
// disabled while a link exists. GUID_Delete is missing even when the card stands on bound B: its
// state is settled in beforeSubmenu, for the current plot.
const QStringList kOpenItems = {"GUID_Create", "getarea", "SubObj", "FindGuide", "Disconnect"};

} // namespace

TEST_F(LandMapTest, APlotBoundOnTheMapIsPickedBackIntoTheCard)
{
    ScriptedMessages messages;
    withCard([&](TfLand& card) {
        EXPECT_EQ(enabledItems(card), QStringList{"Connect_Guide"}) << "no link: only the map can be opened";
        openOn(card, kA);
        EXPECT_EQ(enabledItems(card), kOpenItems);
        EXPECT_TRUE(link().Timer_Karta->isActive());
        EXPECT_TRUE(sim_.window(kTitle));
        // The menu is never popped up here, so the step that precedes its showing is called by
        // hand.
        items(card).beforeSubmenu();
        EXPECT_FALSE(items(card).GUID_Delete->isEnabled()) << "A has no GUID to delete";

        select({object(0, 1)});
        // Answers are queued before the trigger, because the question is asked and answered inside
        // that call.
        messages.answerYes();
        sim_.clearJournal();
        items(card).GUID_Create->trigger();
        // The binding makes a fresh GUID, so its value can't be known beforehand. The test checks
        // its form, braces around upper-case hex groups of 8-4-4-4-12, and then that the plot, the
        // live object and the saved file all carry the same one.
        const QString guid = plotValue(kA, "GUID").toString();
        EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$").match(guid).hasMatch())
            << guid.toStdString();
        EXPECT_EQ(plotValue(kA, "IDENTIFY").toInt(), 2) << "a synchronised plot's change travels";
        EXPECT_EQ(sim_.app()->object(object(0, 1))->guid, guid);
        EXPECT_EQ(gis::readMapProject(mapFile_).layers[0].objects[1].guid, guid) << "the layer is saved";
        EXPECT_TRUE(sim_.journalTexts({Op::SaveLayer}).contains("SaveLayer()"));
        EXPECT_EQ(card.dstLand().field("ID").asInt64(), kA) << "the card stays on the plot";
        EXPECT_EQ(imageOf(card, kA), plots::ImageBoundLeaf);
        items(card).beforeSubmenu();
        EXPECT_TRUE(items(card).GUID_Delete->isEnabled());

        // The user goes up a level, then picks the object on the map.
        card.goUp();
        ASSERT_EQ(card.dstLand().field("ID").asInt64(), kRoot);
        sim_.app()->click(object(0, 1), false);
        // The pick is handled from the event queue, not inside click(), so without this call the
        // card would still stand on the root.
        QApplication::processEvents();
        EXPECT_EQ(card.dstLand().field("ID").asInt64(), kA);
        EXPECT_TRUE(card.bPred->isEnabled());
        ASSERT_TRUE(sim_.app()->semanticData());
        const auto& data = *sim_.app()->semanticData();
        const QString unit = scalar("select SHORT_NAME from T_UNIT_TYPE where ID = 21").toString();
        // Names and values alternate, so the value of pair n sits at index 2n + 1: the cadastral
        // number at 1 and the land category at 9. Later tests read those two positions directly.
        EXPECT_EQ(QStringList(data.begin(), data.end()),
                  QStringList({"Кадастровый номер", "61:02:0001", "Единица измерения", unit,
                               "Площадь", "1.500", "Вид угодий", "", "Категория земли", ""}));
        // Answering the pick gets the map out of the way so that the card can be seen; binding and
        // showing an object leave it maximized instead.
        EXPECT_EQ(sim_.window(kTitle)->state, gis::IWindowSystem::Show::Minimized);
        EXPECT_EQ(sim_.journalTexts({Op::OnGetSemanticData}), QStringList{"OnGetSemanticData(" + guid + ") = 0"});
    });
    // One message in the whole run: neither a successful binding nor an answered pick reports
    // anything.
    EXPECT_EQ(messages.texts(), QStringList{kSelected});
}

TEST_F(LandMapTest, BindingMarksOnlyASynchronisedPlotAsChanged)
{
    ScriptedMessages messages;
    withCard([&](TfLand& card) {
        openOn(card, kA);
        struct Case { int identify; int expected; int objectIndex; };
        // IDENTIFY 0 stays 0, while 1 and 2 both end as 2. Each case uses a different free object,
        // so the question about an object that belongs to another plot never comes up.
        for (const Case c : {Case{0, 0, 0}, Case{1, 2, 1}, Case{2, 2, 2}}) {
            run("update T_LAND set IDENTIFY = :I where ID = :ID", {{"I", c.identify}, {"ID", kC}});
            core::session().transaction().commitRetaining();
            // The row was changed by SQL behind the card's back, so the level is loaded again
            // before the binding reads it.
            card.ReOpenLand(0, kRoot);
            ASSERT_TRUE(card.locatePlot(kC));
            select({object(0, c.objectIndex)});
            messages.answerYes();
            if (c.objectIndex > 0) messages.answerYes();  // C is bound already from the case before
            items(card).GUID_Create->trigger();
            EXPECT_EQ(plotValue(kC, "IDENTIFY").toInt(), c.expected) << "IDENTIFY " << c.identify;
            EXPECT_EQ(plotValue(kC, "GUID").toString(), sim_.app()->object(object(0, c.objectIndex))->guid);
        }
    });
    // One answer for the first case and two for each of the others make five; none left over
    // proves that each expected question was asked.
    EXPECT_EQ(messages.unusedAnswers(), 0u);
}

TEST_F(LandMapTest, UnbindingClearsThePlotAndLeavesTheMapObject)
{
    // Starting from 1 makes the mark visible: unbinding has to turn it into 2.
    run("update T_LAND set IDENTIFY = 1 where ID = :ID", {{"ID", kB}});
    core::session().transaction().commitRetaining();
    ScriptedMessages messages;
    withCard([&](TfLand& card) {
        openOn(card, kB);
        items(card).beforeSubmenu();
        ASSERT_TRUE(items(card).GUID_Delete->isEnabled());
        messages.answerNo();
        items(card).GUID_Delete->trigger();
        EXPECT_EQ(plotValue(kB, "GUID").toString(), GuidB) << "declined";

        sim_.clearJournal();
        messages.answerYes();
        items(card).GUID_Delete->trigger();
        EXPECT_TRUE(plotValue(kB, "GUID").isNull());
        EXPECT_EQ(plotValue(kB, "IDENTIFY").toInt(), 2);
        EXPECT_EQ(imageOf(card, kB), plots::ImageLeaf);
        EXPECT_EQ(sim_.app()->object(object(1, 2))->guid, GuidB) << "the map is not called";
        EXPECT_TRUE(sim_.journalTexts({Op::SetObjectGuid, Op::SaveLayer}).isEmpty());

        // The object now answers no plot.
        messages.clear();
        // The map object still carries GuidB, but no plot does any more, so the lookup finds
        // nothing and no data goes back to the map.
        sim_.app()->pick(GuidB);
        QApplication::processEvents();
        EXPECT_EQ(messages.texts(), QStringList{"Нет данных!"});
        EXPECT_FALSE(sim_.app()->semanticData());
    });
}

TEST_F(LandMapTest, RebindingAsksAndMovesTheObjectFromItsOldPlot)
{
    ScriptedMessages messages;
    withCard([&](TfLand& card) {
        openOn(card, kA);
        // B's object selected for A: declined, nothing written anywhere.
        select({object(1, 2)});
        // Two questions in a row: yes to using the selected object, no to taking it from its
        // present plot. The second names B by its cadastral number, and it comes before any write
        // to the map or the database.
        messages.answerYes().answerNo();
        sim_.clearJournal();
        items(card).GUID_Create->trigger();
        EXPECT_EQ(messages.texts(Kind::Confirm).last(),
                  "Объект карты привязан к участку 61:02:0002. Отвязать его и привязать этот участок?");
        EXPECT_TRUE(sim_.journalTexts({Op::SetObjectGuid}).isEmpty());
        EXPECT_TRUE(plotValue(kA, "GUID").isNull());
        EXPECT_EQ(plotValue(kB, "GUID").toString(), GuidB);

        // Accepted: B lets go of the object, A takes it under a new GUID.
        messages.answerYes().answerYes();
        card.ReOpenLand(0, kRoot);
        ASSERT_TRUE(card.locatePlot(kA));
        items(card).GUID_Create->trigger();
        const QString guid = plotValue(kA, "GUID").toString();
        EXPECT_FALSE(guid.isEmpty());
        // The moved object doesn't keep its old GUID. A new one is written to both A and the
        // object, and B's is cleared, so no two live plots share an object.
        EXPECT_NE(guid, GuidB);
        EXPECT_TRUE(plotValue(kB, "GUID").isNull());
        EXPECT_EQ(sim_.app()->object(object(1, 2))->guid, guid);

        // A bound plot taken to another object is asked about first.
        messages.clear();
        // Field 0 belongs to no plot, so the only doubt left is A's own binding, and the second
        // question is about the plot rather than the object.
        select({object(0, 0)});
        messages.answerYes().answerNo();
        items(card).GUID_Create->trigger();
        EXPECT_EQ(messages.texts(Kind::Confirm),
                  QStringList({kSelected, "Участок уже привязан к другому объекту карты. Привязать заново?"}));
        EXPECT_EQ(plotValue(kA, "GUID").toString(), guid);
    });
}

TEST_F(LandMapTest, BindingStopsBeforeWritingAndSaysWhy)
{
    // asks tells whether the refusal comes after the question about the selection. An archived
    // plot, a closed link and a missing right are refused before it, so no answer is queued for
    // them; the other cases are found out only after the user says yes.
    struct Case {
        const char* name;
        std::function<void(TfLand&)> arrange;
        QString message;
        bool asks;
    };
    const std::vector<Case> cases = {
        {"nothing selected", [&](TfLand&) { select({}); }, "Не выбран участок на карте!", true},
        {"two selected", [&](TfLand&) { select({object(0, 0), object(0, 1)}); }, "На карте выбрано несколько участков! Выберите один.", true},
        {"no current layer", [&](TfLand&) { select({object(0, 0)}); link().MapStarter->LeaveCurrentLayer(); },
         "Нет редактируемого слоя!", true},
        {"the map fails", [&](TfLand&) { select({object(0, 0)}); sim_.failNext(Op::SetObjectGuid); }, kLinkLost, true},
        {"archived plot", [&](TfLand& card) {
             run("update T_LAND set STATUS = 3 where ID = :ID", {{"ID", kA}});
             core::session().transaction().commitRetaining();
             card.ReOpenLand(0, kRoot);
             card.locatePlot(kA);
             select({object(0, 0)});
         }, "Привязка к карте не меняется у архивного участка!", false},
        {"no link", [&](TfLand&) { link().CloseLink(); }, kLinkLost, false},
        {"no update right", [&](TfLand&) { select({object(0, 0)}); actAs("DEMO_ANALYST", "DB_ANALYST"); },
         "Недостаточно прав для изменения записи.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessages messages;
        withCard([&](TfLand& card) {
            openOn(card, kA);
            c.arrange(card);
            if (c.asks) messages.answerYes();
            // In the "no link" case the map is already gone, so the simulator is touched only
            // while it runs. The same reason stands behind the check of sim_.app() below.
            if (link().isOpen()) sim_.clearJournal();
            items(card).GUID_Create->trigger();
            EXPECT_EQ(messages.texts().last(), c.message);
            EXPECT_TRUE(plotValue(kA, "GUID").isNull());
            if (sim_.app()) {
                // Covers the failing SetObjectGuid too: when the map refuses the GUID, neither the
                // object nor the plot may be left with one.
                for (int i = 0; i < 3; ++i) EXPECT_TRUE(sim_.app()->object(object(0, i))->guid.isEmpty());
            }
            EXPECT_TRUE(sim_.journalTexts({Op::SaveLayer}).isEmpty());
            // The card is still at work.
            EXPECT_TRUE(card.isVisible());
            EXPECT_TRUE(card.dstLand().active());
        });
        // Undoes what a case may have changed, so that each starts alike: an armed fault, an open
        // link, another user, an archived A. The user is switched back before the update that
        // resets STATUS.
        sim_.clearFaults();
        link().CloseLink();
        actAs("SYSDBA", "");
        run("update T_LAND set STATUS = 0 where ID = :ID", {{"ID", kA}});
        core::session().transaction().commitRetaining();
    }
}

TEST_F(LandMapTest, TheOperatorBindsAndUnbindsAConfirmedPlotAndNothingElseOfItChanges)
{
    run("update T_LAND set STATUS = 2, IDENTIFY = 1 where ID = :ID", {{"ID", kA}});
    core::session().transaction().commitRetaining();
    // In SQL, joining a NULL makes the whole string NULL, and the comparison at the end would then
    // prove nothing. Add only columns that are filled for A. GUID and IDENTIFY are left out
    // because binding is meant to change them.
    const QString before = scalar(QStringLiteral("select PARENT_ID || CAD_NUM || AREA || UNIT_TYPE_ID || BEGIN_DATE || STATUS "
                                                 "from T_LAND where ID = %1").arg(kA)).toString();
    connectAs(QStringLiteral("operator"));
    ScriptedMessages messages;
    withCard([&](TfLand& card) {
        openOn(card, kA);
        select({object(0, 1)});
        messages.answerYes();
        items(card).GUID_Create->trigger();
        const QString guid = plotValue(kA, "GUID").toString();
        EXPECT_FALSE(guid.isEmpty());
        EXPECT_EQ(sim_.app()->object(object(0, 1))->guid, guid);
        EXPECT_EQ(plotValue(kA, "IDENTIFY").toInt(), 2);
        EXPECT_EQ(card.dstLand().field("ID").asInt64(), kA);
        // Needed before the trigger: a disabled QAction ignores trigger(), and GUID_Delete is
        // enabled here once the plot has a GUID.
        items(card).beforeSubmenu();
        messages.answerYes();
        items(card).GUID_Delete->trigger();
        EXPECT_TRUE(plotValue(kA, "GUID").isNull());
    });
    EXPECT_TRUE(messages.texts(Kind::Error).isEmpty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select PARENT_ID || CAD_NUM || AREA || UNIT_TYPE_ID || BEGIN_DATE || STATUS "
                                    "from T_LAND where ID = %1").arg(kA)).toString(), before);
    // The server lets the binding through on a confirmed plot, and nothing else.
    struct Write { const char* set; bool allowed; };
    // These go straight to the table, past the card's own checks. GUID may change alone or
    // together with IDENTIFY = 2, but AREA beside it spoils the whole statement, and so does
    // setting IDENTIFY back from 2 to 0.
    for (const Write w : {Write{"GUID = 'x'", true}, Write{"GUID = null, IDENTIFY = 2", true},
                          Write{"CAD_NUM = '61:02:0001-x'", false}, Write{"GUID = 'y', AREA = 9", false},
                          Write{"GUID = 'z', IDENTIFY = 0", false}}) {
        SCOPED_TRACE(w.set);
        bool refused = false;
        try {
            run(QStringLiteral("update T_LAND set %1 where ID = %2").arg(QLatin1String(w.set)).arg(kA));
        } catch (const db::DbError&) {
            refused = true;
        }
        EXPECT_EQ(refused, !w.allowed);
    }
    // Drops the writes that were let through, so the trial values don't stay on the plot.
    core::session().transaction().rollback();
}

TEST_F(LandMapTest, AMergedPlotKeepsItsBindingAsHistoryAndTheNewPlotTakesTheObject)
{
    connectAs(QStringLiteral("operator"));
    // B and C become one plot under the root, and show gives the ID of the new plot, which the
    // card is then opened on.
    const qint64 merged = plots::LandOperations(core::session().transaction()).merge({kB, kC}, kRoot, "61:02:0009", 0).show;
    // The archived plot keeps the GUID its object carries; the object answers no plot.
    EXPECT_EQ(plotValue(kB, "STATUS").toInt(), 3);
    EXPECT_EQ(plotValue(kB, "GUID").toString(), GuidB);
    EXPECT_TRUE(plotValue(merged, "GUID").isNull());
    ScriptedMessages messages;
    withCard([&](TfLand& card) {
        openOn(card, merged);
        sim_.app()->pick(GuidB);
        QApplication::processEvents();
        EXPECT_EQ(messages.texts(), QStringList{"Нет данных!"});
        // Binding the new plot to that object asks about no other plot: the archived one is history.
        messages.clear();
        select({object(1, 2)});
        messages.answerYes();
        items(card).GUID_Create->trigger();
        EXPECT_EQ(messages.texts(), QStringList{kSelected});
        // The object leaves GuidB behind and takes the new plot's GUID. The archived B still holds
        // GuidB, which after this names no object on the map.
        EXPECT_EQ(sim_.app()->object(object(1, 2))->guid, plotValue(merged, "GUID").toString());
    }, static_cast<double>(merged));
    EXPECT_EQ(plotValue(kB, "GUID").toString(), GuidB);
}

TEST_F(LandMapTest, ALayerThatCannotBeSavedIsReported)
{
    ScriptedMessages messages;
    withCard([&](TfLand& card) {
        openOn(card, kA);
        select({object(0, 2)});
        // Saving is the last step of binding, after the GUID is on the object and in the plot's
        // row. A failure here is therefore reported but not rolled back.
        sim_.failNext(Op::SaveLayer);
        messages.answerYes();
        items(card).GUID_Create->trigger();
        EXPECT_EQ(messages.texts(Kind::Error), QStringList{"Ошибка при сохранении слоя в карте!"});
        EXPECT_FALSE(plotValue(kA, "GUID").toString().isEmpty()) << "the plot keeps what was written";
        EXPECT_EQ(sim_.window(kTitle)->state, gis::IWindowSystem::Show::Maximized);
    });
}

TEST_F(LandMapTest, ShowFindAndMeasureThePlotsObject)
{
    ScriptedMessages messages;
    withCard([&](TfLand& card) {
        openOn(card, kB);
        // Found in every layer: layer 1, object 2, selected and shown.
        sim_.clearJournal();
        items(card).SubObj->trigger();
        // The order of calls is part of the check: the current layer is left, the search runs over
        // all layers, and the layer of the hit is made current and has its mode set before the
        // object is shown.
        EXPECT_EQ(sim_.journalTexts({Op::LeaveCurrentLayer, Op::FindInAllLayers, Op::SetCurrentLayer, Op::SetLayerMode,
                                     Op::ShowObject}),
                  QStringList({"LeaveCurrentLayer()", "FindInAllLayers(" + GuidB + ") = 16777218", "SetCurrentLayer(1)",
                               "SetLayerMode(1, 1)", "ShowObject(2)"}));
        EXPECT_EQ(sim_.app()->selection(), std::vector<gis::ObjectHandle>{object(1, 2)});
        EXPECT_EQ(sim_.window(kTitle)->state, gis::IWindowSystem::Show::Maximized);
        EXPECT_EQ(sim_.app()->sinkCount(), 1) << "shown again and again, advised once";

        // Found in the current layer.
        sim_.app()->setSelection({});
        items(card).FindGuide->trigger();
        EXPECT_EQ(sim_.app()->selection(), std::vector<gis::ObjectHandle>{object(1, 2)});

        // The area is the plot's object's, whatever was selected before.
        sim_.app()->setSelection({object(0, 0)});
        items(card).getarea->trigger();
        EXPECT_EQ(messages.texts(Kind::Info), QStringList{"Площадь участка:  400"});

        // The current layer without the plot; a plot without GUID; a GUID the map lacks.
        link().MapStarter->SetCurrentLayer(0);
        items(card).FindGuide->trigger();
        ASSERT_TRUE(card.locatePlot(kA));
        items(card).SubObj->trigger();
        items(card).FindGuide->trigger();  // nothing to find
        items(card).getarea->trigger();    // nothing to measure
        run("update T_LAND set GUID = :G where ID = :ID", {{"G", "{E0E0E0E0-0000-0000-0000-000000000001}"}, {"ID", kC}});
        core::session().transaction().commitRetaining();
        card.ReOpenLand(0, kRoot);
        ASSERT_TRUE(card.locatePlot(kC));
        items(card).SubObj->trigger();
        EXPECT_EQ(messages.texts(Kind::Notice),
                  QStringList({"Нет участка в данном слое!", "GUID = null.", "Нет участка в загруженных слоях!"}));
        // Still the one area reported for B: measuring A added nothing.
        EXPECT_EQ(messages.texts(Kind::Info).size(), 1);

        // The map failing on the way.
        ASSERT_TRUE(card.locatePlot(kB));
        sim_.failNext(Op::FindInAllLayers);
        items(card).SubObj->trigger();
        sim_.failNext(Op::FindInLayer);
        items(card).FindGuide->trigger();
        sim_.failNext(Op::ObjectArea);
        items(card).getarea->trigger();
        // Three faults are armed, one before each click, but only two errors are shown.
        EXPECT_EQ(messages.texts(Kind::Error), QStringList({"Потеряна свзяь с картой!", "Нет редактируемого слоя!"}));
        EXPECT_EQ(enabledItems(card), kOpenItems) << "the card stays usable";
    });
}

TEST_F(LandMapTest, ClosingTheMapResetsTheItemsAndANewOpenStillAnswersPicks)
{
    ScriptedMessages messages;
    withCard([&](TfLand& card) {
        openOn(card, kB);
        items(card).Disconnect->trigger();
        EXPECT_EQ(enabledItems(card), QStringList{"Connect_Guide"});
        EXPECT_FALSE(link().isOpen());
        EXPECT_FALSE(link().Timer_Karta->isActive());
        EXPECT_EQ(sim_.runningApps(), 0);
        // Reached anyway (the reports may have closed the map under the card's menu).
        items(card).SubObjClick();
        items(card).FindGuideClick();
        items(card).GUID_CreateClick();
        items(card).getareaClick();
        EXPECT_EQ(messages.texts(), QStringList({kLinkLost, kLinkLost, kLinkLost}));

        // The second opening has to connect the map's events anew. The card stands on A, so its
        // move to B shows that the pick really reached it.
        openOn(card, kA);
        sim_.app()->pick(GuidB);
        QApplication::processEvents();
        EXPECT_EQ(card.dstLand().field("ID").asInt64(), kB);
        ASSERT_TRUE(sim_.app()->semanticData());
        EXPECT_EQ((*sim_.app()->semanticData())[1], "61:02:0002");
        EXPECT_FALSE((*sim_.app()->semanticData())[9].isEmpty()) << "B's land category";
    });
}

TEST_F(LandMapTest, OpeningFailuresLeaveOnlyOpeningEnabled)
{
    struct Case {
        const char* name;
        // Runs before the map is opened, since the fault has to be waiting when Connect_Guide
        // makes its calls.
        std::function<void()> arrange;
        QString message;
        QString caption;
    };
    const std::vector<Case> cases = {
        {"project unreadable", [&] { sim_.failNext(Op::OpenProject); },
         "Ошибка при открытии карты! Не найден файл проекта, по указанному пути из  ini файла", "Ошибка"},
        {"no connection point", [&] { sim_.failNext(Op::FindConnectionPoint); }, "Ошибка при установке связи с картой!",
         "Ошибка!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessages messages;
        withCard([&](TfLand& card) {
            c.arrange();
            items(card).Connect_Guide->trigger();
            ASSERT_EQ(messages.records().size(), 1u);
            EXPECT_EQ(messages.records()[0].text, c.message);
            EXPECT_EQ(messages.records()[0].caption, c.caption);
            EXPECT_EQ(enabledItems(card), QStringList{"Connect_Guide"});
            EXPECT_FALSE(link().isOpen());
            EXPECT_FALSE(link().Timer_Karta->isActive());
            // With no connection point the map program may already have been started, so a failed
            // opening must also shut it down again.
            EXPECT_EQ(sim_.runningApps(), 0);
        });
        // Puts the path to the project back, so that the next case starts from a known setting.
        ini::IniFile(settings_).writeString("DIRMAP", "DIRMAP", mapFile_);
    }
}

TEST_F(LandMapTest, TheWatchdogNoticesTheMapClosedByTheUser)
{
    ScriptedMessages messages;
    withCard([&](TfLand& card) {
        openOn(card, kB);
        // The tick is called by hand, so the test doesn't wait for Timer_Karta. The first call
        // shows that a running map is left alone, the second that a vanished one is cleaned up
        // like an ordinary close, with a message.
        link().watchdogTick();
        EXPECT_EQ(enabledItems(card), kOpenItems) << "the map still runs";
        sim_.app()->userClose();
        link().watchdogTick();
        EXPECT_EQ(enabledItems(card), QStringList{"Connect_Guide"});
        EXPECT_FALSE(link().isOpen());
        EXPECT_EQ(messages.texts(Kind::Info), QStringList{"Неверное завершение приложения Terrica-Kestrel!"});
        EXPECT_EQ(sim_.runningApps(), 0);
    });
}

// Answers the questions as scripted, after letting the event loop run as a box on screen does.
class QuestionsThatWait : public ScriptedMessages {
public:
    bool confirm(const QString& text) override
    {
        // Queued events are handled before the answer is given, so a pick that is waiting reaches
        // the card while it is still inside its question.
        QApplication::processEvents();
        return ScriptedMessages::confirm(text);
    }
};

TEST_F(LandMapTest, APickDuringTheCardsQuestionIsAnsweredWithoutMovingTheCard)
{
    QuestionsThatWait messages;
    withCard([&](TfLand& card) {
        openOn(card, kA);
        select({object(0, 0)});
        // Only queued at this point. Calling processEvents here would deliver the pick before the
        // question and the card would simply move to B, which is the ordinary case.
        sim_.app()->pick(GuidB);  // arrives while "Выбрали участок на карте?" waits
        // With no as the answer nothing is bound, so the card's place and the data sent back
        // depend on the pick alone.
        messages.answerNo();
        items(card).GUID_Create->trigger();
        EXPECT_EQ(card.dstLand().field("ID").asInt64(), kA);
        ASSERT_TRUE(sim_.app()->semanticData());
        EXPECT_EQ((*sim_.app()->semanticData())[1], "61:02:0002");
    });
    EXPECT_EQ(messages.texts(), QStringList{kSelected});
}

TEST_F(LandMapTest, ThePickLeavesABusyOrHiddenCardAlone)
{
    ScriptedMessages messages;
    plots::fLand();  // made at start, it answers the map's picks
    // The card hidden: the data still goes back to the map.
    ASSERT_TRUE(link().OpenMap(QString()));
    // Opening through the link instead of the card's menu item leaves the events to be connected
    // here.
    link().ConnectMapEvents(link().MapEventSink);
    // Answers at once and returns the result code, so there is no event loop to run, unlike with
    // pick().
    EXPECT_EQ(link().answerPick(GuidB), gis::hr::Ok);
    ASSERT_TRUE(sim_.app()->semanticData());
    EXPECT_EQ((*sim_.app()->semanticData())[1], "61:02:0002");

    withCard([&](TfLand& card) {
        // A pending edit of the plot: answered, and the edit stays as typed.
        ASSERT_TRUE(card.locatePlot(kA));
        card.dstLand().edit();
        card.dstLand().field("CAD_NUM").setValue(QStringLiteral("61:02:0001:новый"));
        sim_.app()->pick(GuidB);
        QApplication::processEvents();
        // Moving the cursor would post or drop the typed number. The pick must leave all three as
        // they are: the edit state, the current plot and the unsaved text.
        EXPECT_TRUE(card.dstLand().editing());
        EXPECT_EQ(card.dstLand().field("ID").asInt64(), kA);
        EXPECT_EQ(card.dstLand().field("CAD_NUM").asString(), "61:02:0001:новый");
        EXPECT_EQ(sim_.journalTexts({Op::OnGetSemanticData}).last(), "OnGetSemanticData(" + GuidB + ") = 0");
        // Throws the typed number away, so the card doesn't close with an edit pending.
        card.dstLand().cancel();
    });

    // Unknown GUIDs and an archived version's: no data, and still a success.
    for (const QString& g : {QStringLiteral("{F0F0F0F0-0000-0000-0000-000000000001}"), GuidGone}) {
        messages.clear();
        EXPECT_EQ(link().answerPick(g), gis::hr::Ok);
        EXPECT_EQ(messages.texts(), QStringList{"Нет данных!"});
    }
}
