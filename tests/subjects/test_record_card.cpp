/*
 * Opens the document card on real tables and checks three things against each other: what the card
 * shows, which messages it raised, and what the tables and the log hold afterwards. The usual path
 * is insertDoc for the row, ScriptedMessages with the answers queued, withCard to open the card
 * and run a lambda on it, then database checks once the card has closed. Answers must be queued
 * before the step that asks for them. The working date, district and prefix come from the shared
 * session, so a test sets them before the card reads them.
 */
#include "SubjectsFixture.h"
#include "core/PrefixedId.h"
#include "core/StatusMenu.h"
#include "platform/db/Transaction.h"
#include "forms/ListSortSearch.h"
#include "platform/ui/CheckedComboBox.h"
#include "platform/ui/DbControls.h"

#include <QLabel>
#include <QToolButton>

#include <QAction>
#include <QPushButton>

using namespace land;
using namespace land::subjects;
using land::test::DocCardTest;
using land::test::ScriptedMessages;

namespace {
// Base for the rows made here. Loops raise it before use, so their first case works on 9000000002.
// It exceeds 32 bits, hence qint64, yet passes through the card's double identifiers exactly,
// being far below 2^53.
constexpr qint64 kDoc = 9000000001;
// Both texts are compared in full. Where the card adds a reason, the test appends a newline and
// the reason to the same constant, so a change of wording has to be made here as well.
const QString kCannotDelete = QStringLiteral("Невозможно удалить запись!");
const QString kCannotSave = QStringLiteral("Невозможно сохранить запись!");
} // namespace

// The identifier is both input and output. On entry 0 asks for the whole list and a row's ID for
// that row alone; on return it changes if the card was closed with OK, which the last argument of
// withCard asks for.
TEST_F(DocCardTest, EntryFunctionHandsBackTheRowOnOkOnly)
{
    insertDoc(kDoc, 0, 0, "111");
    ScriptedMessages messages;

    // Cancel leaves the identifier; a second call while shown returns false at once.
    double id = 0;
    // Both start from values the nested call must not produce or change: true has to turn into
    // false, and 5 has to stay 5.
    bool nested = true;
    double nestedId = 5;
    // The second argument decides whether the OK button is shown. With the whole list loaded there
    // is nothing to widen, so bAll is disabled. The count is a lower bound because the table holds
    // rows besides the one inserted here.
    EXPECT_FALSE(withCard(id, false, [&](TfDoc& card) {
        EXPECT_FALSE(card.bOK->isVisible());
        EXPECT_FALSE(card.bAll->isEnabled());
        EXPECT_GE(card.dstDoc().recordCount(), 2);
        nested = ShowDoc(nestedId, true);
    }));
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(nested);
    EXPECT_EQ(nestedId, 5);

    // OK on a row hands back its ID.
    id = kDoc;
    // Opened on 9000000001 the list holds that one row, so bAll is enabled and would load the
    // others.
    EXPECT_TRUE(withCard(id, true, [&](TfDoc& card) {
        EXPECT_TRUE(card.bOK->isVisible());
        EXPECT_TRUE(card.bAll->isEnabled());
        EXPECT_EQ(card.dstDoc().recordCount(), 1);
    }, true));
    EXPECT_EQ(id, static_cast<double>(kDoc));

    // An ID that names no visible row: an empty list that "Показать все записи" widens.
    id = 1234;
    // An unknown ID is no error: the card opens without a message, and the caller learns of the
    // empty result through -1 instead of getting 1234 back.
    EXPECT_TRUE(withCard(id, true, [&](TfDoc& card) {
        EXPECT_TRUE(card.dstDoc().isEmpty());
        EXPECT_TRUE(card.bAll->isEnabled());
        card.bAll->click();
        EXPECT_FALSE(card.bAll->isEnabled());
        EXPECT_GE(card.dstDoc().recordCount(), 2);
        // OK on an empty list hands back -1.
        core::session().work.WorkingDate = QDate(1900, 1, 1);
        // The working date filters the rows when the list is loaded, so the new date has no effect
        // until this reload. Even the whole list (0) is empty for a day in 1900.
        card.LoadDocList(0);
        EXPECT_TRUE(card.dstDoc().isEmpty());
    }, true));
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
}

