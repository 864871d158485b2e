/*
 * Checks that the insert, edit, delete and save shortcuts reach the dataset behind the focused
 * control and leave the others alone. The fixture puts two datasets over the same table on one
 * form, so a key that goes to the wrong one shows up in its state or in the table. Tests send Ctrl
 * keys to a widget, then compare the dataset's state, the rows read back by query and the messages
 * recorded. The last test runs the same path through a modal form with its own hooks.
 */
#include "UiFixture.h"

#include "platform/db/DbError.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/ModalForm.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

using namespace land;
using land::test::ScriptedMessages;

namespace {

// A form with two lists of the same table, an edit on the first and a plain button.
class ActionsTest : public land::test::UiFixture {
protected:
    // The base goes first because the bindings need source_, and the form is shown last because
    // its shortcuts work only in an active window.
    void SetUp() override
    {
        UiFixture::SetUp();
        other_ = makePersons("dstOther", false);
        otherSource_ = std::make_unique<ui::DataSource>(other_.get());
        auto* layout = new QVBoxLayout(&form_);
        gridA_ = new ui::DbGrid(&form_);
        gridB_ = new ui::DbGrid(&form_);
        edit_ = new ui::DbEdit(&form_);
        button_ = new QPushButton("Кнопка", &form_);
        layout->addWidget(gridA_);
        layout->addWidget(gridB_);
        layout->addWidget(edit_);
        layout->addWidget(button_);
        gridA_->bind(source_.get());
        gridB_->bind(otherSource_.get());
        edit_->bind(source_.get(), "NAME");
        actions_ = new ui::DataSetActions(&form_);
        showActive(form_);
    }
    // The second source and dataset go before the base drops the database whose transaction they
    // use. form_ is a member and lives on until the fixture object is destroyed, so its bound
    // controls outlast their sources.
    void TearDown() override
    {
        otherSource_.reset();
        other_.reset();
        UiFixture::TearDown();
    }
    static void press(QWidget* w, int key) { QTest::keyClick(w, static_cast<Qt::Key>(key), Qt::ControlModifier); }

    QWidget form_;
    // The form's children are owned by form_ as their parent; these pointers are not to be
    // deleted.
    ui::DbGrid* gridA_ = nullptr;
    ui::DbGrid* gridB_ = nullptr;
    ui::DbEdit* edit_ = nullptr;
    QPushButton* button_ = nullptr;
    ui::DataSetActions* actions_ = nullptr;
    std::unique_ptr<db::DataSet> other_;
    std::unique_ptr<ui::DataSource> otherSource_;
};

} // namespace

