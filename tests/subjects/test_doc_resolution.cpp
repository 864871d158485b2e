/*
 * Runs the basis documents card against the demo database and checks the outcome in the card's
 * dataset, in the stored rows and in the message boxes it raised. A test first commits its rows
 * with insertDocument and insertLink and scripts the answers, then withCard opens the card and
 * runs the test's body while it is shown. What the body sets on the dataset is pending until Post,
 * so checks on stored values go through value() and count(), which query the table. The session's
 * working date, working district, acting role and transaction are shared by test and card, so they
 * are set before the card opens. DocResolutionSearch adds three documents whose order differs by
 * ID and by number, for the search and sort tests.
 */
#include "SubjectsFixture.h"
#include "core/PrefixedId.h"
#include "core/StatusMenu.h"
#include "core/Uni_Message.h"
#include "platform/ui/CheckedComboBox.h"
#include "platform/ui/DbControls.h"
#include "reference/Uni_Simple_Guide_Form.h"
#include "forms/ListSortSearch.h"
#include "subjects/Uni_Doc_Resolution.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace land;
using namespace land::subjects;
using land::test::ScriptedMessages;

namespace {

// Test rows count up from here, and the loops increment before they insert, so their first row is
// 9000000002. The value is past 32 bits, hence qint64, but far below 2^53, so it passes unchanged
// through the double the card takes and hands back.
constexpr qint64 kDoc = 9000000001;
constexpr qint64 kCoop = 2000000001; // the demo's cooperative
const QString kCoopName = QStringLiteral("Сельскохозяйственный производственный кооператив \"Рассвет\"");
// Compared to the character with what the card asked, including the carriage return between the
// two sentences.
const QString kIrreversible = QStringLiteral("Смена статуса необратима!\rПродолжить?");

// The basis documents card on the demo database; test documents 900000000x of district 2.
class DocResolutionCard : public land::test::DocCardTest {
protected:
    // An empty series or note is stored as NULL, not as an empty string. The owner is kCoop for
    // every row, so a test that needs a document without one clears ENTERPRISE_ID afterwards;
    // END_DATE is left NULL in the same way.
    void insertDocument(qint64 id, int status, int identify, const QString& num, const QString& seria = {},
                        qint64 type = 3, QDate date = QDate(2019, 6, 15), const QString& notes = {})
    {
        // exec binds by position: the first value goes to :p0, the next to :p1 and so on. A column
        // added in the middle shifts the values after it, so the placeholders and the list must
        // change together.
        exec("insert into T_ENTERPRISE_DOC (ID, DOC_TYPE_ID, ENTERPRISE_ID, SERIA, NUM, DOC_DATE, WHOM, NOTES, "
             "LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
             "values (:p0, :p1, :p2, :p3, :p4, :p5, 'Администрация', :p6, 2, date '2020-01-01', :p7, :p8)",
             {id, type, kCoop, seria.isEmpty() ? QVariant() : QVariant(seria), num, date,
              notes.isEmpty() ? QVariant() : QVariant(notes), status, identify});
        core::session().transaction().commitRetaining();
    }
    // The status is optional and comes last in the argument list, so the SQL takes :p3 for STATUS
    // before :p2 for IDENTIFY. All links hang on the same right, 2000000001; only the document and
    // the two state columns vary.
    void insertLink(qint64 id, qint64 doc, int identify, int status = 0)
    {
        exec("insert into T_ENTERPRISE_DOC_RIGHT (ID, RIGHT_ID, ENTERPRISE_DOC_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
             "values (:p0, 2000000001, :p1, 2, date '2020-01-01', :p3, :p2)",
             {id, doc, identify, status});
        core::session().transaction().commitRetaining();
    }
    // Reads the stored row, not the card's dataset, so an edit that is still pending does not show
    // here. The column name is pasted into the SQL text and has to be a literal column of
    // T_ENTERPRISE_DOC.
    QVariant value(qint64 id, const QString& column)
    {
        return scalar(QStringLiteral("select %1 from T_ENTERPRISE_DOC where ID = %2").arg(column).arg(id));
    }
    // Tells a row that was really removed (0) from one that is kept and only marked as deleted
    // (1).
    int count(qint64 id)
    {
        return scalar(QStringLiteral("select count(*) from T_ENTERPRISE_DOC where ID = %1").arg(id)).toInt();
    }
    // A role with the given rights (access type per object) only, and the session acting in it.
    void actWith(const std::vector<std::pair<QString, int>>& rights)
    {
        // The role's ID is fixed, so a test that calls this more than once must first delete role
        // 971 and its privileges.
        exec("insert into T_ROLE (ID, NAME, DB_ROLE) values (971, 'R971', 'TEST_DOCRES_ROLE')");
        // Names are compared with upper(o.NAME), so they must be passed in upper case. A name that
        // matches no access object inserts no row and raises no error; the role then simply lacks
        // that right. One row goes in per statement, so max(ID) + 1 is worked out afresh for the
        // next.
        for (const auto& [object, type] : rights)
            exec("insert into T_ACCESS_PRIVILEGE (ID, ROLE_ID, ACCESS_OBJECT_ID, ACCESS_TYPE_ID, BEGIN_DATE) "
                 "select (select coalesce(max(ID), 0) + 1 from T_ACCESS_PRIVILEGE), 971, o.ID, :p0, date '2000-01-01' "
                 "from T_ACCESS_OBJECT o where upper(o.NAME) = :p1",
                 {type, object});
        core::session().transaction().commitRetaining();
        actAs("TEST_USER", "TEST_DOCRES_ROLE");
    }
    // The document the list stands on, used to see where a search, a status change or a button has
    // left the card.
    static qint64 current(TfDoc_Resolution& card) { return card.dstDoc_Resolution().field("ID").asInt64(); }
    // Hides the fixture's withCard for the other documents card. The lambda is queued before
    // ShowDocResolution is called and runs once the card's event loop turns. It holds card, body
    // and ok by reference, which is valid only while ShowDocResolution waits for the card to
    // close; a test that expects the card not to open calls ShowDocResolution directly.
    bool withCard(double& id, bool showOK, const std::function<void(TfDoc_Resolution&)>& body, bool ok = false)
    {
        TfDoc_Resolution& card = fDoc_Resolution();
        QTimer::singleShot(0, [&] {
            QApplication::setActiveWindow(&card);
            card.activateWindow();
            (void)QTest::qWaitForWindowActive(&card);
            // Each opening starts from the same place, the list tab with the grid focused,
            // whatever tab an earlier one left in front. A body that needs the other tab switches
            // to it itself.
            card.pcDoc_Resolution->setCurrentWidget(card.tshList);
            card.grDoc_Resolution_List->setFocus();
            QApplication::processEvents();
            body(card);
            // A failed ASSERT in the body returns from the body only, so this still runs and the
            // card closes instead of holding up the test.
            if (ok) card.accept();
            else card.reject();
        });
        return ShowDocResolution(id, showOK);
    }
    // Puts the focus back on the grid before the action, since a body may have moved it to another
    // control or tab. The result tells whether the action was carried out.
    bool trigger(TfDoc_Resolution& card, ui::DataSetAction a)
    {
        card.grDoc_Resolution_List->setFocus();
        return card.actions().trigger(a);
    }
};

} // namespace

