// The map table of a report run: its name, its rows from the map's selection, its lookups, its
// drop, the leftovers of earlier runs, and the database's own lookup PR_FIND_TEMPTABLE_GUID.
#include "ReportsFixture.h"
#include "core/Login.h"
#include "gis/GisFixture.h"
#include "platform/gis/SimGis.h"
#include "reports/MapSelectionTable.h"
#include "reports/ReportParams.h"

using namespace land;
using reports::MapSelectionTable;

namespace {

using test::ListSelection;

class MapTable : public test::ReportsFixture {
protected:
    db::Database& database() { return core::session().database(); }
    // Asks the system catalogue, where Firebird keeps unquoted names in upper case, so the name
    // must be given in that form.
    bool tableExists(const QString& name)
    {
        db::Query q(core::session().transaction(), QStringLiteral("select 1 from rdb$relations where rdb$relation_name = :N"));
        q.setParam(QStringLiteral("N"), name);
        q.execute();
        return !q.eof();
    }
    // Returns the message of a ReportRefused, or an empty string when nothing was refused. Any
    // other exception passes through and fails the test.
    QString refusal(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const reports::ReportRefused& e) {
            return e.message();
        }
        return {};
    }
    // Counts the rows the procedure returns. A GUID that is not found gives no row at all, rather
    // than a row with 0, and each row that does come must hold 1.
    int findRows(const QString& guid, const QString& table)
    {
        db::Query q(core::session().transaction(), QStringLiteral("select RES from PR_FIND_TEMPTABLE_GUID(:G, :T)"));
        q.setParam(QStringLiteral("G"), guid);
        q.setParam(QStringLiteral("T"), table);
        int rows = 0;
        for (q.execute(); !q.eof(); q.next()) {
            EXPECT_EQ(q.value(0).toInt(), 1);
            ++rows;
        }
        return rows;
    }
    // A fixed moment keeps the table names predictable. Its hour, minute and second all have one
    // digit, which shows where makeName pads with zeros.
    const QDateTime when{QDate(2026, 12, 20), QTime(9, 5, 7)};
};

} // namespace

TEST_F(MapTable, NamesArePlainIdentifiersOfTheRunsForm)
{
    // The name is T_, then 20_12_26 for the date, 9_05_07 for the time and the user in upper case,
    // with no separator between these parts. Minutes and seconds are padded, the hour is not.
    EXPECT_EQ(MapSelectionTable::makeName(when, QStringLiteral("USER1")), QStringLiteral("T_20_12_269_05_07USER1"));
    EXPECT_EQ(MapSelectionTable::makeName(QDateTime(QDate(2026, 1, 2), QTime(23, 0, 9)), QStringLiteral("user1")),
              QStringLiteral("T_02_01_2623_00_09USER1"));
    // The users are one too long, one not in Latin letters and one with a quote. The stamp takes
    // 17 of the 31 characters here, so 14 are left for the user. The same input must give the same
    // name, and isRunTable must still recognise it after any shortening.
    for (const char* user : {"a_very_long_database_user_name", "иванов.пётр", "O'Brien"}) {
        const QString name = MapSelectionTable::makeName(when, QString::fromUtf8(user));
        EXPECT_LE(name.size(), 31) << user;
        EXPECT_TRUE(db::isPlainIdentifier(name)) << name.toStdString();
        EXPECT_EQ(name, MapSelectionTable::makeName(when, QString::fromUtf8(user)));
        EXPECT_TRUE(MapSelectionTable::isRunTable(name, QString::fromUtf8(user)));
    }
    // USER12's table begins with the whole name of a USER1 table, so comparing beginnings is not
    // enough. T_LAND ends in the user's name but has no date and time.
    EXPECT_FALSE(MapSelectionTable::isRunTable(QStringLiteral("T_20_12_269_05_07USER12"), QStringLiteral("USER1")));
    EXPECT_FALSE(MapSelectionTable::isRunTable(QStringLiteral("T_LAND"), QStringLiteral("LAND")));
}

