#include "Login.h"

#include "ReportProcedures.h"
#include "Session.h"
#include "SqlFragments.h"
#include "platform/crypto/PasswordHash.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QDate>
#include <optional>

namespace land::core {
namespace {

QString upperTrimmed(const QString& s) { return s.trimmed().toUpper(); }

} // namespace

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

    // The server hands out a row's secrets only for proof of its password: first the salts of
    // the login's rows (no proof given), then, per salt, the proof derived from the typed
    // password. The hash itself never leaves the server. Deleted and archived rows cannot log in.
    const QVariant roleParam = roleless ? QVariant() : QVariant(roleId);
    QStringList salts;
    {
        db::Query q(session_.transaction(), QStringLiteral("select SALT from PR_LOGIN_USER(:pLogin, :pRole_ID, :pDate, null)"));
        q.setParam(QStringLiteral("pLogin"), login);
        q.setParam(QStringLiteral("pRole_ID"), roleParam);
        q.setParam(QStringLiteral("pDate"), QDate::currentDate());
        for (q.execute(); !q.eof(); q.next())
            if (!salts.contains(q.value(0).toString())) salts << q.value(0).toString();
    }

    st = LoginState{};
    // One derivation per salt, and one for a login with none, so a refusal takes as long
    // whether or not the login exists.
    QString dbPassword;
    QString storedHash;
    std::optional<crypto::StoredCredentials> renewed;
    bool found = false;
    bool derived = false;
    db::Query q(session_.transaction(),
                QStringLiteral("select ID, DB_USER, DB_PASSWORD, LOGIN, LOCAL_PREFIX, DB_ROLE "
                               "from PR_LOGIN_USER(:pLogin, :pRole_ID, :pDate, :pProof)"));
    for (const QString& salt : salts) {
        if (found) break;
        const std::optional<crypto::LoginDerivation> key = crypto::LoginDerivation::derive(password, salt);
        if (!key) continue;
        derived = true;
        q.setParam(QStringLiteral("pLogin"), login);
        q.setParam(QStringLiteral("pRole_ID"), roleParam);
        q.setParam(QStringLiteral("pDate"), QDate::currentDate());
        q.setParam(QStringLiteral("pProof"), key->proof());
        for (q.execute(); !q.eof() && !found; q.next()) {
            const QString secretText = q.field(QStringLiteral("DB_PASSWORD")).toString();
            std::optional<QString> secret = key->openSecret(password, secretText);
            if (!secret) continue; // a secret that does not open with the password: not the user's row
            found = true;
            dbPassword = std::move(*secret);
            crypto::wipe(*secret);
            storedHash = key->proof();
            renewed = crypto::resealedCredentials(password, storedHash, secretText, dbPassword);
            st.UserID = q.field(QStringLiteral("ID")).toDouble();
            st.CurDBUser = q.field(QStringLiteral("DB_USER")).toString();
            st.CurLogin = q.field(QStringLiteral("LOGIN")).toString();
            st.UserLocalPrefix = q.field(QStringLiteral("LOCAL_PREFIX")).toInt();
            st.CurDBRole = q.field(QStringLiteral("DB_ROLE")).toString();
        }
        q.close();
    }
    if (!derived) crypto::deriveForUnknownLogin(password);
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
    if (roleless) checkReportProcedures();
    return Outcome::LoggedIn;
}

void Login::checkReportProcedures()
{
    // The administrator's account owns the schema, so its login puts back a report procedure
    // that is not the program's (an older version's, or one altered behind the program's back);
    // the login goes on when it cannot, with a word of why.
    reportProceduresNotice_.clear();
    try {
        putBackReportProcedures(session_.transaction());
        return;
    } catch (const db::DbError&) {
        // Said below by name; the server's own words mean nothing to the user.
    }
    QStringList differing;
    try {
        differing = differingReportProcedures(session_.transaction());
    } catch (const db::DbError&) {
    }
    if (!differing.isEmpty())
        reportProceduresNotice_ =
            QStringLiteral("Процедуры отчетов %1 отличаются от процедур программы и не восстановлены: они заняты "
                           "другим пользователем, или у учетной записи администратора нет прав на них.\n"
                           "Отчеты могут быть неверны, пока процедуры не будут восстановлены при следующем входе "
                           "администратора или обновлении базы данных.")
                .arg(differing.join(QStringLiteral(", ")));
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
        crypto::wipe(p.password);
        try { database.disconnect(); } catch (const db::DbError&) {}
        throw;
    }
    // Kept only once the login holds: a refused one leaves no password behind.
    st.CurDBPassword = QString(p.password.constData(), p.password.size()); // a buffer of its own
    crypto::wipe(p.password);
}

} // namespace land::core