// An id of 0 opens the whole list, any other id just that document; showOK decides whether there
// is a pick to hand back.
TEST_F(DocResolutionCard, EntryListsTheDocumentsOfEveryOwnerAndHandsBackThePick)
{
    insertDocument(kDoc, 0, 0, "N-1");
    // Not listed: a deleted one waiting for the synchronisation, and one past its validity.
    insertDocument(kDoc + 1, 0, 3, "N-2");
    insertDocument(kDoc + 2, 0, 0, "N-3");
    // insertDocument leaves the end of validity open, so it is set here. This row then differs
    // from the listed one only in being past its END_DATE.
    exec("update T_ENTERPRISE_DOC set END_DATE = date '2020-12-31' where ID = :p0", {kDoc + 2});
    ScriptedMessages messages;

    double id = 0;
    bool nested = true;
    // A value no document has, so that any write to it by the nested call would show.
    double nestedId = 5;
    EXPECT_FALSE(withCard(id, false, [&](TfDoc_Resolution& card) {
        EXPECT_EQ(card.windowTitle(), "Документ-основание");
        EXPECT_FALSE(card.bOK->isVisible());
        EXPECT_FALSE(card.bAll->isEnabled());
        db::DataSet& ds = card.dstDoc_Resolution();
        EXPECT_EQ(ds.recordCount(), 3); // the two demo documents and the test one
        EXPECT_FALSE(ds.locate("ID", kDoc + 1));
        EXPECT_FALSE(ds.locate("ID", kDoc + 2));
        // The type's and the owner's names come from their tables.
        ASSERT_TRUE(ds.locate("ID", kDoc));
        EXPECT_EQ(ds.field("DOC_TYPE").asString(), "Договор аренды");
        EXPECT_EQ(ds.field("ENTERPRISE").asString(), kCoopName);
        EXPECT_EQ(card.dbtStatus->text(), "Новый");
        // Entering the card again while it is already open must return false at once and leave
        // nestedId at 5, even though it asks for pick mode.
        nested = ShowDocResolution(nestedId, true);
    }));
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(nested);
    EXPECT_EQ(nestedId, 5);

    // Opened on one document in pick mode: OK hands back its ID.
    id = kDoc;
    // Opened on one document, the list holds one row, and the button that leads back to all of
    // them is enabled, unlike in the opening above.
    EXPECT_TRUE(withCard(id, true, [&](TfDoc_Resolution& card) {
        EXPECT_TRUE(card.bOK->isVisible());
        EXPECT_TRUE(card.bAll->isEnabled());
        EXPECT_EQ(card.dstDoc_Resolution().recordCount(), 1);
    }, true));
    EXPECT_EQ(id, static_cast<double>(kDoc));

    // OK on an empty list hands back -1.
    core::session().work.WorkingDate = QDate(1900, 1, 1);
    // The pick above left kDoc in id, so it is reset to ask for the whole list. With a working
    // date in 1900 no document has begun yet; the test ones start on 2020-01-01.
    id = 0;
    EXPECT_TRUE(withCard(id, true, [&](TfDoc_Resolution& card) { EXPECT_TRUE(card.dstDoc_Resolution().isEmpty()); }, true));
    EXPECT_EQ(id, -1);
    // One script covers all the openings above, so a message box in any of them fails here.
    EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
}

