/*
 * Runs the flat and the tree guide forms as a user would and checks the returned ID, the stored
 * rows, the log table and the messages. The forms are modal, so each test hands its steps to
 * pickFlat() or runTree(), which queue them and then make the blocking call; the steps run while
 * the form is up and end by closing it. Answers to questions are queued in the scripted messages
 * before the click that raises the question. Values needed after closing are copied to locals
 * inside the steps, because the guide closes its list on the way out.
 */
#include "GuideFixture.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/DbTree.h"
#include "reference/ClassifierItems.h"
#include "reference/Uni_Simple_Guide_Form.h"
#include "reference/Uni_Tree_Guide_Form.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace land;
using namespace land::reference;
using land::test::ScriptedMessages;

namespace {

class GuidesTest : public test::GuideFixture {
protected:
    ui::DataSource* source(const char* dataSet) { return core::DM().dataSource(QString::fromLatin1(dataSet)); }
    // Counts log rows by action and exact error text. In these tests action 2 is an insert, 3 an
    // edit and 4 a delete, and a success is logged with an error of two spaces, so passing an
    // empty string would not count the successes.
    int logRows(int action, const char* error)
    {
        return scalar(QStringLiteral("select count(*) from T_LOG_L where ACTION_ID = %1 and ERROR = '%2'")
                          .arg(action).arg(QString::fromUtf8(error))).toInt();
    }
    // The steps are queued before ShowSimpleGuide() because that call returns only when the form
    // closes. `id` goes in as the row to start on and comes back as the picked row; the return
    // value tells OK (1) from Cancel (2).
    int pickFlat(const char* dataSet, double& id, std::function<void(TfSimple_Guide_Form&)> steps)
    {
        core::DM().prepareClassifier(QString::fromLatin1(dataSet));
        TfSimple_Guide_Form& f = fSimple_Guide_Form();
        whenShown([&f, steps] { steps(f); });
        return ShowSimpleGuide(id, source(dataSet), "Выбор", true);
    }
    // Works like pickFlat(), but also passes the table name and has false as the last argument.
    // The tests that use it leave the form through bCancel and read their results from the list or
    // the database.
    int runTree(const char* dataSet, const char* table, double& id, std::function<void(TfTree_Guide_Form&)> steps)
    {
        core::DM().prepareClassifier(QString::fromLatin1(dataSet));
        TfTree_Guide_Form& f = fTree_Guide_Form();
        whenShown([&f, steps] { steps(f); });
        return ShowTreeGuide(id, source(dataSet), "Группа земель", QString::fromLatin1(table), false);
    }
    ScriptedMessages messages_;
};

} // namespace

TEST_F(GuidesTest, ModesShowOrHideHiddenRowsAndTheFlagColumns)
{
    // One hidden row is enough to tell the modes apart: the partial mode must not find ID 2, and
    // the full mode must find it and label it.
    exec("update T_CHARGE_TYPE set IS_VISIBLE = 0 where ID = 2");
    for (const auto mode : {core::GuideMode::Partial, core::GuideMode::Full}) {
        const bool full = mode == core::GuideMode::Full;
        SCOPED_TRACE(full ? "full" : "partial");
        core::session().work.guideMode = mode;
        double id = 0;
        pickFlat("dstCharge_Type", id, [&](TfSimple_Guide_Form& f) {
            db::DataSet& ds = *f.list();
            EXPECT_EQ(ds.locate("ID", 2), full);
            if (full) { EXPECT_EQ(ds.field("lpVisible").asString(), "Не видимый"); }
            ui::DataSetModel& m = f.gr->gridModel();
            // The full mode adds two columns, visibility and origin, to the single name column.
            ASSERT_EQ(m.shownCount(), full ? 3 : 1);
            // The width follows the caption at 12 per character, so the 12 letters of this one
            // give 144.
            EXPECT_EQ(m.shownColumn(0).width, 12 * QString("Наименование").size());
            if (full) { EXPECT_EQ(m.shownColumn(1).field.toUpper(), "LPVISIBLE"); }
            EXPECT_EQ(f.lcVisible->isVisibleTo(&f), full);
            EXPECT_EQ(f.lcOrigin->isVisibleTo(&f), full);
            // One field: one card panel, the others hidden and unbound.
            EXPECT_EQ(f.lField[0]->text(), "Наименование");
            EXPECT_FALSE(f.pField[1]->isVisibleTo(&f));
            // An unused card panel keeps its default caption, which shows that no field was bound
            // to it.
            EXPECT_EQ(f.lField[3]->text(), "Field4");
            EXPECT_FALSE(f.bFind2->isVisibleTo(&f));
            EXPECT_TRUE(f.bOK->isVisibleTo(&f));
            f.bCancel->click();
        });
        TfSimple_Guide_Form& f = fSimple_Guide_Form();
        EXPECT_FALSE(list("dstCharge_Type").active()); // the guide closes the list
        // The same form object serves the next guide, so closing must show the hidden panels again
        // and unbind the editors. isVisibleTo() is used because it gives a useful answer even
        // while the form itself is closed.
        for (QWidget* p : f.pField) EXPECT_TRUE(p->isVisibleTo(&f));
        EXPECT_EQ(f.edField[0]->dataSource(), nullptr);
        EXPECT_FALSE(list("dstCharge_Type").fieldInfo("lpVisible").visible);
    }
}

