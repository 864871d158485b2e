// The desktop's windows as the program finds them by title: the map's main window, its
// retitling, its show states, the warning it raises when closed while held, and its end.
#include "GisFixture.h"
#include "platform/gis/MapWindow.h"

#include <QDialog>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using namespace land;
using namespace land::gis;
using land::test::RecordingSink;

namespace {

class Windows : public test::GisFixture {};

// Kept as QString because the window calls take titles as QString, while the constants are UTF-8
// bytes.
const QString Start = QString::fromUtf8(StartWindowTitle);
const QString Warning = QString::fromUtf8(WarningWindowTitle);
const QString Retitled = QStringLiteral("Terrica-Kestrel");

// What the program does to retitle the map's window: the first occurrence of the start title
// in the window's text replaced.
void retitle(IWindowSystem& windows, const QString& title)
{
    // The lookup matches the full title, so a window that has already been retitled is not found
    // and the function does nothing.
    if (const auto w = windows.findWindow(Start)) {
        QString text = windows.windowTitle(*w);
        // replace() changes text in place and returns it. As the title found equals the start
        // title, indexOf gives 0 and the full text is exchanged.
        windows.setWindowTitle(*w, text.replace(text.indexOf(Start), Start.size(), title));
    }
}

// The handle taken before the retitling is compared again after it: the title changes, but the
// window stays the same one.
TEST_F(Windows, TitlesAreMatchedWholeAndChangeWithTheWindow)
{
    SimGis sim(SimGis::Options{true});
    EXPECT_FALSE(sim.exists(Start)) << "no window before StartMap";
    auto starter = openMap(sim);
    const auto main = sim.findWindow(Start);
    ASSERT_TRUE(main);
    EXPECT_EQ(sim.app()->mainWindow(), main);

    retitle(sim, Retitled);
    EXPECT_FALSE(sim.exists(Start)) << "the new title contains the old one, but titles match whole";
    EXPECT_EQ(sim.findWindow(Retitled), main);
    EXPECT_EQ(sim.windowTitle(*main), Retitled);
    // The start title is the first 7 characters of the new one, so a read limited to 7 gives it
    // back.
    EXPECT_EQ(sim.windowTitle(*main, 7), Start) << "a title is read up to the given length";
    EXPECT_EQ(sim.app()->mapWindow()->windowTitle(), Retitled) << "the window on screen follows";

    // A second retitle finds nothing to do.
    retitle(sim, QStringLiteral("Другое"));
    EXPECT_EQ(sim.windowTitle(*main), Retitled);
    EXPECT_FALSE(sim.exists(QStringLiteral("Другое")));
}

TEST_F(Windows, ShowStatesByTitle)
{
    SimGis sim(SimGis::Options{true});
    auto starter = openMap(sim);
    retitle(sim, Retitled);
    struct Case {
        IWindowSystem::Show how;
        bool visible;
    };
    // Normal comes last on purpose: the check after the loop can then show that no maximized or
    // minimized flag is left behind.
    for (const Case c : {Case{IWindowSystem::Show::Maximized, true}, Case{IWindowSystem::Show::Minimized, true},
                         Case{IWindowSystem::Show::Hidden, false}, Case{IWindowSystem::Show::Normal, true}}) {
        EXPECT_TRUE(sim.showByTitle(Retitled, c.how));
        EXPECT_EQ(sim.window(Retitled)->state, c.how);
        // Qt counts a minimized window as visible, so Hidden is the one state here that expects
        // false.
        EXPECT_EQ(sim.app()->mapWindow()->isVisible(), c.visible);
    }
    EXPECT_TRUE(sim.app()->mapWindow()->windowState() == Qt::WindowNoState);
    EXPECT_TRUE(sim.exists(Retitled)) << "a hidden window is still found";
    // After the retitling no window bears the start title. An unknown title or handle is answered
    // with false, not with an exception.
    EXPECT_FALSE(sim.showByTitle(Start, IWindowSystem::Show::Maximized));
    EXPECT_FALSE(sim.showWindow(0xDEAD, IWindowSystem::Show::Hidden));
    EXPECT_FALSE(sim.setWindowTitle(0xDEAD, Start));
    // The journal names the window by the title it has at the time of the call.
    EXPECT_TRUE(sim.journalTexts({Op::ShowWindow}).contains(QStringLiteral("showWindow(Terrica-Kestrel, Maximized)")));
}

TEST_F(Windows, ClosingWhileHeldRaisesTheWarningAndTheApplicationStays)
{
    SimGis sim;
    auto starter = openMap(sim);
    retitle(sim, Retitled);
    // The starter is still held, so closing raises the warning instead of ending the application.
    // The second close below must give the same outcome with the warning already up.
    sim.app()->userClose();
    EXPECT_TRUE(sim.exists(Warning));
    EXPECT_TRUE(sim.exists(Retitled));
    sim.app()->userClose();
    EXPECT_EQ(sim.runningApps(), 1);
    EXPECT_EQ(starter->CurrentLayer(), 0) << "still answering";

    // The program's watchdog hides both and lets go; the application keeps running.
    sim.showByTitle(Warning, IWindowSystem::Show::Hidden);
    sim.showByTitle(Retitled, IWindowSystem::Show::Hidden);
    starter.reset();
    EXPECT_EQ(sim.runningApps(), 1) << "releasing the starter does not end the application";
    // Hiding does not remove a window: the warning can still be looked up and reports its state.
    EXPECT_EQ(sim.window(Warning)->state, IWindowSystem::Show::Hidden);

    // A quit message to its window ends it, windows and all.
    EXPECT_TRUE(sim.postQuit(*sim.findWindow(Retitled)));
    EXPECT_EQ(sim.runningApps(), 0);
    EXPECT_EQ(sim.app(), nullptr);
    EXPECT_FALSE(sim.exists(Warning));
    EXPECT_FALSE(sim.exists(Retitled));
}

TEST_F(Windows, AnAdvisedSinkAloneHoldsTheApplication)
{
    SimGis sim;
    auto starter = openMap(sim);
    // The connection counts as a hold of its own. It outlasts the starter released on the next
    // line, so closing still raises the warning.
    starter->FindConnectionPoint(IID_IMain_Tracing).Advise(std::make_shared<RecordingSink>());
    starter.reset();
    sim.app()->userClose();
    EXPECT_TRUE(sim.exists(Warning));
}

TEST_F(Windows, ClosingWhenNotHeldEndsTheApplication)
{
    SimGis sim;
    openMap(sim);  // the starter is released at once
    ASSERT_EQ(sim.runningApps(), 1);
    // With neither a starter nor an advised sink left, closing ends the application and takes its
    // window along, without a warning.
    sim.app()->userClose();
    EXPECT_EQ(sim.runningApps(), 0);
    EXPECT_FALSE(sim.exists(Warning));
    EXPECT_FALSE(sim.exists(Start));
}

TEST_F(Windows, TheMapWindowsCloseButtonWhileHeldShowsTheWarning)
{
    SimGis sim(SimGis::Options{true});
    auto starter = openMap(sim);
    MapWindow* window = sim.app()->mapWindow();
    ASSERT_TRUE(window->isVisible());
    // QWidget::close() returns false when the window refuses the close event, which is how the
    // hold shows at the level of the widget.
    EXPECT_FALSE(window->close()) << "refused while the program holds the application";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(sim.exists(Warning));

    starter.reset();
    // Releasing the starter is not enough to end the application; the quit message does that. The
    // window pointer must not be used after this.
    sim.postQuit(*sim.findWindow(Start));
    EXPECT_EQ(sim.app(), nullptr);
    pump();
}

TEST_F(Windows, AnOtherProgramsWindowsAreFoundAndMovedAlone)
{
    SimGis sim;
    // A window with the warning's title that does not belong to the map. It is added first, and
    // the map raises no warning in this test, so the lookup by title must return this one.
    const auto stray = sim.addStrayWindow(Warning);
    auto starter = openMap(sim);
    starter->FindConnectionPoint(IID_IMain_Tracing).Advise(std::make_shared<RecordingSink>());

    EXPECT_EQ(sim.findWindow(Warning), stray);
    EXPECT_TRUE(sim.sendToBottom(stray));
    EXPECT_TRUE(sim.showWindow(stray, IWindowSystem::Show::Hidden));
    EXPECT_TRUE(sim.window(stray)->atBottom);
    EXPECT_EQ(sim.window(stray)->state, IWindowSystem::Show::Hidden);
    // Moving and hiding the stray window must leave the state of the map's own window alone.
    EXPECT_EQ(sim.window(Start)->state, IWindowSystem::Show::Normal);

    EXPECT_TRUE(sim.postQuit(stray));
    EXPECT_FALSE(sim.exists(Warning));
    EXPECT_EQ(sim.runningApps(), 1) << "the map is not the stray window's owner";
}

TEST_F(Windows, EveryCreateIsANewApplication)
{
    SimGis sim;
    auto first = openMap(sim);
    // A second Create on the same SimGis starts another application beside the first instead of
    // handing out the running one.
    auto second = openMap(sim);
    EXPECT_EQ(sim.runningApps(), 2);
    // Each has its own state: a layer left in one stays current in the other.
    second->LeaveCurrentLayer();
    EXPECT_EQ(first->CurrentLayer(), 0);
    EXPECT_EQ(second->CurrentLayer(), -1);
}

} // namespace

