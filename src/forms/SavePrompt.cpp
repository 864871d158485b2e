/*
 * Puts one save question over several datasets and words the error when a save fails. Owners
 * register lists through add; ask collects those being edited, asks once and applies the answer to
 * them in registration order. Entries hold bare pointers, so each dataset and source must outlive
 * its entry or be removed with clear. reasonOf and failureMessage build the text shown when no
 * saveFailed handler is set.
 */
#include "SavePrompt.h"

#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataSource.h"

namespace land::forms {

QString reasonOf(const std::exception& error)
{
    // Abort is tested before the general wording, so its empty reason makes failureMessage return
    // the failure line alone.
    if (dynamic_cast<const db::Abort*>(&error)) return {};
    return db::userReason(error);
}

QString failureMessage(const QString& failure, const QString& reason)
{
    return reason.isEmpty() ? failure : failure + QLatin1Char('\n') + reason;
}

void SavePrompt::add(db::DataSet& list, ui::DataSource* source, std::function<void()> save)
{
    entries_.push_back({&list, source, std::move(save)});
}

bool SavePrompt::pending(const db::DataSet* except) const
{
    for (const Entry& e : entries_)
        if (e.list != except && e.list->active() && e.list->editing()) return true;
    return false;
}

void SavePrompt::cancelAll()
{
    for (const Entry& e : entries_)
        if (e.list->active() && e.list->editing()) ui::guarded([&] { e.list->cancel(); });
}

bool SavePrompt::ask(const db::DataSet* except)
{
    // These pointers lead into entries_, so no save or callback may call add or clear while the
    // loops below run.
    std::vector<const Entry*> typed;
    for (const Entry& e : entries_)
        if (e.list != except && e.list->active() && e.list->editing()) typed.push_back(&e);
    if (typed.empty()) return true;
    const ui::Answer answer = ui::ConfirmYesNoCancel(QStringLiteral("Данные были изменены! Сохранить?"));
    switch (answer) {
    case ui::Answer::Cancel:
        if (answered) answered(answer);
        return false;
    case ui::Answer::No:
        for (const Entry* e : typed) {
            e->list->cancel();
            if (discarded) discarded(*e->list);
        }
        break;
    case ui::Answer::Yes:
        for (const Entry* e : typed) {
            try {
                if (e->save) {
                    e->save();
                } else {
                    if (e->source) e->source->updateRecord();
                    e->list->post();
                }
            } catch (const std::exception& error) {
                if (saveFailed) saveFailed(*e->list, error);
                else ui::ShowError(failureMessage(QStringLiteral("Невозможно сохранить запись!"), reasonOf(error)));
                if (dropFailedSave && dropFailedSave(*e->list)) continue;
                // Lists posted earlier in the loop stay posted, later ones stay in edit, and
                // answered is not called.
                return false;
            }
        }
        break;
    }
    if (answered) answered(answer);
    return true;
}

} // namespace land::forms