TEST_F(GuidesTest, PickHandsBackTheRowOrMinusOneAndCancelLeavesTheId)
{
    // `in` is the ID passed to the guide and `out` the one expected afterwards. OK on an empty
    // list gives -1, while Cancel keeps the caller's ID even there: 5 stays 5.
    struct Case { const char* name; double in; bool ok; bool emptyList; int result; double out; };
    const Case cases[] = {
        {"positioned pick", 2, true, false, 1, 2},
        {"no position: the first row", 0, true, false, 1, -2}, // -2: any row of the list
        {"cancel", 2, false, false, 2, 2},
        {"empty list", 5, true, true, 1, -1},
        {"empty list, cancel", 5, false, true, 2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows are hidden rather than deleted; that is enough to empty the list the guide shows.
        // Each case sets the flag anew, so the order of the cases does not matter.
        exec(c.emptyList ? "update T_RESTRICTION_TYPE set IS_VISIBLE = 0" : "update T_RESTRICTION_TYPE set IS_VISIBLE = 1");
        double id = c.in;
        const int result = pickFlat("dstRestriction_Type", id, [&](TfSimple_Guide_Form& f) {
            if (c.ok) f.bOK->click();
            else f.bCancel->click();
        });
        EXPECT_EQ(result, c.result);
        // With no start position the test asks only for a real ID, since the first row depends on
        // the list's order.
        if (c.out == -2) EXPECT_GT(id, 0);
        else EXPECT_EQ(id, c.out);
    }
}

TEST_F(GuidesTest, RowsSavedThroughTheGuideAreLoggedAsInsertThenEdit)
{
    double id = 0;
    qint64 added = 0;
    pickFlat("dstCharge_Type", id, [&](TfSimple_Guide_Form& f) {
        f.DBNavigator->press(ui::NavButton::Insert);
        f.list()->field("NAME").setValue("Новое обременение");
        f.DBNavigator->press(ui::NavButton::Post);
        // Read while the list still stands on the posted row; this ID ties together the later
        // checks on the table and the log.
        added = f.list()->field("ID").asInt64();
        f.DBNavigator->press(ui::NavButton::Edit);
        f.list()->field("NAME").setValue("Изменённое обременение");
        f.DBNavigator->press(ui::NavButton::Post);
        // A pending edit at closing: "Да" saves it.
        f.DBNavigator->press(ui::NavButton::Edit);
        f.list()->field("NAME").setValue("Ещё раз");
        // The answer has to be queued before the click, because the question comes up and is
        // answered inside it.
        messages_.answerYes();
        f.bOK->click();
    });
    EXPECT_EQ(id, static_cast<double>(added));
    EXPECT_EQ(scalar(QStringLiteral("select NAME from T_CHARGE_TYPE where ID = %1").arg(added)).toString(), "Ещё раз");
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_LOG_L where ID_RECORD = %1 and ACTION_ID = 2 and ERROR = '  '").arg(added)).toInt(), 1);
    // Two edits are expected: the one posted through the navigator and the pending one saved by
    // the "Да" at closing. The first post counts only as the insert above.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_LOG_L where ID_RECORD = %1 and ACTION_ID = 3 and ERROR = '  '").arg(added)).toInt(), 2);
    // The log's MODE holds the caption that pickFlat() gave the guide. max() turns the several log
    // rows of this record into a single value.
    EXPECT_EQ(scalar(QStringLiteral("select max(MODE) from T_LOG_L where ID_RECORD = %1").arg(added)).toString(), "Выбор");
    EXPECT_EQ(messages_.texts(), QStringList{"Данные были изменены! Сохранить?"});
}

// The two guides treat the same failure differently. The flat one reports and logs it, drops the
// row and still closes with OK; the tree one reports it and stays open with the row in edit, until
// a second closing is answered with No.
TEST_F(GuidesTest, AFailedSaveAtClosingClosesTheFlatGuideWithoutTheRowAndKeepsTheTreeGuideOpen)
{
    const QString tooLong(300, QLatin1Char('x')); // longer than the column
    double id = 7;
    const int result = pickFlat("dstCharge_Type", id, [&](TfSimple_Guide_Form& f) {
        f.list()->locate("ID", 1);
        f.DBNavigator->press(ui::NavButton::Insert);
        f.list()->field("NAME").setValue(tooLong);
        messages_.answerYes();
        f.bOK->click();
    });
    EXPECT_EQ(result, 1);
    // The unsaved row must not leak out as the picked one: `id` started at 7 and has to end as the
    // ID of a row that exists in the table.
    EXPECT_GT(id, 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_CHARGE_TYPE where ID = %1").arg(qint64(id))).toInt(), 1); // a saved row
    EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Error), QStringList{"Невозможно сохранить запись!"});
    EXPECT_EQ(logRows(2, "Невозможно сохранить запись!"), 1);

    messages_.clear();
    double treeId = 0;
    bool stayedOpen = false;
    runTree("dstLand_Group", "T_LAND_GROUP", treeId, [&](TfTree_Guide_Form& f) {
        // This first Yes answers the question about adding a root. The next one accepts the save
        // that fails, and the No further down gives up the row so that the form can close.
        messages_.answerYes();
        f.itAddClick();
        f.list()->field("NAME").setValue(QString(600, QLatin1Char('y')));
        messages_.answerYes();
        f.bCancel->click();
        // Taken right after the first closing attempt, since the second one closes the form and
        // the flag could no longer be read from it.
        stayedOpen = f.isVisible() && f.list()->editing();
        messages_.answerNo();
        f.bCancel->click();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(logRows(2, "Невозможно сохранить запись!"), 1); // the tree guide logs no failed save
}

TEST_F(GuidesTest, TreeAddsChildrenAndRootsAfterTheQuestion)
{
    double id = 0;
    qint64 child = 0, root = 0;
    runTree("dstLand_Group", "T_LAND_GROUP", id, [&](TfTree_Guide_Form& f) {
        ASSERT_TRUE(f.DBTree->positionOn(1));
        // The refusal comes first, on the same node, so the confirm list below holds the child
        // question twice although only one child is added.
        messages_.answerNo();
        f.itAddChildClick();
        EXPECT_FALSE(f.list()->editing()); // No inserts nothing
        messages_.answerYes();
        f.itAddChildClick();
        f.list()->field("NAME").setValue("Залежь");
        f.list()->field("CODE").setValue(12);
        f.DBNavigator->press(ui::NavButton::Post);
        child = f.list()->field("ID").asInt64();
        messages_.answerYes();
        // The list now stands on the new child, yet the added row must become a root: its
        // PARENT_ID is checked to be null below.
        f.itAddClick();
        f.list()->field("NAME").setValue("Новая группа");
        f.DBNavigator->press(ui::NavButton::Post);
        root = f.list()->field("ID").asInt64();
        f.bCancel->click();
    });
    EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Confirm),
              (QStringList{"Добавить потомка для \"1 Сельскохозяйственные угодья\"?",
                           "Добавить потомка для \"1 Сельскохозяйственные угодья\"?", "Добавить в корень?"}));
    EXPECT_EQ(scalar(QStringLiteral("select PARENT_ID from T_LAND_GROUP where ID = %1").arg(child)).toLongLong(), 1);
    EXPECT_TRUE(scalar(QStringLiteral("select PARENT_ID from T_LAND_GROUP where ID = %1").arg(root)).isNull());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_LOG_L where ACTION_ID = 2 and ID_RECORD in (%1, %2)").arg(child).arg(root)).toInt(), 2);
}

