#include "ReportProcedures.h"

#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QFile>
#include <QRegularExpression>

namespace land::core {
namespace {

void runDdl(db::Transaction& tx, const QString& text)
{
    db::Query q(tx, text);
    q.setParamCheck(false);
    q.execute();
}

// Comments and layout do not make a body different (the server keeps the text as sent).
QString normalizedBody(QString s)
{
    static const QRegularExpression line(QStringLiteral("--[^\\n]*"));
    static const QRegularExpression block(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption);
    s.remove(block);
    s.remove(line);
    return s.simplified();
}

// The body of a procedure definition: what follows the AS that closes its header.
QString bodyOf(const QString& definition)
{
    static const QRegularExpression as(QStringLiteral("\\)\\s*AS\\s"), QRegularExpression::CaseInsensitiveOption);
    const auto m = as.match(definition);
    return m.hasMatch() ? definition.mid(m.capturedEnd()) : definition;
}

// The roles that run reports: every report role runs the main report; the general and form-2
// reports and the map selection's lookup belong to the operator, analyst and controller roles.
QStringList grantees(const QString& procedure)
{
    QStringList roles{QStringLiteral("DB_OPERATOR"), QStringLiteral("DB_ANALYST"), QStringLiteral("DB_CONTROLLER")};
    if (procedure == QLatin1String("PR_REPORT")) roles << QStringLiteral("RDB$CONTROLLER") << QStringLiteral("RDB$ANALYST");
    return roles;
}

// The owner of the schema's own procedures, which the report procedures must share.
QString schemaOwner(db::Transaction& tx)
{
    db::Query q(tx, QStringLiteral("select trim(rdb$owner_name) from rdb$procedures where rdb$procedure_name = 'PR_REC_LAND'"));
    q.execute();
    return q.eof() ? QString() : q.value(0).toString();
}

struct OnServer {
    bool exists = false;
    QString owner;
    QString source;
};

OnServer onServer(db::Transaction& tx, const QString& procedure)
{
    db::Query q(tx, QStringLiteral("select trim(rdb$owner_name), rdb$procedure_source from rdb$procedures "
                                   "where rdb$procedure_name = :NAME"));
    q.setParam(QStringLiteral("NAME"), procedure);
    q.execute();
    if (q.eof()) return {};
    return {true, q.value(0).toString(), q.value(1).toString()};
}

} // namespace

QString installStatement(const QString& definition)
{
    static const QRegularExpression head(QStringLiteral("^((?:\\s*--[^\\n]*\\n)*\\s*)(?:CREATE\\s+OR\\s+ALTER|CREATE|ALTER)\\s+PROCEDURE"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out = definition;
    return out.replace(head, QStringLiteral("\\1CREATE OR ALTER PROCEDURE"));
}

QString reportProcedureText(const QString& name)
{
    QFile f(QStringLiteral(":/db/reports/%1.sql").arg(name.toLower()));
    if (!f.open(QIODevice::ReadOnly)) throw db::DbError(QStringLiteral("Нет текста процедуры %1").arg(name));
    return installStatement(QString::fromUtf8(f.readAll()));
}

bool reportProcedureDiffers(db::Transaction& tx, const QString& name, const QString& definition)
{
    const OnServer s = onServer(tx, name);
    return !s.exists || s.owner.compare(schemaOwner(tx), Qt::CaseInsensitive) != 0
        || normalizedBody(s.source) != normalizedBody(bodyOf(definition));
}

QStringList differingReportProcedures(db::Transaction& tx, const ReportText& text)
{
    QStringList out;
    for (const char* n : kReportProcedures) {
        const QString name = QString::fromLatin1(n);
        if (reportProcedureDiffers(tx, name, text(name))) out << name;
    }
    return out;
}

QStringList putBackReportProcedures(db::Transaction& tx, const ReportText& text)
{
    const QString owner = schemaOwner(tx);
    const QStringList differing = differingReportProcedures(tx, text);
    for (const QString& name : differing) {
        // Another account's procedure stays its own through an alteration: it is made anew.
        const OnServer s = onServer(tx, name);
        if (s.exists && s.owner.compare(owner, Qt::CaseInsensitive) != 0) {
            runDdl(tx, QStringLiteral("DROP PROCEDURE %1").arg(name));
            tx.commit();
        }
        runDdl(tx, installStatement(text(name)));
        tx.commit();
        for (const QString& role : grantees(name))
            runDdl(tx, QStringLiteral("GRANT EXECUTE ON PROCEDURE %1 TO ROLE %2").arg(name, role));
    }
    // A full commit: a procedure made in a transaction stays in use while it goes on.
    tx.commit();
    return differing;
}

} // namespace land::core
