/*
 * Simulates a GIS application, the starter object a program drives it through, and the desktop
 * windows around them, all in one process. SimGis::Create makes a SimMapApp and returns a
 * SimStarter on it; each starter method passes through SimStarter::call, which journals it and
 * applies faults before the application is touched. Picks travel the other way: click queues
 * deliver, which calls the advised sinks. Applications, windows, journal and faults sit in one
 * shared SimWorld. StartMap has to come before work on a project, and opening a project leaves no
 * layer current until SetCurrentLayer.
 */
#include "platform/gis/SimGis.h"

#include "platform/gis/MapWindow.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <type_traits>

namespace land::gis {

// The message is held as UTF-8, so reading it back takes QString::fromStdString.
GisError::GisError(qint32 code, const QString& message)
    : std::runtime_error(message.toStdString()), code_(code)
{
}

// Built on the two virtual calls, so with SimGis a hit leaves two journal entries and a miss only
// the findWindow one.
bool IWindowSystem::showByTitle(const QString& title, Show how)
{
    const auto w = findWindow(title);
    return w && showWindow(*w, how);
}

// The starter's journal texts begin with these names, so renaming one changes what journalTexts
// returns. The switch has no default, which lets a compiler warn about an enumerator without a
// name.
QString opName(Op op)
{
    switch (op) {
    case Op::Create: return QStringLiteral("Create");
    case Op::OpenProject: return QStringLiteral("OpenProject");
    case Op::CloseMap: return QStringLiteral("CloseMap");
    case Op::StartMap: return QStringLiteral("StartMap");
    case Op::FindInLayer: return QStringLiteral("FindInLayer");
    case Op::SelectedObject: return QStringLiteral("SelectedObject");
    case Op::SetObjectGuid: return QStringLiteral("SetObjectGuid");
    case Op::SetCurrentLayer: return QStringLiteral("SetCurrentLayer");
    case Op::LeaveCurrentLayer: return QStringLiteral("LeaveCurrentLayer");
    case Op::ShowObject: return QStringLiteral("ShowObject");
    case Op::ObjectGuid: return QStringLiteral("ObjectGuid");
    case Op::SetLayerMode: return QStringLiteral("SetLayerMode");
    case Op::CurrentLayer: return QStringLiteral("CurrentLayer");
    case Op::FindInAllLayers: return QStringLiteral("FindInAllLayers");
    case Op::ShowSemanticData: return QStringLiteral("ShowSemanticData");
    case Op::SaveLayer: return QStringLiteral("SaveLayer");
    case Op::ProjectPath: return QStringLiteral("ProjectPath");
    case Op::SelectedCount: return QStringLiteral("SelectedCount");
    case Op::ObjectArea: return QStringLiteral("ObjectArea");
    case Op::FindConnectionPoint: return QStringLiteral("FindConnectionPoint");
    case Op::Advise: return QStringLiteral("Advise");
    case Op::Unadvise: return QStringLiteral("Unadvise");
    case Op::OnGetSemanticData: return QStringLiteral("OnGetSemanticData");
    case Op::FindWindow: return QStringLiteral("findWindow");
    case Op::WindowTitle: return QStringLiteral("windowTitle");
    case Op::SetWindowTitle: return QStringLiteral("setWindowTitle");
    case Op::ShowWindow: return QStringLiteral("showWindow");
    case Op::SendToBottom: return QStringLiteral("sendToBottom");
    case Op::PostQuit: return QStringLiteral("postQuit");
    }
    return QStringLiteral("?");
}

namespace {

QString showName(IWindowSystem::Show how)
{
    switch (how) {
    case IWindowSystem::Show::Normal: return QStringLiteral("Normal");
    case IWindowSystem::Show::Maximized: return QStringLiteral("Maximized");
    case IWindowSystem::Show::Minimized: return QStringLiteral("Minimized");
    case IWindowSystem::Show::Hidden: return QStringLiteral("Hidden");
    }
    return QStringLiteral("?");
}

// The result code an injected fault carries when SimStarter::call raises it; operations without a
// case of their own get the general failure.
qint32 faultCode(Op op)
{
    switch (op) {
    case Op::Create: return hr::ClassNotRegistered;
    case Op::FindConnectionPoint: return hr::NoConnectionPoint;
    default: return hr::Fail;
    }
}

} // namespace

// What the applications, the starter objects and the desktop share: the windows, the journal
// and the faults. Kept alive by whoever still holds a starter object.
class SimWorld {
public:
    using WindowId = IWindowSystem::WindowId;
    // The desktop's record of one window. It exists with or without a real widget, so window calls
    // give the same answers when nothing is shown on screen. The QPointer turns null once the
    // widget is deleted.
    struct Window {
        QString title;
        IWindowSystem::Show state = IWindowSystem::Show::Normal;
        bool atBottom = false;
        SimMapApp* owner = nullptr;  // nullptr: another program's window
        QPointer<QWidget> widget;
    };