TEST_F(ActionsTest, TheActionsCarryTheirCaptionsAndShortcuts)
{
    const struct {
        ui::DataSetAction action;
        const char* text;
        QKeySequence keys;
    } cases[] = {
        {ui::DataSetAction::Insert, "Вставить запись", QKeySequence("Ctrl+Ins")},
        {ui::DataSetAction::Edit, "Редактировать запись", QKeySequence("Ctrl+E")},
        {ui::DataSetAction::Delete, "Удалить запись", QKeySequence("Ctrl+Del")},
        {ui::DataSetAction::Post, "Сохранить изменения", QKeySequence("Ctrl+S")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(actions_->action(c.action)->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(actions_->action(c.action)->shortcut(), c.keys);
        // A shortcut fires through the widget its action was added to, so the actions must be in
        // the form's own list.
        EXPECT_TRUE(form_.actions().contains(actions_->action(c.action)));
    }
}

TEST_F(ActionsTest, TypingIntoAnEditAndCtrlSPostsItsDataSet)
{
    edit_->setFocus();
    edit_->selectAll();
    typeText(edit_, "Орлова");
    EXPECT_EQ(person_->state(), db::DataSetState::Edit);
    press(edit_, Qt::Key_S);
    EXPECT_EQ(person_->state(), db::DataSetState::Browse);
    EXPECT_EQ(nameInDb(1), "Орлова");
    // Row 0 is person 1, as the select orders by ID, so the grid must show the new name without a
    // reopen.
    EXPECT_EQ(gridA_->gridModel().index(0, gridA_->gridModel().columnOf("NAME")).data().toString(), "Орлова");
    EXPECT_EQ(actions_->target(), source_.get());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ActionsTest, KeysALineEditUsesItselfGoToTheActionsFirst)
{
    // Ctrl+E, Ctrl+Ins and Ctrl+Del mean end of line, copy and delete word to a line edit.
    edit_->setFocus();
    press(edit_, Qt::Key_E);
    EXPECT_EQ(person_->state(), db::DataSetState::Edit);
    // Cancelling after a key returns the dataset to Browse, so the next key is judged from the
    // same start.
    person_->cancel();
    press(edit_, Qt::Key_Insert);
    EXPECT_EQ(person_->state(), db::DataSetState::Insert);
    person_->cancel();
    press(edit_, Qt::Key_Delete);
    // No hook asks for confirmation here, so the delete runs at once: person 1 goes, three of four
    // rows remain and person 2 becomes current.
    EXPECT_EQ(countInDb(), 3);
    EXPECT_EQ(edit_->text(), "Петров");
}

TEST_F(ActionsTest, WithAPlainButtonFocusedTheActionsDoNothing)
{
    // An unsaved change is left open so that a stray action leaves a trace: a save would write the
    // name, an insert would change the state and a delete would lower the count.
    person_->edit();
    person_->field("NAME").setValue("Не сохранять");
    button_->setFocus();
    for (int key : {Qt::Key_S, Qt::Key_Insert, Qt::Key_Delete, Qt::Key_E}) press(button_, key);
    EXPECT_EQ(person_->state(), db::DataSetState::Edit);
    EXPECT_EQ(nameInDb(1), "Иванов");
    EXPECT_EQ(countInDb(), 4);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ActionsTest, CtrlSReachesTheFocusedListOfTwo)
{
    QSignalSpy retarget(actions_, &ui::DataSetActions::targetChanged);
    person_->edit();
    person_->field("NAME").setValue("Список А");
    // The second dataset moves to person 4 so that the two edits touch different rows and each
    // name in the table tells which dataset was posted.
    other_->last();
    other_->edit();
    other_->field("NAME").setValue("Список Б");

    gridB_->setFocus();
    EXPECT_EQ(actions_->target(), otherSource_.get());
    press(gridB_, Qt::Key_S);
    EXPECT_EQ(other_->state(), db::DataSetState::Browse);
    EXPECT_EQ(person_->state(), db::DataSetState::Edit);
    EXPECT_EQ(nameInDb(4), "Список Б");

    gridA_->setFocus();
    press(gridA_, Qt::Key_S);
    EXPECT_EQ(nameInDb(1), "Список А");
    // The target moves to the second source and back to the first, which makes two signals at
    // least.
    EXPECT_GE(retarget.count(), 2);
}

TEST_F(ActionsTest, AFailureIsAnsweredWithTheActionsOwnMessage)
{
    QString serverText;
    // The hook's return value decides who reports the failure: true lets the action show its own
    // message, false keeps it silent. The server's text reaches the hook in both cases but not the
    // user.
    actions_->hooks(ui::DataSetAction::Post).failed = [&](ui::DataSource&, const QString& error) {
        serverText = error;
        return true;
    };
    gridA_->setFocus();
    press(gridA_, Qt::Key_Insert);
    ASSERT_EQ(person_->state(), db::DataSetState::Insert);
    person_->field("ID").setValue(1); // taken
    person_->field("NAME").setValue("Дубликат");
    press(gridA_, Qt::Key_S);
    EXPECT_EQ(person_->state(), db::DataSetState::Insert); // the edit stays open
    EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Error), QStringList{"Невозможно сохранить запись!"});
    EXPECT_TRUE(serverText.contains("PRIMARY")) << serverText.toStdString();

    messages_.clear();
    actions_->hooks(ui::DataSetAction::Post).failed = [](ui::DataSource&, const QString&) { return false; };
    press(gridA_, Qt::Key_S);
    EXPECT_TRUE(messages_.empty()); // the form answered it itself

    // The rejected insert is still open and has to be dropped before a delete can be tried on an
    // existing row.
    person_->cancel();
    // Abort stops the delete without a message, unlike a real failure.
    actions_->hooks(ui::DataSetAction::Delete).before = [](ui::DataSource&) { throw db::Abort(); };
    press(gridA_, Qt::Key_Delete);
    EXPECT_EQ(countInDb(), 4);
    EXPECT_TRUE(messages_.empty());

    // An empty statement makes the delete fail. The before hook has to go as well, or its Abort
    // would end the action before the failure is reached.
    person_->setDeleteSql({});
    actions_->hooks(ui::DataSetAction::Delete).before = nullptr;
    press(gridA_, Qt::Key_Delete);
    EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Error), QStringList{"Невозможно удалить запись!"});
}

