/*
 * Drives the database-bound edits, combos, check box and label with key and mouse events and
 * checks that what they show, what the dataset holds and what the user is told agree. The fixture
 * binds one set of controls to a single source, several of them to the same field, so a write
 * through one control can be seen in another. Input goes from a control into the dataset's current
 * record, which enters Edit by itself; post stores it and cancel drops it. Refusals arrive as
 * scripted messages, so many tests end by checking which messages came, or that none did.
 */
#include "UiFixture.h"

#include "platform/db/DbError.h"
#include "platform/ui/DbControls.h"

#include <QCalendarWidget>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace land;
using land::test::ScriptedMessages;

namespace {

// NAME is shared by name_ and memo_, STATUS by combo_ and lookup_, STATUS_NAME by pick_ and
// status_label_. The tests lean on these pairs: one control writes, the other must follow.
class ControlsTest : public land::test::UiFixture {
protected:
    void SetUp() override
    {
        // Has to come first: the binds below take source_ and status_ from the base fixture.
        UiFixture::SetUp();
        auto* layout = new QVBoxLayout(&form_);
        for (QWidget* w : std::initializer_list<QWidget*>{&name_, &area_, &birth_, &memo_, &pick_, &prepared_, &combo_,
                                                          &lookup_, &status_label_})
            layout->addWidget(w);
        name_.bind(source_.get(), "NAME");
        area_.bind(source_.get(), "AREA");
        birth_.bind(source_.get(), "BIRTH");
        memo_.bind(source_.get(), "NAME");
        pick_.bind(source_.get(), "STATUS_NAME");
        prepared_.bind(source_.get(), "IS_PREPARED");
        // Labels and values are paired by position, so a STATUS of 3 shows "три".
        combo_.setItems({"ноль", "один", "два", "три"}, {0, 1, 2, 3});
        combo_.bind(source_.get(), "STATUS");
        // The lookup has two sources: this one supplies the rows of its list, source_ the record
        // whose STATUS it shows and writes.
        statusSource_ = std::make_unique<ui::DataSource>(status_.get());
        lookup_.setList(statusSource_.get(), "ID", "NAME");
        lookup_.bind(source_.get(), "STATUS");
        status_label_.bind(source_.get(), "STATUS_NAME");
        showActive(form_);
    }
    void TearDown() override
    {
        // Goes before the base teardown because it points at status_, which belongs to the base
        // fixture.
        statusSource_.reset();
        UiFixture::TearDown();
    }

    // Declared before the controls on purpose: members are destroyed in reverse order, so each
    // control has left the form by the time the form deletes its remaining children. The other way
    // round it would delete members it does not own.
    QWidget form_;
    ui::DbEdit name_, area_;
    ui::DbDateEdit birth_;
    ui::DbMemo memo_;
    ui::DbPickEdit pick_;
    ui::DbCheckBox prepared_;
    ui::DbComboBox combo_;
    ui::DbLookupComboBox lookup_;
    ui::DbStatusLabel status_label_;
    // A pointer rather than a plain member, since status_ is there to be pointed at only between
    // the base SetUp and TearDown.
    std::unique_ptr<ui::DataSource> statusSource_;
};

} // namespace

TEST_F(ControlsTest, ShowTheCurrentRecordAndFollowIt)
{
    EXPECT_EQ(name_.text(), "Иванов");
    EXPECT_EQ(area_.text(), "10.500");
    EXPECT_EQ(birth_.lineEdit()->displayText(), "01.05.1970");
    EXPECT_EQ(memo_.toPlainText(), "Иванов");
    EXPECT_EQ(pick_.lineEdit()->text(), "Новый");
    EXPECT_TRUE(prepared_.isChecked());
    EXPECT_EQ(combo_.currentText(), "ноль");
    EXPECT_EQ(lookup_.currentText(), "Новый");
    // Counts the rows of the status list, not something of the current person.
    EXPECT_EQ(lookup_.count(), 4);
    EXPECT_EQ(status_label_.text(), "Новый");

    // The last record has no area or birth date and a STATUS of 3, so it covers the empty displays
    // as well as another list entry.
    person_->last();
    EXPECT_EQ(name_.text(), "Ёлкина");
    EXPECT_EQ(area_.text(), "");
    EXPECT_TRUE(birth_.isEmpty());
    EXPECT_FALSE(prepared_.isChecked());
    EXPECT_EQ(combo_.currentText(), "три");
    EXPECT_EQ(lookup_.currentText(), "Архивный");
    EXPECT_EQ(status_label_.text(), "Архивный");
    EXPECT_EQ(status_label_.palette().color(QPalette::WindowText), QColor(Qt::red));

    source_->setEnabled(false); // a disabled source shows nothing
    EXPECT_EQ(name_.text(), "");
    // Blank must also mean closed to typing, or keys would go into a record the user cannot see.
    EXPECT_TRUE(name_.isReadOnly());
    source_->setEnabled(true);
    EXPECT_EQ(name_.text(), "Ёлкина");
}

