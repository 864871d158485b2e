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
        person_->reopen();
        ui::TreeConfig config;
        config.textField = "NAME";
        tree_.bind(source_.get(), config);
        tree_.resize(300, 400);
        showActive(tree_);
    }
    ui::DataSetTreeModel& model() { return tree_.treeModel(); }
    // Every node's text with its depth, depth first.
    QStringList outline(const QModelIndex& parent = {}, int depth = 0)
    {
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
    EXPECT_EQ(outline(), (QStringList{"Иванов", "-Петров", "--Ёлкина", "-Сидоров", "Сам себе", "Сирота", "Цикл А",
                                      "-Цикл Б"}));
}

TEST_F(TreeTest, PositionsOnAnIdAndFollowsTheDataSetBothWays)
{
    EXPECT_TRUE(tree_.positionOn(4.0)); // identifiers travel as doubles between forms
    EXPECT_EQ(person_->field("NAME").asString(), "Ёлкина");
    EXPECT_EQ(tree_.currentIndex(), model().indexOfKey(4));
    EXPECT_TRUE(tree_.isExpanded(model().indexOfKey(2))); // its branch opened to show it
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
    EXPECT_EQ(tree_.currentIndex(), model().indexOfKey(3));
    EXPECT_TRUE(tree_.isExpanded(model().indexOfKey(1)));

    person_->insert();
    person_->field("ID").setValue(9);
    person_->field("NAME").setValue("Новый");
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
