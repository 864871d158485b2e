/*
 * Drives the UI widgets through their public methods and synthesised mouse and key events, then
 * checks state, signals and, for the navigator, the rows in the database. A modal form blocks its
 * caller, so those tests queue their steps on a zero-delay timer before opening it and end them by
 * closing the form. The navigator tests share a fixture that binds one navigator to the data
 * source and scripts the answers to message boxes.
 */
#include "UiFixture.h"

#include "platform/ui/BusyScope.h"
#include "platform/ui/CheckedComboBox.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/HelpProvider.h"
#include "platform/ui/ModalForm.h"
#include "platform/ui/SplashWindow.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

using namespace land;
using land::test::ScriptedMessages;

TEST(CheckedComboBox, ReturnsTheTickedItemsInTheListsOrder)
{
    ui::CheckedComboBox box;
    box.setItems({"Режим", "Логин", "Фамилия", "Действие"});
    // Ticked in reverse, 3 before 1, so a widget that kept the order of ticking would give {3, 1}
    // and fail below.
    box.setChecked(3, true);
    box.setChecked(1, true);
    EXPECT_EQ(box.checkedIndexes(), (QList<int>{1, 3}));
    EXPECT_EQ(box.checkedTexts(), (QStringList{"Логин", "Действие"}));
    EXPECT_EQ(box.summary(), "Логин, Действие");
    box.toggle(1);
    EXPECT_EQ(box.checkedIndexes(), QList<int>{3});
    box.uncheckAll();
    EXPECT_TRUE(box.checkedIndexes().isEmpty());
}

TEST(CheckedComboBox, AClickInTheOpenListTicksAndKeepsItOpen)
{
    ui::CheckedComboBox box;
    box.setItems({"Наименование таблицы", "Идентификатор объекта", "Имя Пользователя"});
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.showPopup();
    QAbstractItemView* list = box.view();
    // The open list is a top-level window apart from the box, so it needs its own wait before its
    // item rectangles can be used as click targets.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    QSignalSpy changed(&box, &ui::CheckedComboBox::checkedChanged);
    // Two clicks are needed: an ordinary combo box would close on the first, and the second could
    // not reach the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 0)).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(box.checkedIndexes(), (QList<int>{0, 2}));
    EXPECT_EQ(changed.count(), 2);
    box.hidePopup();
}

TEST(CheckedComboBox, OpeningTheListTicksNothingUnderThePointer)
{
    ui::CheckedComboBox box;
    box.setItems({"Наименование таблицы", "Идентификатор объекта", "Имя Пользователя"});
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Connected before the list opens, so a tick made by the opening itself would be counted too.
    QSignalSpy changed(&box, &ui::CheckedComboBox::checkedChanged);
    // The press on the box opens the list; its release lands on the item now under the pointer.
    box.showPopup();
    QAbstractItemView* list = box.view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    // Neither release has a press before it in the list, so neither row may change.
    for (int row : {0, 1}) {
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        EXPECT_FALSE(box.isChecked(row)) << row;
    }
    // A press on one item released over another is no click either.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 0)).center());
    EXPECT_TRUE(box.checkedIndexes().isEmpty());
    // The signal count also rules out a tick that was set and then taken back, which the empty
    // selection alone would not show.
    EXPECT_EQ(changed.count(), 0);
    // After the stray events a full press and release on one item must still tick it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(box.checkedIndexes(), QList<int>{1});
    box.hidePopup();
}

TEST(BusyScope, RestoresTheCursorWhenTheWorkThrows)
{
    QWidget form;
    form.show();
    // The override cursor belongs to the whole application; one left over from earlier would make
    // the checks below meaningless.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    try {
        ui::BusyScope busy(&form);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            // Override cursors stack, so the end of the inner scope may remove only its own entry.
            ui::WaitCursor nested;
        }
        EXPECT_NE(QApplication::overrideCursor(), nullptr); // the outer scope still holds it
        throw std::runtime_error("сбой поиска");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint); // the window is not re-created
}

TEST(SplashWindow, ShowsItsTextForTheScope)
{
    // A QPointer turns null when its object is destroyed, so it can be read after the scope and
    // tells destruction from mere hiding.
    QPointer<ui::SplashWindow> shown;
    {
        ui::SplashScope splash(nullptr);
        shown = &splash.window();
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->text(), "Пожалуйста, подождите...");
    }
    EXPECT_TRUE(shown.isNull());
}

namespace {

// Stands in for a help viewer and keeps the requested topics in order.
struct RecordingHelp : ui::HelpProvider {
    QStringList topics;
    void showTopic(const QString& topic) override { topics << topic; }
};

} // namespace

