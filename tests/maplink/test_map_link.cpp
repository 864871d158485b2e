// The link to the map: opening it from the settings file's project, retitling and connecting
// the application, letting it go, and the watchdog that notices the user closing it.
#include "maplink/Uni_Load_Quillon.h"
#include "platform/gis/MapProject.h"
#include "platform/gis/SimGis.h"
#include "platform/ini/IniFile.h"
#include "support/ScriptedMessages.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace land;
using gis::Op;
using maplink::MapLink;
using test::ScriptedMessages;

namespace {

// The failure test compares this text character by character, so the double space before "ini" is
// part of what is expected.
const QString kOpenFailed =
    QStringLiteral("Ошибка при открытии карты! Не найден файл проекта, по указанному пути из  ini файла");
const QString kTitle = QString::fromUtf8(maplink::MapWindowTitle);
const QString kStart = QString::fromUtf8(gis::StartWindowTitle);
const QString kWarning = QString::fromUtf8(gis::WarningWindowTitle);
const QString kGuid = QStringLiteral("{0A0B0C0D-0000-0000-0000-000000000001}");

// One layer of three triangles set 20 units apart; for i = 2 the corners are (40, 0), (50, 0) and
// (50, 10). That last object is the one with a GUID, so tests that click a bound object must use
// index 2.
gis::MapProject smallProject()
{
    gis::MapProject p;
    p.name = QStringLiteral("Проба");
    gis::MapLayer layer{QStringLiteral("Участки"), {}};
    for (int i = 0; i < 3; ++i)
        layer.objects.push_back({i == 2 ? kGuid : QString(), QStringLiteral("Поле %1").arg(i),
                                 QPolygonF({QPointF(i * 20, 0), QPointF(i * 20 + 10, 0), QPointF(i * 20 + 10, 10)})});
    p.layers.push_back(layer);
    return p;
}

class MapLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        project_ = dir_.filePath(QStringLiteral("район.map"));
        gis::writeMapProject(project_, smallProject());
        settings_ = dir_.filePath(QStringLiteral("Ini.ini"));
        // settings_ has to be assigned before this call, because setProject writes to the file
        // that it names.
        setProject(project_);
        // One simulator fills both backend arguments, so the application calls and the window
        // changes end up in the same object that the tests inspect.
        link_.setBackend(&sim_, &sim_);
        link_.setSettingsFile(settings_);
        // With no wait, a rename that finds no window gives up at once; the rename test raises the
        // limit where it needs the waiting.
        link_.setRenameWait(0);
    }
    // Changes the file and does not tell the link, so a new path counts from the next OpenMap that
    // is given an empty path.
    void setProject(const QString& path)
    {
        ini::IniFile(settings_).writeString(QStringLiteral("DIRMAP"), QStringLiteral("DIRMAP"), path);
    }
    // What "Открыть карту" and the reports do to bring the map up.
    bool openAndConnect()
    {
        // A failed open must stop here: ConnectMapEvents throws when there is no link to advise
        // to.
        if (!link_.OpenMap(QString())) return false;
        link_.RenameMapWindow(kTitle);
        link_.ConnectMapEvents(link_.MapEventSink);
        return true;
    }
    // Narrows the journal to these operations so that tests can compare the whole list, order
    // included. An operation left out of this list goes unnoticed in those comparisons.
    QStringList starterCalls()
    {
        return sim_.journalTexts({Op::Create, Op::StartMap, Op::OpenProject, Op::SetCurrentLayer, Op::CurrentLayer,
                                  Op::SetLayerMode, Op::ShowObject, Op::CloseMap, Op::LeaveCurrentLayer,
                                  Op::Advise, Op::Unadvise, Op::ProjectPath});
    }

    // The order of these members matters. They are destroyed in reverse, so link_ goes before the
    // sim_ it was given pointers to, and the temporary directory goes last.
    QTemporaryDir dir_;
    QString project_;
    QString settings_;
    gis::SimGis sim_;
    MapLink link_;
    ScriptedMessages messages_;
};

