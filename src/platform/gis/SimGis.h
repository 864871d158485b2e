#pragma once

#include "platform/gis/Gis.h"
#include "platform/gis/MapProject.h"

#include <QObject>
#include <QStringList>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace land::gis {

class MapWindow;
class SimWorld;

// Every operation of the stand-in, for the journal and for fault injection.
enum class Op {
    Create,
    OpenProject, CloseMap, StartMap, FindInLayer, SelectedObject, SetObjectGuid, SetCurrentLayer,
    LeaveCurrentLayer, ShowObject, ObjectGuid, SetLayerMode, CurrentLayer, FindInAllLayers,
    ShowSemanticData, SaveLayer, ProjectPath, SelectedCount, ObjectArea,
    FindConnectionPoint, Advise, Unadvise,
    OnGetSemanticData,  // a pick delivered to an advised sink
    FindWindow, WindowTitle, SetWindowTitle, ShowWindow, SendToBottom, PostQuit,
};
QString opName(Op op);

struct SimCall {
    Op op;
    QString text;   // "SetCurrentLayer(3)", "CurrentLayer() = 3", "SaveLayer() failed"
    bool failed = false;
};

// One running GIS application, as a process the program reaches through starter objects. It
// outlives the starter objects: releasing them does not end it, a quit message to its window
// does.
class SimMapApp {
public:
    explicit SimMapApp(SimWorld& world);
    ~SimMapApp();
    SimMapApp(const SimMapApp&) = delete;
    SimMapApp& operator=(const SimMapApp&) = delete;

    bool isRunning() const { return running_; }
    bool isStarted() const { return started_; }
    const MapProject& project() const { return project_; }
    const QString& projectPath() const { return path_; }
    int currentLayer() const { return current_; }
    int layerMode(int layer) const;           // 0 until SetLayerMode
    bool isModified() const { return project_ != saved_; }

    // Objects by handle; a handle stays the same until another project is opened.
    ObjectHandle handle(int layer, int index) const;  // 0 when there is no such object
    const MapObject* object(ObjectHandle h) const;
    std::optional<std::pair<int, int>> position(ObjectHandle h) const;  // layer, index
    ObjectHandle findHandle(const QString& guid) const;                 // 0 when none

    // The user's selection on the map, in the order it was made.
    const std::vector<ObjectHandle>& selection() const { return selection_; }
    void setSelection(std::vector<ObjectHandle> handles);

    // The user picks an object: OnGetSemanticData reaches every sink advised at the moment of
    // delivery, through the event loop, never from inside this call.
    void pick(const QString& guid);
    // A click on the map: selects the object (added to the selection when extending) and, when
    // it has a GUID, picks it.
    void click(ObjectHandle h, bool extend);

    // The user closes the main window. While a program holds the application, it shows its
    // warning window and stays; otherwise it ends.
    void userClose();

    // The ten strings of the last ShowSemanticData.
    const std::optional<std::array<QString, 10>>& semanticData() const { return semantic_; }
    int sinkCount() const { return static_cast<int>(sinks_.size()); }
    int holders() const { return holders_; }
    std::optional<IWindowSystem::WindowId> mainWindow() const { return mainWindow_; }
    MapWindow* mapWindow() const { return mapWindow_.get(); }

private:
    friend class SimStarter;
    friend class SimGis;
    void start();
    void openProject(const QString& path);
    void closeProject();
    void saveLayer();
    void quit();
    void deliver(const QString& guid);
    void changed();
    ObjectHandle checkedHandle(ObjectHandle h) const;  // throws InvalidArg
    void checkLayer(int layer) const;                  // throws InvalidArg

    struct WindowDeleter {
        void operator()(MapWindow* w) const;
    };

    SimWorld& world_;
    bool running_ = true;
    bool started_ = false;
    MapProject project_;
    MapProject saved_;     // the project as its file holds it
    QString path_;
    int current_ = -1;
    std::map<int, int> modes_;
    std::map<ObjectHandle, std::pair<int, int>> handles_;
    std::vector<ObjectHandle> selection_;
    std::optional<std::array<QString, 10>> semantic_;
    std::map<int, std::shared_ptr<IMain_Tracing>> sinks_;  // by cookie
    int nextCookie_ = 0;
    ObjectHandle nextHandle_ = 1000;  // never reused, so a handle from an earlier project is refused
    int holders_ = 0;      // starter objects alive
    std::optional<IWindowSystem::WindowId> mainWindow_;
    std::optional<IWindowSystem::WindowId> warningWindow_;
    std::unique_ptr<MapWindow, WindowDeleter> mapWindow_;
    std::unique_ptr<QObject> mailbox_;  // queued picks die with the application
};

// The GIS application in its place: a starter class that makes a new running application on
// every Create, the desktop's windows, a journal of every call and injectable faults.
class SimGis final : public CoQuillonStarter, public IWindowSystem {
public:
    struct Options {
        bool showWindows = false;  // a real map window per application, for a person at the screen
    };
    SimGis();
    explicit SimGis(Options options);
    ~SimGis() override;
    SimGis(const SimGis&) = delete;
    SimGis& operator=(const SimGis&) = delete;

    std::shared_ptr<IQuillonStarter> Create() override;

    std::optional<WindowId> findWindow(const QString& title) override;
    QString windowTitle(WindowId window, int maxLength = 255) override;
    bool setWindowTitle(WindowId window, const QString& title) override;
    bool showWindow(WindowId window, Show how) override;
    bool sendToBottom(WindowId window) override;
    bool postQuit(WindowId window) override;

    // Faults: the call fails (status calls and direct calls alike throw GisError; Create as an
    // unregistered class, FindConnectionPoint as a missing connection point).
    void failAlways(Op op);
    void failNext(Op op, int times = 1);
    void clearFaults();

    const std::vector<SimCall>& journal() const;
    QStringList journalTexts() const;
    QStringList journalTexts(const std::set<Op>& only) const;
    void clearJournal();

    // The most recently created application that still runs; nullptr when none.
    SimMapApp* app() const;
    int runningApps() const;

    // Windows of the desktop, including other programs' ones that tests place.
    struct WindowInfo {
        QString title;
        Show state = Show::Normal;
        bool atBottom = false;
    };
    WindowId addStrayWindow(const QString& title);
    std::optional<WindowInfo> window(WindowId id) const;
    std::optional<WindowInfo> window(const QString& title) const;

private:
    std::shared_ptr<SimWorld> world_;
};

} // namespace land::gis
