/*
 * Drives the OKATO form while it is shown modally, over a small tree of units added to the demo's
 * table, and ends with a plain check of the search pattern. A form test gives its steps to run(),
 * which queues them and then calls ShowOKATO(); the steps work the controls inside the modal loop
 * and close the form, after which run() returns and the test looks at the table, the log and the
 * messages. Questions are answered from ScriptedMessages, so an answer has to be queued before the
 * action that asks. Units are written and committed in SetUp(), before a form opens.
 */
#include "GuideFixture.h"
#include "core/PendingEdits.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbTree.h"
#include "reference/Uni_OKATO.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <set>

using namespace land;
using namespace land::reference;
using land::test::ScriptedMessages;
using Kind = land::test::ScriptedMessages::Kind;

namespace {

// A small classifier beside the demo's (1, the demo region, is a root with districts 2 and 4):
//   500 Альфа ─┬─ 501 Бета ─┬─ 502 Гамма
//              │            └─ 503 Дельта длинное название района
//              └─ 504 Епифань ── 505 Скрытое (hidden)
class OkatoTest : public test::GuideFixture {
protected:
    void SetUp() override
    {
        GuideFixture::SetUp();
        // Each string holds the values from ID to KCH, parents before their children. The codes
        // serve the searches: 500 and 501 share their first nine characters, 502 has the same
        // digits further in, and 503's code is the beginning of 502's.
        const char* rows[] = {
            "500, null, '1234567890', 'Альфа', 'первая запись', null",
            "501, 500, '1234567891', 'Бета', null, 7",
            "502, 501, '9912345678', 'Гамма', null, null",
            "503, 501, '99123', 'Дельта длинное название района', 'примечание о районе', null",
            "504, 500, '55', 'Епифань', null, null",
            "505, 504, '551', 'Скрытое', null, null",
        };
        for (const char* r : rows)
            exec(QStringLiteral("insert into T_OKATO (ID, PARENT_ID, CODE, NAME, NOTES, KCH, IS_VISIBLE, ORIGIN) "
                                "values (%1, 1, 0)").arg(QString::fromUtf8(r)));
        // The shared insert writes every row as visible, so 505 is hidden afterwards. That leaves
        // 504 with a child that the partial mode does not show.
        exec("update T_OKATO set IS_VISIBLE = 0 where ID = 505");
        // The starting mode of each test; those that need the full mode set it before they call
        // run().
        core::session().work.guideMode = core::GuideMode::Partial;
    }

    bool run(double& id, bool showOK, std::function<void(TForm_OKato&)> steps)
    {
        TForm_OKato& f = Form_OKato();
        // Must be queued before ShowOKATO(), which does not return until the form is closed. The
        // steps are copied into the timer's callback, while the form and the test's locals are
        // used by reference. A failed ASSERT inside the steps leaves the steps only; whenShown()
        // then closes the form and the test continues after run().
        whenShown([&f, steps] { steps(f); });
        return ShowOKATO(id, showOK);
    }
    static std::set<qint64> levelIds(TForm_OKato& f)
    {
        std::set<qint64> ids;
        db::DataSet& ds = f.level();
        const int p = ds.field("ID").position();
        // Reads by row number rather than by stepping through the records, since tests check the
        // current unit right after this.
        for (int r = 0; r < ds.recordCount(); ++r) ids.insert(ds.value(r, p).toLongLong());
        return ids;
    }
    static qint64 current(TForm_OKato& f) { return f.level().field("ID").asInt64(); }
    static int image(TForm_OKato& f, qint64 id)
    {
        // Leaves the form on that unit, and callers build on it: a double click after image(f,
        // 500) walks into 500. In these tests the image is 1 for a unit that can be walked into, 2
        // for a leaf and 0 for one just being added.
        EXPECT_TRUE(f.dxDBTreeView->positionOn(id));
        return f.level().field("IMAGE_INDEX").asInt();
    }
    static void focus(TForm_OKato& f, QWidget* w)
    {
        // Qt reports a focus widget for the active window only, so the form is activated before
        // the widget takes the focus.
        QApplication::setActiveWindow(&f);
        f.activateWindow();
        w->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), w);
    }
    void search(TForm_OKato& f, int field, const QString& value)
    {
        // A changed field or value puts the search at rest, so the click that follows starts from
        // the first hit. To step to the next hit, tests call bFindClick() without this helper.
        f.cbFind->setCurrentIndex(field);
        f.edFind->setText(value);
        f.bFindClick();
    }
    // Counts over the whole log, not per unit. A failed insert is logged under action 2 and a
    // refused delete under 4.
    int logRows(int action) { return scalar(QStringLiteral("select count(*) from T_LOG_L where ACTION_ID = %1").arg(action)).toInt(); }

    ScriptedMessages messages_;
};