TEST_F(ControlsTest, TypingPutsTheDataSetIntoEditAndWrites)
{
    name_.setFocus();
    // The selection makes the typed name replace the old one instead of joining it.
    name_.selectAll();
    typeText(&name_, "Орлов");
    EXPECT_EQ(person_->state(), db::DataSetState::Edit);
    EXPECT_EQ(person_->field("NAME").asString(), "Орлов");
    EXPECT_EQ(memo_.toPlainText(), "Орлов"); // the other control on the field follows
    EXPECT_EQ(name_.text(), "Орлов");
    person_->post();
    EXPECT_EQ(nameInDb(1), "Орлов");

    name_.selectAll();
    QTest::keyClick(&name_, Qt::Key_Delete);
    EXPECT_TRUE(person_->field("NAME").isNull()); // an emptied edit is an empty field
    // Cancel goes back to the last posted value, which is now "Орлов" and no longer "Иванов".
    person_->cancel();
    EXPECT_EQ(name_.text(), "Орлов");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ControlsTest, ANumberIsWrittenWhenItReadsAsOne)
{
    area_.setFocus();
    area_.selectAll();
    QTest::keyClicks(&area_, "-");
    EXPECT_EQ(person_->state(), db::DataSetState::Edit);
    EXPECT_TRUE(messages_.empty()); // half typed: no error yet
    // Completes the lone minus to "-2,5". The comma is taken as a decimal separator, and the field
    // holds the number at its scale of three: -2.500.
    QTest::keyClicks(&area_, "2,5");
    EXPECT_EQ(person_->field("AREA").asNumeric().toString(), "-2.500");

    QTest::keyClicks(&area_, "x"); // not even typed
    // The text stays as typed, comma included; it is not reformatted under the user's cursor.
    EXPECT_EQ(area_.text(), "-2,5");
    EXPECT_TRUE(messages_.empty());

    area_.selectAll();
    // The edit now holds a bare minus while the field still has -2.500, the last text that
    // converted.
    QTest::keyClicks(&area_, "-");
    EXPECT_TRUE(messages_.empty());
    source_->updateRecord(); // before a post, what does not convert is an error
    EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Error), QStringList{"Поле «AREA»: не число"});
    // After the error the edit returns to the field's value in its own format. Unlike a wrong
    // date, the bad text is not kept and updateRecord does not throw.
    EXPECT_EQ(area_.text(), "-2.500");
    EXPECT_EQ(person_->field("AREA").asNumeric().toString(), "-2.500");
}