// Each pass grants access type 1 on two of the three tables and leaves out the third. The refusal
// is silent: no card, no message, and the caller's id stays at 7.
TEST_F(DocResolutionCard, AMissingSelectRightOnAnyListedTableKeepsTheCardClosed)
{
    const QString tables[] = {"T_ENTERPRISE_DOC", "T_ENTERPRISE", "T_DOC_TYPE"};
    for (const QString& missing : tables) {
        // Clears what the previous pass granted, privileges before the role they refer to, so that
        // actWith can insert role 971 again. On the first pass there is nothing to delete.
        exec("delete from T_ACCESS_PRIVILEGE where ROLE_ID = 971");
        exec("delete from T_ROLE where ID = 971");
        std::vector<std::pair<QString, int>> rights;
        for (const QString& t : tables)
            if (t != missing) rights.emplace_back(t, 1);
        actWith(rights);
        ScriptedMessages messages;
        double id = 7;
        // Called without withCard: no card is expected, so no event loop would run the queued
        // body.
        EXPECT_FALSE(ShowDocResolution(id, true)) << missing.toStdString();
        EXPECT_EQ(id, 7);
        EXPECT_FALSE(fDoc_Resolution().isVisible());
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(DocResolutionCard, DeleteFollowsStatusSynchronisationAndLiveRightLinks)
{
    // Refused: said by the delete action; Orphaning: refused before any question, as the
    // document would leave a live link naming nothing.
    enum Outcome { Gone, MarkedSilently, Archived, Refused, Orphaning, Declined };
    // A link marked deleted and an archived copy are history: neither holds the document.
    enum Link { NoLink, LiveLink, DeadLink, ArchivedLink };
    // The status and identify the document is inserted with, the link hung on it, the answer
    // scripted for the question, and what must become of it.
    struct Case { int status; int identify; Link link; bool yes; Outcome outcome; };
    // With status 0 or 1 and no live link, identify decides: 0 removes the row, 1 or 2 keeps it
    // marked. A live link stops the deletion at those statuses, but not at status 2, where the
    // document is archived and its row stays for the link to name. Status 3 is refused after the
    // question.
    const Case cases[] = {
        {0, 0, NoLink, true, Gone},           {1, 1, NoLink, true, MarkedSilently},
        {0, 2, DeadLink, true, MarkedSilently}, {1, 1, ArchivedLink, true, MarkedSilently},
        {0, 0, ArchivedLink, true, Gone},     {1, 1, LiveLink, true, Orphaning},
        {0, 2, LiveLink, true, Orphaning},    {0, 0, LiveLink, true, Orphaning},
        {2, 1, NoLink, true, Archived},       {2, 1, LiveLink, true, Archived},
        {3, 1, NoLink, true, Refused},        {1, 1, NoLink, false, Declined},
    };
    qint64 id = kDoc;
    for (const Case& c : cases) {
        // A fresh ID per case keeps the rows and log entries of earlier cases out of its counts.
        ++id;
        insertDocument(id, c.status, c.identify, QStringLiteral("D%1").arg(id), "AA");
        // The link takes the document's own ID, which lets the check further down find it by the
        // same id.
        if (c.link == LiveLink) insertLink(id, id, 1);
        if (c.link == DeadLink) insertLink(id, id, 3);
        if (c.link == ArchivedLink) insertLink(id, id, 0, 3);
        ScriptedMessages messages;
        // The Orphaning cases get a scripted yes as well. That no question came up is proved by
        // the empty Confirm list below, not by a lack of an answer.
        c.yes ? messages.answerYes() : messages.answerNo();
        double entry = 0;
        withCard(entry, false, [&](TfDoc_Resolution& card) {
            ASSERT_TRUE(card.dstDoc_Resolution().locate("ID", id));
            trigger(card, ui::DataSetAction::Delete);
            // Marked and archived documents must leave the list just as removed ones do, although
            // their rows are still in the table.
            const bool listed = card.dstDoc_Resolution().locate("ID", id);
            EXPECT_EQ(listed, c.outcome == Refused || c.outcome == Orphaning || c.outcome == Declined) << id;
            EXPECT_TRUE(card.dstStatusSafeDoc_Resolution->isHidden());
        });
        const std::string what = QStringLiteral("status %1 identify %2 link %3").arg(c.status).arg(c.identify).arg(c.link).toStdString();
        // Declined still expects the question, since it was asked and answered with no. Only
        // Orphaning is stopped before it.
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Confirm),
                  c.outcome == Orphaning ? QStringList{} : QStringList{"Удалить запись?"}) << what;
        const QStringList errors = messages.texts(ScriptedMessages::Kind::Error);
        const QStringList expected = c.outcome == Refused ? QStringList{"Невозможно удалить запись!"}
            : c.outcome == Orphaning ? QStringList{"Невозможно удалить запись!\nУдаление невозможно: есть связанные записи"}
                                     : QStringList{};
        EXPECT_EQ(errors, expected) << what;
        // A removal and both kinds of refusal leave one log row with action 4. Marking, archiving
        // and a declined question leave none.
        const bool logged = c.outcome == Gone || c.outcome == Refused || c.outcome == Orphaning;
        EXPECT_EQ(logRows(id, 4), logged ? 1 : 0) << what;
        // Whatever happened to the document, its live link must be untouched. This covers the
        // archived case too, where the deletion went ahead.
        if (c.link == LiveLink) {
            EXPECT_EQ(scalar(QStringLiteral("select IDENTIFY from T_ENTERPRISE_DOC_RIGHT where ID = %1").arg(id)).toInt(), 1);
        }
        switch (c.outcome) {
        case Gone:
            EXPECT_EQ(count(id), 0) << what;
            break;
        case MarkedSilently:
            // The same row, with the same ID and values, waiting for the synchronisation.
            EXPECT_EQ(count(id), 1) << what;
            // The mark is IDENTIFY 3, the same value the list test uses for a deleted document
            // that must not be shown.
            EXPECT_EQ(value(id, "IDENTIFY").toInt(), 3) << what;
            EXPECT_EQ(value(id, "NUM").toString(), QStringLiteral("D%1").arg(id));
            EXPECT_EQ(value(id, "SERIA").toString(), "AA");
            EXPECT_EQ(value(id, "ENTERPRISE_ID").toLongLong(), kCoop);
            EXPECT_EQ(value(id, "STATUS").toInt(), c.status);
            break;
        case Archived:
            EXPECT_EQ(value(id, "STATUS").toInt(), 3) << what;
            // Archiving ends the validity yesterday, counted from the machine's date and not from
            // the session's working date.
            EXPECT_EQ(value(id, "END_DATE").toDate(), QDate::currentDate().addDays(-1));
            break;
        case Refused:
        case Orphaning:
        case Declined:
            // All three outcomes leave the row as it was inserted, with neither the mark nor the
            // archived status.
            EXPECT_EQ(value(id, "STATUS").toInt(), c.status) << what;
            EXPECT_EQ(value(id, "IDENTIFY").toInt(), c.identify) << what;
            break;
        }
    }
}

