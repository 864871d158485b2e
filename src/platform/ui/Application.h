#pragma once

#include <QApplication>

namespace land::ui {

// The program's application object: an exception that escapes an event handler is shown in
// an error box (a silent cancellation is not) instead of ending the program.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace land::ui