TEST_F(ControlsTest, NumericEditsTakeOnlyWhatTheirColumnCanHold)
{
    // Locals of the test, so they are gone again before TearDown starts on the source they are
    // bound to.
    ui::DbEdit status, parent;
    status.bind(source_.get(), "STATUS");       // smallint
    parent.bind(source_.get(), "PARENT_ID");    // bigint
    form_.layout()->addWidget(&status);
    form_.layout()->addWidget(&parent);
    struct Case {
        ui::DbEdit* edit;
        const char* field;
        const char* typed;
        const char* shown; // the edit's text and the field's value afterwards
    };
    // Characters are refused one by one as they are typed, not the whole input at the end.
    // "1.23456" loses its 5 and 6 and gives 1.234, where rounding would give 1.235; "1,2.5" loses
    // its second separator and reads as 1,25. Refused input leaves the selected old text alone,
    // which is why "abc" ends with 10.500.
    const Case cases[] = {
        {&area_, "AREA", "abc", "10.500"},
        {&area_, "AREA", "12,5", "12.500"},
        {&area_, "AREA", "1.23456", "1.234"}, // no more decimals than the scale
        {&area_, "AREA", "1,2.5", "1.250"},   // one separator
        {&status, "STATUS", "x", "0"},
        {&status, "STATUS", "7", "7"},
        {&status, "STATUS", "1.5", "15"},       // no fraction in an integer
        {&status, "STATUS", "99999", "9999"},   // the fifth digit would leave SMALLINT
        {&status, "STATUS", "-32768", "-32768"},
        {&parent, "PARENT_ID", "9223372036854775807", "9223372036854775807"},
        {&parent, "PARENT_ID", "q1", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // Drops what the previous case typed, so that each case starts from the stored first
        // record.
        person_->cancel();
        person_->first();
        c.edit->setFocus();
        c.edit->selectAll();
        QTest::keyClicks(c.edit, c.typed);
        // Return finishes the input, and with that the text takes the field's format: "12,5"
        // becomes "12.500".
        QTest::keyClick(c.edit, Qt::Key_Return);
        EXPECT_EQ(c.edit->text(), c.shown);
        EXPECT_EQ(ui::fieldText(person_->field(c.field).value()), c.shown);
    }
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
    // Just the last case is still pending, the others having been cancelled, so the post stores
    // the 1 left of "q1".
    person_->post();
    EXPECT_EQ(person_->field("PARENT_ID").asInt64(), 1);
}

TEST_F(ControlsTest, ReadOnlyFieldsAndTheEditRefusedByTheForm)
{
    person_->fieldInfo("NAME").readOnly = true;
    // The changed flag reaches the bound controls through the reopen.
    person_->reopen();
    EXPECT_TRUE(name_.isReadOnly());
    EXPECT_TRUE(memo_.isReadOnly());
    person_->fieldInfo("NAME").readOnly = false;
    person_->reopen();
    EXPECT_FALSE(name_.isReadOnly());

    // The first key asks the dataset for an edit and this handler refuses. The exception must end
    // as a message, with the dataset still browsing and the key not left in the text.
    person_->events.beforeEdit = [](db::DataSet&) { throw db::DbError("Запись подтверждена"); };
    name_.setFocus();
    QTest::keyClicks(&name_, "z");
    EXPECT_EQ(person_->state(), db::DataSetState::Browse);
    EXPECT_EQ(name_.text(), "Иванов");
    EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Error), QStringList{"Запись подтверждена"});
}

TEST_F(ControlsTest, EveryEditIsReadOnlyWhereTheRecordCouldNotBeSaved)
{
    // The role's rights decide which statements a list gets; a control never takes what the
    // save would refuse.
    struct Case {
        const char* statements;
        bool insert, update;
        bool existingRowTakesTyping, newRowTakesTyping;
    };
    const Case cases[] = {
        {"insert and update", true, true, true, true},
        {"insert only", true, false, false, true},
        {"update only", false, true, true, false},
        {"neither", false, false, false, false},
    };
    // Kept aside because the loop overwrites both statements on the dataset.
    const QString insertSql = person_->insertSql(), modifySql = person_->modifySql();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statements);
        // The statements are changed on a closed list, so that the controls work out afresh on
        // opening whether they may be written.
        person_->close();
        person_->setInsertSql(c.insert ? insertSql : QString());
        person_->setModifySql(c.update ? modifySql : QString());
        person_->open();
        for (bool fresh : {false, true}) {
            SCOPED_TRACE(fresh ? "new row" : "existing row");
            if (fresh) person_->append();
            // A new row depends on the insert statement alone, an existing one on the update
            // statement alone: "insert only" takes typing in the first and refuses it in the
            // second.
            const bool takes = fresh ? c.newRowTakesTyping : c.existingRowTakesTyping;
            EXPECT_EQ(name_.isReadOnly(), !takes);
            EXPECT_EQ(memo_.isReadOnly(), !takes);
            EXPECT_EQ(birth_.lineEdit()->isReadOnly(), !takes);
            EXPECT_EQ(pick_.isReadOnly(), !takes);
            EXPECT_EQ(prepared_.isEnabled(), takes);
            EXPECT_EQ(combo_.isEnabled(), takes);
            EXPECT_EQ(lookup_.isEnabled(), takes);
            name_.setFocus();
            QTest::keyClicks(&name_, "z");
            // A new row is in Insert from the append on, whether or not the key was taken, so for
            // it the state proves nothing about typing; the check of the field's text does.
            EXPECT_EQ(person_->state(), !fresh && !takes ? db::DataSetState::Browse
                                        : fresh        ? db::DataSetState::Insert
                                                       : db::DataSetState::Edit);
            EXPECT_EQ(person_->field("NAME").asString().endsWith('z'), takes);
            person_->cancel();
        }
    }

    // Statements taken away while the list is open: a control that still shows itself
    // writable writes nothing.
    person_->first();
    person_->setModifySql(QString());
    // The last case above left the edit read-only. Opening it by hand lets the key get past the
    // control, so that the dataset's missing statement is what stops it.
    name_.setReadOnly(false);
    name_.setFocus();
    QTest::keyClicks(&name_, "z");
    EXPECT_EQ(person_->state(), db::DataSetState::Browse);
    EXPECT_EQ(name_.text(), "Иванов");
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}

