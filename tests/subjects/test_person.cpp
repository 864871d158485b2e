/*
 * Drives the person card, with its list of persons and the dependent lists of documents, addresses
 * and land shares, through its real entry point ShowPerson. Each card test prepares rows by SQL,
 * lets withCard run a lambda while the card is open, and then compares the collected messages, the
 * stored rows and sometimes the log with what the case allows. Most expectations turn on the
 * user's district, the row's own district, and the STATUS and IDENTIFY of person and detail. The
 * session state is shared, so SetUp sets it again for each test, and a test that changes it midway
 * must mind the order of its steps.
 */
#include "core/CoreFixture.h"
#include "core/Uni_DM.h"
#include "core/Uni_IN_LOG.h"
#include "core/StatusMenu.h"
#include "platform/db/DataSet.h"
#include "platform/ui/CheckedComboBox.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "subjects/SubjectsFixture.h"
#include "subjects/Uni_Person.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace land;
using namespace land::subjects;
using land::test::ScriptedMessages;

namespace {

constexpr qint64 kOwn = 9000000001;   // district 2, new
constexpr qint64 kOther = 9000000002; // district 3, new
const QString kOwnership = QStringLiteral("Локальный префикс пользователя не совпадает с локальным префиксом физического лица!");
// These three are the first line of a message. Where a reason is known it follows after a line
// break, as in kCannotDelete + "\n...".
const QString kCannotSave = QStringLiteral("Невозможно сохранить запись!");
const QString kCannotInsert = QStringLiteral("Невозможно вставить запись!");
const QString kCannotDelete = QStringLiteral("Невозможно удалить запись!");

// Prepares a district user with one person of the same district and one of another, and holds the
// helpers that run the card and read the tables.
class PersonCardTest : public land::test::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // The value 1 stands for the user of the region, who may change other districts' rows; one
        // test below switches to it.
        core::session().state.UserLocalPrefix = 2; // a district's user
        // Starting a new person needs this text: with it cleared, the insert is refused.
        core::session().work.WorkDistrictText = QStringLiteral("2    Северный район");
        core::createDM(core::session().transaction());
        // PendingAction hands out a reference to shared state, so a value left by an earlier test
        // is cleared here.
        core::PendingAction() = 0;
        insertPerson(kOwn, 2, 0, 0, QStringLiteral("Свой"));
        insertPerson(kOther, 3, 0, 0, QStringLiteral("Чужой"));
    }
    // Binds values by position to p0, p1 and so on, so the SQL must number its parameters in list
    // order. commitRetaining makes the row permanent while the session's transaction stays usable
    // for the card.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        db::Query q(core::session().transaction(), sql);
        for (int i = 0; i < values.size(); ++i) q.setParam(QStringLiteral("p%1").arg(i), values[i]);
        q.execute();
        core::session().transaction().commitRetaining();
    }
    void insertPerson(qint64 id, int district, int status, int identify, const QString& family)
    {
        exec("insert into T_PERSON (ID, FAMILY, NAME, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
             "values (:p0, :p1, 'Иван', :p2, date '2020-01-01', :p3, :p4)",
             {id, family, district, status, identify});
    }
    // The district is a QVariant because an address may have none: a null variant is stored as
    // NULL.
    void insertAddress(qint64 id, qint64 person, QVariant district, int status = 0, int identify = 0)
    {
        exec("insert into T_SUBJECT_ADDRESS (ID, PERSON_ID, ADDRESS_TYPE, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
             "values (:p0, :p1, 'Почтовый', :p2, date '2020-01-01', :p3, :p4)",
             {id, person, district, status, identify});
    }
    // The document gets district 2 whichever person it belongs to. When a document of kOther is
    // refused, the person's district is therefore the reason, not the document's own.
    void insertDoc(qint64 id, qint64 person)
    {
        exec("insert into T_PERSON_DOC (ID, PERSON_ID, DOC_TYPE, NUM, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
             "values (:p0, :p1, 'Паспорт', '1', 2, date '2020-01-01', 0, 0)",
             {id, person});
    }
    QVariant value(const QString& table, qint64 id, const QString& column)
    {
        return scalar(QStringLiteral("select %1 from %2 where ID = %3").arg(column, table).arg(id));
    }
    // Counts log entries for one record. The tests ask for action 4, which a delete refused
    // because of linked rows, or because of an address's district, leaves once; marking a person
    // as deleted leaves none.
    int logRows(qint64 id, int action)
    {
        return scalar(QStringLiteral("select count(*) from T_LOG_L where ID_RECORD = %1 and ACTION_ID = %2").arg(id).arg(action))
            .toInt();
    }
    // Opens the card, runs body on it, closes it with OK or Cancel and returns ShowPerson's
    // result. docId and addressId name the detail rows to be located; 0 names none.
    bool withCard(double& id, bool showOK, const std::function<void(TfPerson&)>& body, bool ok = false, double docId = 0,
                  double addressId = 0)
    {
        TfPerson& card = fPerson();
        // The timer is set before ShowPerson, which returns only when the card closes. The lambda
        // thus runs inside the card's own event loop, and its captured references are still alive
        // then.
        QTimer::singleShot(0, [&] {
            QApplication::setActiveWindow(&card);
            // Keyboard focus needs an active window, and the actions work on the focused grid, so
            // body must not start earlier.
            card.activateWindow();
            (void)QTest::qWaitForWindowActive(&card);
            body(card);
            // A pending edit would keep the card open at its close question.
            for (const auto& l : card.lists())
                if (l->dataSet().editing()) l->dataSet().cancel();
            // Only accept makes ShowPerson return true and hand the chosen person back in id.
            if (ok) card.accept();
            else card.reject();
        });
        return ShowPerson(id, showOK, docId, addressId);
    }
    // Runs an action on the list of a grid, as its shortcut does with the grid focused.
    // Shows the grid's tab (which asks about pending edits, so before any) and focuses it.
    static void focus(TfPerson& card, ui::DbGrid* grid)
    {
        // The persons' grid sits in the upper tab control, every other grid passed here in
        // PageControl2.
        QTabWidget* tabs = grid == card.grPerson ? card.PageControl : card.PageControl2;
        if (tabs->currentWidget() != grid) tabs->setCurrentWidget(grid);
        grid->setFocus();
        // Lets pending focus events arrive, so that the following action applies to this grid.
        QApplication::processEvents();
    }
    // A false result does not always mean a refusal: a declined question, and a delete that merely
    // drops an unsaved new row, return false too. The messages tell these apart.
    bool trigger(TfPerson& card, ui::DbGrid* grid, ui::DataSetAction a)
    {
        focus(card, grid);
        return card.actions().trigger(a);
    }
    // Looks the row up with locate, so a successful check also makes that row current and the
    // detail lists follow it. Check the current row before calling this, not after.
    static bool listed(db::DataSet& ds, qint64 id) { return ds.active() && ds.locate("ID", id); }
};

} // namespace

