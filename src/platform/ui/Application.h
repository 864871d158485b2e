#pragma once

#include <QApplication>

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

    // SIGTERM and SIGINT end the run through the event loop: every loop, the modal forms'
    // included, is left, so start-up's own clean-up runs (a handler may only write a byte).
    // Call again after a library that installs handlers of its own has been loaded.
    void quitOnTerminationSignals();

private:
    void onTerminationSignal();
    QSocketNotifier* signalNotifier_ = nullptr;
};

} // namespace land::ui