TEST_F(ControlsTest, DatesMayBeEmptyAndAreWrittenWhenComplete)
{
    birth_.setFocus();
    birth_.lineEdit()->selectAll();
    QTest::keyClick(birth_.lineEdit(), Qt::Key_Delete);
    EXPECT_TRUE(birth_.isEmpty());
    EXPECT_EQ(person_->state(), db::DataSetState::Edit);
    EXPECT_TRUE(person_->field("BIRTH").isNull());

    // The digits fill the date from the left, and the field stays null until the eighth one
    // completes it. 2024 is a leap year, so 29.02 is a real day.
    birth_.lineEdit()->setCursorPosition(0);
    QTest::keyClicks(birth_.lineEdit(), "2902");
    EXPECT_TRUE(person_->field("BIRTH").isNull()); // not a date yet
    QTest::keyClicks(birth_.lineEdit(), "2024");
    EXPECT_EQ(person_->field("BIRTH").asDate(), QDate(2024, 2, 29));

}

TEST_F(ControlsTest, ADayThatDoesNotExistIsRefusedAndStaysTypedForCorrection)
{
    birth_.setFocus();
    // Nothing is selected here: typed digits overwrite those in place, so eight of them replace
    // the whole date.
    birth_.lineEdit()->setCursorPosition(0);
    QTest::keyClicks(birth_.lineEdit(), "29022024");
    ASSERT_EQ(person_->field("BIRTH").asDate(), QDate(2024, 2, 29));

    birth_.lineEdit()->setCursorPosition(0);
    // Overwrites the two day digits alone, turning 29.02.2024 into 31.02.2024, while the field
    // keeps the last real date.
    QTest::keyClicks(birth_.lineEdit(), "31"); // 31.02.2024: never silently another day
    EXPECT_FALSE(birth_.flush());
    EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Error), QStringList{"Неверная дата: 31.02.2024"});
    EXPECT_EQ(birth_.lineEdit()->displayText(), "31.02.2024");
    EXPECT_EQ(person_->field("BIRTH").asDate(), QDate(2024, 2, 29));

    // A save waits for the correction, the edit kept.
    EXPECT_THROW(source_->updateRecord(), db::Abort);
    EXPECT_EQ(person_->state(), db::DataSetState::Edit);
    EXPECT_EQ(birth_.lineEdit()->displayText(), "31.02.2024");

    birth_.lineEdit()->setCursorPosition(0);
    // Correcting the day is enough, as month and year are still in the edit from before.
    QTest::keyClicks(birth_.lineEdit(), "28");
    EXPECT_NO_THROW(source_->updateRecord());
    EXPECT_EQ(person_->field("BIRTH").asDate(), QDate(2024, 2, 28));
    EXPECT_EQ(messages_.count(ScriptedMessages::Kind::Error), 2); // the typing and the refused save
}

TEST_F(ControlsTest, AnUnboundDateEditRefusesAMissingDayAndKeepsItsDate)
{
    ui::DbDateEdit own;
    own.setDate(QDate(2026, 3, 1));
    // Attached after setDate, so it counts just the changes that come from typing.
    QSignalSpy changed(&own, &ui::DbDateEdit::dateChanged);
    own.lineEdit()->setCursorPosition(0);
    QTest::keyClicks(own.lineEdit(), "31022026");
    EXPECT_FALSE(own.flush());
    EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Error), QStringList{"Неверная дата: 31.02.2026"});
    EXPECT_EQ(own.text(), "31.02.2026");
    // A refused date is not announced: listeners still hold 01.03.2026 although the edit shows
    // something else.
    EXPECT_EQ(changed.count(), 0);

    own.lineEdit()->setCursorPosition(0);
    QTest::keyClicks(own.lineEdit(), "28");
    EXPECT_TRUE(own.flush());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toDate(), QDate(2026, 2, 28));
}