TEST_F(PersonCardTest, EntryListsEveryDistrictAndLocatesTheNamedDetails)
{
    // Two addresses and two documents each, with the second one asked for below: finding it shows
    // that the row was located and is not just the first in the list.
    insertAddress(9100000001, kOther, 3);
    insertAddress(9100000002, kOther, 3);
    insertDoc(9200000001, kOther);
    insertDoc(9200000002, kOther);
    ScriptedMessages messages;

    double id = 0;
    // The card is closed with Cancel, so the result is false and id keeps its 0.
    EXPECT_FALSE(withCard(id, false, [&](TfPerson& card) {
        EXPECT_TRUE(listed(card.dstPerson(), kOwn));
        EXPECT_TRUE(listed(card.dstPerson(), kOther));
        EXPECT_FALSE(card.bAll->isEnabled());
        EXPECT_TRUE(card.bLocal_Prefix->isEnabled());
        // The working district's name, after the first blank of its separator.
        EXPECT_EQ(card.bLocal_Prefix->text(), QStringLiteral("Показать записи    Северный район"));
        EXPECT_EQ(card.windowTitle(), QStringLiteral("Физическое лицо"));
        // Another call while the card is shown returns at once.
        double nested = 5;
        EXPECT_FALSE(ShowPerson(nested, true, 0, 0));
        EXPECT_EQ(nested, 5);
    }));
    EXPECT_EQ(id, 0);

    // A person of another district is shown, not narrowed away; both detail rows are located
    // and the addresses are the tab shown.
    id = kOther;
    EXPECT_TRUE(withCard(id, true, [&](TfPerson& card) {
        // Entering with a person restricts the list to that one row, and bAll is enabled to lift
        // the restriction.
        EXPECT_EQ(card.dstPerson().recordCount(), 1);
        EXPECT_TRUE(card.bAll->isEnabled());
        EXPECT_EQ(card.dstPerson_Doc().field("ID").asInt64(), 9200000002);
        EXPECT_EQ(card.dstPerson_Address().field("ID").asInt64(), 9100000002);
        EXPECT_EQ(card.PageControl2->currentWidget(), card.grAddress);
    }, true, 9200000002, 9100000002));
    // IDs travel as double. Values of this size are far below 2^53, so the comparison is exact.
    EXPECT_EQ(id, static_cast<double>(kOther));

    // The documents alone: their tab.
    id = kOther;
    // An address of 0 names no address, so the documents' tab decides.
    withCard(id, true, [&](TfPerson& card) {
        EXPECT_EQ(card.PageControl2->currentWidget(), card.grDoc);
        EXPECT_EQ(card.dstPerson_Doc().field("ID").asInt64(), 9200000002);
    }, false, 9200000002, 0);
    EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
}

