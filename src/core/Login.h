#pragma once

#include "ReportProcedures.h"

#include <QString>
#include <QStringList>

namespace land::crypto { struct StoredCredentials; }

namespace land::core {

class Session;

// Which database the login works on; the connection form's title tells it.
enum class LoginTarget { MainDatabase, DistrictDatabase };

struct RoleEntry {
    qint64 id = 0;
    QString name;
    QString dbRole;
};

// The two login steps without their form: the login account's connection that lists the roles
// and installs the report procedures, then the user's own login and reconnection.
class Login {
public:
    explicit Login(Session& session);

    // First step. Connects with the installation's login account and returns the roles in name
    // order. Throws DbError (the connection is closed again when anything after the connect
    // fails). The account can do nothing else: the report procedures are not its business.
    std::vector<RoleEntry> connectLoginAccount(const QString& server);
    // After a failed first step: whether the connection itself failed (so the server may be
    // another one), rather than something after it.
    bool connectFailed() const { return connectFailed_; }

    enum class Outcome {
        LoggedIn,
        NotFound,                 // no valid row for the login, password, role and date
        DistrictNotAllowed,       // the user's district is none of the installation's
        RegionUserOnDistrictDb,   // a user of the region came in through a district database
        HeldOff,                  // asked for while the refusals before still hold logins off; not tried
    };
    // Second step, on the login account's connection. On LoggedIn the session holds the login
    // state and is connected with the user's own account and role; the account's password is
    // wiped once the reconnection used it. A refusal holds the next login off by the session's
    // throttle, which this never waits for. The role-less administrator's login also puts back
    // the report procedures that differ from the program's (reportProceduresNotice() says when
    // it could not). Throws DbError when the reconnection fails or the
    // server does not give the role (the connection is then closed).
    Outcome logIn(const QString& server, LoginTarget target, const QString& login, const QString& password,
                  const QString& roleText);

    // After the administrator's login: why report procedures that differ from the program's
    // could not be put back; empty when there was nothing to say.
    const QString& reportProceduresNotice() const { return reportProceduresNotice_; }

private:
    void checkReportProcedures();
    qint64 roleIdByName(const QString& name);
    void reconnectAsUser(const QString& server, QString& dbPassword);
    // Stores the row's secrets in the one-derivation form, on the user's own connection.
    void renewCredentials(const QString& storedHash, crypto::StoredCredentials& renewed);

    Session& session_;
    bool connectFailed_ = false;
    QString reportProceduresNotice_;
};

} // namespace land::core