    explicit SimWorld(SimGis::Options o) : options(o) {}
    // Each application still running removes its windows from the map as it is destroyed, so this
    // has to happen while the map exists.
    ~SimWorld()
    {
        // The applications leave the desktop before it goes.
        apps.clear();
    }

    // Returns an index rather than a reference: further calls may be journalled before this one
    // finishes, and growing the vector would leave a reference dangling.
    size_t record(Op op, QString text)
    {
        journal.push_back({op, std::move(text), false});
        return journal.size() - 1;
    }
    void markFailed(size_t entry)
    {
        journal[entry].failed = true;
        journal[entry].text += QStringLiteral(" failed");
    }

    // Asking uses up one pending failure. After failNext(op, 2) the first two calls return true,
    // the second also erases the entry, and the third returns false. A permanent fault is tested
    // first and leaves the count alone.
    bool shouldFail(Op op)
    {
        if (always.contains(op)) return true;
        auto it = next.find(op);
        if (it == next.end() || it->second <= 0) return false;
        if (--it->second == 0) next.erase(it);
        return true;
    }

    // Ids only count upwards, so the id of a window that is gone does not come to mean a later
    // one.
    WindowId addWindow(const QString& title, SimMapApp* owner, QWidget* widget)
    {
        const WindowId id = nextWindow++;
        windows[id] = {title, IWindowSystem::Show::Normal, false, owner, widget};
        if (widget) widget->setWindowTitle(title);
        return id;
    }

    // The pointer stays good while other windows are added, but not once this window is erased, as
    // quit does for all windows of its application.
    Window* find(WindowId id)
    {
        auto it = windows.find(id);
        return it == windows.end() ? nullptr : &it->second;
    }

    SimGis::Options options;
    std::vector<SimCall> journal;
    std::set<Op> always;
    std::map<Op, int> next;
    std::map<WindowId, Window> windows;
    WindowId nextWindow = 0x10010;
    std::vector<std::shared_ptr<SimMapApp>> apps;
};

// ---------------------------------------------------------------------------------------------
// The starter object: a handle on one running application.

class SimStarter final : public IQuillonStarter, public IConnectionPoint {
public:
    // Counts itself as a holder of the application; userClose refuses to end it while the count is
    // above zero. Copying is deleted below, since a copied starter would lower the count without
    // having raised it.
    SimStarter(std::shared_ptr<SimWorld> world, std::shared_ptr<SimMapApp> app)
        : world_(std::move(world)), app_(std::move(app))
    {
        ++app_->holders_;
    }
    ~SimStarter() override { --app_->holders_; }
    SimStarter(const SimStarter&) = delete;
    SimStarter& operator=(const SimStarter&) = delete;

private:
    // Guard for calls that need the map. StartMap and the three connection methods do without it,
    // so a sink can be advised before the map is started.
    void started() const
    {
        if (!app_->started_) throw GisError(hr::Fail, QStringLiteral("the map is not started"));
    }

