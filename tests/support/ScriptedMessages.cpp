/*
 * Stands in for the program's message boxes during a test: each box is written to a list, and
 * questions are answered from a queue filled beforehand. The constructor swaps the object in as
 * the current handler and the destructor puts the previous one back, so nested instances must be
 * destroyed in reverse order of creation.
 */
#include "ScriptedMessages.h"

#include <gtest/gtest.h>

namespace land::test {

ScriptedMessages::ScriptedMessages(Mode mode) : mode_(mode), previous_(ui::setMessages(this)) {}

ScriptedMessages::~ScriptedMessages() { ui::setMessages(previous_); }

ScriptedMessages& ScriptedMessages::answer(ui::Answer a)
{
    answers_.push_back(a);
    return *this;
}

QStringList ScriptedMessages::texts() const
{
    QStringList out;
    for (const Record& r : records_) out.push_back(r.text);
    return out;
}

QStringList ScriptedMessages::texts(Kind kind) const
{
    QStringList out;
    for (const Record& r : records_)
        if (r.kind == kind) out.push_back(r.text);
    return out;
}

int ScriptedMessages::count(Kind kind) const { return static_cast<int>(texts(kind).size()); }

void ScriptedMessages::clear()
{
    records_.clear();
    answers_.clear();
}

void ScriptedMessages::record(Kind kind, const QString& text, const QString& caption)
{
    records_.push_back({kind, text, caption});
    // The failure is non-fatal, so the caller carries on and a question still gets its answer from
    // next().
    if (mode_ == Mode::Strict) ADD_FAILURE() << "unexpected message box: " << text.toStdString();
}

ui::Answer ScriptedMessages::next(const QString& text, ui::Answer fallback)
{
    if (answers_.empty()) {
        // In Strict mode record() has already failed the test for this question, so the missing
        // answer is reported just in Record mode.
        if (mode_ != Mode::Strict) ADD_FAILURE() << "no scripted answer for: " << text.toStdString();
        return fallback;
    }
    const ui::Answer a = answers_.front();
    answers_.pop_front();
    return a;
}

void ScriptedMessages::showError(const QString& text, const QString& caption) { record(Kind::Error, text, caption); }
void ScriptedMessages::showNotice(const QString& text, const QString& caption) { record(Kind::Notice, text, caption); }

bool ScriptedMessages::confirm(const QString& text)
{
    record(Kind::Confirm, text, QString::fromUtf8(ui::kConfirmCaption));
    // A queued Cancel counts as a refusal here, the same as No.
    return next(text, ui::Answer::No) == ui::Answer::Yes;
}

ui::Answer ScriptedMessages::confirmYesNoCancel(const QString& text)
{
    record(Kind::ConfirmYesNoCancel, text, QString::fromUtf8(ui::kConfirmCaption));
    return next(text, ui::Answer::Cancel);
}

void ScriptedMessages::showInfo(const QString& text) { record(Kind::Info, text, QString::fromUtf8(ui::kNoticeCaption)); }

} // namespace land::test
