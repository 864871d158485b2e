// Rows fetched in chunks: what a dataset shows must not depend on where a chunk ends.
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <numeric>

using namespace land::db;
using land::test::TestDatabase;

namespace {

constexpr qint64 kBase = 52000000000;

// A table of `rows` plots with IDs kBase+1.. in insertion order.
class FetchChunksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LAND_REQUIRE_SERVER();
        db_ = std::make_unique<TestDatabase>();
        db_->exec("create table PLOT (ID bigint not null primary key, CAD_NUM varchar(40), PARENT_ID bigint);"
                  "create table PLOT_DOC (ID integer not null, PLOT_ID bigint);");
    }
    void fill(int rows)
    {
        Query ins(db_->tx(), "insert into PLOT (ID, CAD_NUM) values (:ID, :CAD_NUM)");
        for (int i = 1; i <= rows; ++i) {
            ins.setParam("ID", kBase + i);
            ins.setParam("CAD_NUM", QStringLiteral("61:44:%1").arg(i));
            ins.execute();
        }
        db_->tx().commit();
    }
    // Natural order on purpose: a row inserted later lies ahead of the cursor.
    std::unique_ptr<DataSet> plots(int chunk, const QString& order = {})
    {
        auto ds = std::make_unique<DataSet>(db_->tx(), "dstPlot");
        ds->setChunkSize(chunk);
        ds->setSelectSql("select ID, CAD_NUM, PARENT_ID from PLOT" + order);
        ds->setInsertSql("insert into PLOT (ID, CAD_NUM) values (:ID, :CAD_NUM)");
        ds->setModifySql("update PLOT set CAD_NUM = :CAD_NUM where ID = :OLD_ID");
        ds->setDeleteSql("delete from PLOT where ID = :OLD_ID");
        ds->setRefreshSql("select ID, CAD_NUM, PARENT_ID from PLOT where ID = :ID");
        return ds;
    }
    static std::vector<qint64> ids(DataSet& ds)
    {
        std::vector<qint64> out;
        for (int r = 0; r < ds.recordCount(); ++r) out.push_back(ds.value(r, 0).toLongLong() - kBase);
        return out;
    }
    std::unique_ptr<TestDatabase> db_;
};

} // namespace