TEST_F(PersonCardTest, DistrictButtonNarrowsAndSortAndSearchKeepTheNarrowing)
{
    ScriptedMessages messages;
    double id = 0;
    withCard(id, false, [&](TfPerson& card) {
        ASSERT_TRUE(card.dstPerson().locate("ID", kOwn));
        // Narrowing flips the two buttons: the district button goes off and bAll on. The checks
        // below read this pair as the state of the list.
        card.bLocal_Prefix->click();
        EXPECT_FALSE(card.bLocal_Prefix->isEnabled());
        EXPECT_TRUE(card.bAll->isEnabled());
        EXPECT_FALSE(listed(card.dstPerson(), kOther));
        ASSERT_TRUE(listed(card.dstPerson(), kOwn));

        // A sort keeps the user's district and leaves "Показать все записи" on.
        card.searchPanel().orderBox()->setChecked(0, true);
        // Sorting runs the select again, and the district condition has to survive that.
        card.searchPanel().sort();
        EXPECT_FALSE(listed(card.dstPerson(), kOther));
        EXPECT_TRUE(listed(card.dstPerson(), kOwn));
        EXPECT_TRUE(card.bAll->isEnabled());
        EXPECT_FALSE(card.bLocal_Prefix->isEnabled());

        // A search over the narrowed list searches the district, without widening it.
        card.searchPanel().findBox()->setCurrentIndex(0);
        // The family name exists only in district 3 and is typed in lower case. A search that
        // widened the list would find it; within the district it must end in the one message
        // checked at the end.
        card.searchPanel().findEdit()->setText(QStringLiteral("чужой"));
        card.searchPanel().search();
        EXPECT_FALSE(listed(card.dstPerson(), kOther));
        EXPECT_TRUE(card.bAll->isEnabled());

        // "Показать все записи": every district again, positioned on the remembered person.
        ASSERT_TRUE(card.dstPerson().locate("ID", kOwn));
        card.bAll->click();
        EXPECT_TRUE(card.bLocal_Prefix->isEnabled());
        EXPECT_FALSE(card.bAll->isEnabled());
        // Read before the listed call below, which moves the current row to kOther.
        EXPECT_EQ(card.dstPerson().field("ID").asInt64(), kOwn);
        EXPECT_TRUE(listed(card.dstPerson(), kOther));

        // Unnarrowed, a sort lists every district and turns "Показать все записи" off.
        card.searchPanel().orderBox()->setChecked(0, true);
        card.searchPanel().sort();
        EXPECT_TRUE(listed(card.dstPerson(), kOther));
        EXPECT_FALSE(card.bAll->isEnabled());
    });
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Info), QStringList{"Людей с такими данными не найдено"});
}

TEST_F(PersonCardTest, ChangesOutsideTheUsersDistrictAreRefusedUnlessTheUserIsOfTheRegion)
{
    // The number of the enumerator appears in failure texts: "3 district" is InsertDoc by the
    // district's user.
    enum What { SavePerson, DeletePerson, InsertAddress, InsertDoc, SaveAddress, DeleteDoc };
    struct Case { What what; bool regional; };
    // The order matters, because the cases share the same rows. The refused saves come before the
    // region's successful ones; the other way round, the stored "новое" would make a refused save
    // look as if it had been written.
    const Case cases[] = {{SavePerson, false}, {DeletePerson, false}, {InsertAddress, false}, {InsertDoc, false},
                          {SaveAddress, false}, {DeleteDoc, false}, {SavePerson, true}, {DeletePerson, true},
                          {InsertAddress, true}, {SaveAddress, true}};
    insertAddress(9100000001, kOther, 3);
    insertDoc(9200000001, kOther);
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.what) + (c.regional ? " regional" : " district");
        // Set in every round, since SetUp runs once for the whole test and not once per case.
        core::session().state.UserLocalPrefix = c.regional ? 1 : 2;
        ScriptedMessages messages;
        if (c.what == DeletePerson && c.regional) messages.answerNo();
        double id = 0;
        withCard(id, false, [&](TfPerson& card) {
            ASSERT_TRUE(card.dstPerson().locate("ID", kOther));
            switch (c.what) {
            case SavePerson:
                // The grid is focused before the edit begins, because changing tabs with an edit
                // pending would raise a question.
                focus(card, card.grPerson);
                card.dstPerson().edit();
                card.dstPerson().field("BIRTHPLACE").setValue(QStringLiteral("новое"));
                EXPECT_EQ(trigger(card, card.grPerson, ui::DataSetAction::Post), c.regional) << what;
                break;
            case DeletePerson: EXPECT_FALSE(trigger(card, card.grPerson, ui::DataSetAction::Delete)); break;
            case InsertAddress:
                EXPECT_EQ(trigger(card, card.grAddress, ui::DataSetAction::Insert), c.regional) << what;
                if (card.dstPerson_Address().editing()) card.dstPerson_Address().cancel();
                break;
            // The table has no regional case for documents, so the expected result is fixed here,
            // as it is for DeleteDoc.
            case InsertDoc: EXPECT_FALSE(trigger(card, card.grDoc, ui::DataSetAction::Insert)); break;
            case SaveAddress:
                focus(card, card.grAddress);
                ASSERT_TRUE(card.dstPerson_Address().locate("ID", 9100000001LL));
                card.dstPerson_Address().edit();
                card.dstPerson_Address().field("NOTES").setValue(QStringLiteral("новое"));
                EXPECT_EQ(trigger(card, card.grAddress, ui::DataSetAction::Post), c.regional) << what;
                break;
            case DeleteDoc: EXPECT_FALSE(trigger(card, card.grDoc, ui::DataSetAction::Delete)); break;
            }
        });
        QStringList expected;
        // The region's user passes the district check; the person's address then holds it.
        if (c.what == DeletePerson && c.regional) expected << kCannotDelete + "\nУдаление невозможно: есть связанные записи";
        // A refusal by district names the district first. Save and insert then add their own
        // general message, while a delete stops after the first.
        if (!c.regional) {
            expected << kOwnership;
            if (c.what == SavePerson || c.what == SaveAddress) expected << kCannotSave;
            if (c.what == InsertAddress || c.what == InsertDoc) expected << kCannotInsert;
        }
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), expected) << what;
        // A refused delete asks nothing and leaves no log row.
        if (c.what == DeletePerson && !c.regional) {
            EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Confirm).isEmpty());
            EXPECT_EQ(logRows(kOther, 4), 0);
        }
        // The table is read after the card has closed, so this shows what was stored and not what
        // was typed.
        const QString birthplace = value("T_PERSON", kOther, "BIRTHPLACE").toString();
        if (c.what == SavePerson) {
            // Compares two truth values: the new text must be there for the region's user and must
            // be missing for the district's.
            EXPECT_EQ(birthplace == QStringLiteral("новое"), c.regional) << what;
        }
        if (c.what == SaveAddress) {
            const bool saved = value("T_SUBJECT_ADDRESS", 9100000001, "NOTES").toString() == QStringLiteral("новое");
            EXPECT_EQ(saved, c.regional) << what;
        }
    }
}

