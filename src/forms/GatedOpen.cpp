/*
 * Reopens a list behind a rights check: closing first leaves it closed on refusal, and parameters
 * are bound once the statement is set.
 */
#include "GatedOpen.h"

#include "platform/db/DataSet.h"

namespace land::forms {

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
