/*
 * Shows the program's message boxes and decides which object shows them. The free functions
 * forward to messages(), which is the object given to setMessages() or, without one, the on-screen
 * boxes. Each QtMessages method is one call of run(), which blocks until the user answers.
 * showUnhandled() turns exceptions into the same error boxes, so a replacement receives their
 * texts too.
 */
#include "Messages.h"

#include "platform/db/DbError.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace land::ui {
namespace {

QtMessages& screenMessages()
{
    static QtMessages instance;
    return instance;
}

// Not owned: whoever sets a replacement must keep it alive until it is swapped out again.
Messages* current = nullptr; // the one process-wide swap point the design allows

// An active modal dialog comes first, so the box opens above the form that blocks the others. Null
// when the program has no active window.
QWidget* parentWindow() { return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow(); }

QMessageBox::StandardButton run(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, messageText(text), buttons, parentWindow());
    box.setDefaultButton(defaultButton);
    // The system's own button texts, whatever translations are installed.
    if (auto* b = box.button(QMessageBox::Yes)) b->setText(QStringLiteral("Да"));
    // button() gives null for a button the box was not created with, so the same lines serve every
    // set of buttons. Ok keeps Qt's text.
    if (auto* b = box.button(QMessageBox::No)) b->setText(QStringLiteral("Нет"));
    if (auto* b = box.button(QMessageBox::Cancel)) b->setText(QStringLiteral("Отмена"));
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

QString messageText(const QString& text)
{
    QString t = text;
    // The pair goes first: replacing a lone "\r" before it would turn "a\r\nb" into two line
    // breaks.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

void QtMessages::showError(const QString& text, const QString& caption)
{
    run(QMessageBox::Critical, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtMessages::showNotice(const QString& text, const QString& caption)
{
    run(QMessageBox::Information, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtMessages::confirm(const QString& text)
{
    return run(QMessageBox::Question, QString::fromUtf8(kConfirmCaption), text, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::Yes) == QMessageBox::Yes;
}

Answer QtMessages::confirmYesNoCancel(const QString& text)
{
    switch (run(QMessageBox::Question, QString::fromUtf8(kConfirmCaption), text,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    // Closing the box with Esc also ends here, since Cancel is its escape button.
    default: return Answer::Cancel;
    }
}

void QtMessages::showInfo(const QString& text)
{
    run(QMessageBox::Information, QString::fromUtf8(kNoticeCaption), text, QMessageBox::Yes, QMessageBox::Yes);
}

Messages& messages() { return current ? *current : screenMessages(); }

// Keep the returned pointer to put the earlier object back; it is null when the on-screen boxes
// were in use.
Messages* setMessages(Messages* m)
{
    Messages* previous = current;
    current = m;
    return previous;
}

void ShowError(const QString& text, const QString& caption) { messages().showError(text, caption); }
void ShowNotice(const QString& text, const QString& caption) { messages().showNotice(text, caption); }
bool Confirm(const QString& text) { return messages().confirm(text); }
Answer ConfirmYesNoCancel(const QString& text) { return messages().confirmYesNoCancel(text); }
void ShowInfo(const QString& text) { messages().showInfo(text); }

void showUnhandled(std::exception_ptr error)
{
    if (!error) return;
    // Rethrown only to sort it by type. Abort is caught first and stays silent; the last handler
    // takes what is not a std::exception and has no text to show.
    try {
        std::rethrow_exception(error);
    } catch (const db::Abort&) {
    } catch (const db::DbError& e) {
        ShowError(e.text());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowError(QStringLiteral("Неизвестная ошибка"));
    }
}

} // namespace land::ui
