/*
 * Runs a form as a modal dialog and passes its closing and its keys through callbacks. While
 * shown, the form filters the events of the whole application, which is how it sees a key before
 * the focused child does. Both callbacks and the help call run under guarded(), so an exception
 * ends in an error box.
 */
#include "ModalForm.h"

#include "HelpProvider.h"
#include "Messages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>

namespace land::ui {

ModalForm::ModalForm(QWidget* parent) : QDialog(parent) {}

ModalForm::~ModalForm()
{
    if (filtering_ && qApp) qApp->removeEventFilter(this);
}

bool ModalForm::showModalOnce()
{
    if (isVisible()) return false;
    exec();
    return true;
}

void ModalForm::setHelp(HelpProvider* help, const QString& topic)
{
    help_ = help;
    helpTopic_ = topic;
}

void ModalForm::centerOnScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect r = frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
}

// accept(), reject() and the close button all arrive here. A closeQuery that throws counts as a
// refusal, so the form stays open.
void ModalForm::done(int result)
{
    bool may = true;
    if (closeQuery && !guarded([&] { may = closeQuery(result); })) may = false;
    if (may) QDialog::done(result);
}

void ModalForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
}

void ModalForm::hideEvent(QHideEvent* event)
{
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
    QDialog::hideEvent(event);
}

bool ModalForm::eventFilter(QObject* watched, QEvent* event)
{
    // The same press also passes through the QWindow behind the form, which is no widget; without
    // this test it would be handled twice.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return QDialog::eventFilter(watched, event);
    auto* w = static_cast<QWidget*>(watched);
    if (w->window() != this) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    bool consumed = false;
    // A preview that failed swallows the key, so the control does not act on it.
    if (keyPreview && !guarded([&] { consumed = keyPreview(key); })) consumed = true;
    if (consumed) return true;
    if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && help_ && !helpTopic_.isEmpty()) {
        guarded([&] { help_->showTopic(helpTopic_); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace land::ui