TEST_F(MapLinkTest, OpenMapLoadsTheSettingsProjectAndTheApplicationAnswersPicks)
{
    QStringList picks;
    link_.setSemanticHandler([&](const QString& g) {
        picks << g;
        return gis::hr::Ok;
    });
    ASSERT_TRUE(openAndConnect());
    // The order is part of the check: the project is open before layer 0 is made current, and the
    // sink is advised last because openAndConnect connects after OpenMap has returned.
    EXPECT_EQ(starterCalls(), QStringList({"Create()", "StartMap()", "OpenProject(" + project_ + ")",
                                           "SetCurrentLayer(0)", "CurrentLayer() = 0", "SetLayerMode(0, 1)",
                                           "ShowObject(1)", "Advise() = 1"}));
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join('|').toStdString();
    EXPECT_TRUE(link_.isOpen());
    EXPECT_TRUE(sim_.window(kTitle)) << "the window is found by the program's title";
    EXPECT_FALSE(sim_.window(kStart));

    sim_.app()->pick(kGuid);
    EXPECT_TRUE(picks.isEmpty()) << "a pick arrives through the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(picks, QStringList{kGuid});

    // Connecting again to the same application advises nothing more.
    sim_.clearJournal();
    link_.ConnectMapEvents(link_.MapEventSink);
    EXPECT_TRUE(sim_.journalTexts({Op::Advise}).isEmpty());
    EXPECT_EQ(sim_.app()->sinkCount(), 1);
}

TEST_F(MapLinkTest, AFailedOpenSaysSoAndLeavesNoLink)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"starter class not registered", [&] { sim_.failNext(Op::Create); }},
        {"project unreadable", [&] { sim_.failNext(Op::OpenProject); }},
        {"application fails to start", [&] { sim_.failNext(Op::StartMap); }},
    };
    // The same link and simulator serve all the cases, so anything one failed open leaves behind
    // can show up in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setProject(project_);
        c.arrange();
        messages_.clear();
        EXPECT_FALSE(link_.OpenMap(QString()));
        // Fatal on purpose: the checks below index record 0, which does not exist if no message
        // was shown.
        ASSERT_EQ(messages_.records().size(), 1u);
        EXPECT_EQ(messages_.records()[0].kind, ScriptedMessages::Kind::Notice) << "information icon";
        EXPECT_EQ(messages_.records()[0].text, kOpenFailed);
        EXPECT_EQ(messages_.records()[0].caption, QStringLiteral("Ошибка"));
        EXPECT_FALSE(link_.isOpen());
        // No application left running for nothing (one that never started has no window to end).
        EXPECT_FALSE(sim_.window(kStart));
        // There may be no application object at all, as when creation fails; if there is one,
        // nobody may still hold it.
        EXPECT_TRUE(sim_.app() == nullptr || sim_.app()->holders() == 0);
        EXPECT_THROW(link_.ConnectMapEvents(link_.MapEventSink), gis::GisError) << "no link to advise to";
        // Drops any fault the open did not use up, so it cannot spoil the next case.
        sim_.clearFaults();
    }
}

TEST_F(MapLinkTest, WithoutAProjectFileTheMapStartsEmptyAndLearnsTheProjectTheUserOpens)
{
    // Three settings that name no project file: a missing file, an empty value, and a directory.
    // The directory does exist, so a bare check that the path exists would wrongly accept it.
    for (const QString& path : {dir_.filePath(QStringLiteral("нет.map")), QString(), dir_.path()}) {
        SCOPED_TRACE(path.toStdString());
        setProject(path);
        messages_.clear();
        sim_.clearJournal();
        ASSERT_TRUE(link_.OpenMap(QString()));
        EXPECT_TRUE(messages_.empty()) << messages_.texts().join('|').toStdString();
        EXPECT_TRUE(link_.isOpen());
        EXPECT_EQ(starterCalls(), QStringList({"Create()", "StartMap()"}));
        // This goes straight to the application, past the link's own open, so SaveMapDir can learn
        // the path only by asking the application.
        link_.MapStarter->OpenProject(project_); // as the user opens it in the map
        link_.SaveMapDir(QString());
        EXPECT_EQ(ini::IniFile(settings_).readString(QStringLiteral("DIRMAP"), QStringLiteral("DIRMAP")), project_);
        link_.CloseLink();
    }
}

