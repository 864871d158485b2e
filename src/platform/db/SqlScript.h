#pragma once

#include <QString>
#include <QStringList>

namespace land::db {

class Transaction;

// Splits a script in isql form into statements: each ends with the current terminator,
// which "SET TERM x ;" changes (so PSQL bodies can hold ";"). Terminators inside literals,
// quoted names and comments do not count. The SET TERM lines themselves are dropped.
QStringList splitScript(const QString& script);

// Runs every statement of the script as it stands (no named parameters), committing after
// each definition so that later statements see the objects earlier ones made.
void runScript(Transaction& transaction, const QString& script);

} // namespace land::db
