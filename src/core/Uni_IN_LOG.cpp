#include "Uni_IN_LOG.h"

#include "Session.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Win1251.h"
#include "platform/ui/Messages.h"

#include <QDateTime>
#include <QHash>

namespace land::core {
namespace {

// Lengths of T_LOG_L.MODE and T_LOG_L.ERROR: longer texts are cut so the row is never refused.
constexpr qsizetype kModeLength = 50;
constexpr qsizetype kErrorLength = 500;

const QHash<QString, QString>& nameMap()
{
    static const QHash<QString, QString> map = {
        {"T_DOC", "T_PERSON_DOC"},
        {"T_DOC_RESOLUTION", "T_ENTERPRISE_DOC"},
        {"T_OWNER_RIGHT", "T_RIGHT_OWNER"},
        {"T_LAND_RIGHT_OWNER", "T_RIGHT_OWNER"},
        {"T_DOC_RIGHT", "T_ENTERPRISE_DOC_RIGHT"},
        {"T_LAND_RIGHT_DOC", "T_ENTERPRISE_DOC_RIGHT"},
        {"T_REGISTRATION_TYPE_RIGHT", "T_RIGHT_REGISTRATION_TYPE"},
        {"T_ENTERPRISE_CHILD", "T_ENTERPRISE"},
        {"T_PERSON_LAND", "T_LAND_RIGHT"},
        {"T_ENTERPRISE_OBJECT", "T_LAND_RIGHT"},
        {"T_REGION", "T_ADDRESS_PLAN"},
        {"T_RAION", "T_ADDRESS_PLAN"},
        {"T_SETTLE", "T_ADDRESS_PLAN"},
        {"T_STREET", "T_ADDRESS_PLAN"},
        {"T_HOUSE", "T_ADDRESS_PLAN"},
    };
    return map;
}

// The action a sender stands for; 0 when it asks for nothing.
int actionOf(const LogSender& sender)
{
    switch (sender.kind) {
    case LogSender::Kind::InsertAction: return 2;
    case LogSender::Kind::EditAction: return 3;
    case LogSender::Kind::DeleteAction: return 4;
    case LogSender::Kind::SaveAction:
        if (PendingAction() != 2) PendingAction() = 3;
        return static_cast<int>(PendingAction());
    case LogSender::Kind::DataSet: {
        const int a = static_cast<int>(CurLogData().ActionID);
        return a >= 2 && a <= 4 ? a : 0;
    }
    }
    return 0;
}

bool writesRow(const LogSender& sender, int action, const QString& errorText)
{
    if (action == 0) return false;
    if (!errorText.isEmpty() || action == 4) return true;
    return sender.kind == LogSender::Kind::SaveAction;
}

// A text the log column can hold: cut to its length, and a character the connection's code
// page lacks (the very character a refused value names) written as "?", so the row of a
// failure is never lost to the failure's own text.
QString storable(const QString& text, qsizetype length)
{
    QString out = text.left(length);
    for (QChar& c : out)
        if (!db::win1251::canEncode(QString(c))) c = QLatin1Char('?');
    return out;
}

double objectIdOf(const QString& name)
{
    db::Query q(session().transaction(), QStringLiteral("select ID from T_ACCESS_OBJECT where upper(NAME) = upper(:NAME)"));
    q.setParam(QStringLiteral("NAME"), name);
    q.execute();
    return q.eof() ? 0 : q.value(0).toDouble();
}

// A log entry of the logged-in user; its object's ID is looked up by the caller.
TLog_data logEntry(const QString& mode, const QString& table, int action, double recordID, const QString& errorText)
{
    TLog_data log;
    log.Mode = mode;
    log.ErrorText = errorText;
    log.RecordID = recordID;
    log.ActionID = action;
    log.UserID = session().state.UserID;
    log.TableName = table;
    return log;
}

// Inserts the log row; false when the server refused it (dropped without a word).
bool writeRow(const TLog_data& log, bool commitNow)
{
    try {
        db::Transaction& tx = session().transaction();
        db::Query insert(tx, QStringLiteral(
            "insert into T_LOG_L (ID, MODE, USER_ID, ACTION_ID, OBJECT, DATE_TIME, ID_RECORD, ERROR) "
            "values (:ID, :MODE, :USER_ID, :ACTION_ID, :OBJECT, :DATE_TIME, :ID_RECORD, :ERROR)"));
        insert.setParam(QStringLiteral("ID"), db::generatorValue(tx, QStringLiteral("G_LOG_L")));
        insert.setParam(QStringLiteral("MODE"), storable(log.Mode, kModeLength));
        insert.setParam(QStringLiteral("USER_ID"), log.UserID);
        insert.setParam(QStringLiteral("ACTION_ID"), static_cast<int>(log.ActionID));
        insert.setParam(QStringLiteral("OBJECT"), log.ObjectID);
        // One explicit format on every workstation, as a user types it into the log search.
        insert.setParam(QStringLiteral("DATE_TIME"), QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        insert.setParam(QStringLiteral("ID_RECORD"), log.RecordID);
        insert.setParam(QStringLiteral("ERROR"), storable(log.ErrorText, kErrorLength));
        insert.execute();
        // A logged action is on record before the form goes on.
        if (commitNow) tx.commitRetaining();
    } catch (const db::DbError&) {
        return false; // the server's refusal drops the row without a word
    }
    return true;
}

} // namespace

TLog_data& CurLogData()
{
    static TLog_data data;
    return data;
}

double& PendingAction()
{
    static double pending = 0;
    return pending;
}

QString accessObjectNameFromDataSetName(const QString& dataSetName)
{
    const QString derived = QStringLiteral("T_") + dataSetName.mid(3).toUpper();
    if (auto it = nameMap().constFind(derived); it != nameMap().constEnd()) return *it;
    const QStringList parts = derived.split(QLatin1Char('_'));
    if (parts.size() >= 3 && parts[2] == QLatin1String("ADDRESS")) return QStringLiteral("T_SUBJECT_ADDRESS");
    return derived;
}

QString accessObjectName(const db::DataSet& dataSet)
{
    const QVariant explicitName = dataSet.property("accessObject");
    return explicitName.isValid() ? explicitName.toString() : accessObjectNameFromDataSetName(dataSet.name());
}

void LogAction(const LogSender& sender, const QString& mode, const QString& errorText, double recordID, bool commitNow)
{
    const int action = actionOf(sender);
    if (!writesRow(sender, action, errorText)) {
        if (action == 2 || action == 3) PendingAction() = action;
        return;
    }
    // Without a connection no row can be written; the action that met the loss says so itself.
    if (session().database().lost()) return;
    TLog_data& log = CurLogData();
    QString table;
    double objectId = 0;
    try {
        table = sender.dataSet ? accessObjectName(*sender.dataSet) : QString();
        objectId = objectIdOf(table);
    } catch (const db::DbError& e) {
        if (!e.isConnectionLost()) ui::ShowError(QStringLiteral("Ошибка при передаче параметров для записи log!"));
        return;
    }
    if (objectId == 0) ui::ShowError(QStringLiteral("Ошибка в имени объекта!"));
    log = logEntry(mode, table, action, recordID, errorText);
    log.ObjectID = objectId;
    if (writeRow(log, commitNow)) PendingAction() = 3;
}

void LogFailure(const QString& mode, const QString& objectName, int actionId, double recordID, const QString& errorText)
{
    LogOperation(mode, objectName, actionId, recordID, errorText, true);
}

void LogOperation(const QString& mode, const QString& objectName, int actionId, double recordID, const QString& errorText,
                  bool commitNow)
{
    if (session().database().lost()) return;
    TLog_data log = logEntry(mode, objectName, actionId, recordID, errorText);
    try {
        log.ObjectID = objectIdOf(objectName);
    } catch (const db::DbError&) {
        return; // no row can be written where the object cannot be read
    }
    writeRow(log, commitNow);
}

} // namespace land::core
