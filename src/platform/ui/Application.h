#pragma once

#include <QApplication>

#include <atomic>
#include <thread>

class QSocketNotifier;

namespace land::ui {

// The program's application object: an exception that escapes an event handler is shown in
// an error box (a silent cancellation is not) instead of ending the program.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;
    bool notify(QObject* receiver, QEvent* event) override;

    // Blocks SIGTERM and SIGINT in the calling thread and so in every thread started after it:
    // called first in main, no library's thread (the database engine's) ever runs a handler
    // of its own for them, and only the waiter of quitOnTerminationSignals takes them.
    static void blockTerminationSignals();

    // SIGTERM and SIGINT end the run through the event loop: every loop, the modal forms'
    // included, is left, so start-up's own clean-up runs (a handler may only write a byte).
    void quitOnTerminationSignals();

private:
    void onTerminationSignal();
    void stopSignalWaiter();
    QSocketNotifier* signalNotifier_ = nullptr;
    std::thread signalWaiter_;
    std::atomic<bool> stopping_{false};
};

} // namespace land::ui
