#include "Application.h"

#include "Messages.h"

namespace land::ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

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