TEST_F(GuidesTest, HidingANodeHidesItsSubtreeAndTheGuideReopensOnTheRow)
{
    // Only the full mode keeps hidden rows in the list. In the partial mode the row hidden here
    // could not be found again after the reopening.
    core::session().work.guideMode = core::GuideMode::Full;
    double id = 0;
    bool reopened = false;
    qint64 current = 0;
    QString childVisibility;
    runTree("dstLand_Group", "T_LAND_GROUP", id, [&](TfTree_Guide_Form& f) {
        ASSERT_TRUE(f.DBTree->positionOn(1));
        f.list()->edit();
        f.list()->field("IS_VISIBLE").setValue(0);
        f.DBNavigator->press(ui::NavButton::Post);
        reopened = f.list()->active();
        // The current ID has to be read before the locate() below, which moves the list to the
        // child.
        current = f.list()->field("ID").asInt64();
        if (f.list()->locate("ID", 2)) childVisibility = f.list()->field("lpVisible").asString();
        EXPECT_TRUE(f.gr->gridModel().columnOf("lpVisible") >= 0);
        f.bCancel->click();
    });
    EXPECT_TRUE(reopened);
    EXPECT_EQ(current, 1);
    EXPECT_EQ(childVisibility, "Не видимый");
    // Only row 1 was edited, so row 2 shows that the flag went down to the child, and row 3 that
    // it did not spread to another branch.
    EXPECT_EQ(scalar("select count(*) from T_LAND_GROUP where ID in (1, 2) and IS_VISIBLE = 0").toInt(), 2);
    EXPECT_EQ(scalar("select IS_VISIBLE from T_LAND_GROUP where ID = 3").toInt(), 1);
    // The change to the subtree is logged once, as the edit of the row the user posted, not once
    // for each hidden row.
    EXPECT_EQ(logRows(3, "  "), 1);
}

