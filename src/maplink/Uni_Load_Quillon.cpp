/*
 * Drives an external GIS application through a starter object and through its top-level windows,
 * which are found by title. OpenMap creates the starter and loads the project named in the
 * settings file; ConnectMapEvents and RenameMapWindow are separate steps that the caller takes
 * afterwards. Picks come back through TMain_Tracing into answerPick, which hands them to the
 * installed handler. A link ends through CloseLink, through a failed OpenMap or through the
 * watchdog, and all three go through dropLink, which clears the starter, cookie and advised mark
 * together.
 */
#include "Uni_Load_Quillon.h"

#include "core/AppPaths.h"
#include "platform/gis/SimGis.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Messages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

namespace land::maplink {
namespace {

using gis::IWindowSystem;

const QString kOpenFailed =
    QStringLiteral("Ошибка при открытии карты! Не найден файл проекта, по указанному пути из  ini файла");

QString title(const char* text) { return QString::fromUtf8(text); }

// The application's failures on the way out do not stop the program from letting go of it.
template <typename F>
void passOver(const char* what, F&& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        qWarning().noquote() << "map link:" << what << "failed:" << e.what();
    }
}

} // namespace

// The result travels back to the GIS application as a status code, so answerPick turns exceptions
// into codes.
qint32 TMain_Tracing::OnGetSemanticData(const QString& fguid) { return link_.answerPick(fguid); }

MapLink::MapLink() : Timer_Karta(new QTimer(this))
{
    // The timer is only set up here; neither the constructor nor OpenMap starts it.
    Timer_Karta->setObjectName(QStringLiteral("Timer_Karta"));
    Timer_Karta->setInterval(500);
    connect(Timer_Karta, &QTimer::timeout, this, &MapLink::watchdogTick);
}

// Defined here, where SimGis is a complete type: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
MapLink::~MapLink() = default;

void MapLink::setBackend(gis::CoQuillonStarter* starters, gis::IWindowSystem* windows)
{
    starters_ = starters;
    windows_ = windows;
}

void MapLink::useStandIn(bool showWindows)
{
    ownBackend_ = std::make_unique<gis::SimGis>(gis::SimGis::Options{showWindows});
    setBackend(ownBackend_.get(), ownBackend_.get());
}

gis::CoQuillonStarter& MapLink::starters()
{
    if (!starters_) {
        if (!ownBackend_) ownBackend_ = std::make_unique<gis::SimGis>();
        return *ownBackend_;
    }
    return *starters_;
}

gis::IWindowSystem& MapLink::windows()
{
    if (!windows_) {
        if (!ownBackend_) ownBackend_ = std::make_unique<gis::SimGis>();
        return *ownBackend_;
    }
    return *windows_;
}

QString MapLink::settingsFile() const
{
    return settingsFile_.isEmpty() ? core::settingsFilePath() : settingsFile_;
}

QString MapLink::projectPath() const
{
    try {
        return ini::IniFile(settingsFile()).readString(QStringLiteral("DIRMAP"), QStringLiteral("DIRMAP"));
    } catch (const ini::IniError& e) {
        // An unreadable settings file yields an empty path, which OpenMap treats like an absent
        // project: the map starts empty.
        qWarning().noquote() << "map link: the settings file cannot be read:" << e.what();
        return {};
    }
}

bool MapLink::OpenMap(const QString& /*Dir*/)
{
    // A second application beside the first would hold the same project.
    if (MapStarter) CloseLink();
    // Read only after CloseLink, which may itself write the project path to the settings file.
    const QString path = projectPath();
    try {
        MapStarter = starters().Create();
        MapEventCookie = 0;
        advisedTo_.reset();
        MapStarter->StartMap();
        // Without a project file the map runs empty: the project the user opens there is
        // learnt by SaveMapDir.
        if (path.isEmpty() || !QFileInfo(path).isFile()) return true;
        MapStarter->OpenProject(path);
        MapStarter->SetCurrentLayer(0);
        MapStarter->SetLayerMode(MapStarter->CurrentLayer(), 1);
        MapStarter->ShowObject(1);
        return true;
    } catch (const std::exception& e) {
        qWarning().noquote() << "map link: opening the map failed:" << e.what();
        // No half-open link: the application started for nothing is asked to end.
        if (MapStarter) {
            auto starter = MapStarter;
            passOver("CloseMap", [&] { starter->CloseMap(0); });
        }
        dropLink();
        // Looked up by the starting title, because RenameMapWindow has not yet run for this
        // application.
        if (auto w = windows().findWindow(title(gis::StartWindowTitle))) windows().postQuit(*w);
        ui::ShowNotice(kOpenFailed, QString::fromUtf8(ui::kErrorCaption));
        return false;
    }
}

void MapLink::SaveMapDir(const QString& /*Dir*/)
{
    if (!MapStarter) return;
    const QString loaded = MapStarter->ProjectPath().toString();
    // An application without a project says nothing about where the map is.
    if (loaded.isEmpty()) return;
    ini::IniFile file(settingsFile());
    if (file.readString(QStringLiteral("DirMap"), QStringLiteral("DirMap")) != loaded)
        file.writeString(QStringLiteral("DirMap"), QStringLiteral("DirMap"), loaded);
}