TEST_F(PersonCardTest, ANewPersonMayBeStartedWhileAPersonOfAnotherDistrictIsCurrent)
{
    ScriptedMessages messages;
    double id = 0;
    qint64 created = 0;
    withCard(id, false, [&](TfPerson& card) {
        ASSERT_TRUE(card.dstPerson().locate("ID", kOther));
        // The district check must look at the new row and not at the current person, who belongs
        // to district 3.
        ASSERT_TRUE(trigger(card, card.grPerson, ui::DataSetAction::Insert));
        card.dstPerson().field("FAMILY").setValue(QStringLiteral("Новиков"));
        // The ID is assigned as soon as the row is started. It is kept outside the lambda to find
        // the stored row after the card has closed.
        created = card.dstPerson().field("ID").asInt64();
        // The new person takes the user's district, not that of the person who was current.
        EXPECT_EQ(card.dstPerson().field("LOCAL_PREFIX").asInt(), 2);
        EXPECT_TRUE(trigger(card, card.grPerson, ui::DataSetAction::Post));
    });
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(value("T_PERSON", created, "FAMILY").toString(), QStringLiteral("Новиков"));
}

TEST_F(PersonCardTest, APersonWithLiveDetailsOrHolderRowsIsNeverDeletedWhateverItsState)
{
    // What hangs on the person: nothing, a live address, a live holder row, an archived address
    // copy (history, which holds nothing back), an address marked deleted.
    enum Detail { None, Address, Holder, ArchivedAddress, DeletedAddress };
    // Gone means the row is removed from the table, Marked that it stays with IDENTIFY 3, Refused
    // that it is left as it was.
    enum Outcome { Gone, Marked, Refused };
    struct Case { int status; int identify; Detail detail; Outcome outcome; };
    // Without live details, a person with status 0 and identify 0 is removed, and one with 1 and 1
    // is marked. A live address or holder row leads to Refused in each listed combination, while
    // an archived or deleted address changes nothing.
    const Case cases[] = {
        {1, 1, None, Marked},           {0, 0, None, Gone},
        {1, 2, Address, Refused},       {0, 0, Address, Refused},   {0, 1, Holder, Refused}, {0, 0, Holder, Refused},
        {1, 1, ArchivedAddress, Marked}, {0, 0, ArchivedAddress, Gone}, {0, 0, DeletedAddress, Gone},
    };
    qint64 person = 9000000010;
    for (const Case& c : cases) {
        // Each case gets a person of its own, since the earlier ones may be removed or marked. The
        // detail's ID is derived from it: person 9000000011 has detail 9100000011.
        ++person;
        const qint64 detail = person + 100000000;
        insertPerson(person, 2, c.status, c.identify, QStringLiteral("Лицо%1").arg(person % 100));
        // The last two arguments are status and identify. Status 3 makes the archived copy and
        // identify 3 the deleted address, as the next two lines show.
        if (c.detail == Address) insertAddress(detail, person, 2, 1, 1);
        if (c.detail == ArchivedAddress) insertAddress(detail, person, 2, 3, 0);
        if (c.detail == DeletedAddress) insertAddress(detail, person, 2, 0, 3);
        if (c.detail == Holder)
            exec("insert into T_RIGHT_OWNER (ID, LAND_RIGHT_ID, PERSON_ID, SHARE_NUMERATOR, SHARE_DENOMINATOR, LOCAL_PREFIX, "
                 "BEGIN_DATE, STATUS, IDENTIFY) values (:p0, 2000000001, :p1, 1, 4, 2, date '2020-01-01', 0, 0)",
                 {detail, person});
        const std::string what = QStringLiteral("status %1 identify %2 detail %3").arg(c.status).arg(c.identify).arg(c.detail).toStdString();
        ScriptedMessages messages;
        // Every question would be answered with yes, so a refused person survives because of the
        // check and not because of the answer.
        messages.answerYes();
        double id = 0;
        withCard(id, false, [&](TfPerson& card) {
            card.bLocal_Prefix->click(); // narrowed: a marking widens it again, a refusal keeps it
            ASSERT_TRUE(card.dstPerson().locate("ID", person)) << what;
            // The result is not looked at here; list, table, log and messages below decide each
            // case.
            trigger(card, card.grPerson, ui::DataSetAction::Delete);
            EXPECT_EQ(listed(card.dstPerson(), person), c.outcome == Refused) << what;
            if (c.outcome != Gone) {
                // kOther is of district 3 and can be listed only if the narrowing was lifted. For
                // a removed person the test leaves this open.
                EXPECT_EQ(listed(card.dstPerson(), kOther), c.outcome == Marked) << what;
            }
        });
        const QStringList errors = messages.texts(ScriptedMessages::Kind::Error);
        switch (c.outcome) {
        // No row is left to select, so the value is null.
        case Gone: EXPECT_TRUE(value("T_PERSON", person, "ID").isNull()) << what; break;
        case Marked:
            EXPECT_EQ(value("T_PERSON", person, "IDENTIFY").toInt(), 3) << what;
            EXPECT_EQ(logRows(person, 4), 0) << what;
            break;
        case Refused:
            // A refusal keeps the old IDENTIFY, asks nothing and leaves one log entry.
            EXPECT_EQ(value("T_PERSON", person, "IDENTIFY").toInt(), c.identify) << what;
            EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Confirm).isEmpty()) << what;
            EXPECT_EQ(logRows(person, 4), 1) << what;
            break;
        }
        EXPECT_EQ(errors, c.outcome == Refused ? QStringList{kCannotDelete + "\nУдаление невозможно: есть связанные записи"}
                                               : QStringList{})
            << what;
        // The detail is never touched.
        if (c.detail == Address || c.detail == ArchivedAddress || c.detail == DeletedAddress) {
            EXPECT_FALSE(value("T_SUBJECT_ADDRESS", detail, "ID").isNull()) << what;
        }
        if (c.detail == Holder) {
            // Holder rows are checked by value: IDENTIFY must still be 0, so the row was neither
            // removed nor marked.
            EXPECT_EQ(value("T_RIGHT_OWNER", detail, "IDENTIFY").toInt(), 0) << what;
        }
    }
}

