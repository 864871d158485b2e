#pragma once

#include "Installation.h"
#include "LoginThrottle.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"

#include <QDate>
#include <QString>
#include <memory>

namespace land::core {

// What the login found out about the user; every part of the program reads it.
struct LoginState {
    double UserID = 0;
    QString CurLogin;
    QString CurRoleName;   // the role box's text at login, untrimmed
    QString CurDBUser;     // the user's server account
    QString CurDBRole;     // the server role; empty for the role-less administrator login
    // The account's password, kept in memory for the synchronisation's own connections with
    // the user's account; written nowhere.
    QString CurDBPassword;
    int UserLocalPrefix = 0;
    int InstallLocalPrefix = 0;
};

enum class GuideMode { Partial, Full };

// The workstation settings of the settings dialog that the whole program reads while it runs.
// The dialog keeps them current as its controls change.
struct WorkSettings {
    QDate WorkingDate = QDate::currentDate();
    QString WorkDistrictText; // the working-district box's text: "code    name"
    GuideMode guideMode = GuideMode::Partial;
    // The number before the first blank of the district text; 0 when there is none.
    int WorkLocalPrefix() const;
};

// The program's one connection and transaction, the login state and the installation settings.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    db::Database& database() { return *database_; }
    db::Transaction& transaction() { return *transaction_; }
    LoginState state;
    Installation installation;
    WorkSettings work;
    LoginThrottle loginThrottle; // the refusals of this program's logins

    bool isRegionalUser() const { return state.UserLocalPrefix == installation.regionLocalPrefix; }

private:
    std::unique_ptr<db::Database> database_;
    std::unique_ptr<db::Transaction> transaction_;
};

// The running program's session.
Session& session();

} // namespace land::core
