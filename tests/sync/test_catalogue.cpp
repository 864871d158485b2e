/*
 * Checks the catalogue that drives a run against the real schema, and the texts built from it. The
 * first two tests work in opposite directions: one goes from the database's columns to the
 * catalogue, the other from the catalogue's columns to the database, so together they catch a
 * column missing on either side. The next ones fix the table order of each phase and the exact SQL
 * for one table. The last two cover how values and whole records are shown to people; like the
 * order and SQL tests, they need no database.
 */
#include "SyncFixture.h"

#include <set>

using namespace land;
using namespace land::test;
using sync::ColumnType;

namespace {

// Zero-based place of a table in a phase, or -1 when it is not there. A misspelt name cannot slip
// through the parent and child checks: a parent at -1 passes the order for new rows but fails the
// one for deleted rows, and a child at -1 does the reverse.
int position(sync::Phase phase, const char* name)
{
    const auto order = sync::phaseOrder(phase);
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i]->Name == QLatin1String(name)) return static_cast<int>(i);
    return -1;
}

} // namespace

// Every column of a replicated table travels, so the two databases never differ on one.
TEST(SyncCatalogue, CopiesEveryColumnOfTheSchema)
{
    TestDatabase t(TestDatabase::Mode::Embedded);
    schema::populate(t.tx(), false, false);
    // The catalogue is read in a second transaction, which sees the new tables only after this
    // commit.
    t.tx().commit();
    db::Transaction tx(t.db());
    // The system tables may pad names with blanks, and a padded name would not match in
    // columnIndex, hence the TRIM.
    db::Query q(tx, QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T"));
    // One query serves all tables: it gets a new T, runs, and is closed before the next round. A
    // table name unknown to the database gives no rows and so no failure here; MatchesTheSchema
    // catches that.
    for (const sync::SyncTableDescriptor& d : sync::ReplicatedTables()) {
        q.setParam(QStringLiteral("T"), d.Name);
        for (q.execute(); !q.eof(); q.next())
            EXPECT_GE(d.columnIndex(q.value(0).toString()), 0)
                << d.Name.toStdString() << "." << q.value(0).toString().toStdString() << " is not copied";
        q.close();
    }
    tx.commit();
}

// Every catalogue column exists in the schema with its type and width, so every statement
// built from the catalogue is one the server accepts.
TEST(SyncCatalogue, MatchesTheSchema)
{
    TestDatabase t(TestDatabase::Mode::Embedded);
    schema::populate(t.tx(), false, false);
    t.tx().commit();
    ASSERT_EQ(sync::ReplicatedTables().size(), 21u);
    db::Transaction tx(t.db());
    // A column's type is not in its own row: RDB$FIELD_SOURCE leads to the RDB$FIELDS row that
    // holds type, scale and length.
    db::Query q(tx, QStringLiteral(
        "SELECT f.RDB$FIELD_TYPE, f.RDB$FIELD_SCALE, f.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS r "
        "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
        "WHERE r.RDB$RELATION_NAME = :T AND r.RDB$FIELD_NAME = :C"));
    for (const sync::SyncTableDescriptor& d : sync::ReplicatedTables()) {
        // Fresh for each table, since names such as ID occur in many of them.
        std::set<QString> seen;
        EXPECT_GE(d.idIndex(), 0) << d.Name.toStdString();
        EXPECT_GE(d.identifyIndex(), 0) << d.Name.toStdString();
        // An overwrite leaves out one column, the ID it searches by: T_CALLS has nine columns and
        // its UPDATE sets eight. The conflict text leaves out two.
        EXPECT_EQ(d.OverwriteList().size() + 1, d.Columns.size());
        EXPECT_EQ(d.ConflictText().size() + 2, d.Columns.size());
        for (const sync::SyncColumn& c : d.Columns) {
            SCOPED_TRACE((d.Name + QLatin1Char('.') + c.name).toStdString());
            EXPECT_TRUE(seen.insert(c.name).second) << "listed twice";
            EXPECT_TRUE(db::isPlainIdentifier(c.name));
            q.setParam(QStringLiteral("T"), d.Name);
            q.setParam(QStringLiteral("C"), c.name);
            q.execute();
            // An assertion that ends the test, because the values below can be read only from a
            // row.
            ASSERT_FALSE(q.eof()) << "no such column";
            const int type = q.value(0).toInt();
            const int scale = q.value(1).toInt();
            // The numbers are the engine's own type codes. BigInt and Decimal18_3 share code 16,
            // so only the scale tells them apart: at scale -3 a stored 12345 means 12.345.
            switch (c.type) {
            case ColumnType::BigInt: EXPECT_EQ(type, 16); EXPECT_EQ(scale, 0); break;
            case ColumnType::Integer: EXPECT_EQ(type, 8); break;
            case ColumnType::SmallInt: EXPECT_EQ(type, 7); break;
            case ColumnType::Decimal18_3: EXPECT_EQ(type, 16); EXPECT_EQ(scale, -3); break;
            case ColumnType::Date: EXPECT_EQ(type, 12); break;
            case ColumnType::Text:
                EXPECT_EQ(type, 37);
                // The width is compared only where the catalogue gives one; a length of 0 leaves
                // it unchecked.
                if (c.length > 0) {
                    EXPECT_EQ(q.value(2).toInt(), c.length);
                }
                break;
            }
            // Holds in both directions: dates and texts are quoted, and no other type is.
            EXPECT_EQ(c.kind == sync::LiteralKind::Quoted, c.type == ColumnType::Date || c.type == ColumnType::Text);
            q.close();
        }
    }
    tx.commit();
}

TEST(SyncCatalogue, PhaseOrdersPutParentsFirstWhenAddingAndLastWhenDeleting)
{
    for (sync::Phase phase : {sync::Phase::NewRows, sync::Phase::ChangedRows, sync::Phase::DeletedRows}) {
        // With 21 distinct whole numbers, the smallest 1 and the largest 21, the places have no
        // gap and no tie, so each phase's order is complete and unambiguous.
        std::set<int> places;
        for (const sync::SyncTableDescriptor& d : sync::ReplicatedTables())
            places.insert(phase == sync::Phase::NewRows       ? d.orderNew
                          : phase == sync::Phase::ChangedRows ? d.orderChanged
                                                              : d.orderDeleted);
        EXPECT_EQ(places.size(), 21u);
        EXPECT_EQ(*places.begin(), 1);
        EXPECT_EQ(*places.rbegin(), 21);
    }
    // A table may stand under several parents, as T_LAND_OBJECT does under T_LAND and T_OBJECT,
    // and must come after all of them for new rows and before all of them for deleted ones.
    const std::pair<const char*, const char*> parentChild[] = {
        {"T_LAND", "T_LAND_USE"}, {"T_LAND", "T_LAND_RIGHT"}, {"T_LAND", "T_LAND_OBJECT"},
        {"T_LAND", "T_LAND_LOCATION"}, {"T_LAND_LOCATION", "T_LAND_LOCATION_OKATO"},
        {"T_LAND", "T_LAND_CHARACTERISTIC"}, {"T_LAND", "T_LAND_LAND_TYPE"}, {"T_OBJECT", "T_LAND_OBJECT"},
        {"T_RIGHT", "T_LAND_RIGHT"}, {"T_RIGHT", "T_RIGHT_REGISTRATION_TYPE"}, {"T_RIGHT", "T_ENTERPRISE_DOC_RIGHT"},
        {"T_ENTERPRISE_DOC", "T_ENTERPRISE_DOC_RIGHT"}, {"T_PERSON", "T_PERSON_DOC"},
        {"T_PERSON", "T_RIGHT_OWNER"}, {"T_ENTERPRISE", "T_RIGHT_OWNER"}, {"T_ENTERPRISE", "T_ENTERPRISE_CHARACTERISTIC"},
        {"T_ENTERPRISE", "T_SUBJECT_ADDRESS"}, {"T_PERSON", "T_SUBJECT_ADDRESS"}, {"T_USER", "T_CALLS"}};
    for (const auto& [parent, child] : parentChild) {
        EXPECT_LT(position(sync::Phase::NewRows, parent), position(sync::Phase::NewRows, child)) << parent << " " << child;
        EXPECT_GT(position(sync::Phase::DeletedRows, parent), position(sync::Phase::DeletedRows, child))
            << parent << " " << child;
    }
    // No parent rule is checked for changed rows; only the two ends of their order are fixed.
    EXPECT_EQ(sync::phaseOrder(sync::Phase::ChangedRows).front()->Name, QStringLiteral("T_SUBJECT_ADDRESS"));
    EXPECT_EQ(sync::phaseOrder(sync::Phase::ChangedRows).back()->Name, QStringLiteral("T_CALLS"));
}

TEST(SyncCatalogue, StatementsCarryNoValues)
{
    const sync::SyncTableDescriptor& d = *sync::findTable(QStringLiteral("T_CALLS"));
    // Values travel as P_ parameters, except IDENTIFY, which is written as 1 so that the copy
    // arrives already synchronised.
    EXPECT_EQ(sync::insertSql(d), QStringLiteral(
        "INSERT INTO T_CALLS (ID, TABLE_NAME, OBJECT_ID, USER_ID, NOTES, LOCAL_PREFIX, BEGIN_DATE, END_DATE, IDENTIFY) "
        "VALUES (:P_ID, :P_TABLE_NAME, :P_OBJECT_ID, :P_USER_ID, :P_NOTES, :P_LOCAL_PREFIX, :P_BEGIN_DATE, :P_END_DATE, 1)"));
    EXPECT_EQ(sync::overwriteSql(d), QStringLiteral(
        "UPDATE T_CALLS SET TABLE_NAME = :P_TABLE_NAME, OBJECT_ID = :P_OBJECT_ID, USER_ID = :P_USER_ID, NOTES = :P_NOTES, "
        "LOCAL_PREFIX = :P_LOCAL_PREFIX, BEGIN_DATE = :P_BEGIN_DATE, END_DATE = :P_END_DATE, IDENTIFY = 1 WHERE ID = :P_ID"));
}

// One value and the literal expected for it; quoted picks QuotedOrNull or NumberOrNull, and what
// names the case when it fails.
struct LiteralCase {
    const char* what;
    QVariant value;
    bool quoted;
    const char* literal;
};

TEST(SyncRecordText, LiteralsByKind)
{
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    // Text made only of white space becomes NULL, but text with content keeps its outer blanks,
    // and its inner apostrophe is not doubled. The decimal 12345 with three places reads 12,345 in
    // Russian, while the long identifier gets no group separators.
    const LiteralCase cases[] = {
        {"blank text", QStringLiteral(" \t\n "), true, "NULL"},
        {"null text", QVariant(), true, "NULL"},
        {"text keeps its blanks and quotes", QStringLiteral(" O'Brien "), true, "' O'Brien '"},
        {"date in the short format", QDate(2021, 3, 4), true, "'04.03.2021'"},
        {"decimal with the locale's separator", QVariant::fromValue(db::Numeric(12345, 3)), false, "12,345"},
        {"identifier", QVariant(qlonglong(2000000000123)), false, "2000000000123"},
        {"null number", QVariant(), false, "NULL"},
    };
    for (const LiteralCase& c : cases) {
        const QString shown = sync::displayText(c.value, ru);
        EXPECT_EQ(c.quoted ? sync::QuotedOrNull(shown) : sync::NumberOrNull(shown), QString::fromUtf8(c.literal)) << c.what;
    }
}

// Labels the users know from the grids, and passwords that never show.
TEST(SyncRecordText, TableLabelsAndMaskedPasswords)
{
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const sync::SyncTableDescriptor& user = *sync::findTable(QStringLiteral("T_USER"));
    // The values stand in the order of the table's columns, so each is placed through columnIndex.
    // Those left unset are null and show as NULL.
    std::vector<QVariant> row(user.Columns.size());
    row[static_cast<std::size_t>(user.columnIndex(QStringLiteral("LOGIN")))] = QStringLiteral("ivanov");
    row[static_cast<std::size_t>(user.columnIndex(QStringLiteral("USER_PASSWORD")))] = QStringLiteral("secret-hash");
    row[static_cast<std::size_t>(user.columnIndex(QStringLiteral("DB_USER")))] = QStringLiteral("IVANOV");
    row[static_cast<std::size_t>(user.columnIndex(QStringLiteral("INTERNAL_ID")))] = qlonglong(7);
    const QString text = sync::recordText(user, row, ru);
    // Compared to the letter, uneven blanks included, as in "LAST_NAME=NULL , DB_USER". The mask
    // replaces only a value that is there: USER_PASSWORD shows five stars whatever its length, the
    // unset DB_PASSWORD shows NULL.
    EXPECT_EQ(text, QStringLiteral("ROLE_ID=NULL, POSITION_ID=NULL, LOGIN='ivanov', USER_PASSWORD=*****, FAMILY=NULL, "
                                   "NAME=NULL, LAST_NAME=NULL , DB_USER='IVANOV', DB_PASSWORD=NULL, BEGIN_DATE=NULL, "
                                   "END_DATE=NULL, STATUS=NULL, LOCAL_PREFIX=NULL, INTERNAL_ID=7"));
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));

    // A record with every value null leaves only the labels and their spacing to compare, so the
    // locale plays no part.
    const auto blank = [](const char* table) {
        const sync::SyncTableDescriptor& d = *sync::findTable(QString::fromLatin1(table));
        return sync::recordText(d, std::vector<QVariant>(d.Columns.size()), QLocale::c());
    };
    // Spacing around the equals sign differs between tables and even within one, and belongs to
    // the expected text.
    EXPECT_TRUE(blank("T_ENTERPRISE").startsWith(QStringLiteral("FULL_NAME = NULL, SHORT_NAME = NULL, INN = NULL")));
    EXPECT_TRUE(blank("T_ENTERPRISE").endsWith(QStringLiteral(", PARENT_ID = NULL, INTERNAL_ID = NULL")));
    EXPECT_TRUE(blank("T_ENTERPRISE_CHARACTERISTIC")
                    .startsWith(QStringLiteral("OKONX_ID = NULL, ACTIVITY_TYPE_ID = NULL, ENTERPRISE_ID =NULL, BEGIN_DATE=NULL")));
    EXPECT_TRUE(blank("T_SUBJECT_ADDRESS").contains(QStringLiteral("NOTES=NULL , LOCAL_PREFIX=NULL, BEGIN_DATE=")));
}