TEST_F(PersonCardTest, DetailRowsNeedAnOpenPersonAndAnAddressOfTheUsersDistrict)
{
    constexpr qint64 kConfirmed = 9000000021;
    // Status 2 makes this person confirmed. The person and the address are both of the user's
    // district, so only the status can cause the refusals at the end.
    insertPerson(kConfirmed, 2, 2, 0, QStringLiteral("Подтвержденный"));
    // Addresses of the user's own person: of another district, of the region, of none, its own.
    struct Case { qint64 address; QVariant district; bool allowed; };
    // District 3 is foreign to the user and refused. District 1 is the region, null belongs to no
    // district and 2 is the user's own; all three are allowed.
    const Case cases[] = {{9100000031, 3, false}, {9100000032, 1, true}, {9100000033, QVariant(), true},
                          {9100000034, 2, true}};
    // Inserted with identify 1, so that a successful save can be seen in its change to 2.
    for (const Case& c : cases) insertAddress(c.address, kOwn, c.district, 0, 1);
    insertAddress(9100000041, kConfirmed, 2);

    for (const Case& c : cases) {
        const std::string what = std::to_string(c.address);
        ScriptedMessages messages;
        // Scripted only where a question is expected; for the foreign address the refusal has to
        // come before any question.
        if (c.allowed) messages.answerNo(); // the delete's question
        double id = kOwn;
        withCard(id, false, [&](TfPerson& card) {
            focus(card, card.grAddress);
            ASSERT_TRUE(card.dstPerson_Address().locate("ID", c.address));
            card.dstPerson_Address().edit();
            card.dstPerson_Address().field("NOTES").setValue(QStringLiteral("новое"));
            EXPECT_EQ(trigger(card, card.grAddress, ui::DataSetAction::Post), c.allowed) << what;
            ASSERT_TRUE(card.dstPerson_Address().locate("ID", c.address));
            // False in both situations: the allowed delete is declined by the scripted answer and
            // the foreign one is refused. The message counts below separate the two.
            EXPECT_FALSE(trigger(card, card.grAddress, ui::DataSetAction::Delete));
        });
        // Saved with IDENTIFY 1 -> 2, or refused without a message of its own.
        EXPECT_EQ(value("T_SUBJECT_ADDRESS", c.address, "NOTES").toString() == QStringLiteral("новое"), c.allowed) << what;
        EXPECT_EQ(value("T_SUBJECT_ADDRESS", c.address, "IDENTIFY").toInt(), c.allowed ? 2 : 1) << what;
        // Only the general messages appear here, without the district text that a person of
        // another district gets.
        const QStringList refused{kCannotSave, kCannotDelete};
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), c.allowed ? QStringList() : refused) << what;
        // The delete of an address of another district asks nothing and is logged as refused.
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Confirm).size(), c.allowed ? 1 : 0) << what;
        if (!c.allowed) {
            EXPECT_EQ(logRows(c.address, 4), 1) << what;
        }
    }

    // A confirmed person's details can be neither added, saved nor deleted.
    ScriptedMessages messages;
    // With yes scripted, a delete that was wrongly let through would really change the address and
    // show up in the table checks below.
    messages.answerYes();
    double id = kConfirmed;
    withCard(id, false, [&](TfPerson& card) {
        EXPECT_FALSE(trigger(card, card.grAddress, ui::DataSetAction::Insert));
        EXPECT_FALSE(trigger(card, card.grDoc, ui::DataSetAction::Insert));
        focus(card, card.grAddress);
        ASSERT_TRUE(card.dstPerson_Address().locate("ID", 9100000041LL));
        card.dstPerson_Address().edit();
        card.dstPerson_Address().field("NOTES").setValue(QStringLiteral("новое"));
        EXPECT_FALSE(trigger(card, card.grAddress, ui::DataSetAction::Post));
        EXPECT_FALSE(trigger(card, card.grAddress, ui::DataSetAction::Delete));
    });
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error),
              (QStringList{kCannotInsert, kCannotInsert, kCannotSave, kCannotDelete}));
    // Neither the note nor the status of the address may have changed.
    EXPECT_TRUE(value("T_SUBJECT_ADDRESS", 9100000041, "NOTES").isNull());
    EXPECT_EQ(value("T_SUBJECT_ADDRESS", 9100000041, "STATUS").toInt(), 0);
}

