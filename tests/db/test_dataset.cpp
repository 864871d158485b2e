/*
 * Drives DataSet through its whole cycle against a small PERSON table: opening, moving, locating,
 * editing, posting, deleting and closing with the transaction. The fixture supplies one statement
 * per operation, and tests replace or remove some of them before opening. Results are checked
 * twice, in the dataset's own rows and, through count(), in the table. Failures and aborts in
 * hooks must leave rows, position and state as documented by each test.
 */
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "support/TestDatabase.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace land::db;
using land::test::TestDatabase;

namespace {

// Every dataset of these tests reads two rows at a time, so each path crosses chunk ends.
class SmallChunks : public ::testing::Environment {
public:
    // Sets the default shared by datasets, and must run before they are created; Google Test runs
    // it ahead of the first test.
    void SetUp() override { DataSet::setDefaultChunkSize(2); }
};
// Registration happens while statics are initialised, before the tests start. Google Test takes
// ownership of the object, so it must not be deleted here, and the setting applies to the whole
// test program.
const auto* const kSmallChunks = ::testing::AddGlobalTestEnvironment(new SmallChunks);

class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LAND_REQUIRE_SERVER();
        db_ = std::make_unique<TestDatabase>();
        db_->exec(R"(
create table PERSON (ID bigint not null primary key, NAME varchar(60), STATUS smallint, BEGIN_DATE date);
create table STATUS_LIST (ID smallint, NAME varchar(30));
insert into STATUS_LIST values (0, 'Новый');
insert into STATUS_LIST values (1, 'Активный');
insert into PERSON values (51000000001, 'Иванов', 0, null);
insert into PERSON values (51000000002, 'Петров', 1, '2024-01-01');
insert into PERSON values (51000000003, 'Сидоров', 0, null);
)");
        ds_ = std::make_unique<DataSet>(db_->tx(), "dstPerson");
        ds_->setSelectSql("select ID, NAME, STATUS, BEGIN_DATE from PERSON order by ID");
        ds_->setInsertSql("insert into PERSON (ID, NAME, STATUS) values (:ID, :NAME, :STATUS)");
        // OLD_ID carries the key as it was before the edit, so a changed ID still finds its row.
        // STATUS is not written by this statement.
        ds_->setModifySql("update PERSON set ID = :ID, NAME = :NAME where ID = :OLD_ID");
        ds_->setDeleteSql("delete from PERSON where ID = :OLD_ID");
        ds_->setRefreshSql("select ID, NAME, STATUS, BEGIN_DATE from PERSON where ID = :ID");
    }
    // Reads in the dataset's own transaction, so it sees posted rows that are not yet committed.
    // The condition goes into the SQL as it stands; the default "1=1" counts all rows.
    qint64 count(const QString& where = "1=1")
    {
        Query q(db_->tx(), "select count(*) from PERSON where " + where);
        q.execute();
        return q.value(0).toLongLong();
    }
    // Members are destroyed in reverse order, so the dataset goes first, while the transaction it
    // uses still exists.
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<DataSet> ds_;
};

} // namespace

TEST_F(DataSetTest, NavigatesAndLocatesSixtyFourBitIdentifiersGivenAsDoubles)
{
    ds_->open();
    EXPECT_EQ(ds_->recordCount(), 3);
    EXPECT_TRUE(ds_->bof());
    int seen = 0;
    while (!ds_->eof()) {
        ++seen;
        ds_->next();
    }
    EXPECT_EQ(seen, 3);
    // The step past the last row sets eof but leaves that row, index 2, current.
    EXPECT_EQ(ds_->recNo(), 2);

    // A double holds whole numbers exactly up to 2^53, far above these identifiers, so the
    // comparison loses nothing.
    EXPECT_TRUE(ds_->locate("ID", 51000000002.0));
    EXPECT_EQ(ds_->field("NAME").asString(), "Петров");
    EXPECT_EQ(ds_->field("BEGIN_DATE").asDate(), QDate(2024, 1, 1));
    // Case is ignored and a leading part is enough: "сидор" finds "Сидоров".
    EXPECT_TRUE(ds_->locate("NAME", "сидор", {.caseInsensitive = true, .partialKey = true}));
    EXPECT_EQ(ds_->field("ID").asInt64(), 51000000003);
    EXPECT_FALSE(ds_->locate("ID", 51000000009.0));
    EXPECT_EQ(ds_->recNo(), 2); // a failed locate does not move
}

