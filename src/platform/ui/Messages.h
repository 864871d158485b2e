#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace land::ui {

enum class Answer { Yes, No, Cancel };

// Every message box of the program goes through one of these, so tests can answer them.
// Captions: errors "Ошибка" (error icon), notices "Внимание" (information icon); a "\r"
// inside a text is shown as a line break.
class Messages {
public:
    virtual ~Messages() = default;
    virtual void showError(const QString& text, const QString& caption) = 0;
    virtual void showNotice(const QString& text, const QString& caption) = 0;
    virtual bool confirm(const QString& text) = 0;                // Yes / No
    virtual Answer confirmYesNoCancel(const QString& text) = 0;   // Yes / No / Cancel
    virtual void showInfo(const QString& text) = 0;              // information icon, one Yes button
};

inline constexpr const char* kErrorCaption = "Ошибка";
inline constexpr const char* kNoticeCaption = "Внимание";
inline constexpr const char* kConfirmCaption = "Подтверждение";

// The boxes on screen.
class QtMessages final : public Messages {
public:
    void showError(const QString& text, const QString& caption) override;
    void showNotice(const QString& text, const QString& caption) override;
    bool confirm(const QString& text) override;
    Answer confirmYesNoCancel(const QString& text) override;
    void showInfo(const QString& text) override;
};

// The process-wide instance (QtMessages until replaced). Returns the previous one.
Messages& messages();
Messages* setMessages(Messages* m); // nullptr restores the on-screen boxes

// "\r" and "\r\n" as line breaks.
QString messageText(const QString& text);

void ShowError(const QString& text, const QString& caption = QString::fromUtf8(kErrorCaption));
void ShowNotice(const QString& text, const QString& caption = QString::fromUtf8(kNoticeCaption));
bool Confirm(const QString& text);
Answer ConfirmYesNoCancel(const QString& text);
void ShowInfo(const QString& text);

// The program's general error display: an error nobody handled is shown with its message in
// an error box; a silent cancellation (db::Abort) shows nothing.
void showUnhandled(std::exception_ptr error);

// Runs work and hands any exception to showUnhandled; true when it ended normally.
// Event handlers use it so no exception crosses the event loop.
template <typename F>
bool guarded(F&& work)
{
    try {
        work();
        return true;
    } catch (...) {
        showUnhandled(std::current_exception());
        return false;
    }
}

} // namespace land::ui