TEST_F(PersonCardTest, DetailListsFollowThePersonAndTheLandSharesAreReadOnly)
{
    insertAddress(9100000001, kOwn, 2);
    ScriptedMessages messages;
    double id = 0;
    withCard(id, false, [&](TfPerson& card) {
        // The demo person holds half of plot :15.
        ASSERT_TRUE(card.dstPerson().locate("ID", 2000000001LL));
        // The detail lists are reloaded by the move itself; nothing in the test opens them.
        ASSERT_TRUE(card.dstPerson_Land().active());
        ASSERT_EQ(card.dstPerson_Land().recordCount(), 1);
        EXPECT_EQ(card.dstPerson_Land().field("CAD_NUM").asString(), QStringLiteral("99:01:0010101:15"));
        EXPECT_EQ(card.dstPerson_Land().field("SHARE_DENOMINATOR").asInt(), 2);
        EXPECT_EQ(card.dstPerson_Land().field("lpStatus").asString(), QStringLiteral("Подтвержденный"));
        EXPECT_EQ(card.dstPerson_Doc().recordCount(), 1);
        EXPECT_EQ(card.dstPerson_Address().recordCount(), 1);
        // No other person's details remain after a move.
        ASSERT_TRUE(card.dstPerson().locate("ID", kOwn));
        // kOwn has an address but no share and no document, so rows of the demo person left behind
        // would show up here.
        EXPECT_TRUE(card.dstPerson_Land().isEmpty());
        EXPECT_TRUE(card.dstPerson_Doc().isEmpty());
        ASSERT_EQ(card.dstPerson_Address().recordCount(), 1);
        EXPECT_EQ(card.dstPerson_Address().field("ID").asInt64(), 9100000001);
        // Nothing is written through the land shares.
        ASSERT_TRUE(card.dstPerson().locate("ID", 2000000001LL));
        // The shares' grid offers the same actions as the others, so each one has to be refused
        // for this list.
        EXPECT_FALSE(trigger(card, card.grLand, ui::DataSetAction::Insert));
        EXPECT_FALSE(trigger(card, card.grLand, ui::DataSetAction::Delete));
        // The list has no delete statement at all, so even a delete that got past the action could
        // not write through it.
        EXPECT_TRUE(card.dstPerson_Land().deleteSql().isEmpty());
    });
    // Refused before anything is asked.
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), (QStringList{kCannotInsert, kCannotDelete}));
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Confirm).isEmpty());
    // Count and IDENTIFY together show that the share was neither removed nor marked as deleted.
    EXPECT_EQ(scalar("select count(*) from T_RIGHT_OWNER where PERSON_ID = 2000000001").toInt(), 1);
    EXPECT_EQ(value("T_RIGHT_OWNER", 2000000001, "IDENTIFY").toInt(), 0);
}