    // Journals the call, refuses it when the application has ended or a fault is set, and
    // journals a direct result or a failure.
    template <typename F>
    decltype(auto) call(Op op, const QString& args, F&& body)
    {
        using R = decltype(body());
        // Recorded before any check, so refused calls show up in the journal too.
        const size_t entry = world_->record(op, opName(op) + u'(' + args + u')');
        try {
            // An ended application is reported ahead of an injected fault, so such a call does not
            // use up a failNext count.
            if (!app_->running_) throw GisError(hr::ServerUnavailable, QStringLiteral("the map application has ended"));
            if (world_->shouldFail(op)) throw GisError(faultCode(op), opName(op) + QStringLiteral(" failed"));
            if constexpr (std::is_void_v<R>) {
                body();
            } else if constexpr (std::is_reference_v<R>) {
                // A reference is passed on as it is; FindConnectionPoint needs this, and its entry
                // gets no result text.
                return body();
            } else {
                R result = body();
                if constexpr (std::is_same_v<R, QVariant>)
                    world_->journal[entry].text += QStringLiteral(" = ") + result.toString();
                else
                    world_->journal[entry].text += QStringLiteral(" = ") + QString::number(result);
                return result;
            }
        } catch (...) {
            // Marks the entry for refusals and for errors thrown by the body alike, then lets the
            // original exception reach the caller.
            world_->markFailed(entry);
            throw;
        }
    }

public:

    void OpenProject(const QString& path) override
    {
        call(Op::OpenProject, path, [&] {
            started();
            app_->openProject(path);
        });
    }
    void CloseMap(int mode) override
    {
        call(Op::CloseMap, QString::number(mode), [&] {
            started();
            app_->closeProject();
        });
    }
    void StartMap() override
    {
        call(Op::StartMap, {}, [&] { app_->start(); });
    }
    // Gives the zero-based position of the first match in the current layer, or -1 for no match,
    // no current layer or an empty GUID. The empty case must not search, as it would match the
    // first unbound object.
    int FindInLayer(const QString& guid) override
    {
        return call(Op::FindInLayer, guid, [&] {
            started();
            if (guid.isEmpty() || app_->current_ < 0) return -1;
            const auto& objects = app_->project_.layers[static_cast<size_t>(app_->current_)].objects;
            auto it = std::find_if(objects.begin(), objects.end(), [&](const MapObject& o) { return o.guid == guid; });
            return it == objects.end() ? -1 : static_cast<int>(it - objects.begin());
        });
    }
    // Positions follow the order of selection; one out of range gives 0 instead of an error.
    ObjectHandle SelectedObject(int index) override
    {
        return call(Op::SelectedObject, QString::number(index), [&] {
            started();
            const auto& sel = app_->selection_;
            return index >= 0 && static_cast<size_t>(index) < sel.size() ? sel[static_cast<size_t>(index)] : 0;
        });
    }
    // Changes the open project only. The file keeps the old GUID until SaveLayer runs with this
    // object's layer current.
    void SetObjectGuid(ObjectHandle object, const QString& guid) override
    {
        call(Op::SetObjectGuid, QStringLiteral("%1, %2").arg(object).arg(guid), [&] {
            started();
            const auto [layer, index] = app_->handles_.at(app_->checkedHandle(object));
            app_->project_.layers[static_cast<size_t>(layer)].objects[static_cast<size_t>(index)].guid = guid;
            app_->changed();
        });
    }
    // The selection is left as it is. An unknown layer throws before current_ changes, so the
    // former layer stays current.
    void SetCurrentLayer(int layer) override
    {
        call(Op::SetCurrentLayer, QString::number(layer), [&] {
            started();
            app_->checkLayer(layer);
            app_->current_ = layer;
            app_->changed();
        });
    }
    void LeaveCurrentLayer() override
    {
        call(Op::LeaveCurrentLayer, {}, [&] {
            started();
            app_->current_ = -1;
            app_->changed();
        });
    }
    // Selects the object at this position in the current layer, replacing the selection.
    void ShowObject(int index) override
    {
        call(Op::ShowObject, QString::number(index), [&] {
            started();
            if (app_->current_ < 0) throw GisError(hr::Fail, QStringLiteral("no layer is current"));
            // An index the layer lacks shows nothing: the program asks for object 1 right after
            // opening a project, whatever the layer holds.
            const ObjectHandle h = app_->handle(app_->current_, index);
            app_->setSelection(h ? std::vector<ObjectHandle>{h} : std::vector<ObjectHandle>{});
        });
    }
    QVariant ObjectGuid(ObjectHandle object) override
    {
        return call(Op::ObjectGuid, QString::number(object), [&] {
            started();
            return QVariant(app_->object(app_->checkedHandle(object))->guid);
        });
    }
    void SetLayerMode(int layer, int mode) override
    {
        call(Op::SetLayerMode, QStringLiteral("%1, %2").arg(layer).arg(mode), [&] {
            started();
            app_->checkLayer(layer);
            app_->modes_[layer] = mode;
        });
    }
    int CurrentLayer() override
    {
        return call(Op::CurrentLayer, {}, [&] {
            started();
            return app_->current_;
        });
    }
    // Packs the layer into the bits from 24 up and the position into the 24 below: layer 2,
    // position 5 gives 2 * 16777216 + 5 = 33554437. Positions must stay below 16777216 to keep out
    // of the layer bits. -1 means not found.
    int FindInAllLayers(const QString& guid) override
    {
        return call(Op::FindInAllLayers, guid, [&] {
            started();
            const ObjectHandle h = app_->findHandle(guid);
            if (!h) return -1;
            const auto [layer, index] = app_->handles_.at(h);
            // A caller takes it apart with >> 24 for the layer and & 0xFFFFFF for the position.
            return (layer << 24) | index;
        });
    }
    // Captions and values alternate in the array. The data stays on the map until the next call
    // replaces it or the project is closed.
    void ShowSemanticData(const std::array<QString, 10>& captionsAndValues) override
    {
        QStringList args(captionsAndValues.begin(), captionsAndValues.end());
        call(Op::ShowSemanticData, args.join(QStringLiteral(", ")), [&] {
            started();
            app_->semantic_ = captionsAndValues;
            app_->changed();
        });
    }
    void SaveLayer() override
    {
        call(Op::SaveLayer, {}, [&] {
            started();
            app_->saveLayer();
        });
    }
    QVariant ProjectPath() override
    {
        return call(Op::ProjectPath, {}, [&] {
            started();
            return QVariant(app_->path_);
        });
    }
    int SelectedCount() override
    {
        return call(Op::SelectedCount, {}, [&] {
            started();
            return static_cast<int>(app_->selection_.size());
        });
    }
    QVariant ObjectArea(ObjectHandle object) override
    {
        return call(Op::ObjectArea, QString::number(object), [&] {
            started();
            return QVariant(outlineArea(app_->object(app_->checkedHandle(object))->outline));
        });
    }
    // The starter is its own connection point, so the reference is valid only as long as the
    // starter lives.
    IConnectionPoint& FindConnectionPoint(const QUuid& iid) override
    {
        return call(Op::FindConnectionPoint, iid.toString(QUuid::WithBraces).toUpper(),
                    [&]() -> IConnectionPoint& {
                        if (iid != IID_IMain_Tracing)
                            throw GisError(hr::NoConnectionPoint, QStringLiteral("no connection point for that interface"));
                        return *this;
                    });
    }
    // The sink is registered with the application, not with this starter. Releasing the starter
    // without Unadvise leaves it connected, where it still receives picks and still keeps
    // userClose from ending the application.
    int Advise(std::shared_ptr<IMain_Tracing> sink) override
    {
        return call(Op::Advise, {}, [&] {
            if (!sink) throw GisError(hr::InvalidArg, QStringLiteral("no sink"));
            const int cookie = ++app_->nextCookie_;
            app_->sinks_[cookie] = std::move(sink);
            return cookie;
        });
    }
    // Once the application has ended, call refuses this with ServerUnavailable before the cookie
    // is looked up.
    void Unadvise(int cookie) override
    {
        call(Op::Unadvise, QString::number(cookie), [&] {
            if (app_->sinks_.erase(cookie) == 0)
                throw GisError(hr::NoConnection, QStringLiteral("no sink with that cookie"));
        });
    }

