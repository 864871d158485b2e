/*
 * Checks a DbTreeView whose model builds nodes from dataset rows, either as a hierarchy by parent
 * ID or as one flat level. The rows include an orphan, a two-row cycle and a row that is its own
 * parent. The current node and the current record must follow each other, through reopens,
 * inserts, deletes and refused moves. The later tests use chunks of two rows to see when rows are
 * fetched: a flat unsorted level grows as the view or the dataset needs it, while the other modes
 * load everything at opening.
 */
#include "UiFixture.h"

#include "platform/db/DbError.h"
#include "platform/ui/DbTree.h"

using namespace land;

namespace {

class TreeTest : public land::test::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // 5 has a parent that is not in the list, 6 and 7 are each other's parent, 8 its own.
        db_->exec(R"(
insert into PERSON (ID, NAME, PARENT_ID) values (5, 'Сирота', 99);
insert into PERSON (ID, NAME, PARENT_ID) values (6, 'Цикл А', 7);
insert into PERSON (ID, NAME, PARENT_ID) values (7, 'Цикл Б', 6);
insert into PERSON (ID, NAME, PARENT_ID) values (8, 'Сам себе', 8);
)");
        // The rows were added behind the dataset's back, so it has to read them again before the
        // tree is bound.
        person_->reopen();
        ui::TreeConfig config;
        config.textField = "NAME";
        tree_.bind(source_.get(), config);
        tree_.resize(300, 400);
        showActive(tree_);
    }
    ui::DataSetTreeModel& model() { return tree_.treeModel(); }
    static ui::TreeConfig configOf(ui::TreeConfig::Mode mode, bool sortByText = false)
    {
        ui::TreeConfig config;
        config.textField = "NAME";
        config.mode = mode;
        config.sortByText = sortByText;
        return config;
    }
    // The persons as one level in their order, fetched two rows at a time, just reopened, in
    // a view of one row: a chunk overfills it, as a chunk of plots overfills the card's tree.
    void showFlatLevelInChunksOfTwo()
    {
        // The mode and the chunk size are set before the reopen, which then loads just the first
        // two rows.
        model().setConfig(configOf(ui::TreeConfig::Mode::Flat));
        resizeToRows(1);
        person_->setChunkSize(2);
        person_->reopen();
    }
    void resizeToRows(int rows)
    {
        // Tree height less viewport height is what the frame and header take; the wanted rows are
        // added to that. The model must hold at least one row, since an empty one gives no usable
        // row height.
        tree_.resize(tree_.width(), tree_.height() - tree_.viewport()->height() + rows * tree_.sizeHintForRow(0));
        QTest::qWait(20);
    }
    // Every node's text with its depth, depth first.
    QStringList outline(const QModelIndex& parent = {}, int depth = 0)
    {
        // The recursion ends only because the model breaks parent cycles; a node reachable from
        // itself would never finish.
        QStringList out;
        for (int r = 0; r < model().rowCount(parent); ++r) {
            const QModelIndex i = model().index(r, 0, parent);
            out << QString(depth, '-') + i.data().toString();
            out << outline(i, depth + 1);
        }
        return out;
    }

    ui::DbTreeView tree_;
};

} // namespace

TEST_F(TreeTest, OrphansAndCyclesStandAtTheRootAndEveryRowShowsOnce)
{
    // Row 6 comes before row 7, so it is the one that stands at the root and 7 hangs under it.
    // Rows 5 and 8 have no usable parent and go to the root too.
    EXPECT_EQ(outline(), (QStringList{"Иванов", "-Петров", "--Ёлкина", "-Сидоров", "Сирота", "Цикл А", "-Цикл Б",
                                      "Сам себе"}));
    EXPECT_EQ(model().dataSetRow(model().indexOfKey(7)), 6);
    EXPECT_EQ(model().indexOfKey(7).parent(), model().indexOfKey(6));
}

TEST_F(TreeTest, SortedByTextWithinEachLevel)
{
    ui::TreeConfig config;
    config.textField = "NAME";
    config.sortByText = true;
    model().setConfig(config);
    // Sorting stays within siblings: the children of a node keep their place under it while the
    // root nodes change order.
    EXPECT_EQ(outline(), (QStringList{"Иванов", "-Петров", "--Ёлкина", "-Сидоров", "Сам себе", "Сирота", "Цикл А",
                                      "-Цикл Б"}));
}