// Lacking the right on one of the tables the card reads is enough to keep it shut. The refusal is
// silent: false comes back, the identifier stays 7 and no message is raised.
TEST_F(DocCardTest, WithoutTheSelectRightTheCardDoesNotOpen)
{
    // A role that may read documents but not persons.
    exec("insert into T_ROLE (ID, NAME, DB_ROLE) values (970, 'R970', 'TEST_DOC_ROLE')");
    // The new ID is one above the highest present, which works because the select yields a single
    // object. The role gets this one privilege, so persons stay out of its reach.
    exec("insert into T_ACCESS_PRIVILEGE (ID, ROLE_ID, ACCESS_OBJECT_ID, ACCESS_TYPE_ID, BEGIN_DATE) "
         "select (select coalesce(max(ID), 0) + 1 from T_ACCESS_PRIVILEGE), 970, o.ID, 1, date '2000-01-01' "
         "from T_ACCESS_OBJECT o where upper(o.NAME) = 'T_PERSON_DOC'");
    // The switch follows the inserts so that the role and its privilege are in place when the
    // session takes them on.
    actAs("TEST_USER", "TEST_DOC_ROLE");
    ScriptedMessages messages;
    double id = 7;
    // Called directly instead of through withCard: the card does not open, so a body would have
    // nothing to run on.
    EXPECT_FALSE(ShowDoc(id, true));
    EXPECT_EQ(id, 7);
    EXPECT_FALSE(fDoc().isVisible());
    EXPECT_TRUE(messages.empty());
}

// The stored STATUS and IDENTIFY decide what a delete does. Status 0 or 1 with IDENTIFY 0 removes
// the row; the same status with IDENTIFY 1 or 2 keeps it and sets IDENTIFY to 3; status 2 turns
// into 3 with an end date of yesterday; status 3 is refused.
TEST_F(DocCardTest, DeleteOutcomesFollowStatusAndSynchronisationState)
{
    enum Outcome { Gone, Marked, Archived, Refused, Declined };
    struct Case { int status; int identify; bool yes; Outcome outcome; };
    // Status is weighed before IDENTIFY: {2, 1} is archived, although IDENTIFY 1 on a row of
    // status 0 or 1 would have it marked.
    const Case cases[] = {
        {0, 0, true, Gone},     {1, 0, true, Gone},     {0, 1, true, Marked},  {1, 2, true, Marked},
        {2, 0, true, Archived}, {2, 1, true, Archived}, {3, 0, true, Refused}, {3, 2, true, Refused},
        {0, 0, false, Declined},
    };
    qint64 id = kDoc;
    for (const Case& c : cases) {
        ++id;
        insertDoc(id, c.status, c.identify, QStringLiteral("D%1").arg(id));
        // Made anew in each round, so the texts read below belong to this case and an unused
        // answer cannot slip into the next one.
        ScriptedMessages messages;
        c.yes ? messages.answerYes() : messages.answerNo();
        double entry = 0;
        withCard(entry, false, [&](TfDoc& card) {
            // A failed ASSERT leaves the lambda, not the test: the checks after withCard still run
            // and may report follow-on failures.
            ASSERT_TRUE(card.dstDoc().locate("ID", id));
            // The result is not checked because it does not tell success from failure here: an
            // archiving returns false although it was carried out. The list, the tables and the
            // log give the outcome instead.
            trigger(card, ui::DataSetAction::Delete);
            // The row leaves the list whenever it is deleted, marked or archived (archived
            // rows end the day before and are no longer valid).
            const bool listed = card.dstDoc().locate("ID", id);
            EXPECT_EQ(listed, c.outcome == Refused || c.outcome == Declined) << id;
        });
        const QString what = QStringLiteral("status %1 identify %2").arg(c.status).arg(c.identify);
        // The question comes before the status is judged, so even a row of status 3, which is then
        // refused, has been asked about once.
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Confirm), QStringList{"Удалить запись?"}) << what.toStdString();
        const QStringList errors = messages.texts(ScriptedMessages::Kind::Error);
        switch (c.outcome) {
        case Gone:
            EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_PERSON_DOC where ID = %1").arg(id)).toInt(), 0);
            EXPECT_TRUE(errors.isEmpty());
            // Action 4 in the log is the delete. A marked row and a refused attempt leave one such
            // entry too, while an archiving and a declined question leave none.
            EXPECT_EQ(logRows(id, 4), 1) << what.toStdString();
            break;
        case Marked:
            // The same row, in place, with its values.
            EXPECT_EQ(docValue(id, "IDENTIFY").toInt(), 3) << what.toStdString();
            EXPECT_EQ(docValue(id, "NUM").toString(), QStringLiteral("D%1").arg(id));
            EXPECT_EQ(docValue(id, "STATUS").toInt(), c.status);
            EXPECT_TRUE(errors.isEmpty());
            EXPECT_EQ(logRows(id, 4), 1) << what.toStdString();
            break;
        case Archived:
            EXPECT_EQ(docValue(id, "STATUS").toInt(), 3) << what.toStdString();
            EXPECT_EQ(docValue(id, "END_DATE").toDate(), QDate::currentDate().addDays(-1));
            EXPECT_TRUE(errors.isEmpty());
            EXPECT_EQ(logRows(id, 4), 0) << what.toStdString();
            break;
        case Refused:
            EXPECT_EQ(docValue(id, "STATUS").toInt(), 3);
            EXPECT_EQ(docValue(id, "IDENTIFY").toInt(), c.identify);
            EXPECT_EQ(errors, QStringList{kCannotDelete}) << what.toStdString();
            // A refused delete is logged under the row's own ID, unlike a refused save, for which
            // the next test finds no entry under that ID.
            EXPECT_EQ(logRows(id, 4), 1) << what.toStdString();
            break;
        case Declined:
            EXPECT_EQ(docValue(id, "STATUS").toInt(), 0);
            EXPECT_TRUE(errors.isEmpty());
            EXPECT_EQ(logRows(id, 4), 0);
            break;
        }
    }
}

