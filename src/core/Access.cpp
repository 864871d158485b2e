/*
 * Answers whether the current role holds a right on a named object, and uses that answer to decide
 * which write statements a data set receives. Both functions depend on the session: its user, role
 * and transaction must be set before a call. Nothing is cached, so installing one list's rights
 * can take several queries.
 */
#include "Access.h"

#include "Session.h"
#include "SqlFragments.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"

#include <QDate>

namespace land::core {

bool CheckAccess(const QString& objectName, int accessType)
{
    Session& s = session();
    // The administrator is recognised by account name, ignoring case and outer spaces, and returns
    // before any query.
    if (s.state.CurDBUser.trimmed().compare(s.installation.adminAccountName, Qt::CaseInsensitive) == 0) return true;
    db::Query q(s.transaction(),
                QStringLiteral("select first 1 p.ID from T_ACCESS_PRIVILEGE p "
                               "join T_ACCESS_OBJECT o on o.ID = p.ACCESS_OBJECT_ID "
                               "join T_ROLE r on r.ID = p.ROLE_ID "
                               "where upper(trim(coalesce(r.DB_ROLE, ''))) = upper(:pRole) "
                               "and upper(o.NAME) = upper(:pObject_Name) "
                               "and p.ACCESS_TYPE_ID = :pAccess_Type_ID and ")
                    + ValidityWindow(QStringLiteral("p")));
    q.setParam(QStringLiteral("pRole"), s.state.CurDBRole.trimmed());
    q.setParam(QStringLiteral("pObject_Name"), objectName);
    q.setParam(QStringLiteral("pAccess_Type_ID"), accessType);
    // The pDate parameter belongs to the condition ValidityWindow appends.
    q.setParam(QStringLiteral("pDate"), QDate::currentDate());
    q.execute();
    return !q.eof();
}

bool installByRights(db::DataSet& list, const ListRights& rights)
{
    // Clearing comes first so that an early return cannot leave statements from a previous call.
    list.setInsertSql({});
    list.setModifySql({});
    list.setDeleteSql({});
    for (const QString& table : rights.selectTables)
        if (!CheckAccess(table, Select)) return false;
    if (rights.writeTable.isEmpty()) return true;
    if (!rights.insertSql.isEmpty() && CheckAccess(rights.writeTable, Insert)) list.setInsertSql(rights.insertSql);
    if (!rights.modifySql.isEmpty() && CheckAccess(rights.writeTable, Update)) list.setModifySql(rights.modifySql);
    if (!rights.deleteSql.isEmpty() && CheckAccess(rights.writeTable, Delete)) list.setDeleteSql(rights.deleteSql);
    return true;
}

} // namespace land::core