TEST_F(MapTable, HoldsTheSelectionAndComparesGuidsExactly)
{
    gis::SimGis sim;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("map.map"));
    gis::writeMapProject(path, test::sampleProject());
    std::shared_ptr<gis::IQuillonStarter> starter = sim.Create();
    starter->StartMap();
    starter->OpenProject(path);
    sim.app()->setSelection({sim.app()->handle(0, 2), sim.app()->handle(3, 5)});
    reports::StarterMapSelection selection([&] { return starter.get(); });

    MapSelectionTable table(database(), QStringLiteral("SYSDBA"));
    table.create(when);
    EXPECT_EQ(table.fill(selection), 2);
    EXPECT_TRUE(table.exists());
    EXPECT_TRUE(table.hasGuid(test::Guid02));
    EXPECT_TRUE(table.hasGuid(test::Guid35));
    // Takes 36 characters from the second one on, so a mere part of a stored GUID must not match.
    EXPECT_FALSE(table.hasGuid(test::Guid02.mid(1, 36)));

    // The database's lookup over the same table, and nothing but such a table.
    EXPECT_EQ(findRows(test::Guid35, table.name()), 1);
    EXPECT_EQ(findRows(QStringLiteral("{nothing}"), table.name()), 0);
    // An ordinary table, a system table, a real name with SQL appended and a well-formed name with
    // no table behind it all give no rows and no error.
    for (const QString& other : {QStringLiteral("T_LAND"), QStringLiteral("RDB$RELATIONS"),
                                 table.name() + QStringLiteral("\" where 1=1 --"), QStringLiteral("T_01_01_011_00_00NOBODY")})
        EXPECT_EQ(findRows(test::Guid35, other), 0) << other.toStdString();

    // Copied because drop() clears the table's own name, which is still needed to look in the
    // catalogue.
    const QString name = table.name();
    bool released = false;
    // The session's transaction has read the table through the procedure and keeps it in use.
    // drop() calls this function to have that transaction ended; without it the table could not be
    // removed.
    table.drop([&] {
        released = true;
        core::session().transaction().commit();
    });
    EXPECT_TRUE(released); // the database's lookup held it
    EXPECT_FALSE(tableExists(name));
    EXPECT_TRUE(table.name().isEmpty());
}

TEST_F(MapTable, GuidsDifferingInLetterCaseDoNotMatch)
{
    ListSelection guids({QStringLiteral("{AB12-CD}")});
    MapSelectionTable table(database(), QStringLiteral("SYSDBA"));
    table.create(when);
    table.fill(guids);
    EXPECT_TRUE(table.hasGuid(QStringLiteral("{AB12-CD}")));
    EXPECT_FALSE(table.hasGuid(QStringLiteral("{ab12-cd}")));
    EXPECT_EQ(findRows(QStringLiteral("{ab12-cd}"), table.name()), 0);
    // Only the GUID is compared by case: the table name in lower case still leads to the same
    // table.
    EXPECT_EQ(findRows(QStringLiteral("{AB12-CD}"), table.name().toLower()), 1);
    table.drop([] { core::session().transaction().commit(); });
}

TEST_F(MapTable, AFailedMapStopsTheRunAndNoSelectionLeavesTheTableEmpty)
{
    ListSelection none({});
    MapSelectionTable table(database(), QStringLiteral("SYSDBA"));
    table.create(when);
    EXPECT_EQ(table.fill(none), 0);
    EXPECT_FALSE(table.hasGuid(QString()));
    ListSelection closed({QStringLiteral("{a}")});
    // Here the count itself throws, so no GUID is read.
    closed.fail = true;
    EXPECT_EQ(refusal([&] { table.fill(closed); }), QStringLiteral("Нет выделенных участков!"));
    ListSelection gone({QStringLiteral("{a}"), QStringLiteral("{b}")});
    // Item 0 is read before item 1 throws, so {a} has been delivered when the fill fails.
    gone.failAt = 1;
    EXPECT_EQ(refusal([&] { table.fill(gone); }), QStringLiteral("Нет выделенных участков!"));
    EXPECT_FALSE(table.hasGuid(QStringLiteral("{a}"))) << "nothing of a failed fill stays";
    // No release function is needed, as the session's transaction has not looked into this table.
    table.drop();

    // A table of the same name already there: the creation's own message, nothing to drop.
    MapSelectionTable first(database(), QStringLiteral("SYSDBA"));
    first.create(when);
    // The same moment and user give the same name, so this creation collides with the first table.
    // The name stays empty afterwards, and second lays no claim to the table that belongs to
    // first.
    MapSelectionTable second(database(), QStringLiteral("SYSDBA"));
    EXPECT_EQ(refusal([&] { second.create(when); }), QStringLiteral("Ошибка при создании временной таблицы!"));
    EXPECT_TRUE(second.name().isEmpty());
    first.drop();
}

TEST_F(MapTable, LeftoversOfThisUserGoAndOthersStay)
{
    MapSelectionTable mine(database(), QStringLiteral("SYSDBA"));
    mine.create(when);
    MapSelectionTable theirs(database(), QStringLiteral("OPERATOR"));
    theirs.create(when);
    const QString mineName = mine.name(), theirsName = theirs.name();
    // forget() makes the object let go of its table without dropping it, which leaves the state of
    // a run that ended early.
    mine.forget();
    theirs.forget();
    // The result is the number of tables dropped. The user's name decides: the other table has the
    // same date and time and still stays.
    EXPECT_EQ(MapSelectionTable::dropLeftovers(database(), QStringLiteral("SYSDBA")), 1);
    EXPECT_FALSE(tableExists(mineName));
    EXPECT_TRUE(tableExists(theirsName));
    EXPECT_TRUE(tableExists(QStringLiteral("T_LAND")));
    // Also removes the other user's table, so that the test leaves none behind.
    EXPECT_EQ(MapSelectionTable::dropLeftovers(database(), QStringLiteral("OPERATOR")), 1);
}