TEST(ModalForm, RunsOnceAndItsCloseQueryCanRefuse)
{
    ui::ModalForm form;
    int asked = 0;
    bool allow = false;
    form.closeQuery = [&](int) {
        ++asked;
        return allow;
    };
    // Runs inside the form's own event loop, once showModalOnce below has started it. The final
    // accept must succeed, or that call would never return.
    QTimer::singleShot(0, &form, [&] {
        EXPECT_TRUE(form.isVisible());
        // A second run while the form is open is turned down at once and does not consult
        // closeQuery.
        EXPECT_FALSE(form.showModalOnce());
        form.reject(); // refused
        EXPECT_TRUE(form.isVisible());
        QTest::keyClick(&form, Qt::Key_Escape); // refused too
        EXPECT_TRUE(form.isVisible());
        allow = true;
        form.accept();
    });
    EXPECT_TRUE(form.showModalOnce());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // One query each for reject, Escape and accept: closing with acceptance is asked about as
    // well.
    EXPECT_EQ(asked, 3);
}

TEST(ModalForm, KeysReachThePreviewFirstAndF1OpensTheFormsTopic)
{
    ui::ModalForm form;
    auto* edit = new QLineEdit(&form);
    (new QVBoxLayout(&form))->addWidget(edit);
    RecordingHelp help;
    form.setHelp(&help, "Person");
    QStringList previewed;
    // Returning true consumes the key; false lets it go on to the help handling and the edit.
    form.keyPreview = [&](QKeyEvent* e) {
        if (e->key() == Qt::Key_F && e->modifiers() == Qt::ControlModifier) {
            previewed << "Ctrl+F";
            return true;
        }
        return false;
    };
    QTimer::singleShot(0, &form, [&] {
        edit->setFocus();
        // The keys go to the child edit, not the form, so the preview must catch them on their way
        // to another widget.
        QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_F1);
        QTest::keyClicks(edit, "ab");
        form.setHelp(&help, {}); // no topic, no F1
        QTest::keyClick(edit, Qt::Key_F1);
        form.reject();
    });
    form.showModalOnce();
    EXPECT_EQ(previewed, QStringList{"Ctrl+F"});
    EXPECT_EQ(help.topics, QStringList{"Person"});
    EXPECT_EQ(edit->text(), "ab");
}

namespace {

class NavigatorTest : public land::test::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Binding comes after the base set-up, so the navigator gets the source as the fixture has
        // prepared it.
        nav_.bind(source_.get());
    }
    bool enabled(ui::NavButton b) { return nav_.button(b)->isEnabled(); }
    ui::DbNavigator nav_{nullptr, ui::kAllButtons};
};

} // namespace

TEST_F(NavigatorTest, MovesAndEnablesItsButtonsByPositionAndStatements)
{
    EXPECT_FALSE(enabled(ui::NavButton::First));
    EXPECT_TRUE(enabled(ui::NavButton::Next));
    nav_.press(ui::NavButton::Last);
    // recNo counts from zero, so 3 is the last of four rows.
    EXPECT_EQ(person_->recNo(), 3);
    EXPECT_FALSE(enabled(ui::NavButton::Next));
    nav_.press(ui::NavButton::Prior);
    EXPECT_EQ(person_->recNo(), 2);
    EXPECT_FALSE(enabled(ui::NavButton::Post));

    nav_.press(ui::NavButton::Edit);
    EXPECT_TRUE(enabled(ui::NavButton::Post));
    EXPECT_TRUE(enabled(ui::NavButton::Cancel));
    person_->field("NAME").setValue("Навигатор");
    nav_.press(ui::NavButton::Post);
    // Read from the database, not the data set, to prove that Post wrote the change; the row at
    // recNo 2 is the one looked up as 3.
    EXPECT_EQ(nameInDb(3), "Навигатор");

    // A list without any modifying statement leaves the editing buttons disabled.
    person_->setInsertSql({});
    person_->setModifySql({});
    person_->setDeleteSql({});
    nav_.press(ui::NavButton::Refresh);
    for (auto b : {ui::NavButton::Insert, ui::NavButton::Delete, ui::NavButton::Edit, ui::NavButton::Post})
        EXPECT_FALSE(enabled(b));
    EXPECT_TRUE(enabled(ui::NavButton::First));
    // Moving, editing, posting and refreshing must raise no message.
    EXPECT_TRUE(messages_.empty());
}

TEST_F(NavigatorTest, DeleteAsksFirstAndTheFormsHookRunsBefore)
{
    // The answer is scripted before the press because the question comes up during it.
    messages_.answerNo();
    nav_.press(ui::NavButton::Delete);
    EXPECT_EQ(countInDb(), 4);
    messages_.answerYes();
    nav_.press(ui::NavButton::Delete);
    EXPECT_EQ(countInDb(), 3);
    EXPECT_EQ(messages_.texts(), (QStringList{"Удалить запись?", "Удалить запись?"}));

    QSignalSpy clicked(&nav_, &ui::DbNavigator::clicked);
    // Returning false vetoes the action: Next leaves recNo at 0, while Last goes to 2, the end of
    // the three remaining rows.
    nav_.beforeAction = [](ui::NavButton b) { return b != ui::NavButton::Next; };
    nav_.press(ui::NavButton::Next);
    EXPECT_EQ(person_->recNo(), 0);
    nav_.press(ui::NavButton::Last);
    EXPECT_EQ(person_->recNo(), 2);
    // A vetoed press emits no clicked signal, so two presses give one. The assertion stops the
    // test before at(0) could read an empty list.
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<ui::NavButton>(), ui::NavButton::Last);
}