    // Order matters: members are destroyed in reverse, so app_ is released while the world that
    // the application refers to is still held.
    std::shared_ptr<SimWorld> world_;
    std::shared_ptr<SimMapApp> app_;
};

// ---------------------------------------------------------------------------------------------

SimMapApp::SimMapApp(SimWorld& world) : world_(world), mailbox_(std::make_unique<QObject>()) {}

// An application that was already ended has removed its windows and is not ended twice.
SimMapApp::~SimMapApp()
{
    if (running_) quit();
}

void SimMapApp::WindowDeleter::operator()(MapWindow* w) const
{
    // The window may be the one whose close started this; it goes once its event is over.
    w->detach();
    w->hide();
    w->deleteLater();
}

// A layer whose mode was not set since the project was opened reports 0.
int SimMapApp::layerMode(int layer) const
{
    auto it = modes_.find(layer);
    return it == modes_.end() ? 0 : it->second;
}

// The reverse of position, found by walking through the handles; 0 when the layer has no object at
// that index, a negative index included.
ObjectHandle SimMapApp::handle(int layer, int index) const
{
    for (const auto& [h, pos] : handles_)
        if (pos == std::pair{layer, index}) return h;
    return 0;
}

// Points into the open project, so it must not be kept across openProject or closeProject. Null
// for an unknown handle.
const MapObject* SimMapApp::object(ObjectHandle h) const
{
    const auto pos = position(h);
    return pos ? &project_.layers[static_cast<size_t>(pos->first)].objects[static_cast<size_t>(pos->second)] : nullptr;
}

std::optional<std::pair<int, int>> SimMapApp::position(ObjectHandle h) const
{
    auto it = handles_.find(h);
    if (it == handles_.end()) return std::nullopt;
    return it->second;
}

// Searches layer by layer in file order, so of several objects sharing a GUID the first one wins.
// An empty GUID means unbound and finds nothing.
ObjectHandle SimMapApp::findHandle(const QString& guid) const
{
    if (guid.isEmpty()) return 0;
    for (size_t l = 0; l < project_.layers.size(); ++l) {
        const auto& objects = project_.layers[l].objects;
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i].guid == guid) return handle(static_cast<int>(l), static_cast<int>(i));
    }
    return 0;
}

// Handles that the open project does not know are dropped without an error; the rest keep their
// order, which SelectedObject relies on.
void SimMapApp::setSelection(std::vector<ObjectHandle> handles)
{
    std::erase_if(handles, [this](ObjectHandle h) { return !handles_.contains(h); });
    selection_ = std::move(handles);
    changed();
}

// Queued, so sinks run from the event loop after the click has been handled, not inside it. The
// mailbox is the context object: when it is destroyed with the application, pending deliveries go
// with it and the captured this is not used.
void SimMapApp::pick(const QString& guid)
{
    QMetaObject::invokeMethod(mailbox_.get(), [this, guid] { deliver(guid); }, Qt::QueuedConnection);
}