// A save is allowed for status 0 and 1 and refused for 2. A successful one turns IDENTIFY 1 into 2
// and leaves 0 and 2 as they are, so a row that was never synchronised does not become a changed
// one.
TEST_F(DocCardTest, SaveWritesOnlyARowStillOpenAndMovesSynchronisedRowsToChanged)
{
    struct Case { int status; int identify; bool saved; int identifyAfter; };
    // For example {1, 1, true, 2} saves "new" and moves IDENTIFY from 1 to 2, while {2, 1, false,
    // 1} is refused and keeps both "old" and 1.
    const Case cases[] = {{0, 0, true, 0}, {1, 1, true, 2}, {0, 2, true, 2}, {2, 0, false, 0}, {2, 1, false, 1}};
    qint64 id = kDoc;
    for (const Case& c : cases) {
        ++id;
        insertDoc(id, c.status, c.identify, "old");
        ScriptedMessages messages;
        double entry = 0;
        withCard(entry, false, [&](TfDoc& card) {
            ASSERT_TRUE(card.dstDoc().locate("ID", id));
            card.dstDoc().edit();
            card.dstDoc().field("NUM").setValue("new");
            // isHidden looks at the widget's own flag, whereas isVisible would also depend on its
            // parents being on screen.
            EXPECT_TRUE(!card.dstStatusSafeDoc->isHidden());
            EXPECT_EQ(trigger(card, ui::DataSetAction::Post), c.saved);
            // Saved or refused, the edit is over and the marker gone.
            EXPECT_FALSE(card.dstDoc().editing());
            EXPECT_FALSE(!card.dstStatusSafeDoc->isHidden());
            // The card must agree with the table: after a refusal for the row's status the typed
            // value is replaced by the stored one, and after a save IDENTIFY shows its new value
            // without reopening the card.
            EXPECT_EQ(card.dstDoc().field("NUM").asString(), c.saved ? "new" : "old");
            EXPECT_EQ(card.dstDoc().field("IDENTIFY").asInt(), c.identifyAfter);
        });
        const QString what = QStringLiteral("status %1 identify %2").arg(c.status).arg(c.identify);
        EXPECT_EQ(docValue(id, "NUM").toString(), c.saved ? "new" : "old") << what.toStdString();
        EXPECT_EQ(docValue(id, "IDENTIFY").toInt(), c.identifyAfter) << what.toStdString();
        EXPECT_EQ(docValue(id, "STATUS").toInt(), c.status);
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), c.saved ? QStringList{} : QStringList{kCannotSave})
            << what.toStdString();
        // A save is logged as an edit; a refused one carries no record identifier yet.
        EXPECT_EQ(logRows(id, 3), c.saved ? 1 : 0) << what.toStdString();
    }
}

