#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace land::db { class Transaction; }

// The report procedures are the program's: their bodies travel with it. What creates or
// upgrades a database installs them under the database owner, and the administrator's login
// puts back any that differ; no other account owns, alters or grants them.
namespace land::core {

inline const char* const kReportProcedures[] = {"PR_REPORT", "PR_FIND_TEMPTABLE_GUID", "PR_REPORT1", "PR_REPORT2"};

// A procedure's definition by its name.
using ReportText = std::function<QString(const QString& name)>;
// The definitions built into the program, each as the one statement that installs it.
QString reportProcedureText(const QString& name);
// A definition as one statement that makes the procedure whether or not it exists.
QString installStatement(const QString& definition);

// Whether the procedure is missing, owned by another account than the schema's, or has
// another body than the definition's.
bool reportProcedureDiffers(db::Transaction& tx, const QString& name, const QString& definition);
// The report procedures whose body on the server is not the given one, that are missing, or
// that someone else than the schema's owner owns (an account that owns one alters it at will).
QStringList differingReportProcedures(db::Transaction& tx, const ReportText& text = reportProcedureText);

// Puts back the differing ones, as the attachment's account (the database owner), grants them to
// the roles that run reports and commits (a full commit: the transaction ends); returns their names. Throws DbError when the account
// may not.
QStringList putBackReportProcedures(db::Transaction& tx, const ReportText& text = reportProcedureText);

} // namespace land::core
