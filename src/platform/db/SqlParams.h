#pragma once

#include <QString>
#include <QStringList>

namespace land::db {

// A statement with named parameters (":pDate", ":OLD_ID") turned into the positional form
// the server takes. names[i] is the upper-cased name bound to the i-th "?"; a name used
// twice appears twice. String literals, quoted names and comments are copied untouched, and
// so is the body of a stored procedure, trigger or function definition (its ":var" are PSQL).
struct PositionalSql {
    QString sql;
    QStringList names;
};

PositionalSql toPositional(const QString& sql);

// True for a SELECT whose rows come in the order the server stores and scans them, the same
// on every run over the same rows: none sorted, grouped or made distinct at its top level.
bool readsInStoredOrder(const QString& sql);

// True for CREATE/ALTER/RECREATE of a procedure, trigger, function or package.
bool definesPsqlObject(const QString& sql);

} // namespace land::db
