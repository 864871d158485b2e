/*
 * Maps a record's status to its name and its menu items, and asks the database to change it. The
 * user's rights on the status procedures make them a controller or not, and that answer with the
 * row's status picks the enabled items. Nothing is stored here: a change reads its district and
 * date from the session when it is called.
 */
#include "Uni_Status.h"

#include "Access.h"
#include "Session.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace land::core {

QString statusName(int status)
{
    switch (status) {
    case StatusNew: return QStringLiteral("Новый");
    case StatusActive: return QStringLiteral("Активный");
    case StatusConfirmed: return QStringLiteral("Подтвержденный");
    case StatusArchived: return QStringLiteral("Архивный");
    default: return {};
    }
}

bool isController(const QStringList& statusProcedures)
{
    for (const QString& p : statusProcedures)
        if (!CheckAccess(p, Execute)) return false;
    // An empty list passes the loop with nothing checked, so it is refused here.
    return !statusProcedures.isEmpty();
}

StatusMenuState statusMenuState(bool controller, int status, StatusMenuState previous)
{
    StatusMenuState s = previous;
    s.history = true;
    if (controller) {
        switch (status) {
        case StatusNew: case StatusActive: s.confirm = true; s.archive = false; break;
        case StatusConfirmed: s.confirm = false; s.archive = true; break;
        case StatusArchived: s.confirm = false; s.archive = false; break;
        // An unlisted status leaves before request is cleared, so a controller keeps all the
        // previous flags except history, which is set.
        default: return s;
        }
        s.request = false;
        return s;
    }
    // Cleared before the status is looked at, so for other users an unlisted status carries over
    // only the previous request flag.
    s.confirm = false;
    s.archive = false;
    switch (status) {
    case StatusConfirmed: s.request = true; break;
    case StatusNew: case StatusActive: case StatusArchived: s.request = false; break;
    default: break;
    }
    return s;
}

qint64 changeStatus(db::Transaction& transaction, const QString& procedure, const QString& outputColumn,
                    double id, int status, int deleteFlag)
{
    // Names cannot be bound as parameters and go into the statement text, so anything but a plain
    // identifier stops here.
    if (!db::isPlainIdentifier(procedure) || !db::isPlainIdentifier(outputColumn))
        throw db::DbError(QStringLiteral("Недопустимое имя процедуры %1").arg(procedure));
    db::Query q(transaction, QStringLiteral("select %1 from %2(:ID, :ANLOCAL_PREFIX, :ANDATE, :ANSTATUS, :ANIS_DEL)")
                                 .arg(outputColumn, procedure));
    const Session& s = session();
    q.setParam(QStringLiteral("ID"), id);
    q.setParam(QStringLiteral("ANLOCAL_PREFIX"), s.work.WorkLocalPrefix());
    q.setParam(QStringLiteral("ANDATE"), s.work.WorkingDate);
    q.setParam(QStringLiteral("ANSTATUS"), status);
    q.setParam(QStringLiteral("ANIS_DEL"), deleteFlag);
    q.execute();
    // Without a row there is no identifier to read. Commit and rollback stay with the caller, who
    // owns the transaction.
    if (q.eof()) throw db::DbError(QStringLiteral("Процедура %1 не вернула результат").arg(procedure));
    const qint64 result = q.value(0).toLongLong();
    q.close();
    return result;
}

} // namespace land::core
