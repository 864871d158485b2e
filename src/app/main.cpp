// The program: the installation settings, every form, then the event loop until the main
// window closes. The connection form is the main form.

#include "Startup.h"
#include "core/AppPaths.h"
#include "core/Session.h"
#include "core_forms/Uni_Connect.h"
#include "core/Uni_DM.h"
#include "platform/db/DbError.h"
#include "platform/ui/Application.h"
#include "platform/ui/Messages.h"

#include <exception>

int main(int argc, char** argv)
{
    using namespace land;
    ui::Application::blockTerminationSignals();
    ui::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("land-register"));
    app.setQuitOnLastWindowClosed(false);

    try {
        core::session().installation = core::Installation::load(core::installationFilePath());
    } catch (const std::exception& e) {
        ui::ShowError(QString::fromUtf8(e.what()));
        return 1;
    }
    app::createForms();
    app::connectProgramEnd();
    app::wireSubsystems();
    app.quitOnTerminationSignals();
    core::fConnect().show();
    const int rc = app.exec();

    // An ending run commits; the connection goes before the engine's own clean-up.
    try {
        core::destroyDM();
        core::session().database().disconnect();
    } catch (const db::DbError&) {
    }
    return rc;
}
