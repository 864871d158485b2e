#pragma once

#include <QString>
#include <QStringList>

namespace land::db { class Transaction; }

namespace land::core {

enum RecordStatus { StatusNew = 0, StatusActive = 1, StatusConfirmed = 2, StatusArchived = 3 };

// A row's synchronisation state (IDENTIFY): made here and never synchronised, synchronised,
// changed since, deleted and waiting for the synchronisation to carry the delete.
enum IdentifyState { IdentifyNew = 0, IdentifySynchronised = 1, IdentifyChanged = 2, IdentifyDeleted = 3 };

QString statusName(int status); // "Новый", "Активный", "Подтвержденный", "Архивный"

// A user is a card's controller when every one of its status procedures may be executed.
bool isController(const QStringList& statusProcedures);

// Which items of the status menu are enabled for a row of the given status.
struct StatusMenuState {
    bool confirm = false;
    bool archive = false;
    bool request = false;
    bool history = true;
};
// `previous` carries the items' flags from the last opening: a status outside 0..3 leaves them.
StatusMenuState statusMenuState(bool controller, int status, StatusMenuState previous = {});

// Runs a status procedure the way the cards' status queries do and returns the resulting
// row's identifier: select <output> from <procedure>(id, WorkLocalPrefix, WorkingDate, status, flag).
// The procedure and column names come from the program's own lists.
qint64 changeStatus(db::Transaction& transaction, const QString& procedure, const QString& outputColumn,
                    double id, int status, int deleteFlag);

} // namespace land::core
