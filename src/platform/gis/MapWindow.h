#pragma once

#include "platform/gis/Gis.h"

#include <QTransform>
#include <QWidget>

namespace land::gis {

class SimMapApp;

// The stand-in application's main window, for a person at the screen: the project's outlines,
// the selection filled, bound objects tinted, and the last semantic data sent by the program.
// A click selects the object under the pointer (Ctrl extends the selection) and picks it.
class MapWindow : public QWidget {
    Q_OBJECT
public:
    explicit MapWindow(SimMapApp& app, QWidget* parent = nullptr);

    // The application has ended; the window shows nothing more and goes.
    void detach() { app_ = nullptr; }

    ObjectHandle objectAt(QPoint pos) const;   // 0 when none
    QPoint centreOf(ObjectHandle h) const;     // where a click hits the object

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QTransform mapToWidget() const;
    void followModal();

    SimMapApp* app_;
};

} // namespace land::gis
