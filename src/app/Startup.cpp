// Start-up: every form is made once, in one fixed order; the subsystems meet through the card
// entry registry; the main window's close ends the run.

#include "Startup.h"

#include "core_forms/AddServer.h"
#include "core/AppPaths.h"
#include "core_forms/Uni_AdminRole.h"
#include "core_forms/Uni_Calls.h"
#include "core/Session.h"
#include "core_forms/Uni_Connect.h"
#include "core/Uni_DM.h"
#include "core/ProgramHelp.h"
#include "core/Uni_History.h"
#include "core_forms/Uni_Log_Data.h"
#include "core_forms/Uni_Main.h"
#include "core/Uni_Message.h"
#include "core_forms/Uni_Options.h"
#include "platform/db/DbError.h"
#include "platform/ui/Application.h"
#include "platform/ui/Messages.h"
#include "reference/ReferenceEntries.h"
#include "reference/Uni_Address_Plan.h"
#include "reference/Uni_Find_Address_Plan.h"
#include "reference/Uni_Kolkhoz.h"
#include "reference/Uni_OKATO.h"
#include "reference/Uni_Settle.h"
#include "reference/Uni_Unit.h"
#include "reference/Uni_Simple_Guide_Form.h"
#include "reference/Uni_Tree_Guide_Form.h"
#include "reports/MapSelectionTable.h"
#include "reports/Uni_Report.h"
#include "reports/Uni_ReportOptions.h"
#include "subjects/Uni_Doc.h"
#include "subjects/Uni_Find2.h"
#include "subjects/Uni_Doc_Resolution.h"
#include "subjects/Uni_Person.h"
#include "subjects/Uni_Enterprise.h"
#include "subjects/Uni_Right.h"
#include "subjects/SubjectsEntries.h"
#include "land/FindTree.h"
#include "land/Uni_Land.h"
#include "land/Uni_Object.h"
#include "forms/CardEntries.h"
#include "maplink/Uni_Load_Quillon.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <functional>
#include <vector>

namespace land::app {
namespace {

// The order in which the forms come to life, each once for the run. The data module's
// datasets use the connection form's connection, so the connection form is first.
const std::vector<std::function<void()>>& creationOrder()
{
    static const std::vector<std::function<void()>> order = {
        [] { core::fConnect(); },
        [] { core::fMain(); },
        [] { subjects::fEnterprise(); },
        [] { subjects::fPerson(); },
        [] { plots::fObject(); },
        [] { plots::fLand(); },
        [] { reference::createSimpleGuideForm(core::programHelp()); },
        [] { core::createDM(core::session().transaction()); },
        [] { reference::createTreeGuideForm(core::programHelp()); },
        [] { core::fOptions(); },
        [] { subjects::fDoc(); },
        [] { subjects::fDoc_Resolution(); },
        [] { subjects::fRight(); },
        [] { reference::createAddressPlanForm(core::programHelp()); },
        [] { reference::fUnit(); },
        [] { core::fAdminRole(); },
        [] { plots::Find_Tree_num(); },
        [] { reports::fReport(); },
        [] { reference::createSettleForm(core::programHelp()); },
        [] { reference::createKolkhozForm(core::programHelp()); },
        [] { core::fLog_Data(); },
        [] { core::Add_Server_Name(); },
        [] { core::fCalls(); },
        [] { reference::fFindAddressPlan(); },
        [] { reference::createFormOKato(core::programHelp()); },
        [] { subjects::FormFind(); },
        [] { core::fHistory(); },
        [] { core::fMessage(); },
        [] { reports::fReportOptions(); },
    };
    return order;
}

// The flat guide's "Расширенный поиск" over persons or legal entities.
void wireGuideSearch()
{
    reference::fSimple_Guide_Form().extendedSearch = [](db::DataSet& list) {
        const bool persons = list.name() == QLatin1String("dstPerson");
        forms::cardEntries().showSearch(
            list, persons ? QStringLiteral(": Физическое лицо") : QStringLiteral(": Юридическое лицо"),
            [persons](double id) {
                if (persons) reference::FilterPersonGuide(id);
                else reference::FilterEnterpriseGuide(id);
                QApplication::restoreOverrideCursor();
            });
    };
}

// The reports form's "Выбрать участки на карте" and the selection its runs read.
void wireReportMap()
{
    reports::ReportMapLink& link = reports::fReport().mapLink;
    link.started = [] { return maplink::mapLink().isOpen(); };
    link.raise = [] { maplink::mapLink().showMapWindow(gis::IWindowSystem::Show::Maximized); };
    link.open = [] {
        maplink::MapLink& map = maplink::mapLink();
        if (!map.OpenMap(core::programDir())) return false;
        map.RenameMapWindow(QString::fromUtf8(maplink::MapWindowTitle));
        map.Timer_Karta->start();
        return true;
    };
    link.connectEvents = [] {
        maplink::MapLink& map = maplink::mapLink();
        map.ConnectMapEvents(map.MapEventSink);
    };
    static reports::StarterMapSelection selection([] { return maplink::mapLink().MapStarter.get(); });
    link.selection = [] { return &selection; };
}

} // namespace

void createForms()
{
    for (const auto& create : creationOrder()) create();
}

void wireSubsystems()
{
    core::fOptions().workingDateShown = [](const QString& text) { core::fMain().setWorkingDateText(text); };
    core::fOptions().loginServer = [] { return core::fConnect().edAppServer->text(); };
    reference::registerEntries();
    subjects::registerEntries();
    plots::registerEntries();
    // There is no GIS application on this platform: the program's stand-in shows the map.
    maplink::mapLink().useStandIn(true);
    wireReportMap();
    wireGuideSearch();
}

void connectProgramEnd()
{
    QObject::connect(&core::fMain(), &core::TfMain::closed, qApp, [] { endProgram(); });
    QObject::connect(&core::fConnect(), &QDialog::finished, qApp, [] { endProgram(); });
}

void endProgram()
{
    maplink::MapLink& map = maplink::mapLink();
    map.Timer_Karta->stop();
    ui::guarded([&map] {
        if (map.isOpen()) map.CloseLink();
    });
    // Not quit(): that asks every window first, and the map's window would keep the run alive.
    QCoreApplication::exit(0);
}

} // namespace land::app
