#include "platform/ui/Application.h"

#include <QDialog>
#include <QTimer>
#include <csignal>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

// A termination signal while a modal form is open ends its loop and every loop under it,
// through the event loop, instead of being ignored. Once the run is ending no loop starts
// again, so each signal is tried in a test (and a process) of its own.
void expectTheLoopsLeftOn(int signal)
{
    auto* app = qobject_cast<land::ui::Application*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    // As the program does: blocked first, so the signal is the waiter's whatever thread the
    // system picks, and sent to the process as `kill` sends it.
    land::ui::Application::blockTerminationSignals();
    app->quitOnTerminationSignals();
    QDialog outer;
    QDialog inner;
    bool innerLeft = false;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [signal] { ::kill(::getpid(), signal); });
        inner.exec();
        innerLeft = true;
    });
    // A signal that would be ignored fails here instead of waiting for a person.
    QTimer::singleShot(5000, &outer, [&] { outer.done(42); });
    const int result = outer.exec();
    EXPECT_TRUE(innerLeft);
    EXPECT_NE(result, 42);
}

TEST(TerminationSignals, SigtermLeavesTheModalFormsLoops) { expectTheLoopsLeftOn(SIGTERM); }

TEST(TerminationSignals, SigintLeavesTheModalFormsLoops) { expectTheLoopsLeftOn(SIGINT); }

} // namespace