TEST_F(OkatoTest, OpensOnTheLevelOfTheGivenUnitWithTheLevelButtonSet)
{
    struct Case { const char* name; double id; qint64 level; qint64 on; std::set<qint64> rows; const char* button; };
    // The form opens on the siblings of the given unit, not on its children: 502 has parent 501,
    // so the level is 501 with rows 502 and 503, and the button carries the parent's name. Without
    // a known unit the level is 0, the top, where the button is disabled. A value of -1 in "on"
    // means that the current unit is not checked.
    const Case cases[] = {
        {"three levels down", 502, 501, 502, {502, 503}, "Бета <<"},
        {"second level", 504, 500, 504, {501, 504}, "Альфа <<"},
        {"no unit", 0, 0, -1, {1, 500}, "<<"},
        {"unknown unit", 9999, 0, -1, {1, 500}, "<<"},
        {"below the demo region", 2, 1, 2, {2, 4}, "Демонстрационная область <<"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ShowOKATO() takes the ID by reference and may change it, so each case works on a copy.
        double id = c.id;
        run(id, false, [&](TForm_OKato& f) {
            EXPECT_EQ(f.levelParent(), c.level);
            EXPECT_EQ(levelIds(f), c.rows);
            if (c.on > 0) { EXPECT_EQ(current(f), c.on); }
            EXPECT_EQ(f.bLevel->text(), QString::fromUtf8(c.button));
            EXPECT_EQ(f.bLevel->isEnabled(), c.level != 0);
            EXPECT_FALSE(f.bOK->isVisibleTo(&f));
            EXPECT_EQ(f.level().field("FULL_NAME").asString(),
                      f.level().field("CODE").asString() + " " + f.level().field("NAME").asString());
            f.bCancel->click();
        });
        EXPECT_FALSE(Form_OKato().level().active()); // the level is open only while shown
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(OkatoTest, OkHandsBackTheCurrentUnitOrMinusOneAndCancelKeepsTheId)
{
    struct Case { const char* name; double in; bool ok; bool empty; bool result; double out; };
    // The two empty cases must stay last: the update that hides all units is committed and lasts
    // for the rest of the test. OK on an empty level still returns true, so a caller has to look
    // for -1 in the ID and not at the result alone.
    const Case cases[] = {
        {"ok on the unit", 502, true, false, true, 502},
        {"cancel", 502, false, false, false, 502},
        {"ok on an empty level", 7, true, true, true, -1},
        {"cancel on an empty level", 7, false, true, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.empty) exec("update T_OKATO set IS_VISIBLE = 0");
        double id = c.in;
        const bool result = run(id, true, [&](TForm_OKato& f) {
            EXPECT_TRUE(f.bOK->isVisibleTo(&f));
            if (c.ok) f.bOK->click();
            else f.bCancel->click();
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(id, c.out);
    }
}

TEST_F(OkatoTest, WalksDownByDoubleClickAndUpByTheLevelButton)
{
    double id = 0;
    run(id, false, [&](TForm_OKato& f) {
        // The demo region is a root with districts below it: it is walked into, not a leaf.
        EXPECT_EQ(image(f, 1), 1);
        f.dxDBTreeViewDblClick();
        EXPECT_EQ(f.levelParent(), 1);
        EXPECT_EQ(levelIds(f), (std::set<qint64>{2, 4}));
        f.bLevelClick();
        EXPECT_EQ(f.levelParent(), 0);
        EXPECT_EQ(image(f, 500), 1);
        f.dxDBTreeViewDblClick();
        EXPECT_EQ(levelIds(f), (std::set<qint64>{501, 504}));
        EXPECT_EQ(f.bLevel->text(), "Альфа <<");
        ASSERT_TRUE(f.dxDBTreeView->positionOn(501));
        f.dxDBTreeViewDblClick();
        EXPECT_EQ(levelIds(f), (std::set<qint64>{502, 503}));
        f.bLevelClick();
        EXPECT_EQ(f.levelParent(), 500);
        // Going up lands on the unit just left, so the way back down is one double click. From
        // level 501 the button leads to level 500 with 501 current, then to the top with 500
        // current.
        EXPECT_EQ(current(f), 501);
        f.bLevelClick();
        EXPECT_EQ(f.levelParent(), 0);
        EXPECT_EQ(current(f), 500);
        EXPECT_FALSE(f.bLevel->isEnabled());
        // "Обновить" goes back to the top level.
        f.dxDBTreeViewDblClick();
        // The double click before this went into 500, so there is a level for the refresh to
        // leave.
        f.bRefreshClick();
        EXPECT_EQ(f.levelParent(), 0);
        EXPECT_EQ(f.bLevel->text(), "<<");
        f.bCancel->click();
    });
}

TEST_F(OkatoTest, AUnitWhoseChildrenAreAllHiddenIsALeafOnlyInThePartialMode)
{
    for (const auto mode : {core::GuideMode::Partial, core::GuideMode::Full}) {
        const bool full = mode == core::GuideMode::Full;
        SCOPED_TRACE(full ? "full" : "partial");
        core::session().work.guideMode = mode;
        double id = 504;
        run(id, false, [&](TForm_OKato& f) {
            // With 505 hidden, the partial mode shows 504 as a leaf and a double click stays on
            // level 500. In the full mode the same unit has a child and opens level 504.
            EXPECT_EQ(image(f, 504), full ? 1 : 2);
            f.dxDBTreeViewDblClick();
            EXPECT_EQ(f.levelParent(), full ? 504 : 500);
            if (full) { EXPECT_EQ(levelIds(f), std::set<qint64>{505}); }
            // The flags show in the full mode only, after the other columns.
            ui::DataSetModel& m = f.gr->gridModel();
            ASSERT_EQ(m.shownCount(), full ? 6 : 4);
            // The width follows the length of the heading: 19 characters at 12 each make 228.
            EXPECT_EQ(m.shownColumn(0).width, 12 * QString("Полное наименование").size());
            if (full) { EXPECT_EQ(m.shownColumn(4).field.toUpper(), "LPVISIBLE"); }
            if (full) { EXPECT_EQ(f.level().field("lpVisible").asString(), "Не видимый"); }
            // isHidden() tells the widget's own flag, so the answer does not depend on whether its
            // parents are on screen.
            EXPECT_EQ(!f.pVisible->isHidden(), full);
            f.bCancel->click();
        });
    }
}

TEST_F(OkatoTest, ACodeSearchFollowsTheLengthOfTheTypedCode)
{
    struct Case { const char* name; int field; const char* value; std::vector<qint64> hits; };
    // For a code the length decides: ten characters match exactly, nine match as a beginning,
    // three match anywhere, and eleven are not searched at all. Names and notes match anywhere at
    // any of the lengths tried here. Hits are compared in the order shown, which for codes is code
    // order: 500, 501, 502.
    const Case cases[] = {
        {"ten characters: that code only", 1, "1234567890", {500}},
        {"nine: every code beginning with them", 1, "123456789", {500, 501}},
        {"three: every code containing them", 1, "234", {500, 501, 502}},
        {"eleven: nothing searched", 1, "12345678901", {}},
        {"lower case name part", 0, "бет", {501}},
        {"name longer than ten characters", 0, "длинное название", {503}},
        {"ten-character part of a note", 2, "примечание", {503}},
        {"wildcards are taken literally", 0, "%", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double id = 0;
        run(id, false, [&](TForm_OKato& f) {
            messages_.clear();
            std::vector<qint64> shown;
            for (size_t i = 0; i < c.hits.size(); ++i) {
                // The first hit comes from setting the field and value, the later ones from the
                // button alone; setting a new value here would start the search over.
                if (i == 0) search(f, c.field, QString::fromUtf8(c.value));
                else f.bFindClick();
                shown.push_back(current(f));
                EXPECT_EQ(f.bFind->text(), "Найти следующее");
            }
            EXPECT_EQ(shown, c.hits);
            // With no hits expected, the search itself is the click that ends with a message.
            // Otherwise one more click is needed after the last hit.
            if (c.hits.empty()) search(f, c.field, QString::fromUtf8(c.value));
            else f.bFindClick(); // past the last hit
            // False just for the eleven-character code. It was never searched, so its message is
            // "Поиск завершен" although nothing was found; the 16-character name is searched as
            // usual.
            const bool searched = QString::fromUtf8(c.value).size() <= 10 || c.field != 1;
            EXPECT_EQ(messages_.texts(Kind::Info),
                      QStringList{c.hits.empty() && searched ? "ОКАТО с такими данными не найдено" : "Поиск завершен"});
            EXPECT_EQ(f.bFind->text(), "Найти");
            EXPECT_FALSE(f.searchSet().active());
            f.bCancel->click();
        });
    }
}

TEST_F(OkatoTest, EachHitOpensItsLevelAndEditingTheValueStartsAgain)
{
    double id = 0;
    run(id, false, [&](TForm_OKato& f) {
        search(f, 1, "99123"); // "99123" sorts before "9912345678"
        EXPECT_EQ(current(f), 503);
        EXPECT_EQ(f.levelParent(), 501);
        EXPECT_EQ(f.bLevel->text(), "Бета <<");
        EXPECT_TRUE(f.searchSet().active());
        // The search still had 502 to show, as its code contains 99123 too. Editing the value
        // drops the open result at once, without waiting for the next click.
        f.edFind->setText("1234567890");
        EXPECT_EQ(f.bFind->text(), "Найти");
        EXPECT_FALSE(f.searchSet().active());
        f.bFindClick();
        EXPECT_EQ(current(f), 500);
        EXPECT_EQ(f.levelParent(), 0);
        // Another field: back to the top level, search at rest.
        f.dxDBTreeViewDblClick();
        // The form is inside level 500 at this point, so returning to level 0 is a visible effect
        // of changing the field.
        f.cbFind->setCurrentIndex(0);
        EXPECT_EQ(f.levelParent(), 0);
        EXPECT_EQ(f.bFind->text(), "Найти");
        f.bCancel->click();
    });
    EXPECT_TRUE(messages_.empty());
}

TEST_F(OkatoTest, HidingAUnitHidesItsSubtreeWithAFullCommitAfterOfferingPendingEdits)
{
    core::session().work.guideMode = core::GuideMode::Full;
    db::DataSet& other = list("dstOKOPF");
    other.open();
    QObject owner;
    bool otherOpenWhenOffered = false;
    int offered = 0;
    // The callback notes whether the other list was still open when it was asked. Pending edits
    // have to be offered before the full commit, because that commit closes the open lists and an
    // edit in them could no longer be saved.
    core::registerPendingEdits(&owner, [&] {
        ++offered;
        otherOpenWhenOffered = other.active();
        return true;
    });
    double id = 501;
    run(id, false, [&](TForm_OKato& f) {
        f.level().edit();
        f.level().field("IS_VISIBLE").setValue(0);
        f.level().post();
        // The commit closes data sets, yet the form must come back with its level open, on the
        // same unit and with the new visibility text.
        EXPECT_TRUE(f.level().active());
        EXPECT_EQ(f.levelParent(), 500);
        EXPECT_EQ(current(f), 501);
        EXPECT_EQ(f.level().field("lpVisible").asString(), "Не видимый");
        f.bCancel->click();
    });
    EXPECT_EQ(offered, 1);
    EXPECT_TRUE(otherOpenWhenOffered);
    EXPECT_FALSE(other.active()); // closed by the full commit
    // The post touched 501 alone; 502 and 503 were hidden with it, while the parent 500 and the
    // sibling 504 keep their visibility.
    EXPECT_EQ(scalar("select count(*) from T_OKATO where ID in (501, 502, 503) and IS_VISIBLE = 0").toInt(), 3);
    EXPECT_EQ(scalar("select count(*) from T_OKATO where ID in (500, 504) and IS_VISIBLE = 1").toInt(), 2);

    // Showing it again shows the whole subtree; a save that keeps the visibility commits retaining.
    other.open();
    id = 501;
    run(id, false, [&](TForm_OKato& f) {
        f.level().edit();
        f.level().field("IS_VISIBLE").setValue(1);
        f.level().post();
        EXPECT_FALSE(other.active());
        // Opened again because showing the unit has just closed it. The next save changes the name
        // only, and the list staying open is the sign that the transaction was kept.
        other.open();
        f.level().edit();
        f.level().field("NAME").setValue("Бета новая");
        f.level().post();
        EXPECT_TRUE(other.active());
        f.bCancel->click();
    });
    EXPECT_EQ(scalar("select count(*) from T_OKATO where ID in (501, 502, 503) and IS_VISIBLE = 1").toInt(), 3);
    // The code and other values written back, KCH as it was read.
    EXPECT_EQ(scalar("select KCH from T_OKATO where ID = 501").toInt(), 7);
    EXPECT_EQ(scalar("select NAME from T_OKATO where ID = 501").toString(), "Бета новая");
}

TEST_F(OkatoTest, ANewUnitSavedAfterAHiddenUnitWasEditedRunsTheCascadeOnItself)
{
    double id = 505;
    core::session().work.guideMode = core::GuideMode::Full;
    db::DataSet& other = list("dstOKOPF");
    qint64 added = 0;
    run(id, false, [&](TForm_OKato& f) {
        // Begins and drops an edit of a hidden unit, so that a visibility of 0 was the last one
        // met before a visible unit is added.
        f.level().edit(); // 505 is hidden
        f.level().cancel();
        other.open();
        messages_.answerYes();
        f.itAddClick();
        f.level().field("CODE").setValue("552");
        added = f.level().field("ID").asInt64();
        f.level().post();
        // The closed list shows that saving the new unit ended in a full commit. The unit must
        // still be current on level 504 afterwards, and must keep its own visibility of 1 instead
        // of taking over the 0 of 505.
        EXPECT_FALSE(other.active());
        EXPECT_EQ(f.levelParent(), 504);
        EXPECT_EQ(current(f), added);
        f.bCancel->click();
    });
    EXPECT_EQ(scalar(QStringLiteral("select IS_VISIBLE from T_OKATO where ID = %1").arg(added)).toInt(), 1);
}

TEST_F(OkatoTest, AddsChildrenAndUnitsOfTheLevelShown)
{
    double id = 504;
    qint64 sibling = 0, child = 0, root = 0;
    run(id, false, [&](TForm_OKato& f) {
        // Below the top, "Добавить в корень" adds to the level shown, named like its unit.
        messages_.answerYes();
        f.itAddClick();
        EXPECT_EQ(f.level().state(), db::DataSetState::Insert);
        // The full name cannot be used while a unit is being added; it is enabled again once the
        // unit is saved.
        EXPECT_FALSE(f.edFullName->isEnabled());
        EXPECT_EQ(f.pc->currentWidget(), f.tsCard);
        EXPECT_EQ(f.level().field("NAME").asString(), "Альфа");
        EXPECT_EQ(f.level().field("PARENT_ID").asInt64(), 500);
        EXPECT_EQ(f.level().field("IMAGE_INDEX").asInt(), 0);
        sibling = f.level().field("ID").asInt64();
        f.level().post();
        EXPECT_TRUE(f.edFullName->isEnabled());
        // The new unit has no code, so the joined text begins with the separating blank.
        EXPECT_EQ(f.level().field("FULL_NAME").asString(), " Альфа");
        // Made of the code and the name: typing into it changes nothing.
        EXPECT_TRUE(f.edFullName->isReadOnly());
        f.pc->setCurrentWidget(f.tsCard);
        focus(f, f.edFullName);
        QTest::keyClicks(f.edFullName, "x");
        EXPECT_EQ(f.level().state(), db::DataSetState::Browse);
        EXPECT_EQ(f.edFullName->text(), " Альфа");

        ASSERT_TRUE(f.dxDBTreeView->positionOn(501));
        messages_.answerYes();
        f.itAddChildClick();
        // A new child starts with its parent's full name, "1234567891 Бета". Setting code and name
        // is followed by a post before the text is checked as "777 Новый".
        EXPECT_EQ(f.level().field("FULL_NAME").asString(), "1234567891 Бета");
        EXPECT_EQ(f.level().field("PARENT_ID").asInt64(), 501);
        f.level().field("CODE").setValue("777");
        f.level().field("NAME").setValue("Новый");
        child = f.level().field("ID").asInt64();
        f.level().post();
        EXPECT_EQ(f.level().field("FULL_NAME").asString(), "777 Новый");

        // Back to the top first: the same menu item then adds a real root, whose PARENT_ID is
        // null, instead of a unit of the level shown.
        f.bRefreshClick();
        messages_.answerYes();
        f.itAddClick();
        root = f.level().field("ID").asInt64();
        f.level().post();
        // "No" adds nothing.
        messages_.answerNo();
        f.itAddClick();
        EXPECT_EQ(f.level().state(), db::DataSetState::Browse);
        f.bCancel->click();
    });
    EXPECT_EQ(messages_.texts(Kind::Confirm),
              (QStringList{"Добавить в корень?", "Добавить потомка для \"1234567891 Бета\"?", "Добавить в корень?",
                           "Добавить в корень?"}));
    EXPECT_EQ(scalar(QStringLiteral("select PARENT_ID from T_OKATO where ID = %1").arg(child)).toLongLong(), 501);
    EXPECT_EQ(scalar(QStringLiteral("select PARENT_ID from T_OKATO where ID = %1").arg(sibling)).toLongLong(), 500);
    EXPECT_TRUE(scalar(QStringLiteral("select PARENT_ID from T_OKATO where ID = %1").arg(root)).isNull());
    // The fixture's own rows have ORIGIN 0, added ones have 1. KCH stays null even for the child
    // of 501, whose parent has 7, so it is not inherited.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_OKATO where ID in (%1, %2, %3) and IS_VISIBLE = 1 and ORIGIN = 1 "
                                    "and KCH is null").arg(sibling).arg(child).arg(root)).toInt(), 3);
    EXPECT_GT(sibling, 100); // from the generator
    EXPECT_EQ(logRows(2) + logRows(3), 0); // saved rows leave no log
}

TEST_F(OkatoTest, ADeleteNeverRemovesAUnitAndIsLogged)
{
    double id = 502;
    run(id, false, [&](TForm_OKato& f) {
        messages_.answerYes();
        f.itDelClick();
        focus(f, f.gr);
        EXPECT_FALSE(f.actions().trigger(ui::DataSetAction::Delete));
        f.bCancel->click();
    });
    EXPECT_EQ(messages_.texts(Kind::Confirm), QStringList{"Удалить?"});
    // There are two ways to delete and both are refused: the menu item asks first and speaks of an
    // object, the data set action does not ask and speaks of a record. Each leaves a log row with
    // the unit's ID and an error text.
    EXPECT_EQ(messages_.texts(Kind::Error), (QStringList{"Невозможно удалить объект!", "Невозможно удалить запись!"}));
    EXPECT_EQ(scalar("select count(*) from T_OKATO where ID = 502").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from T_LOG_L where ACTION_ID = 4 and ID_RECORD = 502 and ERROR <> ''").toInt(), 2);
}

TEST_F(OkatoTest, ActionsLogOnlyTheirFailuresAndAFailedSaveKeepsTheEdit)
{
    double id = 501;
    run(id, false, [&](TForm_OKato& f) {
        focus(f, f.gr);
        ASSERT_TRUE(f.actions().trigger(ui::DataSetAction::Edit));
        f.level().field("NOTES").setValue("правка");
        ASSERT_TRUE(f.actions().trigger(ui::DataSetAction::Post));
        ASSERT_TRUE(f.actions().trigger(ui::DataSetAction::Insert));
        EXPECT_EQ(f.level().field("PARENT_ID").asInt64(), 500); // into the level shown
        f.level().field("NAME").setValue("Вставленный");
        ASSERT_TRUE(f.actions().trigger(ui::DataSetAction::Post));
        // Both an edit and an insert have been saved by now, and neither added a log row.
        EXPECT_EQ(logRows(2) + logRows(3), 0);

        // Without the generator a new unit cannot be started.
        exec("drop sequence G_OKATO");
        EXPECT_FALSE(f.actions().trigger(ui::DataSetAction::Insert));
        EXPECT_EQ(logRows(2), 1);
        f.bCancel->click();
    });
    EXPECT_EQ(messages_.texts(Kind::Error), QStringList{"Невозможно вставить запись!"});
    EXPECT_EQ(scalar("select NOTES from T_OKATO where ID = 501").toString(), "правка");

    messages_.clear();
    // From here on the same form is used with a role that lacks the right to write. The menu items
    // are disabled when the popup opens, but an edit can still be started and fails when it is
    // posted.
    actAs("DEMO_ANALYST", "DB_ANALYST"); // may read, not write
    id = 501;
    bool stillEditing = false;
    run(id, false, [&](TForm_OKato& f) {
        f.PopupMenuPopup();
        EXPECT_FALSE(f.itAdd->isEnabled());
        EXPECT_FALSE(f.itAddChild->isEnabled());
        EXPECT_FALSE(f.itDel->isEnabled());
        focus(f, f.gr);
        f.actions().trigger(ui::DataSetAction::Edit);
        f.level().field("NAME").setValue("Не сохранится");
        EXPECT_FALSE(f.actions().trigger(ui::DataSetAction::Post));
        stillEditing = f.level().editing();
        // Closing asks; the failed save keeps the form open, "Нет" drops the edit.
        messages_.answerYes();
        // "Yes" tries to save and fails again, so the form stays open with the edit. Cancel keeps
        // it open without trying, and "No" drops the edit and closes. That makes three questions
        // but two save errors, one from the Post action and one from this click.
        f.bCancel->click();
        EXPECT_TRUE(f.isVisible());
        messages_.answer(ui::Answer::Cancel);
        f.bCancel->click();
        EXPECT_TRUE(f.isVisible());
        messages_.answerNo();
        f.bCancel->click();
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_TRUE(stillEditing);
    EXPECT_EQ(messages_.texts(Kind::Error), (QStringList{"Невозможно сохранить запись!", "Невозможно сохранить запись!"}));
    EXPECT_EQ(messages_.count(Kind::ConfirmYesNoCancel), 3);
    EXPECT_EQ(scalar("select NAME from T_OKATO where ID = 501").toString(), "Бета");
    EXPECT_EQ(logRows(3), 0);
}

TEST_F(OkatoTest, APendingEditIsOfferedBeforeTheLevelChanges)
{
    double id = 502;
    run(id, false, [&](TForm_OKato& f) {
        f.level().edit();
        f.level().field("NAME").setValue("Гамма новая");
        messages_.answer(ui::Answer::Cancel);
        // Cancel must stop the change of level altogether: the level stays 501 and the edit is
        // still open. Answering "Yes" on the next try saves the name first and then goes up to
        // 500.
        f.bLevelClick();
        EXPECT_EQ(f.levelParent(), 501);
        EXPECT_TRUE(f.level().editing());
        messages_.answerYes();
        f.bLevelClick();
        EXPECT_EQ(f.levelParent(), 500);
        f.bCancel->click();
    });
    EXPECT_EQ(scalar("select NAME from T_OKATO where ID = 502").toString(), "Гамма новая");
}

TEST_F(OkatoTest, WithoutTheSelectRightTheLevelStaysClosedSilently)
{
    actAs("NOBODY", "NO_SUCH_ROLE");
    double id = 502;
    const bool result = run(id, true, [&](TForm_OKato& f) {
        EXPECT_FALSE(f.level().active());
        f.bRefreshClick();
        EXPECT_FALSE(f.level().active());
        f.bOK->click();
    });
    // A level that could not be opened behaves like an empty one: OK returns true and hands back
    // -1, and no message is shown.
    EXPECT_TRUE(result);
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(messages_.empty());
}

TEST(OkatoSearchPattern, ByFieldAndLength)
{
    struct Case { const char* field; const char* typed; std::optional<QString> pattern; };
    // Blanks around the value are removed before its length counts: " 1234567890 " is 12
    // characters long but is matched as an exact code. No pattern at all means that nothing is to
    // be searched, which is different from a pattern without hits. The lengths matter for CODE
    // only, so ten characters in NOTES still match anywhere.
    const Case cases[] = {
        {"CODE", " 1234567890 ", QString("1234567890")},
        {"CODE", "123456789", QString("123456789%")},
        {"CODE", "12", QString("%12%")},
        {"CODE", "12345678901", std::nullopt},
        {"CODE", "1_3", QString("%1\\_3%")},
        {"NAME", "Демонстрационная", QString("%Демонстрационная%")},
        {"NOTES", "0123456789", QString("%0123456789%")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(okatoSearchPattern(c.field, QString::fromUtf8(c.typed)), c.pattern);
    }
}

} // namespace