void MapLink::ConnectMapEvents(std::shared_ptr<gis::IMain_Tracing>& Sink)
{
    if (!MapStarter) throw gis::GisError(gis::hr::Fail, QStringLiteral("no link to the map"));
    if (!Sink) Sink = std::make_shared<TMain_Tracing>(*this);
    // Each application started anew must be told where to send its picks.
    if (advisedTo_.lock() == MapStarter) return;
    // If this throws, advisedTo_ keeps its old value and a later call tries again. As a weak
    // pointer it does not keep a closed starter alive, nor can it match a new starter that reuses
    // the address.
    MapEventCookie = MapStarter->FindConnectionPoint(gis::IID_IMain_Tracing).Advise(Sink);
    advisedTo_ = MapStarter;
}

bool MapLink::RenameMapWindow(const QString& Title)
{
    const QString start = title(gis::StartWindowTitle);
    // The application may show its window a moment after it has started.
    QDeadlineTimer deadline(renameWaitMs_);
    auto window = windows().findWindow(start);
    // User input is held back while other events run. Each round sleeps at least 50 ms, so the
    // default wait of 5000 ms allows about 100 tries at most.
    while (!window && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(50);
        window = windows().findWindow(start);
    }
    if (!window) return false;
    QString text = windows().windowTitle(*window, 255);
    const qsizetype at = text.indexOf(start);
    if (at < 0) return false;
    // Only the first occurrence is replaced and the rest of the title stays: with Title
    // "Terrica-Kestrel", "Terrica" becomes "Terrica-Kestrel".
    text.replace(at, start.size(), Title);
    return windows().setWindowTitle(*window, text);
}

void MapLink::CloseLink()
{
    // Stopped first, so that no watchdog tick takes part in the closing.
    Timer_Karta->stop();
    if (MapStarter) {
        auto starter = MapStarter;
        // Has to come before CloseMap and dropLink, since the path is asked from the starter while
        // its project is still loaded.
        passOver("SaveMapDir", [&] { SaveMapDir(core::programDir()); });
        showMapWindow(IWindowSystem::Show::Maximized);
        passOver("CloseMap", [&] {
            if (starter->CurrentLayer() != -1) starter->LeaveCurrentLayer();
            starter->CloseMap(0);
        });
    }
    dropLink();
    if (auto w = windows().findWindow(title(MapWindowTitle))) {
        windows().showWindow(*w, IWindowSystem::Show::Minimized);
        windows().postQuit(*w);
    }
}

void MapLink::dropLink()
{
    // The cookie has meaning only for the starter that issued it, hence the check against
    // advisedTo_. MapEventSink is left alone and can be advised to the next starter.
    if (MapStarter && MapEventCookie != 0 && advisedTo_.lock() == MapStarter) {
        auto starter = MapStarter;
        const int cookie = MapEventCookie;
        passOver("Unadvise", [&] { starter->FindConnectionPoint(gis::IID_IMain_Tracing).Unadvise(cookie); });
    }
    MapStarter.reset();
    MapEventCookie = 0;
    advisedTo_.reset();
}

bool MapLink::showMapWindow(IWindowSystem::Show how) { return windows().showByTitle(title(MapWindowTitle), how); }

bool MapLink::mapWindowExists() { return windows().exists(title(MapWindowTitle)); }

qint32 MapLink::answerPick(const QString& fguid)
{
    try {
        if (handler_) return handler_(fguid);
        ui::ShowNotice(QStringLiteral("Нет данных!"));
        return gis::hr::Ok;
    } catch (const gis::GisError& e) {
        // A GisError keeps its own code; any other standard exception is reported as the general
        // failure code.
        qWarning().noquote() << "map link: answering a pick failed:" << e.what();
        return e.code();
    } catch (const std::exception& e) {
        qWarning().noquote() << "map link: answering a pick failed:" << e.what();
        return gis::hr::Fail;
    }
}

void MapLink::watchdogTick()
{
    try {
        // Another program's window of that title is none of the watchdog's business.
        if (!MapStarter) {
            Timer_Karta->stop();
            return;
        }
        IWindowSystem& w = windows();
        const auto warning = w.findWindow(title(gis::WarningWindowTitle));
        // The warning window is the sign that the user tried to close the application; without it
        // a tick changes nothing.
        if (!warning) return;
        w.sendToBottom(*warning);
        w.showWindow(*warning, IWindowSystem::Show::Hidden);
        const auto main = w.findWindow(title(MapWindowTitle));
        if (!main) return;
        // The user closed the application while the program held it: let go of it and let it
        // end, rather than leave a hidden application holding the project.
        Timer_Karta->stop();
        w.showWindow(*main, IWindowSystem::Show::Hidden);
        if (auto starter = MapStarter) passOver("CloseMap", [&] { starter->CloseMap(0); });
        dropLink();
        w.postQuit(*main);
        // Emitted after dropLink, so slots already see isOpen() as false, and before the message,
        // so they need not wait for the user to answer it.
        emit linkLost();
        ui::ShowInfo(QStringLiteral("Неверное завершение приложения Terrica-Kestrel!"));
    } catch (const std::exception& e) {
        qWarning().noquote() << "map link: watchdog:" << e.what();
    }
}

MapLink& mapLink()
{
    // Created on first use and never deleted, so its destructor does not run during static
    // destruction at exit. Its timer belongs to the thread that makes the first call.
    static MapLink* link = new MapLink;
    return *link;
}

} // namespace land::maplink
