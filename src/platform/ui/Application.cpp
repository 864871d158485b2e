#include "Application.h"

#include "Messages.h"

#include <QSocketNotifier>
#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace land::ui {
namespace {

// The one pair of descriptors a signal handler may write to; the process has one application.
int signalPipe[2] = {-1, -1};

void writeSignalByte(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

Application::~Application()
{
    stopSignalWaiter();
    for (int& fd : signalPipe)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}

void Application::quitOnTerminationSignals()
{
    if (signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
        signalNotifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
        connect(signalNotifier_, &QSocketNotifier::activated, this, [this] { onTerminationSignal(); });
    }
    // Where the signals are not blocked (a program that did not block them first), a handler
    // takes them; where they are, the waiter does.
    struct sigaction action = {};
    action.sa_handler = writeSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    if (!signalWaiter_.joinable()) {
        signalWaiter_ = std::thread([this] {
            const sigset_t set = terminationSignals();
            pthread_sigmask(SIG_BLOCK, &set, nullptr); // sigwait takes only blocked signals
            for (;;) {
                int signal = 0;
                if (sigwait(&set, &signal) != 0) continue;
                if (stopping_) return;
                writeSignalByte(signal);
            }
        });
    }
}

void Application::blockTerminationSignals()
{
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void Application::stopSignalWaiter()
{
    if (!signalWaiter_.joinable()) return;
    stopping_ = true;
    pthread_kill(signalWaiter_.native_handle(), SIGTERM);
    signalWaiter_.join();
}

void Application::onTerminationSignal()
{
    char byte = 0;
    [[maybe_unused]] const auto got = ::read(signalPipe[1], &byte, 1);
    // exit() leaves every event loop of the thread, so the modal forms' own exec() return too.
    QCoreApplication::exit(0);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showUnhandled(std::current_exception());
        return true;
    }
}

} // namespace land::ui
