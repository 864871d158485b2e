// The controller's request list opens every kind of requested record in the real card that
// owns it, positioned on that record, as start-up wires the cards together.
#include "core/CoreFixture.h"
#include "core_forms/Uni_Calls.h"
#include "core/Uni_DM.h"
#include "core/Uni_IN_LOG.h"
#include "forms/CardEntries.h"
#include "forms/RecordCard.h"
#include "land/Uni_Land.h"
#include "platform/db/DataSet.h"
#include "reference/ReferenceEntries.h"
#include "subjects/SubjectsEntries.h"
#include "subjects/Uni_Find2.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace land;

namespace {

// Both tests drive real modal cards. Each starts with the card entries registered and no requests
// stored.
class CrossCallsTest : public test::CoreFixture {
protected:
    void SetUp() override
    {
        // The base comes first: the session and db_ used below depend on its set-up.
        CoreFixture::SetUp();
        core::session().state.UserLocalPrefix = 1; // the region: every district
        // The text opens with the district's number, 2, which is also the LOCAL_PREFIX given to
        // the requests inserted below.
        core::session().work.WorkDistrictText = QStringLiteral("2    Северный район");
        core::createDM(core::session().transaction());
        core::PendingAction() = 0;
        // Cards are opened through these entries, so all three groups must be registered before a
        // test asks for a card.
        reference::registerEntries();
        subjects::registerEntries();
        plots::registerEntries();
        // The first test numbers its requests from 1, so rows left in the table could collide with
        // them or mix into the list.
        db_->exec("delete from T_CALLS;");
    }
    void TearDown() override
    {
        // The request list is reached through a shared object that the fixture does not own, so
        // its data set is closed before the base tears down what it reads from.
        core::fCalls().dstCalls().close();
        CoreFixture::TearDown();
    }
    // The first live record of a table valid today, or 0.
    qint64 firstRecord(const QString& table, const QString& condition)
    {
        // A null date counts as an open bound. A blank condition becomes 1 = 1 to keep the
        // statement valid, and ordering by ID makes the choice repeatable.
        return scalar(QStringLiteral("select first 1 ID from %1 where IDENTIFY <> 3 and %2 and "
                                     "(BEGIN_DATE is null or BEGIN_DATE <= current_date) and "
                                     "(END_DATE is null or END_DATE >= current_date) order by ID")
                          .arg(table, condition.isEmpty() ? QStringLiteral("1 = 1") : condition))
            .toLongLong();
    }
};

} // namespace

// For each case a request is stored, the list is reloaded and moved to it, and the record is
// opened; a timer callback inspects the card from inside its modal loop.
TEST_F(CrossCallsTest, EveryRequestedRecordOpensInItsCardOnThatRecord)
{
    struct Case {
        const char* requestTable;
        const char* table;     // where the record is
        const char* condition; // which record: one that hangs on something
        bool notFirst = false; // the record is not its card list's first row
    };
    // A second land use and a second document of the same plot and person, after the first.
    db_->exec("insert into T_LAND_USE (ID, LAND_ID, FACTUAL_USE, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
              "select first 1 2000000901, LAND_ID, 'Вторая запись', LOCAL_PREFIX, BEGIN_DATE, 0, 0 from T_LAND_USE "
              "where IDENTIFY <> 3 order by ID;");
    // Copies the person of the lowest live document, so this person has at least two. IDENTIFY 0
    // keeps the new row visible to firstRecord.
    db_->exec("insert into T_PERSON_DOC (ID, PERSON_ID, NUM, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
              "select first 1 2000000902, PERSON_ID, '999999', LOCAL_PREFIX, BEGIN_DATE, 0, 0 from T_PERSON_DOC "
              "where PERSON_ID is not null and IDENTIFY <> 3 order by ID;");
    // The requested name and the storing table differ for addresses: T_PERSON_ADDRESS and
    // T_ENTERPRISE_ADDRESS both live in T_SUBJECT_ADDRESS and are told apart by which owner key is
    // filled. The first two cases set notFirst, since a card that merely stayed on its first row
    // would otherwise pass.
    const Case cases[] = {
        {"T_LAND_USE", "T_LAND_USE", "ID = 2000000901", true},
        {"T_PERSON_DOC", "T_PERSON_DOC", "ID = 2000000902", true},
        {"T_LAND", "T_LAND", ""},
        {"T_LAND_LOCATION", "T_LAND_LOCATION", ""},
        {"T_LAND_LOCATION_OKATO", "T_LAND_LOCATION_OKATO", ""},
        {"T_LAND_CHARACTERISTIC", "T_LAND_CHARACTERISTIC", ""},
        {"T_LAND_RIGHT", "T_LAND_RIGHT", ""},
        {"T_LAND_USE", "T_LAND_USE", ""},
        {"T_LAND_LAND_TYPE", "T_LAND_LAND_TYPE", ""},
        {"T_OBJECT", "T_OBJECT", ""},
        {"T_LAND_OBJECT", "T_LAND_OBJECT", ""},
        {"T_PERSON", "T_PERSON", ""},
        {"T_PERSON_DOC", "T_PERSON_DOC", "PERSON_ID is not null"},
        {"T_PERSON_ADDRESS", "T_SUBJECT_ADDRESS", "PERSON_ID is not null"},
        {"T_ENTERPRISE", "T_ENTERPRISE", ""},
        {"T_ENTERPRISE_CHARACTERISTIC", "T_ENTERPRISE_CHARACTERISTIC", ""},
        {"T_ENTERPRISE_DOC", "T_ENTERPRISE_DOC", "ENTERPRISE_ID is not null"},
        {"T_ENTERPRISE_ADDRESS", "T_SUBJECT_ADDRESS", "ENTERPRISE_ID is not null"},
        {"T_RIGHT", "T_RIGHT", ""},
        // A holder of the right's second plot link.
        {"T_RIGHT_OWNER", "T_RIGHT_OWNER", "ID = 2000000011"},
        {"T_RIGHT_REGISTRATION_TYPE", "T_RIGHT_REGISTRATION_TYPE", ""},
        {"T_ENTERPRISE_DOC_RIGHT", "T_ENTERPRISE_DOC_RIGHT", "ID = 2000000002"},
    };
    test::ScriptedMessages said;
    core::TfCalls& calls = core::fCalls();
    qint64 request = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requestTable);
        const qint64 record = firstRecord(QString::fromLatin1(c.table), QString::fromLatin1(c.condition));
        // With no matching record the ID would be 0 and the case would prove nothing, so the test
        // stops here.
        ASSERT_GT(record, 0);
        db::Query q(core::session().transaction(),
                    "insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, USER_ID, BEGIN_DATE, LOCAL_PREFIX, IDENTIFY) "
                    "values (:ID, :T, :O, 1000000001, current_date, 2, 0)");
        q.setParam("ID", request);
        q.setParam("T", QString::fromLatin1(c.requestTable));
        q.setParam("O", record);
        q.execute();
        // Commits the request before the list is reloaded, while retaining keeps the session's
        // transaction usable for the next case.
        core::session().transaction().commitRetaining();
        ASSERT_TRUE(calls.reload());
        // Requests of earlier cases are still in the list, so the current one is located by ID.
        // The increment prepares the next case's ID.
        ASSERT_TRUE(calls.dstCalls().locate("ID", request++));
        bool shown = false, positioned = false;
        // Must be queued before openRecord, which does not return while a modal card is open; the
        // callback then runs in that card's event loop. It captures locals of this iteration by
        // reference and so must not outlive it.
        QTimer::singleShot(0, [&] {
            auto* card = qobject_cast<forms::RecordCard*>(QApplication::activeModalWidget());
            shown = card != nullptr;
            if (!card) {
                // Some other dialog is closed so that openRecord can return: the case then fails
                // on shown instead of hanging.
                if (QWidget* other = QApplication::activeModalWidget()) other->close();
                return;
            }
            // A card holds several lists, and the record may be in any of them. Table, current row
            // and ID must all match; recNo above 0 rules out the first row where notFirst asks for
            // it.
            for (const auto& l : card->lists())
                if (l->spec().table == QLatin1String(c.table) && l->hasRow() && l->currentId() == record
                    && (!c.notFirst || l->dataSet().recNo() > 0))
                    positioned = true;
            card->reject();
        });
        calls.openRecord();
        QApplication::processEvents(); // a record that opened nothing leaves no check behind
        EXPECT_TRUE(shown);
        EXPECT_TRUE(positioned) << record;
    }
    EXPECT_TRUE(said.texts(test::ScriptedMessages::Kind::Error).isEmpty()) << said.texts().join("|").toStdString();
}