// A plain click on an object selects it alone; with extend it is appended, and an object already
// selected stays selected. A click on empty ground clears the selection unless extend is set. Only
// an object with a GUID is picked.
void SimMapApp::click(ObjectHandle h, bool extend)
{
    const MapObject* o = object(h);
    if (!o) {
        if (!extend) setSelection({});
        return;
    }
    std::vector<ObjectHandle> sel = extend ? selection_ : std::vector<ObjectHandle>{};
    if (std::find(sel.begin(), sel.end(), h) == sel.end()) sel.push_back(h);
    setSelection(std::move(sel));
    if (!o->guid.isEmpty()) pick(o->guid);
}

void SimMapApp::deliver(const QString& guid)
{
    // The application may have ended between pick and this queued call.
    if (!running_) return;
    // A copy: a sink may advise, unadvise or end the application while it answers.
    const auto sinks = sinks_;
    for (const auto& [cookie, sink] : sinks) {
        // Tested again for each sink, because an earlier one may have removed this one or ended
        // the application. A sink advised during the loop is not in the copy and first hears of
        // the next pick.
        if (!running_ || !sinks_.contains(cookie)) continue;
        const size_t entry = world_.record(Op::OnGetSemanticData, QStringLiteral("OnGetSemanticData(%1)").arg(guid));
        // Stays in place when the sink throws, so the journal shows that delivery as failed.
        qint32 result = hr::Fail;
        try {
            result = sink->OnGetSemanticData(guid);
        } catch (...) {
            // Nothing crosses the automation boundary but a result code.
        }
        world_.journal[entry].text += QStringLiteral(" = ") + QString::number(result);
        world_.journal[entry].failed = hr::failed(result);
    }
}

// Closing by the user is refused while a starter or a sink is still connected. Repeated attempts
// reuse the one warning window. postQuit skips this test and ends the application regardless.
void SimMapApp::userClose()
{
    if (!running_) return;
    if (holders_ > 0 || !sinks_.empty()) {
        if (!warningWindow_) warningWindow_ = world_.addWindow(QString::fromUtf8(WarningWindowTitle), this, nullptr);
        return;
    }
    quit();
}

// Calling it again changes nothing, since the main window already exists. Without showWindows the
// window is only a desktop record with a null widget.
void SimMapApp::start()
{
    started_ = true;
    if (mainWindow_) return;
    if (world_.options.showWindows) {
        // Uses reset with new because the pointer has its own deleter, which make_unique cannot
        // supply.
        mapWindow_.reset(new MapWindow(*this));
    }
    mainWindow_ = world_.addWindow(QString::fromUtf8(StartWindowTitle), this, mapWindow_.get());
    if (mapWindow_) mapWindow_->show();
}

void SimMapApp::openProject(const QString& path)
{
    // Read into a local first: when the file is missing or malformed, the project already open
    // stays untouched.
    MapProject p;
    try {
        p = readMapProject(path);
    } catch (const MapProjectError& e) {
        throw GisError(hr::Fail, QString::fromStdString(e.what()));
    }
    // Must come before the assignments below, as it clears the project, the path and the handles.
    closeProject();
    project_ = saved_ = std::move(p);
    path_ = path;
    for (size_t l = 0; l < project_.layers.size(); ++l)
        for (size_t i = 0; i < project_.layers[l].objects.size(); ++i)
            handles_[++nextHandle_] = {static_cast<int>(l), static_cast<int>(i)};
    changed();
}

// Unsaved edits are dropped without a question. Everything that refers to layers or objects by
// number is reset together, since those numbers mean nothing without the project.
void SimMapApp::closeProject()
{
    project_ = saved_ = {};
    path_.clear();
    current_ = -1;
    modes_.clear();
    handles_.clear();
    selection_.clear();
    semantic_.reset();
    changed();
}

void SimMapApp::saveLayer()
{
    if (current_ < 0) throw GisError(hr::Fail, QStringLiteral("no layer is current"));
    // Only the current layer goes to the file; edits elsewhere stay unsaved.
    MapProject out = saved_;
    out.layers[static_cast<size_t>(current_)] = project_.layers[static_cast<size_t>(current_)];
    try {
        writeMapProject(path_, out);
    } catch (const MapProjectError& e) {
        throw GisError(hr::Fail, QString::fromStdString(e.what()));
    }
    // Updated only after a successful write, so after a failure saved_ still matches the file and
    // the save can be tried again.
    saved_ = std::move(out);
}