// Follows one document from Insert through Post to the table, then tries the same without a
// working district.
TEST_F(DocResolutionCard, ANewDocumentIsNumberedAndSavedWithEveryColumn)
{
    // Date and district differ from the fixture's own, so the values found in the new row can only
    // have come from the session. The district's number is read from the start of its text: "3
    // Центральный район" gives 3.
    core::session().work.WorkingDate = QDate(2024, 5, 6);
    core::session().work.WorkDistrictText = QStringLiteral("3    Центральный район");
    ScriptedMessages messages;
    double entry = 0;
    qint64 newId = 0;
    withCard(entry, false, [&](TfDoc_Resolution& card) {
        ASSERT_TRUE(trigger(card, ui::DataSetAction::Insert));
        db::DataSet& ds = card.dstDoc_Resolution();
        EXPECT_EQ(ds.state(), db::DataSetState::Insert);
        EXPECT_FALSE(card.dstStatusSafeDoc_Resolution->isHidden());
        // Kept outside the body because the table is checked by this ID after the card has closed.
        newId = ds.field("ID").asInt64();
        // The ID is the district times kPrefixFactor plus a running number: dividing gives back
        // district 3, and the remainder is the number itself.
        EXPECT_EQ(newId / core::kPrefixFactor, 3);
        EXPECT_GT(newId % core::kPrefixFactor, 100); // from G_ENTERPRISE_DOC, past the demo's rows
        EXPECT_EQ(ds.field("LOCAL_PREFIX").asInt(), 3);
        EXPECT_EQ(ds.field("STATUS").asInt(), 0);
        EXPECT_EQ(ds.field("IDENTIFY").asInt(), 0);
        EXPECT_EQ(ds.field("BEGIN_DATE").asDate(), QDate(2024, 5, 6));
        ds.field("NUM").setValue("77/1");
        ds.field("SERIA").setValue("БВ");
        ds.field("DOC_DATE").setValue(QDate(2023, 1, 2));
        ds.field("WHOM").setValue("Суд");
        ds.field("NOTES").setValue("Решение");
        // Only the keys of type and owner are set. Their names belong to other tables and appear
        // once the saved row is read again.
        ds.field("DOC_TYPE_ID").setValue(3);
        ds.field("ENTERPRISE_ID").setValue(kCoop);
        EXPECT_TRUE(trigger(card, ui::DataSetAction::Post));
        EXPECT_TRUE(card.dstStatusSafeDoc_Resolution->isHidden());
        // The refreshed row shows the joined names.
        EXPECT_EQ(ds.field("DOC_TYPE").asString(), "Договор аренды");
    });
    EXPECT_EQ(value(newId, "NUM").toString(), "77/1");
    EXPECT_EQ(value(newId, "SERIA").toString(), "БВ");
    EXPECT_EQ(value(newId, "DOC_DATE").toDate(), QDate(2023, 1, 2));
    EXPECT_EQ(value(newId, "WHOM").toString(), "Суд");
    EXPECT_EQ(value(newId, "NOTES").toString(), "Решение");
    EXPECT_EQ(value(newId, "DOC_TYPE_ID").toLongLong(), 3);
    EXPECT_EQ(value(newId, "ENTERPRISE_ID").toLongLong(), kCoop);
    EXPECT_EQ(value(newId, "LOCAL_PREFIX").toInt(), 3);
    EXPECT_EQ(value(newId, "BEGIN_DATE").toDate(), QDate(2024, 5, 6));
    // A new document is open-ended: BEGIN_DATE comes from the working date, END_DATE stays NULL.
    EXPECT_TRUE(value(newId, "END_DATE").isNull());
    EXPECT_EQ(logRows(newId, 2), 1);
    EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();

    // No working district: said, and no document.
    core::session().work.WorkDistrictText = "  ";
    // Two blanks count as no district. Insert must fail and leave the dataset browsing, with the
    // reason first and the general refusal second.
    withCard(entry, false, [&](TfDoc_Resolution& card) {
        EXPECT_FALSE(trigger(card, ui::DataSetAction::Insert));
        EXPECT_EQ(card.dstDoc_Resolution().state(), db::DataSetState::Browse);
    });
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error),
              (QStringList{"Задайте муниципальный район в настройках системы!", "Невозможно вставить запись!"}));
}