TEST_F(DataSetTest, PostWritesInsertAndModifyWithOldValues)
{
    ds_->open();
    ds_->append();
    ds_->field("ID").setValue(51000000010.0);
    ds_->field("NAME").setValue("Ёлкина");
    ds_->field("STATUS").setValue(0);
    ds_->post();
    EXPECT_EQ(ds_->state(), DataSetState::Browse);
    EXPECT_EQ(count("NAME = 'Ёлкина'"), 1);

    ASSERT_TRUE(ds_->locate("ID", 51000000001LL));
    ds_->edit();
    ds_->field("ID").setValue(51000000011LL); // the key itself changes: OLD_ID finds the row
    ds_->field("NAME").setValue("Иванова");
    EXPECT_EQ(ds_->field("ID").oldValue().toLongLong(), 51000000001LL);
    ds_->post();
    EXPECT_EQ(count("ID = 51000000011 and NAME = 'Иванова'"), 1);
    EXPECT_EQ(count("ID = 51000000001"), 0);

    // After the post the new key has become the old value, so OLD_ID is now 51000000011 and the
    // delete finds the renumbered row.
    ds_->deleteRecord();
    EXPECT_EQ(count("ID = 51000000011"), 0);
    // Three rows, one appended and one deleted, make three again.
    EXPECT_EQ(ds_->recordCount(), 3);
}

TEST_F(DataSetTest, MissingStatementRefusesItsOperation)
{
    ds_->setInsertSql({});
    ds_->setDeleteSql({});
    ds_->open();
    ds_->append();
    ds_->field("ID").setValue(7);
    try {
        ds_->post();
        FAIL() << "posted without an insert statement";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text().contains("insert")) << e.what();
    }
    EXPECT_EQ(ds_->state(), DataSetState::Insert); // the typed row is kept for a retry
    ds_->cancel();
    // Without a delete statement the row must stay in the list as well as in the table, hence both
    // counts below.
    EXPECT_THROW(ds_->deleteRecord(), DbError);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(ds_->recordCount(), 3);
}

TEST_F(DataSetTest, AbortInAHookLeavesTheDataSetAsItWas)
{
    ds_->open();
    // Starting from row 1 rather than 0 shows a lost position, since a fall back to the first row
    // would be noticed.
    ds_->moveTo(1);
    ds_->events.beforeInsert = [](DataSet&) { throw Abort(); };
    EXPECT_THROW(ds_->insert(), Abort);
    // Cleared so that the next append gets as far as onNewRecord.
    ds_->events.beforeInsert = nullptr;
    // This hook runs when the new row already exists and has a value typed in. The abort therefore
    // has to remove the row again and return to row 1, where stopping in beforeInsert had nothing
    // to undo.
    ds_->events.onNewRecord = [](DataSet& d) {
        d.field("NAME").setValue("x");
        throw Abort();
    };
    EXPECT_THROW(ds_->append(), Abort);
    EXPECT_EQ(ds_->recordCount(), 3);
    EXPECT_EQ(ds_->recNo(), 1);
    EXPECT_EQ(ds_->state(), DataSetState::Browse);

    ds_->events.beforePost = [](DataSet&) { throw Abort(); };
    ds_->edit();
    ds_->field("NAME").setValue("changed");
    EXPECT_THROW(ds_->post(), Abort);
    // An aborted post keeps the edit open with its typed values; only the cancel brings "Петров"
    // back.
    EXPECT_EQ(ds_->state(), DataSetState::Edit);
    ds_->cancel();
    EXPECT_EQ(ds_->field("NAME").asString(), "Петров");

    ds_->events.beforeDelete = [](DataSet&) { throw Abort(); };
    EXPECT_THROW(ds_->deleteRecord(), Abort);
    EXPECT_EQ(count(), 3);
}

TEST_F(DataSetTest, MovingWhileEditingPostsFirst)
{
    ds_->open();
    ds_->edit();
    ds_->field("NAME").setValue("Иванов-2");
    // Moving away posts the pending edit, so no explicit post is needed before the count finds the
    // new name.
    ds_->next();
    EXPECT_EQ(count("NAME = 'Иванов-2'"), 1);
}

TEST_F(DataSetTest, CommitRetainingKeepsPositionAndFullCommitCloses)
{
    ds_->open();
    ds_->moveTo(2);
    db_->tx().commitRetaining();
    EXPECT_TRUE(ds_->active());
    EXPECT_EQ(ds_->recNo(), 2);
    EXPECT_EQ(ds_->field("NAME").asString(), "Сидоров");

    // Created after the open, so the single signal expected is the one for closing.
    QSignalSpy closed(ds_.get(), &DataSet::stateChanged);
    db_->tx().commit();
    EXPECT_FALSE(ds_->active());
    EXPECT_FALSE(db_->tx().active());
    EXPECT_EQ(closed.count(), 1);
    db_->tx().commitRetaining(); // on an inactive transaction: nothing to do
    ds_->open();                 // and the next statement starts it again
    EXPECT_TRUE(db_->tx().active());
    EXPECT_EQ(ds_->recordCount(), 3);
}

