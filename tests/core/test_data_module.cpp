/*
 * Exercises the data module's named lists on a demo database: the statements a classifier gets,
 * the rows it shows and what posting a row sets off. The usual path is prepareClassifier(),
 * open(), then an edit and post(), with the statements chosen by the current role's rights. A
 * visibility change in a tree classifier spreads to the subtree, ends in a full commit that closes
 * the lists, and calls cascadeFinished so the list can be opened again. The guide mode and the
 * working date are kept in the session and take effect at the next open().
 */
#include "CoreFixture.h"
#include "core/Uni_DM.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "support/ScriptedMessages.h"

using namespace land;
using namespace land::core;
using land::test::ScriptedMessages;

namespace {

class DataModuleTest : public test::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        dm_ = std::make_unique<TDM>(session().transaction());
    }
    void TearDown() override
    {
        // The module was built on the session's transaction, so it goes before the base fixture is
        // torn down.
        dm_.reset();
        CoreFixture::TearDown();
    }
    // Dereferences without a check, so the name has to be one the module knows.
    db::DataSet& list(const char* name) { return *dm_->dataSet(QString::fromLatin1(name)); }
    std::unique_ptr<TDM> dm_;
};

} // namespace

TEST_F(DataModuleTest, EveryClassifierOpensWithItsColumnsAndLabels)
{
    // Walks the whole catalogue, so a classifier added there is tested without a change here; each
    // needs at least one shown column for front().
    for (const ClassifierDef& c : classifierCatalogue()) {
        SCOPED_TRACE(c.dataSet);
        db::DataSet& ds = list(c.dataSet);
        ASSERT_TRUE(dm_->prepareClassifier(c.dataSet));
        EXPECT_FALSE(ds.insertSql().isEmpty());
        EXPECT_TRUE(ds.deleteSql().isEmpty()); // classifier rows are never deleted
        ds.open();
        EXPECT_EQ(ds.fieldInfo(c.shown.front().name).displayLabel(), QString::fromUtf8(c.shown.front().label));
        EXPECT_FALSE(ds.fieldInfo("ID").visible);
        ASSERT_TRUE(ds.findField("lpVisible"));
        // The data source's name is the list's with "dst" cut to "ds": dstLand_Type gives
        // dsLand_Type.
        ASSERT_NE(dm_->dataSource(QString::fromLatin1(c.dataSet).replace(0, 3, "ds")), nullptr);
        ds.close();
    }
}

TEST_F(DataModuleTest, PartialModeHidesInvisibleRowsFullModeShowsThem)
{
    db::DataSet& ds = list("dstCharge_Type");
    dm_->prepareClassifier("dstCharge_Type");
    ds.open();
    ds.append();
    ds.field("NAME").setValue("Скрываемый");
    ds.post();
    const qint64 id = ds.field("ID").asInt64();
    EXPECT_LT(id, 1000000); // a plain generator value, no district prefix
    EXPECT_EQ(ds.field("ORIGIN").asInt(), 1);
    EXPECT_EQ(ds.field("lpOrigin").asString(), "Пользователь");
    // A second edit of the same row, now hiding it; the list is closed and opened again before the
    // filter is checked.
    ds.edit();
    ds.field("IS_VISIBLE").setValue(0);
    ds.post();
    ds.close();

    ds.open(); // partial mode: the hidden row is gone
    EXPECT_FALSE(ds.locate("ID", id));
    ds.close();
    // The mode is changed while the list is closed, and the next open() brings the same row back.
    session().work.guideMode = GuideMode::Full;
    ds.open();
    ASSERT_TRUE(ds.locate("ID", id));
    EXPECT_EQ(ds.field("lpVisible").asString(), "Не видимый");
}

TEST_F(DataModuleTest, StatementsFollowTheRolesRights)
{
    actAs("DEMO_ANALYST", "DB_ANALYST");
    EXPECT_TRUE(dm_->prepareClassifier("dstLand_Type"));
    EXPECT_TRUE(list("dstLand_Type").insertSql().isEmpty()); // reads only
    EXPECT_TRUE(list("dstLand_Type").modifySql().isEmpty());
    // The statements belong to the role they were prepared for, so each change of role is followed
    // by another prepareClassifier().
    actAs("DEMO_OPERATOR", "DB_OPERATOR");
    EXPECT_TRUE(dm_->prepareClassifier("dstLand_Type"));
    EXPECT_FALSE(list("dstLand_Type").modifySql().isEmpty());
    actAs("NOBODY", "NO_SUCH_ROLE");
    // A role without rights to the classifier gets false instead of a list that is merely
    // read-only.
    EXPECT_FALSE(dm_->prepareClassifier("dstLand_Type"));
}

