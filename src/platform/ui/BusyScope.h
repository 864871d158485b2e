#pragma once

#include <QPointer>
#include <QWidget>

namespace land::ui {

// For the duration of a search, a sort or a status change: the SQL-wait cursor, and the form
// kept above other windows. Both end with the scope, on every exit path. The window is only
// raised, never given the stays-on-top flag: setting that flag re-creates the native window,
// which hides a modal dialog and can lose its modality.
class BusyScope {
public:
    explicit BusyScope(QWidget* form = nullptr);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    QPointer<QWidget> form_;
};

// The SQL-wait cursor alone.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace land::ui