TEST_F(DataSetTest, LookupAndCalculatedFields)
{
    DataSet statuses(db_->tx(), "dstStatus");
    statuses.setSelectSql("select ID, NAME from STATUS_LIST");
    statuses.open();
    // STATUS is looked up in the ID column of `statuses` and its NAME is shown: 0 gives "Новый".
    ds_->addLookupField("lpStatus", "STATUS", statuses, "ID", "NAME");
    // The function is given a row index and must read from that row, not the current one. Column 1
    // is NAME, so "Иванов" gives "Ива".
    ds_->addCalculatedField("SHORT", FieldType::String,
                            [](const DataSet& d, int row) { return d.value(row, 1).toString().left(3); });
    ds_->open();
    EXPECT_EQ(ds_->field("lpStatus").asString(), "Новый");
    EXPECT_EQ(ds_->field("SHORT").asString(), "Ива");
    ds_->edit();
    ds_->field("lpStatus").setValue("Активный"); // writing the text writes the key
    EXPECT_EQ(ds_->field("STATUS").asInt(), 1);
    ds_->cancel();
    EXPECT_EQ(ds_->field("STATUS").asInt(), 0);
}

TEST_F(DataSetTest, ReadOnlyFieldAndRefreshAfterPost)
{
    ds_->fieldInfo("BEGIN_DATE").readOnly = true; // settings made before the first open
    // The status and the date are fixed in the SQL and never typed into the row, so only the
    // refresh by ID can bring them into the dataset.
    ds_->setInsertSql("insert into PERSON (ID, NAME, STATUS, BEGIN_DATE) values (:ID, :NAME, 0, '2020-05-05')");
    ds_->open();
    ds_->append();
    // The refused write does not end the insert: the key is set and the row posted afterwards.
    EXPECT_THROW(ds_->field("BEGIN_DATE").setValue(QDate(2000, 1, 1)), DbError);
    ds_->field("ID").setValue(5);
    ds_->post();
    EXPECT_EQ(ds_->field("BEGIN_DATE").asDate(), QDate(2020, 5, 5)); // re-read by the refresh
    EXPECT_EQ(ds_->field("STATUS").asInt(), 0);
}

TEST_F(DataSetTest, DetailFollowsItsMaster)
{
    db_->exec("create table DOC (ID integer, PERSON_ID bigint); "
              "insert into DOC values (1, 51000000001); insert into DOC values (2, 51000000002); "
              "insert into DOC values (3, 51000000002);");
    DataSet docs(db_->tx(), "dstDoc");
    // The detail's :ID is filled from the master's current row. Person 51000000001 has one
    // document and 51000000002 has two, so the count goes from 1 to 2 when the master moves.
    docs.setSelectSql("select ID from DOC where PERSON_ID = :ID order by ID");
    docs.setMaster(ds_.get());
    ds_->open();
    docs.open();
    EXPECT_EQ(docs.recordCount(), 1);
    ds_->next();
    EXPECT_EQ(docs.recordCount(), 2);
    ds_->close();
    EXPECT_FALSE(docs.active());
}

TEST_F(DataSetTest, WriteThatReachesNoRowFails)
{
    // The save writes only rows still in status 0: a row confirmed meanwhile is refused.
    ds_->setModifySql("update PERSON set NAME = :NAME where ID = :OLD_ID and STATUS = 0");
    ds_->open();
    ASSERT_TRUE(ds_->locate("ID", 51000000002LL)); // status 1
    ds_->edit();
    ds_->field("NAME").setValue("Петров-2");
    // The row has status 1, so the update runs without a server error but changes no row. The post
    // treats that as a failure and keeps the edit open.
    EXPECT_THROW(ds_->post(), DbError);
    EXPECT_EQ(ds_->state(), DataSetState::Edit);
    ds_->cancel();
    Query gone(db_->tx(), "delete from PERSON where ID = 51000000003");
    gone.execute(); // removed behind the list's back
    ASSERT_TRUE(ds_->locate("ID", 51000000003LL));
    // The delete likewise reaches no row, and the list keeps its entry instead of dropping it as
    // if the delete had worked.
    EXPECT_THROW(ds_->deleteRecord(), DbError);
    EXPECT_EQ(ds_->recordCount(), 3);
}

// A refresh comes back to the same row, not to the first row sharing its first column.
TEST_F(DataSetTest, ReopenReturnsToTheSameRowByItsId)
{
    // A second "Петров" makes the name ambiguous. Sorted by name and ID, 51000000002 comes before
    // 51000000004, so a return by the first column alone would stop one row too early.
    db_->exec("insert into PERSON values (51000000004, 'Петров', 0, null);");
    DataSet byName(db_->tx(), "dstByName");
    byName.setSelectSql("select NAME, ID from PERSON order by NAME, ID");
    byName.open();
    ASSERT_TRUE(byName.locate("ID", 51000000004.0));
    byName.reopen();
    EXPECT_EQ(byName.field("ID").asInt64(), 51000000004);
}