// The extended search of every card hands the chosen record back to the card that opened it,
// which then shows that record alone.
TEST_F(CrossCallsTest, TheExtendedSearchHandsTheFoundRecordBackToEveryCard)
{
    // The row counts from 1, while the form's edits count from 0: row 3 types into edits[2].
    struct Case {
        const QString* entry;
        int row; // the search form's row typed into
        const char* text;
        qint64 found;
    };
    namespace entry = forms::entry;
    const Case cases[] = {
        {&entry::Person, 1, "ёлкина", 2000000002},
        {&entry::Enterprise, 3, "", 2000000001}, // every entity: the first hit
        {&entry::Objects, 1, ":0010101:15:1", 2000000001},
        {&entry::Doc, 2, "123456", 2000000001},
        {&entry::DocResolution, 1, "000123", 2000000001},
        {&entry::Right, 3, "49", 2000000002},
    };
    core::session().state.UserLocalPrefix = 2; // the persons' search starts in the user's district
    test::ScriptedMessages said;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry->toStdString());
        qint64 shown = 0;
        int rows = 0;
        // Two nested modal windows need two timers. The outer callback runs inside the card; it
        // queues the inner one before clicking Button1, because the click does not return until
        // the search form closes.
        QTimer::singleShot(0, [&] {
            auto* card = qobject_cast<forms::RecordCard*>(QApplication::activeModalWidget());
            if (!card) return;
            QTimer::singleShot(0, [&] {
                subjects::TFormFind& find = subjects::FormFind();
                // A blank text leaves the edit untouched.
                if (c.text[0] != '\0') find.edits[static_cast<size_t>(c.row - 1)]->setText(QString::fromUtf8(c.text));
                find.search();
                // The checks run left to right, so locate is called only on an existing, open data
                // set. If the record isn't found, the form is rejected, which lets the click
                // return and the expectations below fail.
                if (find.dstFind() && find.dstFind()->active() && find.dstFind()->locate("ID", c.found)) find.bGo->click();
                else find.reject();
            });
            card->Button1->click();
            // Read after the click has returned, when the card has already taken over the search's
            // result.
            rows = card->mainList().dataSet().recordCount();
            shown = card->mainList().currentId();
            card->reject();
        });
        double id = 0;
        forms::cardEntries().showCard(*c.entry, id, false, {0, 0, 0});
        EXPECT_EQ(shown, c.found);
        // The right ID alone would also fit a card that merely moved to the record in its full
        // list; one row shows that the list was narrowed to it. If no card opened, both values are
        // still 0 and the case fails.
        EXPECT_EQ(rows, 1);
    }
    EXPECT_TRUE(said.texts(test::ScriptedMessages::Kind::Error).isEmpty()) << said.texts().join("|").toStdString();
}
