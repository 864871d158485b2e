#include "Login.h"

#include "Session.h"
#include "SqlFragments.h"
#include "platform/crypto/PasswordHash.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QDate>
#include <optional>
#include <QFile>
#include <QRegularExpression>

namespace land::core {
namespace {

const char* const kReportGrantees[] = {"DB_OPERATOR", "DB_ANALYST", "DB_CONTROLLER"};
const char* const kCreatedProcedures[] = {"PR_FIND_TEMPTABLE_GUID", "PR_REPORT1", "PR_REPORT2"};

void runDdl(db::Transaction& tx, const QString& text)
{
    db::Query q(tx, text);
    q.setParamCheck(false);
    q.execute();
}

QString upperTrimmed(const QString& s) { return s.trimmed().toUpper(); }

// Comments and layout do not make a body different (the script loader drops comments).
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

// Altering a procedure that another workstation has in use fails; an unchanged text needs no
// alteration, so a login alters only when this program carries a different body.
bool sameSourceOnServer(db::Transaction& tx, const QString& procedure, const QString& definition)
{
    db::Query q(tx, QStringLiteral("select rdb$procedure_source from rdb$procedures where rdb$procedure_name = :NAME"));
    q.setParam(QStringLiteral("NAME"), procedure);
    q.execute();
    return !q.eof() && normalizedBody(q.value(0).toString()) == normalizedBody(bodyOf(definition));
}

} // namespace

QString reportProcedureText(const QString& name)
{
    QFile f(QStringLiteral(":/db/reports/%1.sql").arg(name.toLower()));
    if (!f.open(QIODevice::ReadOnly)) throw db::DbError(QStringLiteral("Нет текста процедуры %1").arg(name));
    return QString::fromUtf8(f.readAll());
}

Login::Login(Session& session) : session_(session) {}

std::vector<RoleEntry> Login::connectLoginAccount(const QString& server)
{
    db::ConnectParams p;
    p.database = server;
    p.user = session_.installation.loginAccountName;
    p.password = session_.installation.loginAccountPassword;
    connectFailed_ = true;
    session_.database().connect(p);
    connectFailed_ = false;
    try {
        installReportProcedures();
        std::vector<RoleEntry> roles;
        db::Query q(session_.transaction(), QStringLiteral("select ID, DB_ROLE, NAME, NOTES from T_ROLE order by NAME"));
        for (q.execute(); !q.eof(); q.next())
            roles.push_back({q.value(0).toLongLong(), q.value(2).toString(), q.value(1).toString()});
        return roles;
    } catch (...) {
        // Leave no half-made login session behind: the user starts the step again.
        try { session_.database().disconnect(); } catch (const db::DbError&) {}
        throw;
    }
}

void Login::installReportProcedures()
{
    db::Transaction& tx = session_.transaction();
    const QString report = reportProcedureText(QStringLiteral("PR_REPORT"));
    if (!sameSourceOnServer(tx, QStringLiteral("PR_REPORT"), report)) runDdl(tx, report);
    for (const char* name : kCreatedProcedures) {
        try {
            runDdl(tx, reportProcedureText(QString::fromLatin1(name)));
        } catch (const db::DbError&) {
            // Already there: the create is meant to fail then.
        }
    }
    for (const char* name : kCreatedProcedures) {
        try {
            for (const char* grantee : kReportGrantees)
                runDdl(tx, QStringLiteral("GRANT EXECUTE ON PROCEDURE %1 TO %2").arg(QString::fromLatin1(name), QString::fromLatin1(grantee)));
        } catch (const db::DbError&) {
            // The first failing grant of a procedure skips its others.
        }
    }
    // Commit at once, so the procedures hold no metadata lock while the user types.
    tx.commitRetaining();
}

qint64 Login::roleIdByName(const QString& name)
{
    db::Query q(session_.transaction(), QStringLiteral("select ID from T_ROLE where upper(NAME) = upper(:pName)"));
    q.setParam(QStringLiteral("pName"), name);
    q.execute();
    return q.eof() ? 0 : q.value(0).toLongLong();
}

Login::Outcome Login::logIn(const QString& server, LoginTarget target, const QString& login,
                            const QString& password, const QString& roleText)
{
    if (session_.loginThrottle.remaining().count() > 0) return Outcome::HeldOff;
    LoginState& st = session_.state;
    const Installation& inst = session_.installation;
    const qint64 roleId = roleIdByName(roleText.trimmed());
    const bool roleless = roleText.trimmed().isEmpty() && upperTrimmed(login) == upperTrimmed(inst.adminAccountName);

    // Rows are found by login, role and date (the lookup procedure, the only way to the secret
    // columns below the administration); the password is checked against the stored hash here,
    // never compared as text in a statement. Deleted and archived rows cannot log in.
    db::Query q(session_.transaction(),
                QStringLiteral("select ID, DB_USER, DB_PASSWORD, LOGIN, USER_PASSWORD, LOCAL_PREFIX, DB_ROLE "
                               "from PR_LOGIN_USER(:pLogin, :pRole_ID, :pDate)"));
    q.setParam(QStringLiteral("pLogin"), login);
    q.setParam(QStringLiteral("pRole_ID"), roleless ? QVariant() : QVariant(roleId));
    q.setParam(QStringLiteral("pDate"), QDate::currentDate());

    st = LoginState{};
    // One derivation per row, and one for a login with no row, so a refusal takes as long
    // whether or not the login exists.
    QString dbPassword;
    QString storedHash;
    std::optional<crypto::StoredCredentials> renewed;
    bool found = false;
    bool anyRow = false;
    for (q.execute(); !q.eof() && !found; q.next()) {
        anyRow = true;
        std::optional<QString> secret = crypto::openCredentials(password, q.field(QStringLiteral("USER_PASSWORD")).toString(),
                                                                q.field(QStringLiteral("DB_PASSWORD")).toString());
        if (!secret) continue; // a wrong password, or a secret that does not open with it: not the user's row
        found = true;
        dbPassword = std::move(*secret);
        crypto::wipe(*secret);
        storedHash = q.field(QStringLiteral("USER_PASSWORD")).toString();
        renewed = crypto::resealedCredentials(password, storedHash, q.field(QStringLiteral("DB_PASSWORD")).toString(),
                                              dbPassword);
        st.UserID = q.field(QStringLiteral("ID")).toDouble();
        st.CurDBUser = q.field(QStringLiteral("DB_USER")).toString();
        st.CurLogin = q.field(QStringLiteral("LOGIN")).toString();
        st.UserLocalPrefix = q.field(QStringLiteral("LOCAL_PREFIX")).toInt();
        st.CurDBRole = q.field(QStringLiteral("DB_ROLE")).toString();
    }
    if (!anyRow) crypto::deriveForUnknownLogin(password);
    q.close();
    st.CurRoleName = roleText;
    st.InstallLocalPrefix = !inst.allowedLocalPrefixes.isEmpty() && inst.allowedLocalPrefixes.first() == inst.regionLocalPrefix
        ? inst.regionLocalPrefix : 0;
    if (!found) {
        session_.loginThrottle.refused();
        return Outcome::NotFound;
    }
    session_.loginThrottle.succeeded();
    // Whatever way the login ends from here, the server password does not outlive it.
    struct Wipe {
        QString& s;
        ~Wipe() { crypto::wipe(s); }
    } wipeAtEnd{dbPassword};

    if (st.UserLocalPrefix != 0 && !inst.allowedLocalPrefixes.contains(st.UserLocalPrefix))
        return Outcome::DistrictNotAllowed;
    if (st.UserLocalPrefix == 0) st.UserLocalPrefix = inst.allowedLocalPrefixes.value(0);
    if (target == LoginTarget::DistrictDatabase && st.UserLocalPrefix == inst.regionLocalPrefix) {
        session_.database().disconnect();
        return Outcome::RegionUserOnDistrictDb;
    }
    reconnectAsUser(server, dbPassword);
    if (renewed) renewCredentials(storedHash, *renewed);
    return Outcome::LoggedIn;
}

void Login::renewCredentials(const QString& storedHash, crypto::StoredCredentials& renewed)
{
    // Best effort: a row left in the old form still logs in, at the cost of one more derivation.
    try {
        db::Query q(session_.transaction(), QStringLiteral("select RENEWED from PR_RENEW_CREDENTIALS(:pUser_ID, :pOld, :pHash, :pSecret)"));
        q.setParam(QStringLiteral("pUser_ID"), static_cast<qint64>(session_.state.UserID));
        q.setParam(QStringLiteral("pOld"), storedHash);
        q.setParam(QStringLiteral("pHash"), renewed.hash);
        q.setParam(QStringLiteral("pSecret"), renewed.secret);
        q.execute();
        q.close();
        session_.transaction().commitRetaining();
    } catch (const db::DbError&) {
        // A failed statement leaves the transaction as it was.
    }
    crypto::wipe(renewed.secret);
}

void Login::reconnectAsUser(const QString& server, QString& dbPassword)
{
    LoginState& st = session_.state;
    db::Database& database = session_.database();
    database.disconnect();
    db::ConnectParams p;
    p.database = server;
    p.user = st.CurDBUser.trimmed();
    p.password = dbPassword.trimmed();
    p.role = st.CurDBRole.trimmed();
    crypto::wipe(dbPassword);
    try {
        database.connect(p);
    } catch (...) {
        crypto::wipe(p.password);
        throw;
    }
    st.CurDBPassword = QString(p.password.constData(), p.password.size()); // a buffer of its own
    crypto::wipe(p.password);
    try {
        // The server ignores a role the account was not granted; refuse to work under a role
        // other than the one the program's privileges are kept for.
        db::Query role(session_.transaction(), QStringLiteral("select trim(current_role) from rdb$database"));
        role.execute();
        const QString granted = role.value(0).toString().trimmed();
        const QString wanted = p.role.isEmpty() ? QStringLiteral("NONE") : p.role;
        if (granted.compare(wanted, Qt::CaseInsensitive) != 0)
            throw db::DbError(QStringLiteral("Ошибка в параметрах соединения!"));
        // Identifiers made on the server take the installation's prefix when it has one.
        db::Query prefix(session_.transaction(),
                         QStringLiteral("select rdb$set_context('USER_SESSION', 'INSTALL_PREFIX', :p) from rdb$database"));
        prefix.setParam(QStringLiteral("p"), st.InstallLocalPrefix);
        prefix.execute();
        // The user row the log and request rows of this attachment name as their author, when it
        // is one of the account's (the server checks that).
        db::Query user(session_.transaction(),
                       QStringLiteral("select rdb$set_context('USER_SESSION', 'LAND_USER_ID', :u) from rdb$database"));
        user.setParam(QStringLiteral("u"), QString::number(static_cast<qint64>(st.UserID)));
        user.execute();
    } catch (...) {
        try { database.disconnect(); } catch (const db::DbError&) {}
        throw;
    }
}

} // namespace land::core
