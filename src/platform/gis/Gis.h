#pragma once

#include <QString>
#include <QUuid>
#include <QVariant>
#include <QtGlobal>
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>

namespace land::gis {

// Result codes of the automation calls, with the values the GIS application returns, so a code
// that reaches a log or a message reads the same as on the desktop it came from.
namespace hr {
inline constexpr qint32 Ok = 0;
inline constexpr qint32 Fail = static_cast<qint32>(0x80004005u);
inline constexpr qint32 InvalidArg = static_cast<qint32>(0x80070057u);
inline constexpr qint32 ClassNotRegistered = static_cast<qint32>(0x80040154u);
inline constexpr qint32 NoConnection = static_cast<qint32>(0x80040200u);  // unknown advise cookie
inline constexpr qint32 NoConnectionPoint = static_cast<qint32>(0x80040202u);
inline constexpr qint32 ServerUnavailable = static_cast<qint32>(0x800706BAu);  // the application has ended
inline bool failed(qint32 code) { return code < 0; }
} // namespace hr

// A failed call on the GIS application: what a failure status becomes in the caller.
class GisError : public std::runtime_error {
public:
    GisError(qint32 code, const QString& message);
    qint32 code() const { return code_; }

private:
    qint32 code_;
};

// Identifiers of the automation classes and interfaces on both sides of the link.
inline constexpr QUuid CLSID_QuillonStarter{0xDA21DA6C, 0xF239, 0x4B1C, 0x86, 0x35, 0xFC, 0xB2, 0x33, 0x7A, 0xD7, 0xBB};
inline constexpr QUuid IID_IQuillonStarter{0x5477C945, 0xBC60, 0x420E, 0xB8, 0x08, 0xE1, 0x5B, 0xBB, 0x65, 0x37, 0x79};
inline constexpr QUuid LIBID_Kestrel{0x0B04D44C, 0x1A9A, 0x4FA7, 0xBC, 0x6E, 0x2A, 0x65, 0x9A, 0x7C, 0x38, 0x93};
inline constexpr QUuid IID_IMain_Tracing{0x2F16E709, 0x9CB0, 0x4024, 0xA1, 0x51, 0xCA, 0xB2, 0x77, 0x99, 0x22, 0x57};
inline constexpr QUuid CLSID_Main_Tracing{0x9F6AB5E5, 0x44D8, 0x4923, 0x8C, 0x3F, 0xAE, 0x03, 0xC2, 0x04, 0xBA, 0xB4};
inline constexpr int DISPID_OnGetSemanticData = 201;

// Titles of the GIS application's own top-level windows.
inline constexpr const char* StartWindowTitle = "Terrica";              // its main window as it starts
inline constexpr const char* WarningWindowTitle = "Com Server Warning";  // closed by the user while held

// A map object as the application hands it out; 0 is no object.
using ObjectHandle = qint32;

// The program's automation object, called by the GIS application when the user picks an object.
// Returns a result code: Ok, or the failure the program's error became.
class IMain_Tracing {
public:
    virtual ~IMain_Tracing() = default;
    virtual qint32 OnGetSemanticData(const QString& fguid) = 0;
};

// The point of the application's connection-point container through which IMain_Tracing
// objects are advised. The application keeps a reference to every advised sink.
class IConnectionPoint {
public:
    virtual ~IConnectionPoint() = default;
    virtual int Advise(std::shared_ptr<IMain_Tracing> sink) = 0;  // returns the cookie
    virtual void Unadvise(int cookie) = 0;
};

// The starter object through which the program drives the GIS application. Status calls
// throw GisError on failure; direct calls return their integer as the application gives it
// (a direct call on an application that has gone away throws as well, as the link's failure).
// Layers and objects of a layer are counted from 0; FindInAllLayers packs the layer into bits
// 24 to 31 and the object into bits 0 to 23.
class IQuillonStarter {
public:
    virtual ~IQuillonStarter() = default;
    virtual void OpenProject(const QString& path) = 0;
    virtual void CloseMap(int mode) = 0;
    virtual void StartMap() = 0;
    virtual int FindInLayer(const QString& guid) = 0;        // object index in the current layer, -1
    virtual ObjectHandle SelectedObject(int index) = 0;      // 0 when there is no such selected object
    virtual void SetObjectGuid(ObjectHandle object, const QString& guid) = 0;
    virtual void SetCurrentLayer(int layer) = 0;
    virtual void LeaveCurrentLayer() = 0;
    virtual void ShowObject(int index) = 0;                  // selects and shows it in the current layer
    virtual QVariant ObjectGuid(ObjectHandle object) = 0;    // text
    virtual void SetLayerMode(int layer, int mode) = 0;
    virtual int CurrentLayer() = 0;                          // -1 when none
    virtual int FindInAllLayers(const QString& guid) = 0;    // layer << 24 | object, -1
    virtual void ShowSemanticData(const std::array<QString, 10>& captionsAndValues) = 0;
    virtual void SaveLayer() = 0;
    virtual QVariant ProjectPath() = 0;                      // text
    virtual int SelectedCount() = 0;
    virtual QVariant ObjectArea(ObjectHandle object) = 0;    // number

    // The connection-point container: throws GisError (NoConnectionPoint) for an interface the
    // application does not call back.
    virtual IConnectionPoint& FindConnectionPoint(const QUuid& iid) = 0;
};

// Creates the starter object, as the class registered for CLSID_QuillonStarter would. Throws
// GisError (ClassNotRegistered) when there is none.
class CoQuillonStarter {
public:
    virtual ~CoQuillonStarter() = default;
    virtual std::shared_ptr<IQuillonStarter> Create() = 0;
};

// The desktop's top-level windows, found by their whole title. Operations on a window that no
// longer exists do nothing and return false.
class IWindowSystem {
public:
    using WindowId = quintptr;
    enum class Show { Normal, Maximized, Minimized, Hidden };

    virtual ~IWindowSystem() = default;
    virtual std::optional<WindowId> findWindow(const QString& title) = 0;
    virtual QString windowTitle(WindowId window, int maxLength = 255) = 0;
    virtual bool setWindowTitle(WindowId window, const QString& title) = 0;
    virtual bool showWindow(WindowId window, Show how) = 0;
    virtual bool sendToBottom(WindowId window) = 0;
    virtual bool postQuit(WindowId window) = 0;

    bool exists(const QString& title) { return findWindow(title).has_value(); }
    // Shows the window with that title the given way; false when there is none.
    bool showByTitle(const QString& title, Show how);
};

} // namespace land::gis
