// Subtree, history (on the demo rows), unit, address, request and report procedures.
#include "ServerFixture.h"

#include "platform/db/DbError.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <optional>

using namespace land::db;
using namespace land::servertest;

namespace {

class Procedures : public DemoSuite {
protected:
    void TearDown() override { tx().rollback(); }
};

std::vector<qint64> sorted(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

void setInstallPrefix(Transaction& tx, const QVariant& prefix)
{
    run(tx, "select rdb$set_context('USER_SESSION', 'INSTALL_PREFIX', cast(:P as varchar(10))) from rdb$database",
        {{"P", prefix}});
}

// Archives a row of T_LAND or T_PERSON through its status procedure; returns the output.
qint64 archive(Transaction& tx, const char* proc, qint64 id, int localPrefix)
{
    return scalar(tx, QStringLiteral("select * from %1(:ID, :P, :D, :S, :F)").arg(QLatin1String(proc)),
                  {{"ID", id}, {"P", localPrefix}, {"D", QDate(2024, 1, 1)}, {"S", 3}, {"F", 0}})
        .toLongLong();
}

} // namespace

TEST_F(Procedures, SubtreesTerminateOnSelfParentsAndCycles)
{
    const std::pair<const char*, const char*> trees[] = {
        {"PR_REC_ACTIVITY_TYPE", "T_ACTIVITY_TYPE"}, {"PR_REC_OBJECT_TYPE", "T_OBJECT_TYPE"},
        {"PR_REC_UNIT_TYPE", "T_UNIT_TYPE"},         {"PR_REC_LAND_GROUP", "T_LAND_GROUP"},
        {"PR_REC_DOC_TYPE", "T_DOC_TYPE"},           {"PR_REC_RIGHT_TYPE", "T_RIGHT_TYPE"},
        {"PR_REC_OKATO", "T_OKATO"},
    };
    // id -> parent: a plain tree, a two-node cycle with a child, a row that is its own parent.
    const std::pair<qint64, QVariant> rowsToAdd[] = {
        {500, QVariant()}, {501, 500}, {502, 501}, {503, 500},
        {510, 511},        {511, 510}, {512, 511},
        {513, 513},        {514, 513},
    };
    const std::pair<qint64, std::vector<qint64>> cases[] = {
        {500, {500, 501, 502, 503}}, {501, {501, 502}}, {510, {510, 511, 512}}, {511, {510, 511, 512}},
        {512, {512}},                {513, {513, 514}}, {999999, {}},
    };
    for (const auto& [proc, table] : trees) {
        SCOPED_TRACE(proc);
        for (const auto& [id, parent] : rowsToAdd)
            run(tx(), QStringLiteral("insert into %1 (ID, PARENT_ID) values (:ID, :PARENT_ID)").arg(QLatin1String(table)),
                {{"ID", id}, {"PARENT_ID", parent}});
        for (const auto& [aid, expected] : cases) {
            // Sorted with duplicates kept: each row once.
            EXPECT_EQ(sorted(ids(tx(), QStringLiteral("select ID from %1(:AID)").arg(QLatin1String(proc)), {{"AID", aid}})),
                      expected)
                << "from " << aid;
        }
    }
    // The demo's region is the root of its districts.
    EXPECT_EQ(sorted(ids(tx(), "select ID from PR_REC_OKATO(1)")), (std::vector<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(sorted(ids(tx(), "select ID from PR_REC_UNIT_TYPE(15)")), (std::vector<qint64>{15, 18, 21}));
}

TEST_F(Procedures, PlotSubtreeSurvivesACycleAndWalksThroughDeletedPlots)
{
    ASSERT_EQ(archive(tx(), "PR_CHANGE_STATUS_LAND", 2000000003, 2), 2000000003);
    const qint64 archived = 2000000000 + generatorValue(tx(), "G_LAND", 0);
    // A cycle carried in by a synchronisation, which the tree's guard lets through as it comes:
    // the quarter under its own plot.
    run(tx(), "insert into T_WORKFLOW_MARK (MARK) values ('SYNC')");
    run(tx(), "update T_LAND set PARENT_ID = :P where ID = :ID", {{"P", 2000000003}, {"ID", 2000000002}});
    // A plot deleted for the synchronisation still leads to the plot below it.
    run(tx(), "update T_LAND set IDENTIFY = :I where ID = :ID", {{"I", 3}, {"ID", 2000000005}});
    run(tx(), "insert into T_LAND (ID, PARENT_ID, CAD_NUM, STATUS, IDENTIFY, LOCAL_PREFIX) values (:ID, :P, :CAD, :S, :I, :L)",
        {{"ID", 2000000050}, {"P", 2000000005}, {"CAD", "99:01:0010101:50"}, {"S", 0}, {"I", 0}, {"L", 2}});

    const std::vector<Row> got = rows(tx(), "select * from PR_REC_LAND(:ID) order by ID", {{"ID", 2000000002}});
    std::vector<Row> want;
    for (qint64 id : sorted({2000000002, 2000000003, 2000000004, archived, 2000000050}))
        want.push_back(row(tx(), "select ID, PARENT_ID, CAD_NUM, AREA, UNIT_TYPE_ID, KOLKHOZ_ID, GUID, BEGIN_DATE, "
                                 "END_DATE, STATUS, LOCAL_PREFIX, IDENTIFY, INTERNAL_ID1, INTERNAL_ID2 from T_LAND where ID = :ID",
                           {{"ID", id}}));
    EXPECT_EQ(describe(got), describe(want));
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[1].value("AREA"), "12.500");
    EXPECT_TRUE(ids(tx(), "select ID from PR_REC_LAND(:ID)", {{"ID", 2000009999}}).empty());
}

// The demo rows' histories after an archive, the identifiers as the README's walkthrough has them.
TEST_F(Procedures, DemoHistoriesFollowTheLineage)
{
    // Generators do not roll back, so the copies' numbers are read from them (101 on a fresh
    // demo database).
    EXPECT_EQ(archive(tx(), "PR_CHANGE_STATUS_PERSON", 2000000001, 3), 2000000001);
    const qint64 personCopy = 3000000000LL + generatorValue(tx(), "G_PERSON", 0);
    const char* person = "select ID from pr_REC_PERSON_HISTORY(:ID)";
    EXPECT_EQ(ids(tx(), person, {{"ID", 2000000001}}), (std::vector<qint64>{personCopy, 2000000001}));
    EXPECT_EQ(ids(tx(), person, {{"ID", personCopy}}), (std::vector<qint64>{personCopy}));
    EXPECT_EQ(ids(tx(), person, {{"ID", 2000000002}}), (std::vector<qint64>{2000000002}));

    setInstallPrefix(tx(), "1");
    EXPECT_EQ(archive(tx(), "PR_CHANGE_STATUS_LAND", 2000000003, 2), 2000000003);
    setInstallPrefix(tx(), QVariant());
    const qint64 plotCopy = 1000000000LL + generatorValue(tx(), "G_LAND", 0);
    std::vector<Row> land = rows(tx(), "select ID, GUID, INTERNAL_ID1, INTERNAL_CAD_NUM1, INTERNAL_CAD_NUM2 "
                                       "from pr_REC_LAND_HISTORY(null, :ID)", {{"ID", 2000000003}});
    ASSERT_EQ(land.size(), 2u);
    EXPECT_EQ(describe(land[0]), QStringLiteral("GUID=NULL; ID=%1; INTERNAL_CAD_NUM1=99:01:0010101:15; "
                                                "INTERNAL_CAD_NUM2=NULL; INTERNAL_ID1=2000000003").arg(plotCopy));
    EXPECT_EQ(land[1].value("ID"), "2000000003");
    EXPECT_EQ(land[1].value("GUID"), "{6F1C2A40-0000-4000-8000-000000000015}");

    // A plot merged from :16 and :17 shows in the history of either, with both numbers.
    run(tx(), "insert into T_LAND (ID, PARENT_ID, CAD_NUM, STATUS, IDENTIFY, LOCAL_PREFIX, BEGIN_DATE, INTERNAL_ID1, INTERNAL_ID2) "
              "values (:ID, :P, :CAD, :S, :I, :L, :D, :ID1, :ID2)",
        {{"ID", 2000000060}, {"P", 2000000002}, {"CAD", "99:01:0010101:60"}, {"S", 0}, {"I", 0}, {"L", 2},
         {"D", QDate(2024, 2, 1)}, {"ID1", 2000000004}, {"ID2", 2000000005}});
    for (const qint64 source : {2000000004LL, 2000000005LL}) {
        land = rows(tx(), "select ID, INTERNAL_CAD_NUM1, INTERNAL_CAD_NUM2 from pr_REC_LAND_HISTORY(null, :PID)",
                    {{"PID", source}});
        ASSERT_EQ(land.size(), 2u) << source;
        EXPECT_EQ(land[0].value("ID"), QString::number(source));
        EXPECT_EQ(describe(land[1]), "ID=2000000060; INTERNAL_CAD_NUM1=99:01:0010101:16; INTERNAL_CAD_NUM2=99:01:0010101:17");
    }
    // The merged plot's own history by its ID leads back to the plot it came from.
    EXPECT_EQ(ids(tx(), "select ID from pr_REC_LAND_HISTORY(:ID, null)", {{"ID", 2000000060}}),
              (std::vector<qint64>{2000000004, 2000000060}));
}

TEST_F(Procedures, UserHistoryNeverShowsPasswords)
{
    const char* update = "update T_USER set USER_PASSWORD = :H, DB_PASSWORD = :S where ID = :ID";
    run(tx(), update, {{"H", QVariant()}, {"S", QVariant()}, {"ID", 2000000001}});
    run(tx(), update, {{"H", "pbkdf2-sha256$1000$c2FsdA==$aGFzaA=="}, {"S", "aes256gcm$1000$a$b$c"}, {"ID", 1000000001}});
    for (const char* proc : {"PR_USER_HISTORY", "pr_REC_USER_HISTORY"}) {
        SCOPED_TRACE(proc);
        const QString sql = QStringLiteral("select LOGIN, USER_PASSWORD, DB_PASSWORD from %1(:ID)").arg(QLatin1String(proc));
        EXPECT_EQ(describe(row(tx(), sql, {{"ID", 2000000001}})), "DB_PASSWORD=NULL; LOGIN=operator; USER_PASSWORD=NULL");
        EXPECT_EQ(describe(row(tx(), sql, {{"ID", 1000000001}})),
                  "DB_PASSWORD=********; LOGIN=analyst; USER_PASSWORD=********");
    }
}

TEST_F(Procedures, UnitFactor)
{
    const char* pair = "insert into T_UNIT (ID, FIRST_UNIT_TYPE_ID, SECOND_UNIT_TYPE_ID, KOEF) values (:ID, :A, :B, :K)";
    run(tx(), pair, {{"ID", 200}, {"A", 18}, {"B", 21}, {"K", 0.5}});
    run(tx(), pair, {{"ID", 201}, {"A", 900}, {"B", 901}, {"K", 0.0}});
    struct Case {
        QVariant first, second;
        std::optional<double> koef;
    };
    const Case cases[] = {
        {21, 21, 1.0},
        {999, 999, 1.0},     // the same unit needs no pair
        {18, 21, 0.0001},    // the lowest ID of a pair kept twice
        {21, 18, 10000.0},   // the reverse pair, inverted
        {123, 117, 365.0},
        {117, 123, 1.0 / 365},
        {21, 117, std::nullopt},
        {901, 900, std::nullopt}, // a zero factor is not inverted
        {QVariant(), 21, std::nullopt},
        {21, QVariant(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.first).toStdString() + " -> " + text(c.second).toStdString());
        auto q = run(tx(), "select KOEF from PR_UNIT_KOEF(:A, :B)", {{"A", c.first}, {"B", c.second}});
        if (!c.koef) {
            EXPECT_TRUE(q->eof());
            continue;
        }
        ASSERT_FALSE(q->eof());
        EXPECT_DOUBLE_EQ(q->value(0).toDouble(), *c.koef);
        EXPECT_FALSE(q->next()) << "more than one row";
    }
}

TEST_F(Procedures, AddressStringIsAlwaysOneRow)
{
    // A damaged plan: two streets each other's parent, one part without a type.
    const char* part = "insert into T_ADDRESS_PLAN (ID, LEVEL, PARENT_ID, NAME, ADDRESS_TYPE) values (:ID, :L, :P, :N, :T)";
    run(tx(), part, {{"ID", 900}, {"L", 4}, {"P", 901}, {"N", "Первая"}, {"T", "ул"}});
    run(tx(), part, {{"ID", 901}, {"L", 4}, {"P", 900}, {"N", "Вторая"}, {"T", QVariant()}});
    const std::pair<QVariant, QString> cases[] = {
        {5, "199001, обл Демонстрационная, р-н Северный, с Луговое, ул Центральная, д 12"},
        {6, "199100, обл Демонстрационная, г Заречный"},
        {3, "199001, обл Демонстрационная, р-н Северный, с Луговое"},
        {1, "обл Демонстрационная"},
        {900, "Вторая, ул Первая"},
        {999, "NULL"},
        {QVariant(), "NULL"},
    };
    for (const auto& [id, expected] : cases) {
        const std::vector<Row> got = rows(tx(), "select ADDRESS_STRING from PR_ADDRESS_STRING(:ID)", {{"ID", id}});
        ASSERT_EQ(got.size(), 1u) << text(id).toStdString();
        EXPECT_EQ(got[0].value("ADDRESS_STRING"), expected);
    }
}

// Executed requests go; a synchronised one is kept as deleted so the other side deletes it too.
TEST_F(Procedures, DeleteFromCallsClearsTheDistrictsExecutedRequests)
{
    struct Request {
        qint64 id;
        int prefix;
        bool executed;
        int identify;
        const char* after; // IDENTIFY afterwards, "gone" when deleted
    };
    const Request requests[] = {
        {5000000001, 5, true, 0, "gone"}, {5000000002, 5, true, 1, "3"}, {5000000003, 5, true, 2, "3"},
        {5000000004, 5, true, 3, "3"},    {5000000005, 5, false, 0, "0"}, {5000000006, 5, false, 1, "1"},
        {6000000001, 6, true, 0, "0"},    {6000000002, 6, true, 1, "1"},
    };
    for (const Request& r : requests)
        run(tx(), "insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, LOCAL_PREFIX, BEGIN_DATE, END_DATE, IDENTIFY) "
                  "values (:ID, :T, :O, :P, :B, :E, :I)",
            {{"ID", r.id}, {"T", "T_LAND"}, {"O", 2000000003}, {"P", r.prefix}, {"B", QDate(2024, 1, 1)},
             {"E", r.executed ? QVariant(QDate(2024, 1, 2)) : QVariant()}, {"I", r.identify}});
    run(tx(), "execute procedure PR_DELETE_FROM_T_CALLS :P", {{"P", 5}});
    for (const Request& r : requests) {
        const QVariant identify = scalar(tx(), "select IDENTIFY from T_CALLS where ID = :ID", {{"ID", r.id}});
        EXPECT_EQ(identify.isNull() ? QStringLiteral("gone") : identify.toString(), QLatin1String(r.after)) << r.id;
    }
    // The demo's open request stays.
    EXPECT_EQ(scalar(tx(), "select count(*) from T_CALLS where ID = :ID", {{"ID", 2000000001}}).toInt(), 1);
}

TEST_F(Procedures, UnitTreeAndReportStub)
{
    EXPECT_EQ(describe(rows(tx(), "select * from PR_TREE_UNIT_TYPE")),
              describe(rows(tx(), "select ID, CODE, FULL_NAME, PARENT_ID, SHORT_NAME, IS_VISIBLE, ORIGIN from T_UNIT_TYPE order by ID")));

    // The login alters PR_REPORT, so its signature must be the one it expects; until then it
    // gives nothing.
    const char* count = "select count(*) from RDB$PROCEDURE_PARAMETERS where RDB$PROCEDURE_NAME = :P and RDB$PARAMETER_TYPE = :T";
    EXPECT_EQ(scalar(tx(), count, {{"P", "PR_REPORT"}, {"T", 0}}).toInt(), 23);
    EXPECT_EQ(scalar(tx(), count, {{"P", "PR_REPORT"}, {"T", 1}}).toInt(), 17);
    QStringList marks;
    Params nulls;
    for (int i = 0; i < 23; ++i) {
        marks << QStringLiteral(":P%1").arg(i);
        nulls.emplace_back(QStringLiteral("P%1").arg(i), QVariant());
    }
    const std::vector<Row> out = rows(tx(), QStringLiteral("execute procedure PR_REPORT %1").arg(marks.join(QStringLiteral(", "))), nulls);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 17);
    for (const QString& v : out[0]) EXPECT_EQ(v, "NULL");
}