TEST_F(GuidesTest, TheTreeMenuFollowsTheRightsOnTheTable)
{
    struct Case { const char* user; const char* role; bool add, del; };
    const Case cases[] = {{"SYSDBA", "", true, true}, {"DEMO_ANALYST", "DB_ANALYST", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        // The role must be in place before the guide is prepared and opened, as the case is about
        // what the form allows this user.
        actAs(c.user, c.role);
        double id = 0;
        runTree("dstLand_Group", "T_LAND_GROUP", id, [&](TfTree_Guide_Form& f) {
            // The handler is called directly in place of a right click; the items are read only
            // after it, in the state in which the menu would come up.
            f.PopupMenuPopup();
            EXPECT_EQ(f.itAddChild->isEnabled(), c.add);
            EXPECT_EQ(f.itAdd->isEnabled(), c.add);
            EXPECT_EQ(f.itDel->isEnabled(), c.del);
            // Inserting goes through the menu in the tree guide, so the navigator's own Insert
            // button stays hidden even for a user who may add rows.
            EXPECT_EQ(f.DBNavigator->button(ui::NavButton::Insert)->isVisible(), false);
            f.bCancel->click();
        });
    }
}

// The delete is confirmed and still refused: two errors are shown, the row stays, and the attempt
// itself is logged under action 4.
TEST_F(GuidesTest, ADeleteFromTheTreeFailsAndIsLogged)
{
    double id = 0;
    runTree("dstLand_Group", "T_LAND_GROUP", id, [&](TfTree_Guide_Form& f) {
        ASSERT_TRUE(f.DBTree->positionOn(3));
        messages_.answerYes();
        f.itDelClick();
        f.bCancel->click();
    });
    EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Error), (QStringList{"Невозможно удалить запись!", "Ошибка при удалении!"}));
    EXPECT_EQ(scalar("select count(*) from T_LAND_GROUP where ID = 3").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from T_LOG_L where ACTION_ID = 4 and ID_RECORD = 3").toInt(), 1);
}

