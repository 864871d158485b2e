#pragma once

#include "platform/ui/Messages.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

namespace land::test {

// Answers the program's message boxes from a script and records what was said, so no test
// waits for a person. Installed as the current Messages for its lifetime.
class ScriptedMessages : public ui::Messages {
public:
    enum class Kind { Error, Notice, Confirm, ConfirmYesNoCancel, Info };
    struct Record {
        Kind kind;
        QString text;
        QString caption;
    };
    // Strict: every message is a test failure (the fallback of the whole test run).
    enum class Mode { Record, Strict };

    explicit ScriptedMessages(Mode mode = Mode::Record);
    ~ScriptedMessages() override;
    ScriptedMessages(const ScriptedMessages&) = delete;
    ScriptedMessages& operator=(const ScriptedMessages&) = delete;

    // The answers to the next questions, in order. A question with no answer left fails the
    // test and is answered No (Cancel for three buttons).
    ScriptedMessages& answer(ui::Answer a);
    ScriptedMessages& answerYes() { return answer(ui::Answer::Yes); }
    ScriptedMessages& answerNo() { return answer(ui::Answer::No); }

    const std::vector<Record>& records() const { return records_; }
    QStringList texts() const;
    QStringList texts(Kind kind) const;
    int count(Kind kind) const;
    bool empty() const { return records_.empty(); }
    size_t unusedAnswers() const { return answers_.size(); }
    void clear();

    void showError(const QString& text, const QString& caption) override;
    void showNotice(const QString& text, const QString& caption) override;
    bool confirm(const QString& text) override;
    ui::Answer confirmYesNoCancel(const QString& text) override;
    void showInfo(const QString& text) override;

private:
    void record(Kind kind, const QString& text, const QString& caption);
    ui::Answer next(const QString& text, ui::Answer fallback);

    Mode mode_;
    ui::Messages* previous_;
    std::deque<ui::Answer> answers_;
    std::vector<Record> records_;
};

} // namespace land::test