TEST_F(FetchChunksTest, WhatIsShownDoesNotDependOnWhereAChunkEnds)
{
    struct Case {
        const char* what;
        int rows, chunk;
    };
    const Case cases[] = {
        {"no rows", 0, 3}, {"fewer than a chunk", 2, 3}, {"exactly a chunk", 3, 3},
        {"a chunk and one", 4, 3}, {"several chunks", 10, 3}, {"one row a chunk", 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db_->exec("delete from PLOT");
        fill(c.rows);
        auto ds = plots(c.chunk, " order by ID");
        QSignalSpy fetched(ds.get(), &DataSet::rowsFetched);
        ds->open();
        EXPECT_EQ(ds->fetchedCount(), std::min(c.rows, c.chunk));
        EXPECT_EQ(ds->canFetchMore(), c.rows > c.chunk);
        EXPECT_EQ(ds->isEmpty(), c.rows == 0);
        EXPECT_EQ(ds->eof(), c.rows == 0);
        EXPECT_EQ(fetched.count(), 0); // the open's own chunk comes with the reset

        // Walking with next visits every row once, in order, and ends on the last.
        std::vector<qint64> walked;
        for (ds->first(); !ds->eof(); ds->next()) walked.push_back(ds->field("ID").asInt64() - kBase);
        std::vector<qint64> expected(static_cast<size_t>(c.rows));
        std::iota(expected.begin(), expected.end(), 1);
        EXPECT_EQ(walked, expected);
        EXPECT_EQ(ds->recNo(), c.rows - 1);
        EXPECT_FALSE(ds->canFetchMore());
        EXPECT_EQ(ds->recordCount(), c.rows);
        // Each chunk after the first was told to views once, as one block of rows.
        EXPECT_EQ(fetched.count(), c.rows > c.chunk ? (c.rows - 1) / c.chunk : 0);

        // The same from a fresh open by "last" and by a locate of the last ID.
        ds->close();
        ds->open();
        ds->last();
        EXPECT_EQ(ds->recNo(), c.rows - 1);
        ds->close();
        ds->open();
        EXPECT_EQ(ds->locate("ID", kBase + c.rows), c.rows > 0);
        EXPECT_EQ(ds->recNo(), c.rows - 1);
        EXPECT_FALSE(ds->locate("ID", kBase + c.rows + 1)); // reads to the end, moves nowhere
        EXPECT_EQ(ds->recNo(), c.rows - 1);
    }
}

TEST_F(FetchChunksTest, LocateAndMoveReachRowsBeyondTheBufferAndRecordCountCountsThemAll)
{
    fill(10);
    auto ds = plots(3, " order by ID");
    ds->open();
    ASSERT_TRUE(ds->locate("ID", double(kBase + 8))); // identifiers handed around as doubles
    EXPECT_EQ(ds->recNo(), 7);
    EXPECT_EQ(ds->fetchedCount(), 9); // up to the chunk that held it
    EXPECT_EQ(ds->field("CAD_NUM").asString(), "61:44:8");
    ds->close();
    ds->open();
    ds->moveTo(5);
    EXPECT_EQ(ds->field("ID").asInt64(), kBase + 6);
    EXPECT_THROW(ds->moveTo(10), DbError);
    ds->close();
    ds->open();
    EXPECT_EQ(ds->recordCount(), 10);
    EXPECT_EQ(ds->recNo(), 0);
}

TEST_F(FetchChunksTest, EditRefreshDeleteAndInsertAtTheEndOfAPartialBuffer)
{
    fill(5);
    auto ds = plots(2);
    ds->open();

    // An edit of the last buffered row is written and read back by the refresh.
    ds->moveTo(1);
    ds->edit();
    ds->field("CAD_NUM").setValue("61:44:2-и");
    ds->post();
    EXPECT_EQ(ds->field("CAD_NUM").asString(), "61:44:2-и");
    EXPECT_EQ(ds->fetchedCount(), 2);

    // A delete there moves on to the row after it, which still was on the server.
    ds->deleteRecord();
    EXPECT_EQ(ds->field("ID").asInt64(), kBase + 3);
    EXPECT_EQ(ds->recNo(), 1);

    // A new row before the current one, then the rest of the result: the new row stays where
    // it was put and is not met again further on.
    ds->insert();
    ds->field("ID").setValue(kBase + 20);
    ds->field("CAD_NUM").setValue("61:44:20");
    ds->post();
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_EQ(ids(*ds), (std::vector<qint64>{1, 20, 3, 4, 5}));

    // "Append" goes after the last row of the result, not of the buffer.
    ds = plots(2, " order by ID");
    ds->open();
    ds->append();
    ds->field("ID").setValue(kBase + 21);
    ds->post();
    EXPECT_EQ(ds->fetchedCount(), 6);
    EXPECT_EQ(ds->recNo(), 5);
    EXPECT_EQ(ids(*ds), (std::vector<qint64>{1, 3, 4, 5, 20, 21}));
}

TEST_F(FetchChunksTest, RemovingEveryBufferedRowBringsTheNextChunk)
{
    fill(5);
    auto ds = plots(2, " order by ID");
    ds->open();
    ds->deleteRecord();
    ds->deleteRecord();
    EXPECT_FALSE(ds->isEmpty());
    EXPECT_EQ(ds->field("ID").asInt64(), kBase + 3);
    EXPECT_EQ(ds->recNo(), 0);
    // A new row cancelled on an emptied buffer leaves the next row current.
    ds->deleteRecord();
    ds->deleteRecord();
    ds->insert();
    ds->cancel();
    EXPECT_EQ(ds->field("ID").asInt64(), kBase + 5);
    EXPECT_EQ(ds->recordCount(), 1);
}

TEST_F(FetchChunksTest, CommitsWithRowsLeftOnTheServer)
{
    fill(7);
    auto ds = plots(2, " order by ID");
    ds->open();
    ds->moveTo(1);
    // A commit-retaining keeps the cursor: the rest still comes, the position stays.
    db_->tx().commitRetaining();
    EXPECT_TRUE(ds->canFetchMore());
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_EQ(ds->recordCount(), 7);
    ds->close();

    // A full commit closes the dataset with its cursor, as for any open list; opened again,
    // it lists the whole result, rows written meanwhile included.
    ds->open();
    ASSERT_TRUE(ds->canFetchMore());
    Query ins(db_->tx(), "insert into PLOT (ID, CAD_NUM) values (:ID, 'new')");
    ins.setParam("ID", kBase + 8);
    ins.execute();
    db_->tx().commit();
    EXPECT_FALSE(ds->active());
    EXPECT_FALSE(ds->canFetchMore());
    EXPECT_THROW(ds->fetchMore(), DbError);
    ds->open();
    EXPECT_EQ(ds->recordCount(), 8);
}

TEST_F(FetchChunksTest, MasterAndDetailAndLookupReachBeyondTheirChunks)
{
    fill(6);
    db_->exec("insert into PLOT_DOC values (1, 52000000002); insert into PLOT_DOC values (2, 52000000002);"
              "insert into PLOT_DOC values (3, 52000000002); insert into PLOT_DOC values (4, 52000000006);");
    auto master = plots(2, " order by ID");
    DataSet docs(db_->tx(), "dstDoc");
    docs.setChunkSize(2);
    docs.setSelectSql("select ID from PLOT_DOC where PLOT_ID = :ID order by ID");
    docs.setMaster(master.get());
    // The plot's number shown beside each row of a list, from a list read two rows at a time.
    DataSet names(db_->tx(), "dstNames");
    names.setChunkSize(2);
    names.setSelectSql("select ID - 52000000000 as ID, CAD_NUM from PLOT order by 1");
    names.open();
    docs.addLookupField("lpPlot", "ID", names, "ID", "CAD_NUM");

    master->open();
    docs.open();
    EXPECT_EQ(docs.recordCount(), 0);
    master->next();
    EXPECT_EQ(docs.recordCount(), 3);
    EXPECT_EQ(docs.field("lpPlot").asString(), "61:44:1"); // doc 1 looks up plot row 1
    docs.last();
    EXPECT_EQ(docs.field("lpPlot").asString(), "61:44:3");
    ASSERT_TRUE(master->locate("ID", kBase + 6)); // beyond the master's first chunk
    EXPECT_EQ(docs.recordCount(), 1);
    EXPECT_EQ(docs.field("ID").asInt(), 4);
    master->close();
    EXPECT_FALSE(docs.active());
}

TEST_F(FetchChunksTest, BufferedValuesComeBackExactly)
{
    db_->exec(R"(
create table KINDS (ID bigint, S smallint, I integer, N2 numeric(4,2), N3 numeric(18,3), D double precision,
  DT date, TM time, TS timestamp, VC varchar(20), CH char(5), BL blob sub_type text, BN blob sub_type binary,
  OC varchar(4) character set octets, U8 varchar(10) character set utf8, B boolean);
insert into KINDS values (9007199254740993, -32768, 2147483647, -327.68, 123456789012345.678, 0.1,
  '2024-02-29', '23:59:59.999', '1858-11-17 00:00:01.5', 'Ёлка №1', 'ab', 'длинный текст', x'00FF10', x'DEADBEEF',
  'Ёж', true);
insert into KINDS (ID) values (2);
)");
    Query q(db_->tx(), "select * from KINDS order by ID desc");
    DataSet ds(db_->tx(), "dstKinds");
    ds.setSelectSql(q.sql());
    ds.open();
    q.execute();
    int row = 0;
    for (; !q.eof(); q.next(), ++row)
        for (int c = 0; c < q.columnCount(); ++c) {
            SCOPED_TRACE(q.columns()[static_cast<size_t>(c)].name.toStdString());
            const QVariant a = q.value(c), b = ds.value(row, c);
            EXPECT_EQ(a.isNull(), b.isNull());
            EXPECT_EQ(a.typeId(), b.typeId());
            EXPECT_EQ(a, b);
        }
    EXPECT_EQ(row, 2);

    // Values typed into a row keep their type once it is written, even those a column of
    // another code page would need (the row here is written without them).
    ds.setModifySql("update KINDS set I = :I where ID = :OLD_ID");
    ds.first();
    ds.edit();
    ds.field("VC").setValue(QStringLiteral("✓ галочка"));
    ds.field("N3").setValue("-0.5");
    ds.field("TS").setValue(QDateTime(QDate(2024, 6, 1), QTime(12, 30, 15, 250)));
    ds.field("BL").setValue(QString());
    ds.post();
    EXPECT_EQ(ds.field("VC").asString(), QStringLiteral("✓ галочка"));
    EXPECT_EQ(ds.field("N3").asNumeric(), Numeric(-500, 3));
    EXPECT_EQ(ds.field("TS").asDateTime(), QDateTime(QDate(2024, 6, 1), QTime(12, 30, 15, 250)));
    EXPECT_FALSE(ds.field("BL").value().isNull());
    EXPECT_TRUE(ds.field("BL").asString().isEmpty());
}

TEST_F(FetchChunksTest, RowsWrittenAheadOfTheCursorAreShownOnce)
{
    fill(3000);
    auto ds = plots(10);
    ds->open();
    ds->moveTo(3);
    ds->insert();
    ds->field("ID").setValue(kBase + 5001);
    ds->field("CAD_NUM").setValue("61:44:5001");
    ds->post();
    ds->edit();
    ds->field("CAD_NUM").setValue("61:44:5001-и");
    ds->post();
    const std::vector<qint64> all = ids(*ds);
    EXPECT_EQ(all.size(), 3001u);
    EXPECT_EQ(std::count(all.begin(), all.end(), 5001), 1);
    EXPECT_EQ(all[3], 5001);

    // A list led by a column that is no key: a new row named like one still on the server
    // hides nothing.
    DataSet named(db_->tx(), "dstNamed");
    named.setChunkSize(10);
    named.setSelectSql("select CAD_NUM, ID from PLOT");
    named.setInsertSql("insert into PLOT (ID, CAD_NUM) values (:ID, :CAD_NUM)");
    named.setRefreshSql("select CAD_NUM, ID from PLOT where ID = :ID");
    named.open();
    named.insert();
    named.field("ID").setValue(kBase + 5002);
    named.field("CAD_NUM").setValue("61:44:2500");
    named.post();
    int alike = 0;
    for (int r = 0; r < named.recordCount(); ++r) alike += named.value(r, 0).toString() == "61:44:2500";
    EXPECT_EQ(named.recordCount(), 3002);
    EXPECT_EQ(alike, 2);
}

namespace {

LocateOptions skippingAhead()
{
    LocateOptions o;
    o.skipAhead = true;
    return o;
}

std::vector<qint64> range(qint64 first, qint64 last)
{
    std::vector<qint64> out(static_cast<size_t>(last - first + 1));
    std::iota(out.begin(), out.end(), first);
    return out;
}

} // namespace

// A key far down the list: the server says where it lies, only the rows around it are read,
// and every way of reaching the rows between reads them as a plain fetch would.
TEST_F(FetchChunksTest, SkippingAheadReadsAroundTheRowAndTheRowsBetweenWhenReached)
{
    fill(3000);
    struct Case {
        const char* what;
        std::function<void(DataSet&)> reach; // then every row is compared
    };
    const Case cases[] = {
        {"nothing more", [](DataSet&) {}},
        {"back up to the top row by row", [](DataSet& ds) { while (!ds.bof()) ds.prior(); }},
        {"a row in the middle, then one near the top",
         [](DataSet& ds) {
             EXPECT_EQ(ds.value(1500, 0).toLongLong(), kBase + 1501);
             EXPECT_EQ(ds.value(12, 0).toLongLong(), kBase + 13);
         }},
        {"every row in order, as a lookup reads", [](DataSet& ds) {
             for (int r = 0; r < ds.fetchedCount(); ++r) ASSERT_EQ(ds.value(r, 0).toLongLong(), kBase + 1 + r);
         }},
        {"to the last row", [](DataSet& ds) { ds.last(); }},
        {"after a commit-retaining, which keeps the cursors",
         [](DataSet& ds) { ds.transaction()->commitRetaining(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ds = plots(10);
        ds->open();
        ASSERT_TRUE(ds->locate("ID", double(kBase + 2500), skippingAhead()));
        EXPECT_EQ(ds->recNo(), 2499);
        EXPECT_EQ(ds->field("CAD_NUM").asString(), "61:44:2500");
        EXPECT_LT(ds->fetchedCount(), 2600); // the rows after it come as they are needed
        c.reach(*ds);
        EXPECT_EQ(ids(*ds), range(1, 3000));
    }
}

TEST_F(FetchChunksTest, AFullCommitClosesASkippedListWithItsCursors)
{
    fill(3000);
    auto ds = plots(10);
    ds->open();
    ASSERT_TRUE(ds->locate("ID", kBase + 2500, skippingAhead()));
    db_->tx().commit();
    EXPECT_FALSE(ds->active());
    EXPECT_EQ(ds->fetchedCount(), 0);
    ds->open();
    ASSERT_TRUE(ds->locate("ID", kBase + 1200, skippingAhead()));
    EXPECT_EQ(ds->recNo(), 1199);
    EXPECT_EQ(ids(*ds), range(1, 3000));
}

TEST_F(FetchChunksTest, WritesAfterASkipAheadSeeEveryRowInPlace)
{
    fill(3000);
    auto ds = plots(10);
    ds->open();
    ASSERT_TRUE(ds->locate("ID", kBase + 2000, skippingAhead()));
    ds->deleteRecord();
    EXPECT_EQ(ds->field("ID").asInt64(), kBase + 2001);
    ASSERT_TRUE(ds->locate("ID", kBase + 2900, skippingAhead())); // a plain read now: rows moved here
    EXPECT_EQ(ds->recNo(), 2898);
    ds->insert();
    ds->field("ID").setValue(kBase + 5001);
    ds->field("CAD_NUM").setValue("61:44:5001");
    ds->post();
    std::vector<qint64> expected = range(1, 3000);
    expected.erase(expected.begin() + 1999);
    expected.insert(expected.begin() + 2898, 5001);
    EXPECT_EQ(ids(*ds), expected);

    // An edit keeps the rows where they are, so the rows between may stay unread.
    ds->close();
    ds->open();
    ASSERT_TRUE(ds->locate("ID", kBase + 2500, skippingAhead()));
    ds->edit();
    ds->field("CAD_NUM").setValue("61:44:2500-и");
    ds->post();
    EXPECT_LT(ds->fetchedCount(), 2600);
    EXPECT_EQ(ds->value(1000, 0).toLongLong(), kBase + 1001);
    EXPECT_EQ(ds->field("CAD_NUM").asString(), "61:44:2500-и");
}

TEST_F(FetchChunksTest, SkippingAheadToAKeyTheServerHasNotReadsNothing)
{
    fill(3000);
    auto ds = plots(10);
    ds->open();
    EXPECT_FALSE(ds->locate("ID", kBase + 9999, skippingAhead()));
    EXPECT_EQ(ds->fetchedCount(), 10);
    EXPECT_EQ(ds->recNo(), 0);
}

// Where the server cannot say a row's place cheaply or at all, the list is read down to it.
TEST_F(FetchChunksTest, ListsThatCannotBeSkippedAreReadDownToTheRow)
{
    fill(3000);
    for (const char* select : {"select ID, CAD_NUM, PARENT_ID from PLOT order by ID desc",
                               "select ID, CAD_NUM, CAD_NUM from PLOT", // no derived table takes it
                               "select distinct ID, CAD_NUM, PARENT_ID from PLOT"}) {
        SCOPED_TRACE(select);
        DataSet ds(db_->tx(), "dstPlot");
        ds.setChunkSize(10);
        ds.setSelectSql(select);
        ds.open();
        ASSERT_TRUE(ds.locate("ID", kBase + 2500, skippingAhead()));
        EXPECT_EQ(ds.field("ID").asInt64(), kBase + 2500);
        EXPECT_EQ(ds.recordCount(), 3000);
        EXPECT_EQ(ds.fetchedCount(), 3000);
    }
}

// Another workstation adds and removes rows between the reads: each row is listed once, in
// order, and none that was there throughout is missing.
TEST_F(FetchChunksTest, RowsChangedMeanwhileOnTheServerAreListedOnce)
{
    // Lists in key order with no order clause of their own, so that rows added meanwhile come
    // between those read. One walks the key as it goes, so a cursor open since before the change
    // brings rows added after it; the other sorts, so such a cursor brings the rows as they were.
    db_->exec("create table PLOT_BY_ID (ID bigint not null primary key, CAD_NUM varchar(40));\n"
              "set term ^;\n"
              "create procedure PLOTS_WALKED returns (ID bigint, CAD_NUM varchar(40)) as begin "
              "for select ID, CAD_NUM from PLOT_BY_ID order by ID into :ID, :CAD_NUM do suspend; end^\n"
              "create procedure PLOTS_SORTED returns (ID bigint, CAD_NUM varchar(40)) as begin "
              "for select ID, CAD_NUM from PLOT_BY_ID order by ID + 0 into :ID, :CAD_NUM do suspend; end^\n"
              "set term ;^");
    Database other;
    other.connect(db_->params());
    struct Case {
        const char* what;
        const char* list;
        const char* change; // the rows hold the even numbers 2..6000
        bool readBack;      // from the skipped-to row to the top, else everything at once
    };
    const char* const added = "insert into PLOT_BY_ID select ID + 1, 'new' from PLOT_BY_ID where ID between 4700 and 4790";
    const Case cases[] = {
        {"rows added far ahead", "PLOTS_SORTED", "insert into PLOT_BY_ID select ID + 1, 'new' from PLOT_BY_ID where ID between 1000 and 1010", false},
        {"rows removed far ahead", "PLOTS_SORTED", "delete from PLOT_BY_ID where ID between 1000 and 1020", false},
        {"rows added just above", "PLOTS_WALKED", added, true},
        {"rows added just above, a sorting list", "PLOTS_SORTED", added, true},
        {"rows removed just above", "PLOTS_SORTED", "delete from PLOT_BY_ID where ID between 4700 and 4790", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db_->exec("delete from PLOT_BY_ID;");
        Query ins(db_->tx(), "insert into PLOT_BY_ID (ID, CAD_NUM) values (:ID, 'x')");
        for (int i = 1; i <= 3000; ++i) {
            ins.setParam("ID", 2 * i);
            ins.execute();
        }
        db_->tx().commit();
        DataSet ds(db_->tx(), "dstPlot");
        ds.setChunkSize(10);
        ds.setSelectSql(QStringLiteral("select ID, CAD_NUM from %1").arg(QLatin1String(c.list)));
        ds.open();
        ASSERT_TRUE(ds.locate("ID", 5000, skippingAhead()));
        ASSERT_LT(ds.fetchedCount(), 2600);
        {
            Transaction t(other);
            Query q(t, c.change);
            q.execute();
            t.commit();
        }
        if (c.readBack) {
            while (!ds.bof()) ds.prior();
            QCoreApplication::processEvents(); // a realignment waits until no view is reading
        }
        ds.fetchAll();
        std::vector<qint64> listed;
        for (int r = 0; r < ds.fetchedCount(); ++r) listed.push_back(ds.value(r, 0).toLongLong());
        EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
        EXPECT_TRUE(std::adjacent_find(listed.begin(), listed.end()) == listed.end()) << "a row listed twice";
        // Every row there from the open on is listed; so is a row added meanwhile, where the
        // cursor that reads its place brings rows added after it opened.
        const bool newRowsCome = QLatin1String(c.list) == QLatin1String("PLOTS_WALKED");
        Query server(db_->tx(), newRowsCome ? "select ID from PLOT_BY_ID order by ID"
                                            : "select ID from PLOT_BY_ID where mod(ID, 2) = 0 order by ID");
        std::vector<qint64> missing;
        for (server.execute(); !server.eof(); server.next())
            if (!std::binary_search(listed.begin(), listed.end(), server.value(0).toLongLong()))
                missing.push_back(server.value(0).toLongLong());
        EXPECT_TRUE(missing.empty()) << missing.size() << " rows missing, the first " << missing.front();
        ds.close();
    }
}