TEST_F(PersonCardTest, AddressPickersWriteWhatWasPickedAndNeverAnEmptyPick)
{
    insertAddress(9100000001, kOwn, 2);
    // The text comes from the server's own procedure for plan 5, the value picked later, and not
    // from a literal that would break when the demo data changes.
    const QString planText = scalar("select ADDRESS_STRING from PR_ADDRESS_STRING(5)").toString();
    // An empty text would let the comparisons below succeed without anything having been filled
    // in.
    ASSERT_FALSE(planText.isEmpty());
    const QString country = scalar("select SHORT_NAME from T_COUNTRY where ID = 1").toString();
    ScriptedMessages messages;
    double id = kOwn;
    double planPick = -1, countryPick = -1;
    // Replaces the address plan's entry while this object lives. Returning true means OK was
    // pressed, even when pick holds no row.
    test::ScopedEntry plan(forms::entry::AddressPlan, forms::CardEntry([&](double& pick, bool showOK, const QList<double>&) {
        EXPECT_TRUE(showOK);
        pick = planPick;
        return true;
    }));
    // The same for the country guide, whose entry reports OK as 1. It also checks that the card
    // passes a list and the right caption.
    test::ScopedEntry countries(forms::entry::SimpleGuide,
                          forms::GuideEntry([&](double& pick, ui::DataSource* list, const QString& caption, const QString&, bool) {
                              EXPECT_EQ(caption, QStringLiteral("Страна мира (ОКСМ)"));
                              EXPECT_NE(list, nullptr);
                              pick = countryPick;
                              return 1;
                          }));
    withCard(id, false, [&](TfPerson& c) {
        db::DataSet& ads = c.dstPerson_Address();
        focus(c, c.grAddress);
        ASSERT_TRUE(ads.locate("ID", 9100000001LL));
        // OK over an empty list names nothing.
        c.pickAddress();
        c.pickCountry();
        // Had an empty pick been written, the row would now be in edit state with -1 as its
        // reference.
        EXPECT_FALSE(ads.editing());
        EXPECT_TRUE(ads.field("ADDRESS_PLAN_ID").isNull());
        planPick = 5;
        countryPick = 1;
        c.pickAddress();
        c.pickCountry();
        // Picking puts the row into edit state by itself; the test never calls edit.
        ASSERT_TRUE(ads.editing());
        EXPECT_EQ(ads.field("ADDRESS").asString(), planText);
        EXPECT_EQ(ads.field("COUNTRY").asString(), country);
        EXPECT_TRUE(trigger(c, c.grAddress, ui::DataSetAction::Post));
        // Read again after the save, with its texts.
        EXPECT_EQ(ads.field("ID").asInt64(), 9100000001);
        EXPECT_EQ(ads.field("ADDRESS").asString(), planText);
    });
    // The texts in the card are only for display. What must be stored are the two picked IDs.
    EXPECT_EQ(value("T_SUBJECT_ADDRESS", 9100000001, "ADDRESS_PLAN_ID").toLongLong(), 5);
    EXPECT_EQ(value("T_SUBJECT_ADDRESS", 9100000001, "COUNTRY_ID").toLongLong(), 1);
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << messages.texts().join("|").toStdString();
}

