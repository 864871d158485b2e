#pragma once

#include "Schema.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Numeric.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDatabase.h"
#include "sync/SyncRun.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QVariant>
#include <cctype>
#include <initializer_list>
#include <string>
#include <optional>
#include <utility>

namespace land::test {

// Values for LOCAL_PREFIX: putObject writes kDistrict unless told otherwise.
constexpr int kRegion = 1;
constexpr int kDistrict = 2;
constexpr int kOtherDistrict = 3;

using Params = std::initializer_list<std::pair<const char*, QVariant>>;

inline void execSql(TestDatabase& t, const QString& sql, Params params = {})
{
    db::Transaction tx(t.db());
    db::Query q(tx, sql);
    for (const auto& [name, value] : params) q.setParam(QString::fromLatin1(name), value);
    q.execute();
    tx.commit();
}

// Returns nothing when no row has the ID, and a null QVariant when the row exists but the column
// is NULL. Table and column go into the statement as text, since a parameter can stand only for a
// value.
inline std::optional<QVariant> fieldOf(TestDatabase& t, const QString& table, qint64 id, const QString& column)
{
    db::Transaction tx(t.db());
    db::Query q(tx, QStringLiteral("SELECT %1 FROM %2 WHERE ID = :ID").arg(column, table));
    q.setParam(QStringLiteral("ID"), id);
    q.execute();
    std::optional<QVariant> out;
    if (!q.eof()) out = q.value(0);
    q.close();
    tx.commit();
    return out;
}

// A parameterised case's name from its description: its letters and digits.
inline std::string caseName(const char* what)
{
    std::string name;
    for (const char* p = what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

// A missing row gives nothing, while a NULL reads as 0, the same as a stored 0.
inline std::optional<int> identifyOf(TestDatabase& t, const QString& table, qint64 id)
{
    const auto v = fieldOf(t, table, id, QStringLiteral("IDENTIFY"));
    if (!v) return std::nullopt;
    return v->toInt();
}

// A main and a district database holding the same demo rows, all synchronised.
// Through the private server when the run has one (real passwords and grants), else embedded.
inline TestDatabase::Mode serverWhenThere()
{
    return TestServer::fromEnvironment().available() ? TestDatabase::Mode::Server : TestDatabase::Mode::Embedded;
}

class SyncFixture : public ::testing::Test {
protected:
    // Server: both databases through the private server, which checks the synchronisation
    // account's password; else embedded, where only its grants hold.
    explicit SyncFixture(TestDatabase::Mode mode = TestDatabase::Mode::Embedded) : main(mode), district(mode)
    {
        for (TestDatabase* t : {&main, &district}) populate(*t);
    }

public:
    static bool throughServer(const TestDatabase& t) { return !db::Database::isEmbeddedPath(t.connectString()); }

    // The demo rows, all synchronised, with the demo accounts (on the server too when through
    // it); the installation's former synchronisation account is left without rights.
    static void populate(TestDatabase& t)
    {
        const bool server = throughServer(t);
        schema::populate(t.tx(), true, server);
        t.tx().commit();
        schema::setUpSyncAccount(t.tx(), {QStringLiteral("LAND_SYNC"), server ? TestServer::fromEnvironment().syncPassword : QString()},
                                 server);
        for (const sync::SyncTableDescriptor& d : sync::ReplicatedTables())
            execSql(t, QStringLiteral("UPDATE %1 SET IDENTIFY = 1").arg(d.Name));
    }

protected:

    sync::SyncSettings settings(bool regional, int runDistrict = kDistrict) const
    {
        return settingsFor(main.connectString(), district.connectString(), regional, runDistrict);
    }

public:
    static sync::SyncSettings settingsFor(const QString& mainDb, const QString& districtDb, bool regional,
                                          int runDistrict = kDistrict)
    {
        sync::SyncSettings s;
        s.databases = {mainDb, districtDb};
        // The run connects as the users who hold the run right do: the controller's own account and role.
        const schema::DemoAccount controller = demoAccount(QStringLiteral("controller"));
        s.account = controller.dbUser;
        s.role = kControllerRole;
        if (!db::Database::isEmbeddedPath(mainDb)) s.password = controller.dbPassword;
        s.options.district = runDistrict;
        s.options.regionLocalPrefix = kRegion;
        s.options.userLocalPrefix = regional ? kRegion : kDistrict;
        s.options.locale = QLocale(QLocale::Russian, QLocale::Russia);
        return s;
    }

    static constexpr const char* kControllerRole = "RDB$CONTROLLER";
    static schema::DemoAccount demoAccount(const QString& login)
    {
        for (const schema::DemoAccount& a : schema::demoAccounts())
            if (a.login == login) return a;
        ADD_FAILURE() << "no demo account " << login.toStdString();
        return {};
    }

public:
    // One T_OBJECT record on one side: its NAME tells the versions apart.
    static void putObject(TestDatabase& t, qint64 id, int identify, const QString& name,
                          const QVariant& localPrefix = kDistrict)
    {
        // The ID also fills INTERNAL_ID and ends CAD_NUM: 9600001 gives 17:2:9600001.
        execSql(t,
                QStringLiteral("INSERT INTO T_OBJECT (ID, OBJECT_TYPE_ID, CAD_NUM, NAME, LOCAL_PREFIX, BEGIN_DATE, STATUS,"
                               " IDENTIFY, INTERNAL_ID) VALUES (:ID, 1, :CAD, :NAME, :LP, :BD, 1, :IDF, :ID)"),
                {{"ID", id}, {"CAD", QStringLiteral("17:2:%1").arg(id)}, {"NAME", name}, {"LP", localPrefix},
                 {"BD", QDate(2020, 1, 1)}, {"IDF", identify}});
    }

protected:
    static QString nameOf(TestDatabase& t, qint64 id)
    {
        // An absent row and a NULL name both come back as an empty string.
        const auto v = fieldOf(t, QStringLiteral("T_OBJECT"), id, QStringLiteral("NAME"));
        return v ? v->toString() : QString();
    }

    TestDatabase main{TestDatabase::Mode::Embedded};
    TestDatabase district{TestDatabase::Mode::Embedded};
};

} // namespace land::test