TEST_F(GuidesTest, DeletingANewUnsavedRowOnlyDropsItInBothGuides)
{
    struct Case { const char* name; const char* table; std::function<void()> run; };
    // Both runs write their outcome here. `editing` starts as true, so a run whose steps never
    // took place fails the check.
    bool editing = true;
    qint64 current = 0;
    const Case cases[] = {
        {"flat", "T_CHARGE_TYPE", [&] {
             double id = 1;
             pickFlat("dstCharge_Type", id, [&](TfSimple_Guide_Form& f) {
                 f.DBNavigator->press(ui::NavButton::Insert);
                 f.list()->field("NAME").setValue("Черновик");
                 messages_.answerYes(); // should the delete ask, the answer that would do harm
                 f.DBNavigator->press(ui::NavButton::Delete);
                 editing = f.list()->editing();
                 current = f.list()->field("ID").asInt64();
                 f.bCancel->click();
             });
         }},
        {"tree", "T_LAND_GROUP", [&] {
             // The tree variant first needs a Yes to get the draft row at all. The Yes queued
             // before itDelClick() plays the same part as in the flat variant and should stay
             // unused.
             double id = 0;
             runTree("dstLand_Group", "T_LAND_GROUP", id, [&](TfTree_Guide_Form& f) {
                 ASSERT_TRUE(f.DBTree->positionOn(1));
                 messages_.answerYes();
                 f.itAddChildClick();
                 f.list()->field("NAME").setValue("Черновик");
                 f.list()->field("CODE").setValue(99);
                 messages_.answerYes();
                 f.itDelClick();
                 editing = f.list()->editing();
                 current = f.list()->field("ID").asInt64();
                 f.bCancel->click();
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString count = QStringLiteral("select count(*) from %1").arg(QLatin1String(c.table));
        // The count is taken just before the run, so the check holds whatever number of rows the
        // table starts with.
        const int rows = scalar(count).toInt();
        messages_.clear();
        c.run();
        EXPECT_FALSE(editing);
        EXPECT_EQ(scalar(count).toInt(), rows);
        // After the draft is dropped the list must stand on a stored row; a leftover draft ID
        // would be missing from the table and count 0.
        EXPECT_EQ(scalar(count + QStringLiteral(" where ID = %1").arg(current)).toInt(), 1); // on a saved row
        EXPECT_EQ(scalar(count + QStringLiteral(" where ID = 1")).toInt(), 1);
        EXPECT_EQ(scalar("select count(*) from T_LOG_L where ACTION_ID = 4").toInt(), 0);
        // Only the tree's own question about adding the row was asked.
        EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Confirm),
                  QString(c.name) == "tree" ? QStringList{"Добавить потомка для \"1 Сельскохозяйственные угодья\"?"}
                                            : QStringList{});
        EXPECT_TRUE(messages_.texts(ScriptedMessages::Kind::Error).isEmpty());
        messages_.clear(); // the unused answer
    }
}

TEST_F(GuidesTest, ClassifierItemsOpenEditorsWithTheRolesStatements)
{
    struct Case { const char* dataSet; const char* user; const char* role; bool opens, canInsert; };
    const Case cases[] = {
        {"dstOKOPF", "SYSDBA", "", true, true},
        {"dstRight_Type", "SYSDBA", "", true, true},
        {"dstLand_Type", "DEMO_ANALYST", "DB_ANALYST", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataSet);
        actAs(c.user, c.role);
        const core::ClassifierDef* def = core::findClassifier(c.dataSet);
        // `shown` and `okShown` start at the opposite of what is expected, so steps that never ran
        // cannot pass for a good result.
        bool shown = false, okShown = true, insertEnabled = false;
        QString caption;
        whenShown([&] {
            // The definition decides which of the two shared forms the editor uses, so the test
            // picks the same one to look at. The cast gives both branches of the conditional one
            // common type.
            ui::ModalForm* f = def->tree ? static_cast<ui::ModalForm*>(&fTree_Guide_Form())
                                         : static_cast<ui::ModalForm*>(&fSimple_Guide_Form());
            shown = f->isVisible();
            caption = f->windowTitle();
            if (def->tree) {
                okShown = fTree_Guide_Form().bOK->isVisibleTo(f);
                // The tree guide offers inserting in its menu, whose items are read after the
                // popup handler; the flat guide offers it on the navigator button.
                fTree_Guide_Form().PopupMenuPopup();
                insertEnabled = fTree_Guide_Form().itAdd->isEnabled();
                fTree_Guide_Form().bCancel->click();
            } else {
                okShown = fSimple_Guide_Form().bOK->isVisibleTo(f);
                insertEnabled = fSimple_Guide_Form().DBNavigator->button(ui::NavButton::Insert)->isEnabled();
                fSimple_Guide_Form().bCancel->click();
            }
        });
        EXPECT_EQ(OpenClassifierEditor(c.dataSet), c.opens);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(okShown);
        EXPECT_EQ(caption, QString::fromUtf8(def->caption));
        EXPECT_EQ(insertEnabled, c.canInsert);
    }
}