TEST_F(MapLinkTest, ClosingLetsTheApplicationGoAndANewOpenStillDeliversPicks)
{
    int answered = 0;
    // The comma expression counts the pick first and then answers Ok.
    link_.setSemanticHandler([&](const QString&) { return ++answered, gis::hr::Ok; });
    ASSERT_TRUE(openAndConnect());
    link_.Timer_Karta->start();
    gis::SimMapApp* first = sim_.app();
    // Layer 0, object 2 is the one with the GUID. No events are processed before CloseLink, so
    // this pick is still queued when the link goes.
    first->click(first->handle(0, 2), false);  // the user picks the bound object
    sim_.clearJournal();

    link_.CloseLink();
    // The project path is read before CloseMap, since afterwards the application has no project to
    // name. Unadvise(1) gives back the number that Advise returned on connecting.
    EXPECT_EQ(starterCalls(), QStringList({"ProjectPath() = " + project_, "CurrentLayer() = 0", "LeaveCurrentLayer()",
                                           "CloseMap(0)", "Unadvise(1)"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(answered, 0) << "a pick queued before the close never reaches the program";
    EXPECT_FALSE(link_.isOpen());
    EXPECT_FALSE(link_.Timer_Karta->isActive());
    EXPECT_EQ(sim_.runningApps(), 0);
    // The setting was written under DIRMAP and is read here in lower case, so the lookup must
    // ignore case.
    EXPECT_EQ(ini::IniFile(settings_).readString("dirmap", "dirmap"), project_);

    ASSERT_TRUE(openAndConnect());
    sim_.app()->pick(kGuid);
    QCoreApplication::processEvents();
    // Exactly one: the new pick is delivered, and the one queued before the close has not turned
    // up late.
    EXPECT_EQ(answered, 1) << "the new application was told where to send its picks";
}

// There is no CloseLink between the two opens, so OpenMap itself has to end the application that
// is already linked.
TEST_F(MapLinkTest, ASecondOpenEndsTheFirstApplication)
{
    ASSERT_TRUE(openAndConnect());
    ASSERT_TRUE(openAndConnect());
    EXPECT_EQ(sim_.runningApps(), 1);
    EXPECT_EQ(sim_.app()->sinkCount(), 1);
}

TEST_F(MapLinkTest, SaveMapDirKeepsTheProjectTheApplicationHolds)
{
    ASSERT_TRUE(openAndConnect());
    // Puts a stale path in the file first. Otherwise project_ would already be there and the check
    // would pass even if nothing were saved.
    setProject(QStringLiteral("/elsewhere/old.map"));
    link_.SaveMapDir(QString());
    EXPECT_EQ(ini::IniFile(settings_).readString("DirMap", "DirMap"), project_);

    // An application with no project loaded leaves the setting alone.
    link_.MapStarter->CloseMap(0);
    link_.SaveMapDir(QString());
    EXPECT_EQ(ini::IniFile(settings_).readString("DIRMAP", "DIRMAP"), project_);
}

TEST_F(MapLinkTest, RenameFindsOnlyTheExactStartTitleAndWaitsForIt)
{
    const auto other = sim_.addStrayWindow(QStringLiteral("Terrica 2"));
    // No link is open here: renaming goes by window titles alone, and no window has the start
    // title yet.
    EXPECT_FALSE(link_.RenameMapWindow(kTitle));
    EXPECT_EQ(sim_.window(other)->title, QStringLiteral("Terrica 2"));

    // A window that shows up a moment later is still retitled.
    link_.setRenameWait(3000);
    gis::IWindowSystem::WindowId late = 0;
    // The window appears after 200 ms, well within the 3000 ms limit. The timer can fire only if
    // RenameMapWindow keeps processing events while it waits.
    QTimer::singleShot(200, [&] { late = sim_.addStrayWindow(kStart); });
    EXPECT_TRUE(link_.RenameMapWindow(kTitle));
    EXPECT_EQ(sim_.window(late)->title, kTitle);
}

TEST_F(MapLinkTest, WatchdogActsOnlyOnTheLinkedApplicationClosedByTheUser)
{
    QSignalSpy lost(&link_, &MapLink::linkLost);
    // No link: another program's warning window stays as it is.
    const auto stray = sim_.addStrayWindow(kWarning);
    link_.Timer_Karta->start();
    // The tick is called directly, so the test does not depend on the timer's interval; the timer
    // is started just to see whether the tick stops it.
    link_.watchdogTick();
    EXPECT_EQ(sim_.window(stray)->state, gis::IWindowSystem::Show::Normal);
    EXPECT_FALSE(sim_.window(stray)->atBottom);
    EXPECT_FALSE(link_.Timer_Karta->isActive());
    // Removes the stray warning, which the next tick would otherwise find when it expects none.
    sim_.postQuit(stray);

    ASSERT_TRUE(openAndConnect());
    // Started again because the tick without a link stopped it.
    link_.Timer_Karta->start();
    link_.watchdogTick();
    EXPECT_TRUE(link_.isOpen()) << "no warning: nothing to do";
    EXPECT_TRUE(link_.Timer_Karta->isActive());

    // From here a link and a warning window exist together, and the retitled window was there to
    // be found. That combination makes the tick drop the link instead of hiding the warning.
    sim_.app()->userClose();
    ASSERT_TRUE(sim_.window(kWarning));
    link_.watchdogTick();
    EXPECT_FALSE(link_.isOpen());
    EXPECT_FALSE(link_.Timer_Karta->isActive());
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(sim_.runningApps(), 0) << "the application is let go and ends, not hidden";
    EXPECT_FALSE(sim_.window(kWarning));
    EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Info),
              QStringList{QStringLiteral("Неверное завершение приложения Terrica-Kestrel!")});
}

TEST_F(MapLinkTest, WatchdogHidesTheWarningWhileTheLinkedWindowIsAbsent)
{
    // Without the rename no window carries the program's title, so the tick hides the warning,
    // sends it to the bottom and keeps the link, with no message to the user.
    ASSERT_TRUE(link_.OpenMap(QString()));  // never retitled
    const auto warning = sim_.addStrayWindow(kWarning);
    link_.Timer_Karta->start();
    link_.watchdogTick();
    EXPECT_EQ(sim_.window(warning)->state, gis::IWindowSystem::Show::Hidden);
    EXPECT_TRUE(sim_.window(warning)->atBottom);
    EXPECT_TRUE(link_.isOpen());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(MapLinkTest, APickIsAnsweredByTheHandlerAndItsErrorsBecomeFailures)
{
    // A missing handler still counts as answered: the user gets the message and the application
    // gets Ok, not a failure code.
    EXPECT_EQ(link_.answerPick(kGuid), gis::hr::Ok);
    EXPECT_EQ(messages_.texts(), QStringList{QStringLiteral("Нет данных!")}) << "no handler: no data";

    // The return type is spelled out because a body that only throws would be deduced as void. An
    // ordinary exception becomes the general Fail, while a GisError below keeps its own code.
    link_.setSemanticHandler([](const QString&) -> qint32 { throw std::runtime_error("lost connection"); });
    EXPECT_EQ(link_.answerPick(kGuid), gis::hr::Fail);
    link_.setSemanticHandler([](const QString&) -> qint32 { throw gis::GisError(gis::hr::ServerUnavailable, "gone"); });
    EXPECT_EQ(link_.answerPick(kGuid), gis::hr::ServerUnavailable);
}

} // namespace

// Ties two demo files together: a GUID changed in the map project must be changed in the SQL
// script as well, or this fails. Objects without a GUID are allowed and skipped.
TEST(DemoMap, TheDemoProjectOpensWithTheDemoPlotsBound)
{
    const QString source = QStringLiteral(LAND_SOURCE_DIR);
    const gis::MapProject p = gis::readMapProject(source + QStringLiteral("/db/demo.map"));
    ASSERT_FALSE(p.layers.empty());
    QStringList bound;
    for (const auto& layer : p.layers)
        for (const auto& o : layer.objects)
            if (!o.guid.isEmpty()) bound << o.guid;
    QFile demo(source + QStringLiteral("/db/20-demo.sql"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QString sql = QString::fromUtf8(demo.readAll());
    // Without this check a project with no bound objects would pass, since the loop below would
    // have nothing to compare.
    ASSERT_FALSE(bound.isEmpty());
    // The quotes make the match cover a whole SQL literal, and the search is case-sensitive, so
    // the GUID must be written the same way in both files.
    for (const QString& g : bound) EXPECT_TRUE(sql.contains(QLatin1Char('\'') + g + QLatin1Char('\''))) << g.toStdString();
}