// Status decides whether the save goes through: 0 and 1 do, 2 and 3 do not. A saved document with
// identify 1 moves to 2, while one with 0 stays at 0; a refused save leaves identify alone.
TEST_F(DocResolutionCard, ASaveWritesOnlyAnOpenDocumentAndMarksASynchronisedOneChanged)
{
    struct Case { int status; int identify; bool saved; int identifyAfter; };
    const Case cases[] = {{0, 0, true, 0}, {1, 1, true, 2}, {2, 1, false, 1}, {3, 0, false, 0}};
    qint64 id = kDoc;
    for (const Case& c : cases) {
        ++id;
        insertDocument(id, c.status, c.identify, "old");
        ScriptedMessages messages;
        double entry = 0;
        withCard(entry, false, [&](TfDoc_Resolution& card) {
            // A document past its validity is not listed; open on the row itself.
            card.dstDoc_Resolution().locate("ID", id);
            // Stops before the edit if the list stands on some other document, which would
            // otherwise be changed in place of this one.
            if (current(card) != id) {
                ADD_FAILURE() << "not listed " << id;
                return;
            }
            // The edit is started on the dataset and not through the Edit action, so that
            // documents with status 2 and 3 reach Post as well and the refusal is tested there.
            card.dstDoc_Resolution().edit();
            card.dstDoc_Resolution().field("NOTES").setValue("new");
            EXPECT_EQ(trigger(card, ui::DataSetAction::Post), c.saved);
            // Holds for a refused save too: the edit is dropped along with its values, so nothing
            // is left pending. The note then reads as "" below, because the column is still NULL.
            EXPECT_FALSE(card.dstDoc_Resolution().editing());
            EXPECT_TRUE(card.dstStatusSafeDoc_Resolution->isHidden());
        });
        const std::string what = QStringLiteral("status %1 identify %2").arg(c.status).arg(c.identify).toStdString();
        EXPECT_EQ(value(id, "NOTES").toString(), c.saved ? "new" : "") << what;
        EXPECT_EQ(value(id, "IDENTIFY").toInt(), c.identifyAfter) << what;
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error),
                  c.saved ? QStringList{} : QStringList{"Невозможно сохранить запись!"}) << what;
    }
}