TEST_F(ControlsTest, TheCalendarSpeaksRussianFromMondayWhateverTheSystemLocale)
{
    const QLocale system = QLocale();
    // An English default with a week starting on Sunday, so a calendar that merely followed the
    // default would fail both checks.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Starts as the English default set above, and the first day below as Sunday, so the test also
    // fails if no calendar is found.
    QLocale shown;
    Qt::DayOfWeek first = Qt::Sunday;
    // Queued before the click, so that it can run even if the click does not return while the
    // popup is open.
    QTimer::singleShot(0, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            if (auto* calendar = popup->findChild<QCalendarWidget*>()) {
                shown = calendar->locale();
                first = calendar->firstDayOfWeek();
            }
            popup->close();
        }
    });
    QTest::mouseClick(birth_.button(), Qt::LeftButton);
    // The default locale is shared by the whole process and must be put back for the tests that
    // follow.
    QLocale::setDefault(system);
    EXPECT_EQ(shown.language(), QLocale::Russian);
    EXPECT_EQ(shown.standaloneMonthName(2), "февраль");
    EXPECT_EQ(first, Qt::Monday);
}

TEST_F(ControlsTest, APickEditCallsItsPickerAndClearsWithTheClearKeys)
{
    QSignalSpy picks(&pick_, &ui::DbPickEdit::buttonClicked);
    QTest::mouseClick(pick_.button(), Qt::LeftButton);
    EXPECT_EQ(picks.count(), 1);
    EXPECT_EQ(person_->state(), db::DataSetState::Browse); // the picker decides what to write

    const int keys[] = {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Clear};
    for (int key : keys) {
        person_->cancel();
        person_->first();
        // The edit shows STATUS_NAME, but the clear keys empty the fields named here. STATUS
        // becomes null and the shown name disappears with it.
        pick_.setClearFields({"STATUS"});
        pick_.lineEdit()->setFocus();
        QTest::keyClick(pick_.lineEdit(), static_cast<Qt::Key>(key));
        EXPECT_EQ(person_->state(), db::DataSetState::Edit) << key;
        EXPECT_TRUE(person_->field("STATUS").isNull()) << key;
        EXPECT_EQ(pick_.lineEdit()->text(), "") << key;
    }
    person_->cancel();
    pick_.setReadOnly(true);
    QTest::keyClick(pick_.lineEdit(), Qt::Key_Delete);
    QTest::mouseClick(pick_.button(), Qt::LeftButton);
    EXPECT_EQ(person_->state(), db::DataSetState::Browse);
    // Still the one click from the start: read-only blocks the button as well as the clear keys.
    EXPECT_EQ(picks.count(), 1);
}

TEST_F(ControlsTest, CombosAndCheckBoxesWriteWhatIsChosen)
{
    lookup_.setFocus();
    lookup_.setCurrentIndex(2);
    // Qt sends activated for a user's choice, not for setCurrentIndex, so the test sends it
    // itself.
    emit lookup_.activated(2);
    EXPECT_EQ(person_->field("STATUS").asInt(), 2);
    EXPECT_EQ(combo_.currentText(), "два");
    EXPECT_EQ(status_label_.text(), "Подтвержденный");
    EXPECT_EQ(status_label_.palette().color(QPalette::WindowText), QColor(Qt::blue));

    // The combo's own index is still 2 here, so the written 1 comes from the signal's argument.
    emit combo_.activated(1);
    EXPECT_EQ(person_->field("STATUS").asInt(), 1);
    EXPECT_EQ(lookup_.currentText(), "Активный");

    prepared_.click();
    EXPECT_EQ(person_->field("IS_PREPARED").asInt(), 0);
    person_->post();
    // Reads the rows again, so the checks below see what was stored and not what the controls left
    // in the record.
    person_->reopen();
    EXPECT_EQ(person_->field("STATUS").asInt(), 1);
    EXPECT_FALSE(prepared_.isChecked());
}