TEST_F(TreeTest, PositionsOnAnIdAndFollowsTheDataSetBothWays)
{
    EXPECT_TRUE(tree_.positionOn(4.0)); // identifiers travel as doubles between forms
    EXPECT_EQ(person_->field("NAME").asString(), "Ёлкина");
    EXPECT_EQ(tree_.currentIndex(), model().indexOfKey(4));
    EXPECT_TRUE(tree_.isExpanded(model().indexOfKey(2))); // its branch opened to show it
    // A failed search returns false and leaves the record where it was.
    EXPECT_FALSE(tree_.positionOn(42));
    EXPECT_EQ(person_->field("ID").asInt(), 4);

    tree_.setCurrentIndex(model().indexOfKey(6));
    EXPECT_EQ(person_->field("ID").asInt(), 6);
    person_->first();
    EXPECT_EQ(tree_.currentIndex(), model().indexOfKey(1));
}

TEST_F(TreeTest, SurvivesAReopenAndShowsAnInsertedRowUnderItsParent)
{
    tree_.positionOn(3);
    tree_.expandAll();
    person_->reopen();
    // The indexes are looked up again by key, since a reopen rebuilds the rows; the current node
    // and the open branches are expected to survive it.
    EXPECT_EQ(tree_.currentIndex(), model().indexOfKey(3));
    EXPECT_TRUE(tree_.isExpanded(model().indexOfKey(1)));

    person_->insert();
    person_->field("ID").setValue(9);
    person_->field("NAME").setValue("Новый");
    // With no parent set yet the new node stands at the root. Setting PARENT_ID moves it under 3
    // at once, before the post.
    EXPECT_EQ(model().indexOfKey(9).parent(), QModelIndex());
    person_->field("PARENT_ID").setValue(3);
    EXPECT_EQ(model().indexOfKey(9).parent(), model().indexOfKey(3));
    person_->post();
    person_->reopen();
    EXPECT_EQ(outline().size(), 9);
}

TEST_F(TreeTest, AVetoKeepsTheNodeOnAMousePressAndAKey)
{
    tree_.expandAll();
    // The starting position is set before the veto is installed, as the callback could refuse this
    // move too.
    tree_.positionOn(1);
    bool allow = false;
    tree_.beforeNodeChange = [&] { return allow; };
    const QRect r = tree_.visualRect(model().indexOfKey(3));
    QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, r.center());
    QTest::keyClick(&tree_, Qt::Key_Down);
    EXPECT_EQ(person_->field("ID").asInt(), 1);
    allow = true;
    QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(person_->field("ID").asInt(), 3);
}

TEST_F(TreeTest, AFlatLevelKeepsTheDataSetsOrder)
{
    ui::TreeConfig config;
    config.textField = "NAME";
    config.mode = ui::TreeConfig::Mode::Flat;
    model().setConfig(config);
    EXPECT_EQ(outline(), (QStringList{"Иванов", "Петров", "Сидоров", "Ёлкина", "Сирота", "Цикл А", "Цикл Б", "Сам себе"}));
    // A form loads the next level itself: the same model shows whatever the dataset holds.
    person_->setSelectSql("select ID, NAME, STATUS, BIRTH, IS_PREPARED, AREA, PARENT_ID, SECRET from PERSON "
                          "where PARENT_ID = 1 order by ID");
    person_->reopen();
    EXPECT_EQ(outline(), (QStringList{"Петров", "Сидоров"}));
    EXPECT_TRUE(tree_.positionOn(3));
}

TEST_F(TreeTest, OnlyAFlatLevelInDataSetOrderOpensWithTheFirstChunk)
{
    using Mode = ui::TreeConfig::Mode;
    struct Case { const char* name; Mode mode; bool sortByText; int nodes; };
    // Sorting needs all the texts, and a hierarchy may find a row's parent in a later chunk, so
    // those modes fetch all 8 rows. A flat level in dataset order can show the first 2 as they
    // are.
    const Case cases[] = {
        {"flat", Mode::Flat, false, 2},
        {"flat sorted", Mode::Flat, true, 8},
        {"hierarchy", Mode::Hierarchy, false, 8},
        {"hierarchy sorted", Mode::Hierarchy, true, 8},
    };
    person_->setChunkSize(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model().setConfig(configOf(c.mode, c.sortByText));
        person_->reopen();
        EXPECT_EQ(outline().size(), c.nodes);
        EXPECT_EQ(person_->fetchedCount(), c.nodes);
        EXPECT_EQ(model().canFetchMore({}), c.nodes < 8);
    }
}