// The status that counts is the one stored at the moment of saving. The card loaded the row with
// status 1, which would allow the save, but the table holds 2 by then.
TEST_F(DocCardTest, ARowConfirmedElsewhereDuringTheEditIsRefusedNotReverted)
{
    insertDoc(kDoc, 1, 1, "old");
    ScriptedMessages messages;
    double entry = 0;
    withCard(entry, false, [&](TfDoc& card) {
        ASSERT_TRUE(card.dstDoc().locate("ID", kDoc));
        card.dstDoc().edit();
        card.dstDoc().field("NUM").setValue("mine");
        {
            // Another workstation confirms the row and commits.
            db::Database other;
            // A connection of its own sees committed rows alone and commits independently of the
            // card's transaction, which is how a second workstation behaves.
            other.connect(db_->params());
            db::Transaction tx(other);
            // The procedure returns VID and is therefore run through a select. Its effect is
            // checked below: the row's status is 2.
            db::Query q(tx, "select VID from PR_CHANGE_STATUS_PERSON_DOC(:ID, 2, current_date, 2, 0)");
            q.setParam("ID", kDoc);
            q.execute();
            // The query is closed before its transaction commits, and the commit comes before the
            // disconnect, so the change is on record when the card tries to save.
            q.close();
            tx.commit();
            other.disconnect();
        }
        // The card still has the old status on screen here, so this false can come from a look at
        // the table alone.
        EXPECT_FALSE(trigger(card, ui::DataSetAction::Post));
    });
    EXPECT_EQ(docValue(kDoc, "STATUS").toInt(), 2);
    EXPECT_EQ(docValue(kDoc, "NUM").toString(), "old");
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), QStringList{kCannotSave});
}

// A new ID is a prefix times kPrefixFactor plus a number. The prefix is InstallLocalPrefix, or the
// district's number where that is 0, while LOCAL_PREFIX follows the district in both situations.
TEST_F(DocCardTest, NewRowsTakeTheirPrefixAndTheWorkingDistrict)
{
    struct Case { int install; QString district; qint64 prefix; int localPrefix; };
    // The number is read from the start of the district text: "3    Центральный район" gives 3.
    // With an install prefix of 1 the ID begins with 1 and LOCAL_PREFIX is still 3; with 0 both
    // are 3.
    const Case cases[] = {{1, "3    Центральный район", 1, 3}, {0, "3    Центральный район", 3, 3}, {0, "2 Северный", 2, 2}};
    // A fixed working date, since the new row's BEGIN_DATE is taken from it and not from the
    // computer's calendar.
    core::session().work.WorkingDate = QDate(2024, 5, 6);
    for (const Case& c : cases) {
        core::session().state.InstallLocalPrefix = c.install;
        core::session().work.WorkDistrictText = c.district;
        ScriptedMessages messages;
        double entry = 0;
        qint64 newId = 0;
        withCard(entry, false, [&](TfDoc& card) {
            ASSERT_TRUE(trigger(card, ui::DataSetAction::Insert));
            db::DataSet& ds = card.dstDoc();
            EXPECT_EQ(ds.state(), db::DataSetState::Insert);
            EXPECT_TRUE(!card.dstStatusSafeDoc->isHidden());
            // The ID is given on insert, before anything is saved. It is kept outside the lambda
            // to find the row once the card has closed.
            newId = ds.field("ID").asInt64();
            // Integer division drops the running number and leaves the prefix.
            EXPECT_EQ(newId / core::kPrefixFactor, c.prefix) << c.district.toStdString();
            EXPECT_EQ(ds.field("LOCAL_PREFIX").asInt(), c.localPrefix);
            EXPECT_EQ(ds.field("STATUS").asInt(), 0);
            EXPECT_EQ(ds.field("IDENTIFY").asInt(), 0);
            EXPECT_EQ(ds.field("BEGIN_DATE").asDate(), QDate(2024, 5, 6));
            EXPECT_TRUE(ds.field("END_DATE").isNull());
            ds.field("NUM").setValue("N1");
            EXPECT_TRUE(trigger(card, ui::DataSetAction::Post));
        });
        EXPECT_EQ(docValue(newId, "LOCAL_PREFIX").toInt(), c.localPrefix);
        EXPECT_EQ(docValue(newId, "NUM").toString(), "N1");
        EXPECT_EQ(logRows(newId, 2), 1); // the save of a new row is logged as an insert
        // Also proves that closing asked nothing: the save ended the edit.
        EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
    }

    // No working district: said, then the insert fails.
    core::session().work.WorkDistrictText = "  ";
    ScriptedMessages messages;
    double entry = 0;
    // A text of blanks counts as no district, and InstallLocalPrefix is still 0 from the last
    // case. The dataset has to be back in Browse, with no half-made row left behind.
    withCard(entry, false, [&](TfDoc& card) {
        EXPECT_FALSE(trigger(card, ui::DataSetAction::Insert));
        EXPECT_EQ(card.dstDoc().state(), db::DataSetState::Browse);
    });
    // The order matters: first the reason, then the general refusal, as two separate messages.
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error),
              (QStringList{"Задайте муниципальный район в настройках системы!", "Невозможно вставить запись!"}));
}