namespace {

// The map is another program's window: a modal window of the program leaves it usable.
TEST_F(Windows, TheMapStaysUsableUnderAModalWindowOfTheProgram)
{
    SimGis sim(SimGis::Options{true});
    auto starter = openMap(sim);
    MapWindow* window = sim.app()->mapWindow();
    // The window must be on screen before the dialog opens, since the click below goes to its
    // native window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const ObjectHandle target = sim.app()->handle(0, 0);

    QDialog dialog;
    bool clicked = false;
    // exec() blocks until the dialog closes, so the click is queued beforehand and runs inside the
    // dialog's own event loop.
    QTimer::singleShot(0, &dialog, [&] {
        // QTRY_VERIFY leaves the lambda when it times out. The guard closes the dialog on that
        // path too; without it exec() would not return and the test would hang.
        auto close = qScopeGuard([&] { dialog.reject(); });
        // Blocked first, then freed by the window itself.
        QTRY_VERIFY_WITH_TIMEOUT(window->windowHandle()->transientParent() == dialog.windowHandle(), 3000);
        // Sent to the QWindow and not to the widget, so that the event takes the route on which Qt
        // applies modal blocking.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, window->centreOf(target));
        clicked = true;
    });
    dialog.exec();
    // Stays false if the wait timed out, which tells a blocked window apart from a click that
    // missed its object.
    EXPECT_TRUE(clicked);
    EXPECT_EQ(sim.app()->selection(), std::vector<ObjectHandle>{target});
    starter.reset();
    sim.postQuit(*sim.findWindow(Start));
    pump();
}

} // namespace
