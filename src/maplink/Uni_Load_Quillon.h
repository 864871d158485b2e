#pragma once

#include "platform/gis/Gis.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QTimer;

namespace land::gis {
class SimGis;
}

namespace land::maplink {

// The title the program gives the GIS application's main window once it holds it; the land
// card, the callback, the watchdog and the reports find that window by it.
inline constexpr const char* MapWindowTitle = "Terrica-Kestrel";

class MapLink;

// The program's automation object: the GIS application calls it when the user picks an
// object on the map. It answers through the handler the land card installs on its link.
class TMain_Tracing final : public gis::IMain_Tracing {
public:
    explicit TMain_Tracing(MapLink& link) : link_(link) {}
    qint32 OnGetSemanticData(const QString& fguid) override;

private:
    MapLink& link_;
};

// The link between the program and the GIS application, shared by the land card, the
// callback and the reports: the starter object, the advised callback object, the watchdog
// and the routines that open, retitle and connect the map.
class MapLink : public QObject {
    Q_OBJECT
public:
    MapLink();
    ~MapLink() override;

    // The starter object; empty: no link to the map.
    std::shared_ptr<gis::IQuillonStarter> MapStarter;
    // The callback object, made on first use and kept for the run; advised to every starter.
    std::shared_ptr<gis::IMain_Tracing> MapEventSink;
    // The advise cookie of the starter that holds MapEventSink now (0: not advised).
    int MapEventCookie = 0;
    // The watchdog (500 ms, off until a map is opened): notices that the user closed the GIS
    // application while the program held it.
    QTimer* Timer_Karta;

    // Reads the project's path from the settings file ([DIRMAP] DIRMAP), closes an earlier
    // link, creates a new starter into MapStarter, starts the application and opens the
    // project. A missing project file or any failed call is answered with "Ошибка при открытии
    // карты! ..." and leaves no link (MapStarter empty, the application asked to end).
    // True when the map is open. Dir is not used.
    bool OpenMap(const QString& Dir);
    // Writes the project now loaded into the settings file ([DirMap] DirMap) when it differs
    // from the one kept there. Errors reach the caller. Dir is not used: the settings file is
    // the program's own.
    void SaveMapDir(const QString& Dir);
    // Makes Sink when it is empty and advises it to MapStarter's connection point, once per
    // starter. Throws GisError without a link or a connection point.
    void ConnectMapEvents(std::shared_ptr<gis::IMain_Tracing>& Sink);
    // Gives the application's window, found by its starting title "Terrica", the title Title
    // in place of that word, waiting a few seconds for the window to appear. False when no
    // such window came.
    bool RenameMapWindow(const QString& Title);

    // Ends the link: saves the project's path, leaves the current layer, closes the map,
    // withdraws the callback object and asks the application to end; the watchdog stops.
    // Errors of the application on the way are passed over.
    void CloseLink();

    bool isOpen() const { return MapStarter != nullptr; }
    // The application's window, by MapWindowTitle, shown the given way; false when absent.
    bool showMapWindow(gis::IWindowSystem::Show how);
    bool mapWindowExists();

    // The program's answer to a pick (the land card installs it). Without one, a pick is
    // answered with "Нет данных!".
    using SemanticHandler = std::function<qint32(const QString& fguid)>;
    void setSemanticHandler(SemanticHandler handler) { handler_ = std::move(handler); }
    qint32 answerPick(const QString& fguid);

    // The GIS application in use: its starter class and the desktop's windows. Not owned;
    // without one the link uses a stand-in of its own that shows no windows.
    void setBackend(gis::CoQuillonStarter* starters, gis::IWindowSystem* windows);
    // The program's own stand-in for the GIS application; with windows, a person at the
    // screen sees the map and picks on it.
    void useStandIn(bool showWindows);
    gis::IWindowSystem& windows();
    // The settings file that keeps the project's path (the program's own unless a test sets it).
    void setSettingsFile(const QString& path) { settingsFile_ = path; }
    QString settingsFile() const;
    // How long RenameMapWindow waits for the window.
    void setRenameWait(int milliseconds) { renameWaitMs_ = milliseconds; }

    // One tick of the watchdog.
    void watchdogTick();

signals:
    // The watchdog ended the link: the land card's map items go back to "Открыть карту".
    void linkLost();

private:
    gis::CoQuillonStarter& starters();
    QString projectPath() const;
    void dropLink();

    gis::CoQuillonStarter* starters_ = nullptr;
    gis::IWindowSystem* windows_ = nullptr;
    std::unique_ptr<gis::SimGis> ownBackend_;
    std::weak_ptr<gis::IQuillonStarter> advisedTo_;
    SemanticHandler handler_;
    QString settingsFile_;
    int renameWaitMs_ = 5000;
};

// The one link of the program.
MapLink& mapLink();

} // namespace land::maplink