TEST_F(DocResolutionCard, TheOwnerIsPickedAmongLegalEntitiesAndAnEmptyPickWritesNothing)
{
    insertDocument(kDoc, 0, 0, "n");
    // insertDocument gives every row an owner, so it is cleared here to start from a document that
    // has none.
    exec("update T_ENTERPRISE_DOC set ENTERPRISE_ID = null where ID = :p0", {kDoc});
    ScriptedMessages messages;
    double entry = 0;
    withCard(entry, false, [&](TfDoc_Resolution& card) {
        db::DataSet& ds = card.dstDoc_Resolution();
        ASSERT_TRUE(ds.locate("ID", kDoc));
        EXPECT_FALSE(card.edENTERPRISE->button()->isEnabled()); // no legal entities card yet
        // Records what the card passes to the entry. QList::value gives 0 for an index past the
        // end, so a shorter list of doubles reads as zeros.
        struct Call { double id; bool showOK; double doc, address, child; };
        std::vector<Call> calls;
        // Captured by reference: changing it later changes what the same registered entry hands
        // back.
        double handed = -1;
        test::ScopedEntry entities(forms::entry::Enterprise, forms::CardEntry([&](double& enterpriseId, bool showOK, const QList<double>& d) {
            calls.push_back({enterpriseId, showOK, d.value(0), d.value(1), d.value(2)});
            enterpriseId = handed;
            return true;
        }));
        EXPECT_TRUE(card.edENTERPRISE->button()->isEnabled());
        // With no owner yet the entry is called with 0, and in pick mode.
        card.pickOwner();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].id, 0);
        EXPECT_TRUE(calls[0].showOK);
        EXPECT_EQ(calls[0].doc + calls[0].address + calls[0].child, 0);
        // -1 (an empty list) names nobody: nothing is written and nothing is pending.
        EXPECT_FALSE(ds.editing());
        EXPECT_TRUE(ds.field("ENTERPRISE_ID").isNull());

        // Now a real pick: the owner's key and name both show in the card at once, while the table
        // still holds NULL.
        handed = static_cast<double>(kCoop);
        card.pickOwner();
        EXPECT_TRUE(ds.editing());
        EXPECT_FALSE(card.dstStatusSafeDoc_Resolution->isHidden());
        EXPECT_EQ(ds.field("ENTERPRISE_ID").asInt64(), kCoop);
        EXPECT_EQ(ds.field("ENTERPRISE").asString(), kCoopName);
        EXPECT_TRUE(value(kDoc, "ENTERPRISE_ID").isNull()); // pending until saved

        // The next pick starts on the current owner.
        card.pickOwner();
        // No save has happened between the two picks, so this ID is the pending owner from the
        // dataset, not the stored one.
        EXPECT_EQ(calls.back().id, static_cast<double>(kCoop));
        ASSERT_TRUE(trigger(card, ui::DataSetAction::Post));
        EXPECT_EQ(value(kDoc, "ENTERPRISE_ID").toLongLong(), kCoop);

        // Delete in the owner field empties the owner and its key, pending.
        card.pcDoc_Resolution->setCurrentWidget(card.tshCard);
        // The card opens on the list tab, so the tab with this field has to be in front before it
        // can take the focus.
        card.edENTERPRISE->lineEdit()->setFocus();
        QTest::keyClick(card.edENTERPRISE->lineEdit(), Qt::Key_Delete);
        EXPECT_TRUE(ds.editing());
        EXPECT_TRUE(ds.field("ENTERPRISE_ID").isNull());
        EXPECT_TRUE(ds.field("ENTERPRISE").isNull() || ds.field("ENTERPRISE").asString().isEmpty());
        // The owner was saved further up, so cancelling brings back kCoop and not the NULL the
        // test began with.
        ds.cancel();
        EXPECT_EQ(ds.field("ENTERPRISE_ID").asInt64(), kCoop);
    });
    EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
}

TEST_F(DocResolutionCard, TheTypeIsPickedInTheFlatGuideOfDocumentTypes)
{
    insertDocument(kDoc, 0, 0, "n", {}, 2);
    ScriptedMessages messages;
    // Answers the guide when it shows: picks `pick` (0: cancels; -1: OK on what it lists).
    QString caption;
    // Must be called before pickType, which does not return until the guide closes; the queued
    // answer runs while the guide is waiting. If no guide is shown it does nothing.
    auto answerGuide = [&caption](qint64 pick) {
        QTimer::singleShot(0, [&caption, pick] {
            reference::TfSimple_Guide_Form& guide = reference::fSimple_Guide_Form();
            if (!guide.isVisible()) return;
            caption = guide.windowTitle();
            // The guide lists the data module's dstDoc_Type, so moving that dataset to a row
            // selects it for OK.
            if (pick > 0) core::DM().dataSet("dstDoc_Type")->locate("ID", pick);
            if (pick != 0) guide.accept();
            else guide.reject();
        });
    };
    // Passes the call on to the real guide, unlike the owner test, which puts its own function in
    // the guide's place. The entry's second string has no counterpart in ShowSimpleGuide and is
    // dropped.
    test::ScopedEntry guide(forms::entry::SimpleGuide,
                            forms::GuideEntry([](double& id, ui::DataSource* list, const QString& title, const QString&,
                                                 bool showOK) { return reference::ShowSimpleGuide(id, list, title, showOK); }));
    double entry = 0;
    withCard(entry, false, [&](TfDoc_Resolution& card) {
        db::DataSet& ds = card.dstDoc_Resolution();
        ASSERT_TRUE(ds.locate("ID", kDoc));
        // A cancelled guide must not even open an edit, so there is nothing to save afterwards.
        answerGuide(0);
        card.pickType();
        EXPECT_EQ(caption, "Вид документа (ОКУД)");
        EXPECT_FALSE(ds.editing());

        answerGuide(3);
        card.pickType();
        EXPECT_TRUE(ds.editing());
        EXPECT_EQ(ds.field("DOC_TYPE_ID").asInt64(), 3);
        EXPECT_EQ(ds.field("DOC_TYPE").asString(), "Договор аренды");
        EXPECT_EQ(value(kDoc, "DOC_TYPE_ID").toLongLong(), 2); // pending until saved
        // Returns to the stored type 2, the value the empty pick below must leave in place.
        ds.cancel();

        // Every type hidden: OK on the empty guide hands back -1, which is written nowhere.
        exec("update T_DOC_TYPE set IS_VISIBLE = 0");
        answerGuide(-1);
        card.pickType();
        EXPECT_FALSE(ds.editing());
        EXPECT_EQ(ds.field("DOC_TYPE_ID").asInt64(), 2);
        exec("update T_DOC_TYPE set IS_VISIBLE = 1");
        if (ds.editing()) ds.cancel(); // a failed check must not leave the card asking at close
    });
    EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
}