// Ends the application without saving. The object itself lives on while a starter or the world
// holds it, so later starter calls get an error instead of a dangling pointer.
void SimMapApp::quit()
{
    // Cleared first, so whatever is triggered by the steps below already sees an ended
    // application.
    running_ = false;
    // Takes the warning window along with the main one; windows of other owners stay.
    std::erase_if(world_.windows, [this](const auto& w) { return w.second.owner == this; });
    mainWindow_.reset();
    warningWindow_.reset();
    sinks_.clear();
    mapWindow_.reset();
}

void SimMapApp::changed()
{
    if (mapWindow_) mapWindow_->update();
}

// Returns the handle so that the check can sit inside the expression using it; the lookups in
// SimStarter depend on it having thrown for unknown handles.
ObjectHandle SimMapApp::checkedHandle(ObjectHandle h) const
{
    if (!handles_.contains(h)) throw GisError(hr::InvalidArg, QStringLiteral("no object with handle %1").arg(h));
    return h;
}

// Layers count from zero: with three layers, 0 to 2 pass. -1, the value for no current layer, is
// refused.
void SimMapApp::checkLayer(int layer) const
{
    if (layer < 0 || static_cast<size_t>(layer) >= project_.layers.size())
        throw GisError(hr::InvalidArg, QStringLiteral("no layer %1").arg(layer));
}

// ---------------------------------------------------------------------------------------------

SimGis::SimGis() : SimGis(Options{}) {}

SimGis::SimGis(Options options) : world_(std::make_shared<SimWorld>(options)) {}

SimGis::~SimGis() = default;

// Each call makes a new application, not yet started. The world keeps its own reference, so the
// application goes on running after its last starter is released, until it is closed or told to
// quit.
std::shared_ptr<IQuillonStarter> SimGis::Create()
{
    const size_t entry = world_->record(Op::Create, QStringLiteral("Create()"));
    if (world_->shouldFail(Op::Create)) {
        world_->markFailed(entry);
        throw GisError(hr::ClassNotRegistered, QStringLiteral("the map starter class is not registered"));
    }
    auto app = std::make_shared<SimMapApp>(*world_);
    world_->apps.push_back(app);
    return std::make_shared<SimStarter>(world_, std::move(app));
}

// Matches the whole title exactly. Windows are walked in id order, so the oldest of several with
// the same title is returned.
std::optional<IWindowSystem::WindowId> SimGis::findWindow(const QString& title)
{
    const size_t entry = world_->record(Op::FindWindow, QStringLiteral("findWindow(%1)").arg(title));
    for (const auto& [id, w] : world_->windows)
        if (w.title == title) return id;
    world_->journal[entry].text += QStringLiteral(" = none");
    return std::nullopt;
}

// Cuts the title to maxLength characters; an unknown window gives an empty string, the same as an
// untitled one.
QString SimGis::windowTitle(WindowId window, int maxLength)
{
    world_->record(Op::WindowTitle, QStringLiteral("windowTitle(%1)").arg(window));
    const auto* w = world_->find(window);
    return w ? w->title.left(maxLength) : QString();
}

bool SimGis::setWindowTitle(WindowId window, const QString& title)
{
    auto* w = world_->find(window);
    // Journalled before the change, so the entry shows the old title followed by the new one. A
    // window that is not found appears by its number.
    world_->record(Op::SetWindowTitle, QStringLiteral("setWindowTitle(%1, %2)").arg(w ? w->title : QString::number(window), title));
    if (!w) return false;
    w->title = title;
    if (w->widget) w->widget->setWindowTitle(title);
    return true;
}

