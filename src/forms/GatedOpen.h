#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace land::db { class DataSet; }

namespace land::forms {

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
// each table read (false when one is missing: the list stays closed and empty of statements),
// then install each statement whose right (insert, update, delete) is held on the write table.
bool installByRights(db::DataSet& list, const ListRights& rights);

// The rights-gated open: close, installByRights, the select statement (when given), bind, open.
// False, the list closed, when a select right is missing.
bool openByRights(db::DataSet& list, const ListRights& rights, const QString& selectSql = {},
                  const std::function<void(db::DataSet&)>& bind = {});

} // namespace land::forms
