#pragma once

#include <QString>

namespace land::db { class DataSet; }

namespace land::core {

// The log entry being written.
struct TLog_data {
    QString Mode;
    double UserID = 0;
    double ActionID = 0; // 2 insert, 3 edit, 4 delete
    double ObjectID = 0;
    double RecordID = 0;
    QString ErrorText;
    QString TableName;
};

// What asked for the log row: one of a form's four dataset actions on a dataset, or the dataset
// itself (then CurLogData.ActionID says what was done).
struct LogSender {
    enum class Kind { InsertAction, EditAction, SaveAction, DeleteAction, DataSet };
    Kind kind;
    const db::DataSet* dataSet;
};

TLog_data& CurLogData();
double& PendingAction();

// The access-object name a dataset's rows belong to: its "accessObject" property when set,
// else derived from its name ("dstPerson_Address" -> T_SUBJECT_ADDRESS).
QString accessObjectName(const db::DataSet& dataSet);
QString accessObjectNameFromDataSetName(const QString& dataSetName);

// Writes a row of the action log when the sender's action calls for one. An unknown object is
// reported with "Ошибка в имени объекта!" and logged as object 0; a row the server refuses is
// dropped silently. The row is committed at once unless `commitNow` is false: an action that
// commits its own work once writes its log row inside that commit.
void LogAction(const LogSender& sender, const QString& mode, const QString& errorText, double recordID,
               bool commitNow = true);

// Writes and commits a log row of a failed operation that is no dataset's: the object by its
// access-object name, the row it failed at (0 when none), the failure's full text.
void LogFailure(const QString& mode, const QString& objectName, int actionId, double recordID, const QString& errorText);
// The same for an operation done or failed: with `commitNow` false the row goes into the
// operation's own commit (and is undone with it).
void LogOperation(const QString& mode, const QString& objectName, int actionId, double recordID, const QString& errorText,
                  bool commitNow);

} // namespace land::core