// Sorting reopens the list and would lose an open edit, so the card asks first. Cancel keeps the
// edit and drops the sort, No drops the edit and sorts, Yes saves "typed" and then sorts.
TEST_F(DocCardTest, TheSavePromptGuardsTheSort)
{
    insertDoc(kDoc, 0, 0, "old");
    struct Case { ui::Answer answer; bool sorted; QString stored; };
    const Case cases[] = {{ui::Answer::Cancel, false, "old"}, {ui::Answer::No, true, "old"}, {ui::Answer::Yes, true, "typed"}};
    for (const Case& c : cases) {
        ScriptedMessages messages;
        messages.answer(c.answer);
        double entry = 0;
        withCard(entry, false, [&](TfDoc& card) {
            ASSERT_TRUE(card.dstDoc().locate("ID", kDoc));
            card.dstDoc().edit();
            card.dstDoc().field("NUM").setValue("typed");
            // Items count from 0 and SQL columns from 1, so item 1 shows up as "Order by 2".
            card.searchPanel().orderBox()->setChecked(1, true);
            card.searchPanel().orderButton()->click();
            EXPECT_EQ(card.dstDoc().selectSql().contains("Order by 2"), c.sorted);
            EXPECT_EQ(card.dstDoc().editing(), c.answer == ui::Answer::Cancel);
            // After Cancel the edit is still open. Left so, closing the card would ask again, and
            // the check for exactly one question below would fail.
            if (card.dstDoc().editing()) card.dstDoc().cancel();
        });
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::ConfirmYesNoCancel), QStringList{"Данные были изменены! Сохранить?"});
        EXPECT_EQ(docValue(kDoc, "NUM").toString(), c.stored);
        // Puts back the value that Yes replaces. Without it the expected "old" would depend on the
        // order of the cases.
        exec("update T_PERSON_DOC set NUM = 'old' where ID = :p0", {kDoc});
    }
}

// Status 2 makes the save fail after the user has answered Yes. The sort is then abandoned and the
// edit stays open, whereas a direct Post of such a row ends the edit.
TEST_F(DocCardTest, ASaveThatFailsAtThePromptKeepsTheEditAndStopsTheOperation)
{
    insertDoc(kDoc, 2, 0, "old");
    ScriptedMessages messages;
    // Answers are used in order: Yes goes to the question raised by the sort, No to the one raised
    // by closing the card.
    messages.answerYes().answerNo();
    double entry = 0;
    withCard(entry, false, [&](TfDoc& card) {
        ASSERT_TRUE(card.dstDoc().locate("ID", kDoc));
        card.dstDoc().edit();
        card.dstDoc().field("NUM").setValue("typed");
        card.searchPanel().orderBox()->setChecked(0, true);
        card.searchPanel().orderButton()->click();
        EXPECT_FALSE(card.dstDoc().selectSql().contains("Order by"));
        EXPECT_TRUE(card.dstDoc().editing());
        EXPECT_EQ(card.dstDoc().field("NUM").asString(), "typed");
    });
    // Closing asked again (No): the edit was dropped only then.
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), QStringList{kCannotSave});
    // One question from the sort and one from closing. A third would mean the failed save had
    // asked again.
    EXPECT_EQ(messages.count(ScriptedMessages::Kind::ConfirmYesNoCancel), 2);
    EXPECT_EQ(docValue(kDoc, "NUM").toString(), "old");
}

// A persons card closed with OK on an empty list hands back -1 together with true. The picker has
// to judge the identifier too, or it would store -1 as the owner.
TEST_F(DocCardTest, TheOwnerPickerNeverWritesAPickFromAnEmptyList)
{
    insertDoc(kDoc, 0, 0, "n", "Паспорт", QDate(2010, 3, 4), 0);
    // Without an owner the picker has no row to start from, which is why the persons card is
    // expected to be asked for 0.
    exec("update T_PERSON_DOC set PERSON_ID = null where ID = :p0", {kDoc});
    ScriptedMessages messages;
    double entry = 0;
    withCard(entry, false, [&](TfDoc& card) {
        ASSERT_TRUE(card.dstDoc().locate("ID", kDoc));
        EXPECT_FALSE(card.edPerson->button()->isEnabled()); // no persons card yet
        double handed = -1;
        double asked = 99;
        // Registers a persons card made of a lambda: it notes the ID it was opened with and hands
        // back whatever `handed` holds at that moment, as if the user had chosen it. `asked`
        // starts at 99, so the 0 found later must come from the call.
        test::ScopedEntry persons(forms::entry::Person, forms::CardEntry([&](double& id, bool showOK, const QList<double>&) {
            asked = id;
            EXPECT_TRUE(showOK);
            id = handed;
            return true;
        }));
        EXPECT_TRUE(card.edPerson->button()->isEnabled());
        // With -1 handed back nothing may happen, not even the start of an edit.
        card.pickOwner();
        EXPECT_EQ(asked, 0);
        EXPECT_FALSE(card.dstDoc().editing());
        EXPECT_TRUE(card.dstDoc().field("PERSON_ID").isNull());
        handed = 2000000002;
        // With a real ID the picker opens the edit itself and sets both the key and the name
        // shown, so the card is right before the save.
        card.pickOwner();
        EXPECT_TRUE(card.dstDoc().editing());
        EXPECT_EQ(card.dstDoc().field("PERSON_ID").asInt64(), 2000000002);
        EXPECT_EQ(card.dstDoc().field("PERSON").asString(), "Ёлкина Мария Николаевна");
        // Cancelling the edit leaves the owner as it was.
        card.dstDoc().cancel();
        EXPECT_TRUE(card.dstDoc().field("PERSON_ID").isNull());
    });
    EXPECT_TRUE(messages.empty());
}