// Takes one document from status 0 to 1 and then archives it. Each step asks for confirmation,
// hence two scripted answers.
TEST_F(DocResolutionCard, StatusMenuConfirmsArchivesAndPositions)
{
    insertDocument(kDoc, 0, 0, "n");
    ScriptedMessages messages;
    messages.answerYes().answerYes();
    double entry = kDoc;
    withCard(entry, false, [&](TfDoc_Resolution& card) {
        db::DataSet& ds = card.dstDoc_Resolution();
        // The menu is on the status text only.
        EXPECT_EQ(card.dbtStatus->contextMenuPolicy(), Qt::CustomContextMenu);
        EXPECT_NE(card.grDoc_Resolution_List->contextMenuPolicy(), Qt::CustomContextMenu);
        // prepare sets the items for the row's current status, so it is run again after the
        // change. At status 0 only the first of the two is enabled, at status 1 only the second.
        ASSERT_TRUE(card.statusMenu().prepare(ds));
        EXPECT_TRUE(card.statusMenu().itStatus1->isEnabled());
        EXPECT_FALSE(card.statusMenu().itStatus2->isEnabled());
        card.statusMenu().itStatus1->trigger();
        // Every document listed, on the confirmed one.
        EXPECT_FALSE(card.bAll->isEnabled());
        // The card was opened on one document; after the change it lists them all, the two of the
        // demo and this one.
        EXPECT_GE(ds.recordCount(), 3);
        EXPECT_EQ(current(card), kDoc);
        EXPECT_EQ(card.dbtStatus->text(), "Подтвержденный");

        ASSERT_TRUE(card.statusMenu().prepare(ds));
        EXPECT_FALSE(card.statusMenu().itStatus1->isEnabled());
        EXPECT_TRUE(card.statusMenu().itStatus2->isEnabled());
        card.statusMenu().itStatus2->trigger();
        EXPECT_EQ(current(card), kDoc); // the live row the procedure hands back
        EXPECT_EQ(ds.field("STATUS").asInt(), 1);
    });
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Confirm), (QStringList{kIrreversible, kIrreversible}));
    // Archiving leaves a copy with status 3 that names the document in INTERNAL_ID, while the
    // document itself keeps its ID and status 1.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_ENTERPRISE_DOC where INTERNAL_ID = %1 and STATUS = 3").arg(kDoc)).toInt(), 1);
}

TEST_F(DocResolutionCard, AnyOtherUserFilesARequestOnAConfirmedDocument)
{
    insertDocument(kDoc, 2, 0, "n");
    // On the document's own table the role gets access type 1 only. The entries for T_CALLS and
    // G_CALLS are there for the request, which is a new row in T_CALLS.
    actWith({{"T_ENTERPRISE_DOC", 1}, {"T_ENTERPRISE", 1}, {"T_DOC_TYPE", 1}, {"T_CALLS", 2}, {"G_CALLS", 5}});
    ScriptedMessages messages;
    messages.answerYes();
    double entry = kDoc;
    withCard(entry, false, [&](TfDoc_Resolution& card) {
        ASSERT_TRUE(card.statusMenu().prepare(card.dstDoc_Resolution()));
        EXPECT_FALSE(card.statusMenu().itStatus1->isEnabled());
        EXPECT_FALSE(card.statusMenu().itStatus2->isEnabled());
        ASSERT_TRUE(card.statusMenu().itStatus3->isEnabled());
        // Queued before the item is triggered, because the message form holds up the call until it
        // is closed. The request is expected in T_CALLS even though the form is rejected.
        QTimer::singleShot(0, [] { core::fMessage().reject(); });
        card.statusMenu().itStatus3->trigger();
    });
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Confirm), QStringList{kIrreversible});
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_CALLS where TABLE_NAME = 'T_ENTERPRISE_DOC' and OBJECT_ID = %1").arg(kDoc)).toInt(), 1);
    // Filing the request does not change the document; its status stays 2.
    EXPECT_EQ(value(kDoc, "STATUS").toInt(), 2);
}

namespace {

// Adds three documents to the card's fixture. Both by number and by series they run 9000000002,
// 9000000003, 9000000001, which is not their order by ID, so a search that ignored the ticked
// order would be noticed.
class DocResolutionSearch : public DocResolutionCard {
protected:
    void SetUp() override
    {
        DocResolutionCard::SetUp();
        // The first two share a date, the first and third a type, and the third has no notes, so a
        // search by each of these fields finds a different set.
        insertDocument(9000000001, 0, 0, "A-3", "ВВ", 3, QDate(2021, 7, 8), "Первичный");
        insertDocument(9000000002, 0, 0, "A-1", "АА", 2, QDate(2021, 7, 8), "повторный");
        insertDocument(9000000003, 0, 0, "A-2", "ББ", 3, QDate(2022, 1, 1));
    }
    // Sets the field and the text only where they differ. A repeated call with the same arguments
    // therefore just clicks the button again, which is how hits moves on to the next find.
    static void find(TfDoc_Resolution& card, int field, const QString& text)
    {
        forms::ListSortSearch& p = card.searchPanel();
        if (p.findBox()->currentIndex() != field) p.findBox()->setCurrentIndex(field);
        if (p.findEdit()->text() != text) p.findEdit()->setText(text);
        p.findButton()->click();
    }
    // Every hit of a search, in the order it steps through them (test documents only).
    static std::vector<qint64> hits(TfDoc_Resolution& card, int field, const QString& text)
    {
        // Stops when the panel is no longer stepping, that is, after the last hit. Ten rounds is a
        // bound, so that a search that never ended would fail the comparison and not hang the
        // test. Finds with lower IDs are the demo's and are left out.
        std::vector<qint64> out;
        for (int i = 0; i < 10; ++i) {
            find(card, field, text);
            if (!card.searchPanel().stepping()) break;
            if (current(card) >= 9000000001) out.push_back(current(card));
        }
        return out;
    }
};

// Positions in the panel's field box, counted from 0. Position 5 has no name because no test here
// searches by it.
constexpr int kNum = 0, kSeria = 1, kDate = 2, kType = 3, kOwner = 4, kNotes = 6;

} // namespace

