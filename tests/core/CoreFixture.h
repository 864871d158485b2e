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
    QVariant scalar(const QString& sql)
    {
        db::Query q(core::session().transaction(), sql);
        q.execute();
        return q.eof() ? QVariant() : q.value(0);
    }
    std::unique_ptr<TestDatabase> db_;
};

} // namespace land::test