bool SimGis::showWindow(WindowId window, Show how)
{
    auto* w = world_->find(window);
    world_->record(Op::ShowWindow, QStringLiteral("showWindow(%1, %2)").arg(w ? w->title : QString::number(window), showName(how)));
    if (!w) return false;
    // Kept in the record as well, so window() reports the state even when there is no widget.
    w->state = how;
    if (w->widget) {
        switch (how) {
        case Show::Normal: w->widget->showNormal(); break;
        case Show::Maximized: w->widget->showMaximized(); break;
        case Show::Minimized: w->widget->showMinimized(); break;
        case Show::Hidden: w->widget->hide(); break;
        }
    }
    return true;
}

bool SimGis::sendToBottom(WindowId window)
{
    auto* w = world_->find(window);
    world_->record(Op::SendToBottom, QStringLiteral("sendToBottom(%1)").arg(w ? w->title : QString::number(window)));
    if (!w) return false;
    w->atBottom = true;
    if (w->widget) w->widget->lower();
    return true;
}

// Addressing any window of an application, its warning included, ends that whole application. A
// window without an owner is merely removed.
bool SimGis::postQuit(WindowId window)
{
    auto* w = world_->find(window);
    world_->record(Op::PostQuit, QStringLiteral("postQuit(%1)").arg(w ? w->title : QString::number(window)));
    if (!w) return false;
    if (w->owner)
        w->owner->quit();
    else
        world_->windows.erase(window);
    return true;
}

void SimGis::failAlways(Op op)
{
    world_->always.insert(op);
}

// Adds to failures still pending: calling it with 1 and then 2 makes the next three calls fail.
void SimGis::failNext(Op op, int times)
{
    world_->next[op] += times;
}

// Drops permanent and pending faults alike; journal entries already marked as failed stay marked.
void SimGis::clearFaults()
{
    world_->always.clear();
    world_->next.clear();
}

// A live reference: entries are added to it as calls are made, which invalidates iterators.
// journalTexts returns copies that are not affected.
const std::vector<SimCall>& SimGis::journal() const
{
    return world_->journal;
}

QStringList SimGis::journalTexts() const
{
    QStringList out;
    for (const SimCall& c : world_->journal) out << c.text;
    return out;
}

// Keeps the order of the calls, so sequences can be compared while other operations are left out.
QStringList SimGis::journalTexts(const std::set<Op>& only) const
{
    QStringList out;
    for (const SimCall& c : world_->journal)
        if (only.contains(c.op)) out << c.text;
    return out;
}

void SimGis::clearJournal()
{
    world_->journal.clear();
}

// Searches from the newest backwards, because ended applications stay in the list. Null when none
// is running.
SimMapApp* SimGis::app() const
{
    for (auto it = world_->apps.rbegin(); it != world_->apps.rend(); ++it)
        if ((*it)->isRunning()) return it->get();
    return nullptr;
}

int SimGis::runningApps() const
{
    return static_cast<int>(std::count_if(world_->apps.begin(), world_->apps.end(),
                                          [](const auto& a) { return a->isRunning(); }));
}

// With no owner and no widget, the window belongs to no application and outlasts them until
// postQuit removes it.
IWindowSystem::WindowId SimGis::addStrayWindow(const QString& title)
{
    return world_->addWindow(title, nullptr, nullptr);
}

// Hands out a copy of the state at this moment and, unlike the window calls above, leaves no
// journal entry.
std::optional<SimGis::WindowInfo> SimGis::window(WindowId id) const
{
    const auto* w = world_->find(id);
    if (!w) return std::nullopt;
    return WindowInfo{w->title, w->state, w->atBottom};
}

// When titles repeat, it picks the same window as findWindow would, the one with the lowest id.
std::optional<SimGis::WindowInfo> SimGis::window(const QString& title) const
{
    for (const auto& [id, w] : world_->windows)
        if (w.title == title) return WindowInfo{w.title, w.state, w.atBottom};
    return std::nullopt;
}

} // namespace land::gis