TEST_F(DocResolutionSearch, FieldsMatchAnywhereWithoutCaseAndStepInTheTickedOrder)
{
    struct Case { int sortItem; int field; const char* text; std::vector<qint64> hits; };
    const std::vector<Case> cases = {
        // "Серия" ticked alone orders the hits by series.
        {1, kNum, "a-", {9000000002, 9000000003, 9000000001}},
        {0, kNum, "a-", {9000000002, 9000000003, 9000000001}}, // by number
        {1, kType, "аренд", {9000000003, 9000000001}},        // the type's name, lower case
        {1, kOwner, "рассвет", {9000000002, 9000000003, 9000000001}},
        {0, kNotes, "ВТОР", {9000000002}},
        {0, kDate, "8.7.2021", {9000000002, 9000000001}},
        {1, kSeria, "б", {9000000003}},
    };
    // Some of the cases traced: "ВТОР" is found inside "повторный" but not in "Первичный";
    // "8.7.2021" matches without leading zeros and gives A-1 before A-3; "рассвет" matches all
    // three, since they share one owner.
    for (const Case& c : cases) {
        ScriptedMessages messages;
        double entry = 0;
        withCard(entry, false, [&](TfDoc_Resolution& card) {
            card.searchPanel().orderBox()->setChecked(c.sortItem, true);
            EXPECT_EQ(hits(card, c.field, c.text), c.hits) << c.text;
        });
        // Running past the last hit is reported once per search. The text differs from the one for
        // a search that finds nothing, checked at the end of this test.
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Info), QStringList{"Поиск завершен"}) << c.text;
    }
    // The sort items stand for the list's columns: "Статус" is the tenth.
    ScriptedMessages messages;
    double entry = 0;
    withCard(entry, false, [&](TfDoc_Resolution& card) {
        ASSERT_EQ(card.searchPanel().orderBox()->count(), 10);
        // Items count from 0 and SQL columns from 1, so item 9 becomes "Order by 10 ". The order
        // is ascending, which puts the highest status on the last row.
        card.searchPanel().orderBox()->setChecked(9, true);
        card.searchPanel().orderButton()->click();
        EXPECT_TRUE(card.dstDoc_Resolution().selectSql().endsWith("Order by 10 "));
        card.dstDoc_Resolution().last();
        EXPECT_EQ(card.dstDoc_Resolution().field("STATUS").asInt(), 2); // the demo's confirmed one
        find(card, kNum, "нет такого");
    });
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Info), QStringList{"Объектов с такими данными не найдено"});
}

// The list can be narrowed to one document in two ways, by the entry ID and by
// ShowFoundDocResolution. A search must leave either behind and look through everything.
TEST_F(DocResolutionSearch, ASearchOnTheCardOpenedOnOneDocumentLooksAtEveryDocument)
{
    ScriptedMessages messages;
    double entry = 9000000003;
    withCard(entry, false, [&](TfDoc_Resolution& card) {
        ASSERT_EQ(card.dstDoc_Resolution().recordCount(), 1);
        // "A-1" is not the document the card was opened on, so it can only be found once the list
        // has been widened to the two demo documents and the three of the fixture.
        find(card, kNum, "a-1");
        EXPECT_EQ(current(card), 9000000002);
        EXPECT_FALSE(card.bAll->isEnabled());
        EXPECT_GE(card.dstDoc_Resolution().recordCount(), 5);

        // The extended search's callback narrows the list to its find, and leaves the way
        // back to every document open.
        card.ShowFoundDocResolution(9000000001);
        EXPECT_EQ(card.dstDoc_Resolution().recordCount(), 1);
        EXPECT_EQ(current(card), 9000000001);
        EXPECT_TRUE(card.bAll->isEnabled());
        find(card, kNum, "a-2");
        EXPECT_EQ(current(card), 9000000003);
        card.ShowFoundDocResolution(9000000001);
        // Widening the list by the button keeps the card on the document it was narrowed to.
        card.bAll->click();
        EXPECT_FALSE(card.bAll->isEnabled());
        EXPECT_EQ(current(card), 9000000001);
        EXPECT_GE(card.dstDoc_Resolution().recordCount(), 5);
    });
    // Each search here stops at its first hit, so not even the end-of-search message is expected.
    EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
}
