#pragma once

#include "platform/ui/Messages.h"

#include <QString>
#include <exception>
#include <functional>
#include <vector>

namespace land::db { class DataSet; }
namespace land::ui { class DataSource; }

namespace land::forms {

// One save prompt over a form's related lists, kept in order, parents first: "Данные были
// изменены! Сохранить?" when any of them other than `except` holds a typed row. Yes saves each
// in order, No drops each, Cancel stops the operation that asked. A save that fails keeps what
// was typed (nothing is dropped), says why and stops the operation, so the user can mend it.
class SavePrompt {
public:
    // `save` replaces the plain "controls write what they hold, then post" of the list.
    void add(db::DataSet& list, ui::DataSource* source = nullptr, std::function<void()> save = {});
    void clear() { entries_.clear(); }

    // A list other than `except` is in edit or insert.
    bool pending(const db::DataSet* except = nullptr) const;
    // True when the operation may go on: nothing pending, No, or Yes with every save done.
    bool ask(const db::DataSet* except = nullptr);
    // Drops every typed row.
    void cancelAll();

    // What a failed save says; the default is "Невозможно сохранить запись!" with the reason.
    std::function<void(db::DataSet& list, const std::exception& error)> saveFailed;
    // A form that closes without a change it could not save (a pick must not hand back a row
    // never written): called after saveFailed, drops the edit and returns true, and the
    // operation goes on with the next list. Unset, or false: the edit stays and it stops.
    std::function<bool(db::DataSet& list)> dropFailedSave;
    // After the user's answer has been carried out (Yes only when every save succeeded or
    // was dropped by dropFailedSave).
    std::function<void(ui::Answer answer)> answered;
    // After a list's typed row was dropped by No.
    std::function<void(db::DataSet& list)> discarded;

private:
    struct Entry {
        db::DataSet* list;
        ui::DataSource* source;
        std::function<void()> save;
    };
    std::vector<Entry> entries_;
};

// Why an operation failed, in the system's words: nothing for a silent cancellation, the
// field and its limit for a refused value, the server's reason in Russian otherwise.
QString reasonOf(const std::exception& error);

// "Невозможно сохранить запись!" and its like, followed by why, when there is a reason.
QString failureMessage(const QString& failure, const QString& reason);

} // namespace land::forms