TEST_F(TreeTest, AFlatLevelTakesTheRowsFetchedForItAndForTheDataSetsMoves)
{
    showFlatLevelInChunksOfTwo();
    EXPECT_EQ(outline(), (QStringList{"Иванов", "Петров"}));
    model().fetchMore({});
    EXPECT_EQ(outline(), (QStringList{"Иванов", "Петров", "Сидоров", "Ёлкина"}));

    EXPECT_FALSE(model().indexOfKey(5).isValid());
    // ID 5 is the fifth row, so chunks are fetched until the third brings it in: 6 rows are loaded
    // and 2 remain.
    EXPECT_TRUE(tree_.positionOn(5));
    EXPECT_EQ(model().rowCount(), 6);
    EXPECT_EQ(tree_.currentIndex(), model().indexOfKey(5));
    EXPECT_TRUE(model().canFetchMore({}));
    // A reopen finds the record again past the first chunk, and the tree follows it there.
    person_->reopen();
    EXPECT_EQ(model().rowCount(), 6);
    EXPECT_EQ(tree_.currentIndex().data().toString(), "Сирота");

    person_->last();
    EXPECT_EQ(tree_.currentIndex().data().toString(), "Сам себе");
    EXPECT_EQ(outline().size(), 8);
    EXPECT_FALSE(model().canFetchMore({}));
    EXPECT_FALSE(tree_.positionOn(42));
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}

TEST_F(TreeTest, TheViewFetchesTheRowsItHasRoomForAndThoseItScrollsTo)
{
    showFlatLevelInChunksOfTwo();
    QTest::qWait(50);
    // Two rows overfill a view of one row, so even after the wait the view has asked for no more.
    EXPECT_EQ(model().rowCount(), 2);
    resizeToRows(3);
    QTest::qWait(50);
    EXPECT_EQ(model().rowCount(), 4); // the last row built is in sight: the view wants more
    // Bringing the last of the four nodes into sight makes the view ask for another chunk of two.
    tree_.scrollToBottom();
    QTest::qWait(50);
    EXPECT_EQ(model().rowCount(), 6);
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}

TEST_F(TreeTest, AnEditAtTheEdgeOfTheFetchedRowsLeavesTheRestOnTheServer)
{
    showFlatLevelInChunksOfTwo();
    // Whatever the view fetched as it followed the record, one node per fetched row.
    auto expectTheFetchedRowsAndMoreToCome = [&](const QStringList& first) {
        EXPECT_EQ(model().rowCount(), person_->fetchedCount());
        // Just the beginning is compared, because the view may have fetched further rows by
        // itself.
        EXPECT_EQ(outline().mid(0, first.size()), first);
        EXPECT_TRUE(model().canFetchMore({}));
    };
    // Row 1 is the last one fetched, so after the delete its successor has to be fetched before it
    // can become current.
    person_->moveTo(1);
    person_->deleteRecord(); // the row that takes its place comes from the server
    expectTheFetchedRowsAndMoreToCome({"Иванов", "Сидоров", "Ёлкина"});
    EXPECT_EQ(tree_.currentIndex().data().toString(), "Сидоров");

    person_->moveTo(2);
    // The new record goes in before "Ёлкина" and stays there after the post, although its ID of 9
    // would sort last; the order comes from the dataset's buffer.
    person_->insert();
    person_->field("ID").setValue(9);
    person_->field("NAME").setValue("Новый");
    person_->post();
    expectTheFetchedRowsAndMoreToCome({"Иванов", "Сидоров", "Новый", "Ёлкина"});
    EXPECT_EQ(tree_.currentIndex().data().toString(), "Новый");

    while (model().canFetchMore({})) model().fetchMore({});
    // Eight rows less the deleted one plus the new one: fetching the rest neither repeats a row
    // nor brings the deleted one back.
    EXPECT_EQ(outline(), (QStringList{"Иванов", "Сидоров", "Новый", "Ёлкина", "Сирота", "Цикл А", "Цикл Б", "Сам себе"}));
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}
