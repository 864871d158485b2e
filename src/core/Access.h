#pragma once

#include <QString>
#include <QStringList>

namespace land::db { class DataSet; }

namespace land::core {

enum AccessType { Select = 1, Insert = 2, Update = 3, Delete = 4, Execute = 5 };

// Whether the logged-in user's role holds the privilege on the object today (the system date,
// not the working date). The administrator account holds every right. Read afresh each call.
bool CheckAccess(const QString& objectName, int accessType);

// What a list reads and what it may write. A statement left empty is one the list never
// runs (a read-only list declares none); a statement given is installed only when the role
// holds its right on the write table.
struct ListRights {
    QStringList selectTables; // every table the list reads, checked in this order
    QString writeTable;
    QString insertSql;
    QString modifySql;
    QString deleteSql;
};

// The security rule of every list: clear the write statements, require the select right on
// each table read (false when one is missing: the list is left without write statements),
// then install each statement whose right (insert, update, delete) is held on the write table.
// The one place this rule lives: the data module and every form's rights-gated open use it.
bool installByRights(db::DataSet& list, const ListRights& rights);

} // namespace land::core
