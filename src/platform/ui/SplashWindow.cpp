/*
 * Puts a small frameless notice above a form for as long as a SplashScope lives: its constructor
 * creates the window as a child of the form and calls showOver, and its destructor deletes it.
 */
#include "SplashWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QStyle>

namespace land::ui {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), label_(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    row->addWidget(icon);
    row->addWidget(label_);
    label_->setText(QStringLiteral("Пожалуйста, подождите..."));
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void SplashWindow::setText(const QString& text) { label_->setText(text); }
QString SplashWindow::text() const { return label_->text(); }

void SplashWindow::showOver(QWidget* form)
{
    // The size has to be settled before frameGeometry is read below, or the window would be
    // centred by an outdated size.
    adjustSize();
    QRect area;
    if (form && form->isVisible()) area = form->frameGeometry();
    else if (QScreen* s = QGuiApplication::primaryScreen()) area = s->availableGeometry();
    QRect r = frameGeometry();
    r.moveCenter(area.center());
    move(r.topLeft());
    show();
    raise();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); // painted before the work starts
}

SplashScope::SplashScope(QWidget* form) : splash_(new SplashWindow(form))
{
    splash_->showOver(form);
}

SplashScope::~SplashScope()
{
    // The form is the splash's parent and may have deleted it already; the QPointer is then null
    // and the delete does nothing.
    delete splash_.data();
}

} // namespace land::ui
