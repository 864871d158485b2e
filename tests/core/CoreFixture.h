#pragma once

#include <chrono>

#include "Schema.h"
#include "core/Session.h"
#include "core/Uni_History.h"
#include "platform/ui/DbGrid.h"
#include "platform/db/Query.h"
#include "support/TestDatabase.h"

#include <QAction>
#include <QTimer>
#include <gtest/gtest.h>

namespace land::test {

// The rows the history form shows when `item` (a status menu's "История записи") opens it; the
// form is closed again. -1: it did not open.
inline int historyRowsShown(QAction* item)
{
    int rows = -1;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!core::fHistory().isVisible()) return;
        rows = core::fHistory().grHistory->gridModel().rowCount();
        core::fHistory().reject();
    });
    timer.start(0);
    item->trigger();
    return rows;
}

// A clock that has moved on by the longest hold at every reading: refusals still count, but no
// login is ever held off.
inline core::LoginThrottle::Clock clockPastEveryHold()
{
    return [t = std::chrono::steady_clock::now()]() mutable { return t += core::LoginThrottle::kLongest; };
}

// An embedded demo database with the program's session connected to it as the administrator
// account (which holds every right), unless a test logs in as someone else.
class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_ = std::make_unique<TestDatabase>(TestDatabase::Mode::Embedded);
        schema::populate(db_->tx(), true, false);
        db_->tx().commit();
        core::Session& s = core::session();
        s.installation.adminAccountName = "SYSDBA";
        s.installation.regionLocalPrefix = 1;
        s.installation.allowedLocalPrefixes = {1, 2, 3};
        s.state = core::LoginState{};
        s.state.CurDBUser = "SYSDBA";
        s.state.UserID = 1000000001;
        s.work = core::WorkSettings{};
        // Refusals of earlier tests neither carry over nor hold these off.
        s.loginThrottle = core::LoginThrottle{};
        s.loginThrottle.setClock(clockPastEveryHold());
        s.database().connect(db_->params());
    }
    void TearDown() override
    {
        if (core::session().database().connected()) core::session().database().disconnect();
    }
    // Acts as a user of the given role for the access checks (the connection stays SYSDBA's).
    void actAs(const QString& dbUser, const QString& dbRole)
    {
        core::session().state.CurDBUser = dbUser;
        core::session().state.CurDBRole = dbRole;
    }
    // Connects the program's session as a demo login's own server account under its own role
    // ("operator", "controller", "analyst", "admin"), as the login leaves it: the server's
    // grants and triggers then judge every statement the test's cards send.
    void connectAs(const QString& login)
    {
        core::Session& s = core::session();
        for (const schema::DemoAccount& a : schema::demoAccounts()) {
            if (a.login != login) continue;
            db::Query row(s.transaction(), QStringLiteral("select R.DB_ROLE, U.LOCAL_PREFIX from T_USER U "
                                                          "join T_ROLE R on R.ID = U.ROLE_ID where U.ID = :ID"));
            row.setParam(QStringLiteral("ID"), a.userId);
            row.execute();
            ASSERT_FALSE(row.eof()) << "no user row for " << login.toStdString();
            const QString role = row.value(0).toString().trimmed();
            const int prefix = row.value(1).toInt();
            row.close();
            s.database().disconnect();
            s.database().connect(db_->params(a.dbUser, a.dbPassword, role));
            s.state.UserID = static_cast<double>(a.userId);
            s.state.CurLogin = a.login;
            s.state.UserLocalPrefix = prefix;
            actAs(a.dbUser, role);
            for (const auto& [name, value] : {std::pair{QStringLiteral("INSTALL_PREFIX"), QString::number(s.state.InstallLocalPrefix)},
                                              std::pair{QStringLiteral("LAND_USER_ID"), QString::number(a.userId)}}) {
                db::Query set(s.transaction(), QStringLiteral("select rdb$set_context('USER_SESSION', :n, :v) "
                                                              "from rdb$database"));
                set.setParam(QStringLiteral("n"), name);
                set.setParam(QStringLiteral("v"), value);
                set.execute();
            }
            ASSERT_EQ(scalar("select trim(current_user) || '/' || trim(current_role) from rdb$database").toString(),
                      a.dbUser + '/' + role);
            return;
        }
        FAIL() << "no demo login " << login.toStdString();
    }
    QVariant scalar(const QString& sql)
    {
        db::Query q(core::session().transaction(), sql);
        q.execute();
        return q.eof() ? QVariant() : q.value(0);
    }
    std::unique_ptr<TestDatabase> db_;
};

} // namespace land::test