TEST_F(ActionsTest, AcceptedKindsLimitWhichControlsTheActionsFollow)
{
    // With Post limited to grids, Ctrl+S from the edit leaves the change open, and the same key
    // from the grid saves it.
    actions_->setAccepted(ui::DataSetAction::Post, ui::ControlKind::Grid);
    person_->edit();
    person_->field("NAME").setValue("Сетка");
    edit_->setFocus();
    press(edit_, Qt::Key_S);
    EXPECT_EQ(person_->state(), db::DataSetState::Edit);
    gridA_->setFocus();
    press(gridA_, Qt::Key_S);
    EXPECT_EQ(nameInDb(1), "Сетка");
}

namespace {

// The example form: a list and a card of the persons, the four actions, a delete prompt.
class PersonForm : public ui::ModalForm {
public:
    // The new-record handler is stored on the dataset, not on the form, so it can outlive the
    // form. It captures just the transaction, which must live as long as the handler may run.
    PersonForm(ui::DataSource* source, db::Transaction& tx) : grid(new ui::DbGrid(this)), name(new ui::DbEdit(this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(grid);
        layout->addWidget(name);
        grid->bind(source);
        name->bind(source, "NAME");
        actions = new ui::DataSetActions(this);
        actions->hooks(ui::DataSetAction::Delete).before = [](ui::DataSource&) {
            // Answering no throws Abort, which cancels the delete quietly.
            if (!ui::Confirm("Удалить запись?")) throw db::Abort();
        };
        source->dataSet()->events.onNewRecord = [&tx](db::DataSet& ds) {
            // The next key is one above the highest: 5 after persons 1 to 4, or 1 in an empty
            // table, where max gives null and coalesce turns it into 0.
            db::Query q(tx, "select coalesce(max(ID), 0) + 1 from PERSON");
            q.execute();
            ds.field("ID").setValue(q.value(0));
            ds.field("STATUS").setValue(0);
        };
    }
    ui::DbGrid* grid;
    ui::DbEdit* name;
    ui::DataSetActions* actions;
};

} // namespace

TEST_F(ActionsTest, AnExampleFormListsInsertsEditsSavesAndDeletesThroughItsShortcuts)
{
    PersonForm form(source_.get(), db_->tx());
    bool ran = false;
    // showModalOnce does not return until the form closes, so the steps are queued beforehand and
    // run inside its event loop. The ran flag proves that they did.
    QTimer::singleShot(0, &form, [&] {
        ran = true;
        EXPECT_FALSE(form.showModalOnce()); // already visible
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_EQ(form.grid->gridModel().rowCount(), 4);

        form.grid->setFocus();
        press(form.grid, Qt::Key_Insert);
        EXPECT_EQ(person_->state(), db::DataSetState::Insert);
        form.name->setFocus();
        typeText(form.name, "Новикова");
        press(form.name, Qt::Key_S);
        EXPECT_EQ(person_->state(), db::DataSetState::Browse);
        EXPECT_EQ(nameInDb(5), "Новикова");
        EXPECT_EQ(form.grid->gridModel().rowCount(), 5);

        form.grid->setFocus();
        press(form.grid, Qt::Key_E);
        EXPECT_EQ(person_->state(), db::DataSetState::Edit);
        form.name->setFocus();
        form.name->selectAll();
        typeText(form.name, "Новикова-Орлова");
        press(form.name, Qt::Key_S);
        EXPECT_EQ(nameInDb(5), "Новикова-Орлова");

        form.grid->setFocus();
        // The same delete is tried twice: refused, it leaves five rows, and confirmed, it leaves
        // four. Both prompts are counted at the end.
        messages_.answerNo();
        press(form.grid, Qt::Key_Delete);
        EXPECT_EQ(countInDb(), 5);
        messages_.answerYes();
        press(form.grid, Qt::Key_Delete);
        EXPECT_EQ(countInDb(), 4);
        EXPECT_EQ(nameInDb(5), "<none>");
        EXPECT_EQ(form.grid->gridModel().rowCount(), 4);
        // Closes the form as accepted, which ends the modal loop and makes showModalOnce return
        // true.
        form.accept();
    });
    EXPECT_TRUE(form.showModalOnce());
    EXPECT_TRUE(ran);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(messages_.texts(), (QStringList{"Удалить запись?", "Удалить запись?"}));
}
