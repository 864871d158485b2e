#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QKeyEvent;

namespace land::ui {

class HelpProvider;

// The base of the program's forms: created once and kept for the run, shown modally through
// the form's entry function. A close (OK, Cancel, Esc, the window's close button) first asks
// closeQuery; keys reach keyPreview before the focused control; F1 opens the form's help topic.
class ModalForm : public QDialog {
    Q_OBJECT
public:
    explicit ModalForm(QWidget* parent = nullptr);
    ~ModalForm() override;

    // Runs the form modally; false at once when it is already visible (a form is never shown
    // twice). The modal result is then result().
    bool showModalOnce();

    // A form without a topic has no F1.
    void setHelp(HelpProvider* help, const QString& topic);
    const QString& helpTopic() const { return helpTopic_; }

    // False refuses the close (a pending-edits prompt answered with Cancel, a failed save).
    std::function<bool(int result)> closeQuery;
    // True consumes the key.
    std::function<bool(QKeyEvent*)> keyPreview;

    void centerOnScreen();
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    HelpProvider* help_ = nullptr;
    QString helpTopic_;
    bool filtering_ = false;
};

} // namespace land::ui