TEST_F(DataModuleTest, HidingATreeNodeHidesItsSubtreeWithAFullCommit)
{
    // A root with a child and a grandchild of the object types.
    db::DataSet& ds = list("dstObject_Type");
    dm_->prepareClassifier("dstObject_Type");
    session().work.guideMode = GuideMode::Full;
    ds.open();
    qint64 reopenedOn = 0;
    // The full commit closes this list too. The handler opens it again and returns to the row; the
    // steps below go on using the list and depend on that.
    dm_->cascadeFinished = [&](db::DataSet& l, qint64 id) {
        reopenedOn = id;
        l.open();
        l.locate("ID", id);
    };
    qint64 ids[3] = {};
    for (int i = 0; i < 3; ++i) {
        ds.append();
        ds.field("NAME").setValue(QStringLiteral("Узел %1").arg(i));
        // Builds a chain: the second node hangs on the first and the third on the second, so the
        // cascade has to go deeper than direct children.
        if (i > 0) ds.field("PARENT_ID").setValue(ids[i - 1]);
        ds.post();
        ids[i] = ds.field("ID").asInt64();
    }
    db::DataSet& other = list("dstLand_Type");
    other.open();

    ASSERT_TRUE(ds.locate("ID", ids[0]));
    ds.edit();
    ds.field("IS_VISIBLE").setValue(0);
    ds.post();
    EXPECT_EQ(reopenedOn, ids[0]);
    EXPECT_FALSE(other.active()); // the full commit closed every list
    // Only the root was posted, yet all three rows are hidden in the table.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_OBJECT_TYPE where IS_VISIBLE = 0 and ID in (%1, %2, %3)")
                         .arg(ids[0]).arg(ids[1]).arg(ids[2])).toInt(), 3);

    ASSERT_TRUE(ds.locate("ID", ids[0]));
    ds.edit();
    ds.field("IS_VISIBLE").setValue(1);
    ds.post();
    // Showing the root again spreads down the chain just as hiding did.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_OBJECT_TYPE where IS_VISIBLE = 1 and ID in (%1, %2, %3)")
                         .arg(ids[0]).arg(ids[1]).arg(ids[2])).toInt(), 3);
}

TEST_F(DataModuleTest, FailedPostSaysSoAndKeepsTheEdit)
{
    ScriptedMessages said;
    db::DataSet& ds = list("dstCharge_Type");
    dm_->prepareClassifier("dstCharge_Type");
    ds.open();
    ds.append();
    ds.field("NAME").setValue(QString(300, QChar('x'))); // longer than the column
    // post() reports the failure itself and then throws Abort, so a caller has nothing more to
    // say.
    EXPECT_THROW(ds.post(), db::Abort);
    EXPECT_EQ(said.texts(), QStringList{"Невозможно сохранить запись!"});
    EXPECT_EQ(ds.state(), db::DataSetState::Insert);
    // The refused row is still being inserted, so it is dropped before the module goes.
    ds.cancel();
}

TEST_F(DataModuleTest, DatedListsShowTheVersionsOfTheWorkingDate)
{
    db::DataSet& persons = list("dstPerson");
    // So early a date leaves fewer valid versions than today's, which is all the comparison of the
    // two counts needs.
    session().work.WorkingDate = QDate(1900, 1, 1);
    persons.open();
    const int before = persons.recordCount();
    persons.close();
    session().work.WorkingDate = QDate::currentDate();
    persons.open();
    EXPECT_GT(persons.recordCount(), before);
    EXPECT_FALSE(persons.field("FULL_NAME").asString().isEmpty());
}

TEST_F(DataModuleTest, ANewVisibleRowCascadesUntilAnEditOfAnyTreeClassifierRemembersVisibility)
{
    // One remembered visibility for the six tree classifiers, 0 when the program starts.
    session().work.guideMode = GuideMode::Full;
    int cascades = 0;
    dm_->cascadeFinished = [&](db::DataSet& l, qint64 id) {
        ++cascades;
        l.open();
        l.locate("ID", id);
    };
    db::DataSet& other = list("dstLand_Type");
    // Adds a visible row and tells whether it cascaded. The second list serves as the sign: it is
    // opened just before the post, and only the full commit closes it.
    auto addRow = [&](const char* dataSet) {
        db::DataSet& ds = list(dataSet);
        dm_->prepareClassifier(dataSet);
        // After a cascade the handler has already opened the list, so it may be active here.
        if (!ds.active()) ds.open();
        other.open();
        ds.append();
        ds.field("NAME").setValue("Новый узел");
        ds.post();
        return !other.active(); // the cascade's full commit closed every list
    };
    EXPECT_TRUE(addRow("dstObject_Type"));
    EXPECT_EQ(cascades, 1);

    // An edit of a visible row elsewhere remembers 1: the next new visible row changes nothing.
    db::DataSet& groups = list("dstLand_Group");
    dm_->prepareClassifier("dstLand_Group");
    groups.open();
    groups.first();
    ASSERT_EQ(groups.field("IS_VISIBLE").asInt(), 1);
    groups.edit();
    // Writes the same name back: what matters is not the value but that a visible row is edited
    // and posted.
    groups.field("NAME").setValue(groups.field("NAME").asString());
    groups.post();
    EXPECT_EQ(cascades, 1);
    // At first the remembered 0 differs from the new row's 1, so it cascades; after the edit 1
    // meets 1 and nothing happens.
    EXPECT_FALSE(addRow("dstObject_Type"));
    EXPECT_EQ(cascades, 1);
}