// A confirmation through the menu asks one question, changes the stored status and leaves the
// cursor on the same row.
TEST_F(DocCardTest, StatusMenuConfirmsAndRepositions)
{
    insertDoc(kDoc, 0, 0, "n");
    ScriptedMessages messages;
    messages.answerYes();
    double entry = 0;
    withCard(entry, false, [&](TfDoc& card) {
        ASSERT_TRUE(card.dstDoc().locate("ID", kDoc));
        EXPECT_EQ(card.dbtStatus->text(), "Новый");
        // The menu has to be prepared for the current row before an item is used, as its enabled
        // items depend on that row.
        ASSERT_TRUE(card.statusMenu().prepare(card.dstDoc()));
        EXPECT_TRUE(card.statusMenu().itStatus1->isEnabled());
        card.statusMenu().itStatus1->trigger();
        EXPECT_EQ(card.dstDoc().field("ID").asInt64(), kDoc);
        EXPECT_EQ(card.dstDoc().field("STATUS").asInt(), 2);
        EXPECT_EQ(card.dbtStatus->text(), "Подтвержденный");
        // Still disabled, so the list was not narrowed to the one row when the status changed.
        EXPECT_FALSE(card.bAll->isEnabled());
    });
    EXPECT_EQ(docValue(kDoc, "STATUS").toInt(), 2);
}

// Deleting while a new row is being entered must give up that row and nothing else. The three
// earlier rows are ones that a delete would remove, mark and archive, so a delete that reached the
// row before would show.
TEST_F(DocCardTest, ADeleteOfANewRowOnlyDropsItWhateverRowWasCurrent)
{
    // The row current before the insert: one that a delete would remove, mark or archive.
    struct Case { int status; int identify; };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}};
    qint64 id = kDoc;
    for (const Case& c : cases) {
        ++id;
        insertDoc(id, c.status, c.identify, QStringLiteral("D%1").arg(id));
        // Counted after insertDoc and before the card opens, so an equal count afterwards proves
        // that neither the old row was lost nor the new one stored.
        const int before = scalar("select count(*) from T_PERSON_DOC").toInt();
        ScriptedMessages messages;
        double entry = 0;
        withCard(entry, false, [&](TfDoc& card) {
            ASSERT_TRUE(card.dstDoc().locate("ID", id));
            ASSERT_TRUE(trigger(card, ui::DataSetAction::Insert));
            EXPECT_EQ(card.dstDoc().state(), db::DataSetState::Insert);
            // False although the new row is dropped: nothing was deleted from the table. No answer
            // is queued because no question is expected.
            EXPECT_FALSE(trigger(card, ui::DataSetAction::Delete));
            EXPECT_FALSE(card.dstDoc().editing());
            EXPECT_TRUE(card.dstStatusSafeDoc->isHidden());
            EXPECT_TRUE(card.dstDoc().locate("ID", id));
        });
        const std::string what = QStringLiteral("status %1 identify %2").arg(c.status).arg(c.identify).toStdString();
        EXPECT_TRUE(messages.empty()) << what << messages.texts().join("|").toStdString();
        EXPECT_EQ(scalar("select count(*) from T_PERSON_DOC").toInt(), before) << what;
        EXPECT_EQ(docValue(id, "STATUS").toInt(), c.status) << what;
        EXPECT_EQ(docValue(id, "IDENTIFY").toInt(), c.identify) << what;
        EXPECT_EQ(logRows(id, 4), 0) << what;
    }
}

