#include "GatedOpen.h"

#include "core/Access.h"
#include "platform/db/DataSet.h"

namespace land::forms {

bool installByRights(db::DataSet& list, const ListRights& rights)
{
    list.setInsertSql({});
    list.setModifySql({});
    list.setDeleteSql({});
    for (const QString& table : rights.selectTables)
        if (!core::CheckAccess(table, core::Select)) return false;
    if (rights.writeTable.isEmpty()) return true;
    if (!rights.insertSql.isEmpty() && core::CheckAccess(rights.writeTable, core::Insert))
        list.setInsertSql(rights.insertSql);
    if (!rights.modifySql.isEmpty() && core::CheckAccess(rights.writeTable, core::Update))
        list.setModifySql(rights.modifySql);
    if (!rights.deleteSql.isEmpty() && core::CheckAccess(rights.writeTable, core::Delete))
        list.setDeleteSql(rights.deleteSql);
    return true;
}

bool openByRights(db::DataSet& list, const ListRights& rights, const QString& selectSql,
                  const std::function<void(db::DataSet&)>& bind)
{
    list.close();
    if (!installByRights(list, rights)) return false;
    if (!selectSql.isEmpty()) list.setSelectSql(selectSql);
    if (bind) bind(list);
    list.open();
    return true;
}

} // namespace land::forms
