#include "platform/gis/MapWindow.h"

#include "platform/gis/SimGis.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace land::gis {
namespace {

constexpr int Margin = 12;

} // namespace

MapWindow::MapWindow(SimMapApp& app, QWidget* parent) : QWidget(parent), app_(&app)
{
    resize(640, 480);
    setMouseTracking(false);
    // A modal window that closes hands the focus back: the next modal one takes over the block.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            [this] { QTimer::singleShot(0, this, &MapWindow::followModal); });
}

QTransform MapWindow::mapToWidget() const
{
    QRectF bounds;
    if (app_)
        for (const MapLayer& layer : app_->project().layers)
            for (const MapObject& o : layer.objects) bounds |= o.outline.boundingRect();
    if (bounds.isEmpty()) return {};
    const double w = width() - 2.0 * Margin, h = height() - 2.0 * Margin;
    const double scale = std::min(w / std::max(bounds.width(), 1e-9), h / std::max(bounds.height(), 1e-9));
    const double dx = Margin + (w - bounds.width() * scale) / 2;
    const double dy = Margin + (h - bounds.height() * scale) / 2;
    // North up: the map's y grows upwards, the widget's downwards.
    return QTransform(scale, 0, 0, -scale, dx - bounds.left() * scale, dy + bounds.bottom() * scale);
}

ObjectHandle MapWindow::objectAt(QPoint pos) const
{
    if (!app_) return 0;
    bool invertible = false;
    const QTransform back = mapToWidget().inverted(&invertible);
    if (!invertible) return 0;
    const QPointF p = back.map(QPointF(pos));
    const auto& layers = app_->project().layers;
    // Topmost first: later layers and objects are painted over earlier ones.
    for (size_t l = layers.size(); l-- > 0;)
        for (size_t i = layers[l].objects.size(); i-- > 0;)
            if (layers[l].objects[i].outline.containsPoint(p, Qt::OddEvenFill))
                return app_->handle(static_cast<int>(l), static_cast<int>(i));
    return 0;
}

QPoint MapWindow::centreOf(ObjectHandle h) const
{
    const MapObject* o = app_ ? app_->object(h) : nullptr;
    return o ? mapToWidget().map(o->outline.boundingRect().center()).toPoint() : QPoint();
}

void MapWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!app_) return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QTransform t = mapToWidget();
    const auto& sel = app_->selection();
    const auto& layers = app_->project().layers;
    for (size_t l = 0; l < layers.size(); ++l) {
        for (size_t i = 0; i < layers[l].objects.size(); ++i) {
            const MapObject& o = layers[l].objects[i];
            const ObjectHandle h = app_->handle(static_cast<int>(l), static_cast<int>(i));
            const bool selected = std::find(sel.begin(), sel.end(), h) != sel.end();
            painter.setPen(QPen(static_cast<int>(l) == app_->currentLayer() ? Qt::darkBlue : Qt::darkGray, selected ? 2 : 1));
            painter.setBrush(selected ? QColor(120, 170, 255, 160) : !o.guid.isEmpty() ? QColor(170, 220, 170, 120) : QColor(Qt::transparent));
            const QPolygonF shape = t.map(o.outline);
            painter.drawPolygon(shape);
            if (!o.label.isEmpty()) painter.drawText(shape.boundingRect(), Qt::AlignCenter, o.label);
        }
    }
    if (const auto& pairs = app_->semanticData()) {
        QStringList lines;
        for (size_t i = 0; i + 1 < pairs->size(); i += 2) lines << (*pairs)[i] + QStringLiteral(": ") + (*pairs)[i + 1];
        // On a white card, so the text stays readable over the outlines.
        const QRect area = rect().adjusted(Margin, Margin, -Margin, -Margin);
        const QString text = lines.join(u'\n');
        const QRect box = painter.boundingRect(area, Qt::AlignLeft | Qt::AlignTop, text).adjusted(-4, -4, 4, 4);
        painter.setPen(Qt::darkGray);
        painter.setBrush(QColor(255, 255, 255, 230));
        painter.drawRect(box);
        painter.setPen(Qt::black);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, text);
    }
}

void MapWindow::mousePressEvent(QMouseEvent* event)
{
    if (!app_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    app_->click(objectAt(event->position().toPoint()), event->modifiers().testFlag(Qt::ControlModifier));
}

void MapWindow::followModal()
{
    QWindow* modal = QGuiApplication::modalWindow();
    QWindow* own = windowHandle();
    if (!modal || !own || !isVisible() || own->transientParent() == modal) return;
    // Shown again as the modal window's transient child, the window is no longer blocked.
    const Qt::WindowStates state = windowState();
    const QPoint at = pos();
    hide();
    own->setTransientParent(modal);
    move(at);
    setWindowState(state);
    show();
}

bool MapWindow::event(QEvent* event)
{
    // The GIS application is a process of its own on the desktop: a modal window of the
    // program must not block the map.
    if (event->type() == QEvent::WindowBlocked) QTimer::singleShot(0, this, &MapWindow::followModal);
    return QWidget::event(event);
}

void MapWindow::closeEvent(QCloseEvent* event)
{
    if (!app_) return QWidget::closeEvent(event);
    SimMapApp* app = app_;
    app->userClose();
    // Still running: the application keeps its window and shows its warning.
    if (app_ && app->isRunning()) event->ignore();
}

} // namespace land::gis