// The first search widens a list of one record, which reloads it. The search state has to survive
// that, or the second click would begin again and stop at the first row.
TEST_F(DocCardTest, FindNextAfterTheOneRecordListWasWidenedGoesOnWithTheSameSearch)
{
    insertDoc(kDoc, 0, 0, "A1", "Справка-Т");
    insertDoc(kDoc + 1, 0, 0, "A2", "Справка-Т");
    ScriptedMessages messages;
    // Opening on this ID limits the list to one row, though two rows match the search.
    double entry = kDoc;
    withCard(entry, false, [&](TfDoc& card) {
        ASSERT_EQ(card.dstDoc().recordCount(), 1);
        ASSERT_TRUE(card.bAll->isEnabled());
        forms::ListSortSearch& panel = card.searchPanel();
        panel.orderBox()->setChecked(1, true); // by number: A1, then A2
        panel.findBox()->setCurrentIndex(0);   // "Тип документа"
        // Typed in lower case while the rows hold "Справка-Т", so the search has to ignore case.
        panel.findEdit()->setText("справка-т");
        panel.findButton()->click();
        EXPECT_GE(card.dstDoc().recordCount(), 2);
        EXPECT_EQ(card.dstDoc().field("ID").asInt64(), kDoc);
        EXPECT_EQ(panel.findButton()->text(), "Найти следующее");
        // The same search goes on: the controls were not touched again.
        panel.findButton()->click();
        // With the sort by number the next match after A1 is A2, the row with ID kDoc + 1.
        EXPECT_EQ(card.dstDoc().field("ID").asInt64(), kDoc + 1);
        EXPECT_EQ(panel.findBox()->currentIndex(), 0);
        EXPECT_EQ(panel.findEdit()->text(), "справка-т");
    });
    EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
}

// A value the table cannot take is refused before it is stored. The message names the field by its
// caption, and the row stays in Insert with all that was typed, ready to be mended.
TEST_F(DocCardTest, ARefusedValueNamesItsFieldAndKeepsEverythingTyped)
{
    struct Case { const char* field; QString value; QString good; QString reason; };
    // Each value is just over the line: 2001 characters against 2000, one unsupported character
    // among good ones, 16 digits against 15.
    const Case cases[] = {
        {"WHOM", QString(2001, QLatin1Char('x')), "ОВД", "Поле «Кем выдан»: не более 2000 символов"},
        {"WHOM", "ОВД 中", "ОВД", "Поле «Кем выдан»: символ «中» не поддерживается"},
        {"NUM", "1234567890123456", "123", "Поле «Номер документа»: не более 15 символов"},
    };
    for (const Case& c : cases) {
        ScriptedMessages messages;
        double entry = 0;
        qint64 newId = 0;
        withCard(entry, false, [&](TfDoc& card) {
            db::DataSet& ds = card.dstDoc();
            ASSERT_TRUE(trigger(card, ui::DataSetAction::Insert));
            newId = ds.field("ID").asInt64();
            ds.field("DOC_TYPE").setValue("Паспорт");
            ds.field("SERIA").setValue("45 06");
            ds.field(c.field).setValue(c.value);
            EXPECT_FALSE(trigger(card, ui::DataSetAction::Post));
            EXPECT_EQ(ds.state(), db::DataSetState::Insert) << c.field;
            // The same ID shows that the refused row itself is still open and was not replaced by
            // a fresh insert.
            EXPECT_EQ(ds.field("ID").asInt64(), newId);
            EXPECT_EQ(ds.field("DOC_TYPE").asString(), "Паспорт");
            EXPECT_EQ(ds.field("SERIA").asString(), "45 06");
            EXPECT_EQ(ds.field(c.field).asString(), c.value);
            EXPECT_FALSE(card.dstStatusSafeDoc->isHidden());
            // Mended, the same row saves.
            ds.field(c.field).setValue(c.good);
            EXPECT_TRUE(trigger(card, ui::DataSetAction::Post));
        });
        // A single error for two attempts: the second save, with the good value, must add none.
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), QStringList{kCannotSave + "\n" + c.reason});
        EXPECT_EQ(docValue(newId, "DOC_TYPE").toString(), "Паспорт");
        EXPECT_EQ(docValue(newId, c.field).toString(), c.good);
        // The failure is on record, the refused character written as "?".
        const QString logged = scalar(QStringLiteral("select ERROR from T_LOG_L where ID_RECORD = 0 and ACTION_ID = 2 "
                                                     "and ERROR starting with 'Поле' order by ID desc")).toString();
        // Only the first 18 characters are compared. For "Поле «Кем выдан»: " they end before the
        // reason, where the logged text may hold "?" for the refused character.
        EXPECT_TRUE(logged.startsWith(c.reason.left(18))) << logged.toStdString();
    }
}