TEST_F(PersonCardTest, ADeleteOfANewRowOnlyDropsItInEveryList)
{
    // Every row already there is one a delete would mark (synchronised) or remove.
    exec("update T_PERSON set IDENTIFY = 1 where ID = :p0", {kOwn});
    insertAddress(9100000001, kOwn, 2, 0, 1);
    insertDoc(9200000001, kOwn);
    ScriptedMessages messages;
    double id = kOwn;
    withCard(id, false, [&](TfPerson& card) {
        // The same steps run for persons, addresses and documents. All three must drop the new row
        // without touching the row that was current before.
        for (ui::DbGrid* grid : {card.grPerson, card.grAddress, card.grDoc}) {
            const std::string what = grid->objectName().toStdString();
            db::DataSet& ds = *grid->dataSource()->dataSet();
            // Remembered before the insert, because the list has to return to exactly this row.
            const qint64 current = ds.field("ID").asInt64();
            ASSERT_TRUE(trigger(card, grid, ui::DataSetAction::Insert)) << what;
            // The delete reports false although the new row is gone: nothing was deleted from the
            // table.
            EXPECT_FALSE(trigger(card, grid, ui::DataSetAction::Delete)) << what;
            EXPECT_FALSE(ds.editing()) << what;
            EXPECT_EQ(ds.field("ID").asInt64(), current) << what;
            // The details are the current person's again.
            EXPECT_TRUE(listed(card.dstPerson_Address(), 9100000001)) << what;
            EXPECT_TRUE(listed(card.dstPerson_Doc(), 9200000001)) << what;
        }
    });
    // Dropping an unsaved row needs no question and gives no error.
    EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
    // Had the delete fallen through to the current row, the synchronised person would now be
    // marked with 3 and no longer hold 1.
    EXPECT_EQ(value("T_PERSON", kOwn, "IDENTIFY").toInt(), 1);
    EXPECT_EQ(value("T_SUBJECT_ADDRESS", 9100000001, "IDENTIFY").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from T_PERSON_DOC where ID = 9200000001").toInt(), 1);
}

TEST_F(PersonCardTest, ARefusedNewPersonLeavesTheCurrentPersonsDetailsShown)
{
    insertAddress(9100000001, kOwn, 2);
    insertDoc(9200000001, kOwn);
    ScriptedMessages messages;
    double id = kOwn;
    withCard(id, false, [&](TfPerson& card) {
        // No working district: the new person is refused.
        core::session().work.WorkDistrictText.clear();
        // The refusal comes after the insert was asked for, so the details of the current person
        // must still be there, or be back, afterwards.
        EXPECT_FALSE(trigger(card, card.grPerson, ui::DataSetAction::Insert));
        // Restored at once, since the second insert below has to succeed.
        core::session().work.WorkDistrictText = QStringLiteral("2    Северный район");
        EXPECT_EQ(card.dstPerson().field("ID").asInt64(), kOwn);
        EXPECT_TRUE(listed(card.dstPerson_Address(), 9100000001));
        EXPECT_TRUE(listed(card.dstPerson_Doc(), 9200000001));
        // A new person dropped with Cancel: the same.
        ASSERT_TRUE(trigger(card, card.grPerson, ui::DataSetAction::Insert));
        // A person not yet saved has no details, so the list is empty here and cancel has to bring
        // the old rows back.
        EXPECT_EQ(card.dstPerson_Address().recordCount(), 0);
        card.dstPerson().cancel();
        EXPECT_TRUE(listed(card.dstPerson_Address(), 9100000001));
        EXPECT_TRUE(listed(card.dstPerson_Doc(), 9200000001));
    });
    // Both errors come from the one refused insert; only their number is fixed here, not their
    // wording.
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error).size(), 2) << messages.texts().join("|").toStdString();
}

TEST_F(PersonCardTest, ABadValueIsRefusedNamingTheFieldAndTheTypedPersonStays)
{
    ScriptedMessages messages;
    double id = kOwn;
    withCard(id, false, [&](TfPerson& card) {
        // One focus call is enough for this test, so the actions are triggered directly instead of
        // through the helper.
        focus(card, card.grPerson);
        ASSERT_TRUE(card.actions().trigger(ui::DataSetAction::Insert));
        db::DataSet& ds = card.dstPerson();
        ds.field("FAMILY").setValue("Петров");
        // The database's character set has no place for the last character, and the refusal must
        // name both it and the field's label.
        ds.field("BIRTHPLACE").setValue("Пекин 中");
        EXPECT_FALSE(card.actions().trigger(ui::DataSetAction::Post));
        // The row is still a new one after the refusal, with its other fields as typed, so that
        // the user need only correct the one value.
        EXPECT_EQ(ds.state(), db::DataSetState::Insert);
        EXPECT_EQ(ds.field("FAMILY").asString(), "Петров");
        ds.field("BIRTHPLACE").setValue("Пекин");
        EXPECT_TRUE(card.actions().trigger(ui::DataSetAction::Post));
    });
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error),
              QStringList{kCannotSave + "\nПоле «Место рождения»: символ «中» не поддерживается"});
    // Exactly one row: the refused attempt stored nothing and the repeated one did not store
    // twice.
    EXPECT_EQ(scalar("select count(*) from T_PERSON where FAMILY = 'Петров' and BIRTHPLACE = 'Пекин'").toInt(), 1);
}

TEST_F(PersonCardTest, EveryListOfThePersonAsksTheLongQuestionBeforeAnArchive)
{
    // The card is not shown here. The questions are part of the status menu's setup and can be
    // read from the card as it stands.
    TfPerson& card = fPerson();
    for (db::DataSet* ds : {&card.dstPerson(), &card.dstPerson_Address(), &card.dstPerson_Doc()}) {
        const core::StatusList* list = card.statusMenu().list(ds);
        // list returns a pointer, null for a data set it does not know, so it is checked before it
        // is used below.
        ASSERT_NE(list, nullptr) << ds->name().toStdString();
        // Compared character by character, including the carriage return between the sentences.
        EXPECT_EQ(list->archiveQuestion, "Смена статуса необратима! Процесс займет некоторое время!\rПродолжить?");
        EXPECT_EQ(list->requestQuestion, "Продолжить?");
    }
}