// A save refused by the server for a passing cause differs from one refused for the row's status:
// the edit stays open and can be saved again later.
TEST_F(DocCardTest, ASaveTheServerRefusesKeepsTheEditAndSaysWhy)
{
    insertDoc(kDoc, 0, 0, "old");
    // Another workstation holds the row.
    db::Transaction other(core::session().database());
    // An update left uncommitted in a second transaction keeps the row locked until that
    // transaction ends.
    db::Query hold(other, QStringLiteral("update T_PERSON_DOC set SERIA = 'x' where ID = :ID"));
    hold.setParam("ID", kDoc);
    hold.execute();
    ScriptedMessages messages;
    double entry = 0;
    withCard(entry, false, [&](TfDoc& card) {
        db::DataSet& ds = card.dstDoc();
        ASSERT_TRUE(ds.locate("ID", kDoc));
        ASSERT_TRUE(trigger(card, ui::DataSetAction::Edit));
        ds.field("NUM").setValue("typed");
        EXPECT_FALSE(trigger(card, ui::DataSetAction::Post));
        EXPECT_TRUE(ds.editing());
        EXPECT_EQ(ds.field("NUM").asString(), "typed");
        // The rollback frees the row and discards SERIA 'x'. The next Post then succeeds with
        // nothing typed again.
        other.rollback();
        EXPECT_TRUE(trigger(card, ui::DataSetAction::Post));
    });
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error),
              QStringList{kCannotSave + "\nЗапись редактируется другим пользователем. Повторите попытку позже."});
    EXPECT_EQ(docValue(kDoc, "NUM").toString(), "typed");
}

TEST_F(DocCardTest, RequestsAndArchivesAskWhetherTheIrreversibleChangeShouldGoOn)
{
    // The questions are read from the menu's list for this dataset, so the card does not have to
    // be shown.
    const core::StatusList* list = fDoc().statusMenu().list(&fDoc().dstDoc());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->requestQuestion, "Смена статуса необратима!\rПродолжить?");
    EXPECT_EQ(list->archiveQuestion, "Смена статуса необратима!\rПродолжить?");
}

// Archiving runs through the status procedure and needs the right to execute it, not the right to
// delete. Removing or marking a row does need the delete right.
TEST_F(DocCardTest, AConfirmedRowIsArchivedByADeleteWithTheProceduresRightAlone)
{
    // A role that reads the documents and may run their status procedure, but deletes nothing.
    exec("insert into T_ROLE (ID, NAME, DB_ROLE) values (971, 'R971', 'TEST_ARCHIVE_ROLE')");
    // Three privileges are inserted at once, so o.ID is added to the highest ID to keep them
    // distinct. The procedure gets access type 5, the tables type 1.
    exec("insert into T_ACCESS_PRIVILEGE (ID, ROLE_ID, ACCESS_OBJECT_ID, ACCESS_TYPE_ID, BEGIN_DATE) "
         "select (select coalesce(max(ID), 0) from T_ACCESS_PRIVILEGE) + o.ID, 971, o.ID, "
         "case when o.NAME starting with 'PR_' then 5 else 1 end, date '2000-01-01' "
         "from T_ACCESS_OBJECT o where upper(o.NAME) in ('T_PERSON', 'T_PERSON_DOC', 'PR_CHANGE_STATUS_PERSON_DOC')");
    insertDoc(kDoc, 2, 1, "confirmed");
    insertDoc(kDoc + 1, 0, 1, "open");
    actAs("TEST_USER", "TEST_ARCHIVE_ROLE");
    ScriptedMessages messages;
    messages.answerYes().answerYes();
    double entry = 0;
    withCard(entry, false, [&](TfDoc& card) {
        // For this role the dataset has no delete statement, so the archiving below cannot have
        // come from one.
        ASSERT_TRUE(card.dstDoc().deleteSql().isEmpty());
        ASSERT_TRUE(card.dstDoc().locate("ID", kDoc));
        EXPECT_FALSE(trigger(card, ui::DataSetAction::Delete));
        EXPECT_FALSE(card.dstDoc().locate("ID", kDoc));
        // Anything else would need the delete right.
        ASSERT_TRUE(card.dstDoc().locate("ID", kDoc + 1));
        // Status 0 with IDENTIFY 1 would be marked with 3 if the role could delete. Here the
        // action fails, and IDENTIFY is still 1 at the end.
        EXPECT_FALSE(trigger(card, ui::DataSetAction::Delete));
    });
    EXPECT_EQ(docValue(kDoc, "STATUS").toInt(), 3);
    EXPECT_EQ(docValue(kDoc + 1, "IDENTIFY").toInt(), 1);
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), QStringList{kCannotDelete});
}
