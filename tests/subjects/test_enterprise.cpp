/*
 * Drives the legal-entity card through its buttons, grids, actions and status menu, then checks
 * what the card shows and what the tables hold. Tests commit their rows with SQL, open the card
 * with a callback that runs while it is on screen, and read the tables again once it has closed.
 * ScriptedMessages supplies the answers to prompts and records their texts, so a test that uses it
 * creates it before opening the card. The tests share a global session that holds the user's
 * district, and the fixture seeds one entity inside that district and one outside it.
 */
#include "core/CoreFixture.h"
#include "core/StatusMenu.h"
#include "core/Uni_Message.h"
#include "core/Uni_DM.h"
#include "core/Uni_IN_LOG.h"
#include "forms/CardEntries.h"
#include "platform/db/DataSet.h"
#include "platform/ui/CheckedComboBox.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "subjects/SubjectsEntries.h"
#include "subjects/SubjectsFixture.h"
#include "subjects/Uni_Enterprise.h"
#include "support/ScriptedMessages.h"

#include <QAction>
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
using land::test::ScopedEntry;
using land::test::ScriptedMessages;

namespace {

// Both rows are inserted by SetUp with STATUS 0 and IDENTIFY 0. They differ in LOCAL_PREFIX, and
// the user's own prefix is 2, so changes are expected to go through on kOwn and to be refused on
// kOther.
constexpr qint64 kOwn = 9000000001;   // district 2, new
constexpr qint64 kOther = 9000000002; // district 3, new
// This text and kCannotDelete are compared as whole messages, so a change of one character in the
// card's wording breaks the tests. kHasDependants is looked for inside the joined errors and may
// be part of a longer message.
const QString kOwnership =
    QStringLiteral("Локальный префикс пользователя не совпадает с локальным префиксом юридического лица!");
const QString kCannotDelete = QStringLiteral("Невозможно удалить запись!");
const QString kHasDependants = QStringLiteral("Удаление невозможно: есть связанные записи");

// Holds the seeding, the direct table reads and the handling of the open card. Test bodies reach
// the card only while it is shown and use value() for what was really stored.
class EnterpriseCardTest : public land::test::CoreFixture {
protected:
    void SetUp() override
    {
        // The base set-up goes first, because the lines below already use the session and its
        // transaction.
        CoreFixture::SetUp();
        core::session().state.UserLocalPrefix = 2; // a district's user
        core::session().work.WorkDistrictText = QStringLiteral("2    Северный район");
        core::createDM(core::session().transaction());
        // Starts from zero whatever an earlier test left in this shared value.
        core::PendingAction() = 0;
        insertEnterprise(kOwn, 2, 0, 0, QStringLiteral("Своё"));
        insertEnterprise(kOther, 3, 0, 0, QStringLiteral("Чужое"));
    }
    // Binds values by position: the first goes to :p0, the second to :p1 and so on. A name may
    // occur twice in the statement, as :p1 does for FULL_NAME and SHORT_NAME below. The commit
    // keeps the transaction open, so the session can go on using it after the row is stored.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        db::Query q(core::session().transaction(), sql);
        for (int i = 0; i < values.size(); ++i) q.setParam(QStringLiteral("p%1").arg(i), values[i]);
        q.execute();
        core::session().transaction().commitRetaining();
    }
    // The argument order differs from the binding order, so keep the two lists in step when adding
    // a column. For example, (e, 2, 1, 1, name) stores LOCAL_PREFIX 2, STATUS 1 and IDENTIFY 1.
    // Without a parent the invalid QVariant stands for an empty PARENT_ID. The begin date is fixed
    // at 2020-01-01, which the search test relies on.
    void insertEnterprise(qint64 id, int district, int status, int identify, const QString& name,
                          QVariant parent = QVariant())
    {
        exec("insert into T_ENTERPRISE (ID, FULL_NAME, SHORT_NAME, INN, LOCAL_PREFIX, PARENT_ID, BEGIN_DATE, STATUS, "
             "IDENTIFY) values (:p0, :p1, :p1, '7700', :p2, :p3, date '2020-01-01', :p4, :p5)",
             {id, name, district, parent, status, identify});
    }
    // Reads the column from the table itself, past the card's data sets, so edits that were not
    // posted do not show here. Table and column are spliced into the text because SQL parameters
    // cannot stand for identifiers. The deletion tests take a null ID to mean that the row is
    // gone.
    QVariant value(const QString& table, qint64 id, const QString& column)
    {
        return scalar(QStringLiteral("select %1 from %2 where ID = %3").arg(column, table).arg(id));
    }
    // Opens the card and runs body inside it. The zero timer is queued first and fires once
    // ShowEnterprise processes events; body then runs and the card is accepted or rejected, which
    // lets ShowEnterprise return. The lambda may capture locals by reference because this function
    // does not return until then. The id is passed on by reference, so the caller sees a choice
    // handed back, and details fills the last three arguments.
    bool withCard(double& id, bool showOK, const std::function<void(TfEnterprise&)>& body, bool ok = false,
                  QList<double> details = {0, 0, 0})
    {
        TfEnterprise& card = fEnterprise();
        QTimer::singleShot(0, [&] {
            // Qt gives keyboard focus only within the active window, and the focus decides which
            // list the card's actions address. The result of the wait is dropped, so a slow
            // activation does not fail the test by itself.
            QApplication::setActiveWindow(&card);
            card.activateWindow();
            (void)QTest::qWaitForWindowActive(&card);
            // A failed ASSERT in body returns from body alone, so the lines below still close the
            // card and the test does not hang.
            body(card);
            // Edits that body left open are dropped before closing, so what the tables hold
            // afterwards was posted by the steps of the test itself.
            for (const auto& l : card.lists())
                if (l->dataSet().editing()) l->dataSet().cancel();
            if (ok) card.accept();
            else card.reject();
        });
        return ShowEnterprise(id, showOK, details.value(0), details.value(1), details.value(2));
    }
    // Brings the page with the grid to the front and focuses the grid. The entity list sits on the
    // main tab widget and the other grids on the properties one. Pending events are processed so
    // that handlers of the focus change have run before an action is triggered. Turning a page
    // with unsaved edits can raise the save prompt.
    static void focus(TfEnterprise& card, ui::DbGrid* grid)
    {
        QTabWidget* tabs = grid == card.grEnterprise_List ? card.pgcEnterpriseMain : card.pgcEnterprise_Properties;
        if (tabs->currentWidget() != grid) tabs->setCurrentWidget(grid);
        grid->setFocus();
        QApplication::processEvents();
    }
    // Runs a data action on the list shown in grid. The result tells whether the action was
    // carried out, and the tests read false as a refusal.
    bool trigger(TfEnterprise& card, ui::DbGrid* grid, ui::DataSetAction a)
    {
        focus(card, grid);
        return card.actions().trigger(a);
    }
    // Tells whether the row is in the open data set; a closed one lists nothing. A hit also moves
    // the cursor to that row, so callers that need another current row must locate it again.
    static bool listed(db::DataSet& ds, qint64 id) { return ds.active() && ds.locate("ID", id); }
};

} // namespace

// An id of 0 opens the list of entities, while a real id opens that one row alone. The two
// district buttons work as a pair: the one for the view already shown is disabled.
TEST_F(EnterpriseCardTest, EntryListsEveryDistrictNarrowsToTheUsersAndHandsBackTheChoice)
{
    ScriptedMessages messages;
    double id = 0;
    EXPECT_FALSE(withCard(id, false, [&](TfEnterprise& card) {
        EXPECT_EQ(card.windowTitle(), QStringLiteral("Юридическое лицо"));
        EXPECT_TRUE(listed(card.dstEnterprise(), kOwn));
        EXPECT_TRUE(listed(card.dstEnterprise(), kOther));
        EXPECT_FALSE(card.bAll->isEnabled());
        // The caption takes the district name from WorkDistrictText, "2    Северный район", and
        // leaves out its leading number.
        EXPECT_EQ(card.bLocal_Prefix->text(), QStringLiteral("Показать записи    Северный район"));
        card.bLocal_Prefix->click();
        EXPECT_FALSE(listed(card.dstEnterprise(), kOther));
        EXPECT_TRUE(listed(card.dstEnterprise(), kOwn));
        EXPECT_TRUE(card.bAll->isEnabled());
        card.bAll->click();
        EXPECT_TRUE(listed(card.dstEnterprise(), kOther));
        // Opening the card while it is already on screen returns false and must leave the caller's
        // id as it was, here 5.
        double nested = 5;
        EXPECT_FALSE(ShowEnterprise(nested, true, 0, 0, 0));
        EXPECT_EQ(nested, 5);
    }));
    // A rejected card hands nothing back, so the id is still the 0 it started with.
    EXPECT_EQ(id, 0);

    // One entity of another district, alone; OK hands it back.
    id = kOther;
    EXPECT_TRUE(withCard(id, true, [&](TfEnterprise& card) {
        EXPECT_EQ(card.dstEnterprise().recordCount(), 1);
        EXPECT_TRUE(card.bAll->isEnabled());
        EXPECT_EQ(card.dstEnterprise().field("FULL_NAME").asString(), QStringLiteral("Чужое"));
    }, true));
    // Ids travel as double. Values such as 9000000002 are far below 2^53, so they are held exactly
    // and can be compared for equality.
    EXPECT_EQ(id, static_cast<double>(kOther));

    // The registered entry is what the other cards and the main menu call.
    registerEntries();
    ASSERT_TRUE(forms::cardEntries().has(forms::entry::Enterprise));
    TfEnterprise& card = fEnterprise();
    // The call goes through the registered entry and not through withCard, so the test queues its
    // own closing step before the call blocks.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(card.dstEnterprise().recordCount(), 1);
        card.accept();
    });
    id = kOwn;
    EXPECT_TRUE(forms::cardEntries().showCard(forms::entry::Enterprise, id, true));
    EXPECT_EQ(id, static_cast<double>(kOwn));
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << messages.texts().join("|").toStdString();
}

// Runs once with an edit and once with a delete on the entity of district 3. The ownership message
// has to be the first error, and the row must keep both its INN and its IDENTIFY.
TEST_F(EnterpriseCardTest, SavesAndDeletesOutsideTheUsersDistrictAreRefused)
{
    for (const bool del : {false, true}) {
        ScriptedMessages messages;
        double id = 0;
        withCard(id, false, [&](TfEnterprise& card) {
            ASSERT_TRUE(card.dstEnterprise().locate("ID", kOther));
            if (del) {
                EXPECT_FALSE(trigger(card, card.grEnterprise_List, ui::DataSetAction::Delete));
            } else {
                focus(card, card.grEnterprise_List);
                card.dstEnterprise().edit();
                card.dstEnterprise().field("INN").setValue(QStringLiteral("1111"));
                // The refused row stays in edit with 1111 typed in; withCard cancels it before
                // closing, so 7700 is still what the table holds.
                EXPECT_FALSE(trigger(card, card.grEnterprise_List, ui::DataSetAction::Post));
            }
        });
        ASSERT_FALSE(messages.texts(ScriptedMessages::Kind::Error).isEmpty());
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error).front(), kOwnership) << del;
        EXPECT_EQ(value("T_ENTERPRISE", kOther, "INN").toString(), QStringLiteral("7700"));
        EXPECT_EQ(value("T_ENTERPRISE", kOther, "IDENTIFY").toInt(), 0);
    }
}

// Tries each kind of dependant on an entity of its own. Any live one blocks the delete, even a
// subdivision of another district, while a subdivision with IDENTIFY 3 counts as deleted and does
// not.
TEST_F(EnterpriseCardTest, LiveDependantsRefuseTheDeleteAndMarkedOnesDoNot)
{
    constexpr qint64 kParent = 9000000011, kLone = 9000000012;
    enum Dependant { None, Subdivision, Characteristic, Address, Doc, Share, MarkedSubdivision };
    const Dependant cases[] = {None, Subdivision, Characteristic, Address, Doc, Share, MarkedSubdivision};
    for (const Dependant d : cases) {
        // Spaces the ids so that the dependants of one case never hang on the entity of another:
        // Subdivision is 1 and gives 9000000111 with its branch at 9000000112, Share is 5 and
        // gives 9000000511.
        const qint64 e = kParent + 100 * d;
        // With STATUS 1 and IDENTIFY 1 an accepted delete does not remove the row but sets
        // IDENTIFY to 3, so both outcomes can be read from the table afterwards.
        insertEnterprise(e, 2, 1, 1, QStringLiteral("Головное"));
        switch (d) {
        case None: break;
        case Subdivision: insertEnterprise(kLone + 100 * d, 3, 0, 0, QStringLiteral("Филиал"), e); break;
        case MarkedSubdivision: insertEnterprise(kLone + 100 * d, 2, 0, 3, QStringLiteral("Филиал"), e); break;
        case Characteristic:
            exec("insert into T_ENTERPRISE_CHARACTERISTIC (ID, ENTERPRISE_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, "
                 "IDENTIFY) values (9400000001, :p0, 2, date '2020-01-01', 0, 0)", {e});
            break;
        case Address:
            exec("insert into T_SUBJECT_ADDRESS (ID, ENTERPRISE_ID, ADDRESS_TYPE, LOCAL_PREFIX, BEGIN_DATE, STATUS, "
                 "IDENTIFY) values (9100000001, :p0, 'Юридический', 2, date '2020-01-01', 0, 0)", {e});
            break;
        case Doc:
            exec("insert into T_ENTERPRISE_DOC (ID, ENTERPRISE_ID, NUM, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                 "values (9200000001, :p0, '1', 2, date '2020-01-01', 0, 0)", {e});
            break;
        case Share:
            // The land right 2000000001 is not inserted by this test, so it has to be present in
            // the data the fixture starts from.
            exec("insert into T_RIGHT_OWNER (ID, LAND_RIGHT_ID, ENTERPRISE_ID, SHARE_NUMERATOR, SHARE_DENOMINATOR, "
                 "LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) values (9300000001, 2000000001, :p0, 1, 4, 2, "
                 "date '2020-01-01', 0, 0)", {e});
            break;
        }
        ScriptedMessages messages;
        messages.answerYes();
        double id = 0;
        withCard(id, false, [&](TfEnterprise& card) {
            ASSERT_TRUE(card.dstEnterprise().locate("ID", e));
            trigger(card, card.grEnterprise_List, ui::DataSetAction::Delete);
            // A row marked with IDENTIFY 3 leaves the card's list although it is still in the
            // table; after a refusal the row must still be listed.
            EXPECT_EQ(listed(card.dstEnterprise(), e), d != None && d != MarkedSubdivision) << d;
        });
        const bool refused = d != None && d != MarkedSubdivision;
        EXPECT_EQ(value("T_ENTERPRISE", e, "IDENTIFY").toInt(), refused ? 1 : 3) << d;
        const QStringList errors = messages.texts(ScriptedMessages::Kind::Error);
        EXPECT_EQ(errors.join("|").contains(kHasDependants), refused) << d << errors.join("|").toStdString();
        // A refused delete asks nothing.
        if (refused) {
            EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Confirm).isEmpty()) << d;
        }
    }
}

// Checks that each detail list shows the rows of the current entity and changes when the cursor
// moves to another one.
TEST_F(EnterpriseCardTest, TheEntitysDetailsFollowItsRow)
{
    constexpr qint64 kHead = 9000000021;
    insertEnterprise(kHead, 2, 0, 0, QStringLiteral("Головное"));
    // Of the two subdivisions the one of district 3 is listed and the one with IDENTIFY 3 is not,
    // so the child list is expected to hold exactly one row.
    insertEnterprise(9000000022, 3, 0, 0, QStringLiteral("Филиал другого района"), kHead);
    insertEnterprise(9000000023, 2, 0, 3, QStringLiteral("Удалённый филиал"), kHead);
    exec("insert into T_ENTERPRISE_CHARACTERISTIC (ID, ENTERPRISE_ID, OKONX_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, "
         "IDENTIFY) values (9400000021, :p0, 1, 2, date '2020-01-01', 0, 0)", {kHead});
    exec("insert into T_ENTERPRISE_DOC (ID, ENTERPRISE_ID, NUM, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
         "values (9200000021, :p0, '21', 2, date '2020-01-01', 0, 0)", {kHead});
    exec("insert into T_SUBJECT_ADDRESS (ID, ENTERPRISE_ID, ADDRESS_TYPE, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
         "values (9100000021, :p0, 'Почтовый', 3, date '2020-01-01', 0, 0)", {kHead});
    ScriptedMessages messages;
    double id = kHead;
    withCard(id, false, [&](TfEnterprise& card) {
        EXPECT_EQ(card.dstEnterprise_Child().recordCount(), 1);
        EXPECT_EQ(card.dstEnterprise_Child().field("ID").asInt64(), 9000000022);
        EXPECT_EQ(card.dstEnterprise_Characteristic().field("ID").asInt64(), 9400000021);
        // Only OKONX_ID was inserted, so a filled OKONX shows that the data set looked up the text
        // behind the id.
        EXPECT_FALSE(card.dstEnterprise_Characteristic().field("OKONX").isNull());
        EXPECT_EQ(card.dstEnterprise_Doc().field("ID").asInt64(), 9200000021);
        EXPECT_EQ(card.dstEnterprise_Address().field("ID").asInt64(), 9100000021);
        // The address id passed as the last detail on opening has to bring the address page to the
        // front.
        EXPECT_EQ(card.pgcEnterprise_Properties->currentWidget(), card.grAddress);
        // Every detail is empty for the demo cooperative's subdivision list; its land share is shown.
        card.bAll->click();
        // The row can be found only after the click on bAll, because the card was opened on kHead
        // alone. Moving the cursor here is what makes the detail lists change.
        ASSERT_TRUE(card.dstEnterprise().locate("ID", 2000000001LL));
        EXPECT_EQ(card.dstEnterprise_Child().recordCount(), 0);
        EXPECT_GE(card.dstEnterprise_Object().recordCount(), 1);
        EXPECT_EQ(card.dstEnterprise_Characteristic().field("ID").asInt64(), 2000000001);
    }, false, {9400000021, 0, 9100000021});
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << messages.texts().join("|").toStdString();
}

// Two versions that differ only in STATUS: with 1 the delete is refused and the row stays, with 0
// the row is physically removed.
TEST_F(EnterpriseCardTest, AnActiveCharacteristicVersionIsNotDeletedANewOneIs)
{
    struct Case { qint64 id; int status; bool deleted; };
    const Case cases[] = {{9400000031, 1, false}, {9400000032, 0, true}};
    for (const Case& c : cases) {
        exec("insert into T_ENTERPRISE_CHARACTERISTIC (ID, ENTERPRISE_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
             "values (:p0, :p1, 2, date '2020-01-01', :p2, 0)", {c.id, kOwn, c.status});
        ScriptedMessages messages;
        messages.answerYes();
        double id = kOwn;
        withCard(id, false, [&](TfEnterprise& card) {
            ASSERT_TRUE(card.dstEnterprise_Characteristic().locate("ID", c.id));
            // The characteristic is addressed through an edit field and not a grid, so trigger()
            // does not fit here. Focus in this field points the actions at the characteristic's
            // data set, and the events must be processed before Delete is sent.
            card.edEnterpriseOKONX->setFocus();
            QApplication::processEvents();
            card.actions().trigger(ui::DataSetAction::Delete);
        });
        EXPECT_EQ(value("T_ENTERPRISE_CHARACTERISTIC", c.id, "ID").isNull(), c.deleted) << c.id;
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error).contains(kCannotDelete), !c.deleted) << c.id;
    }
}

// Parents must not form a loop. The rows make a chain, kHead over kBranch over kSubBranch, so the
// check has to look deeper than direct subdivisions to refuse the third case.
TEST_F(EnterpriseCardTest, TheParentPickerRefusesTheEntityItselfAndItsSubdivisions)
{
    constexpr qint64 kHead = 9000000041, kBranch = 9000000042, kSubBranch = 9000000043;
    insertEnterprise(kHead, 2, 0, 0, QStringLiteral("Головное"));
    insertEnterprise(kBranch, 2, 0, 0, QStringLiteral("Филиал"), kHead);
    insertEnterprise(kSubBranch, 2, 0, 0, QStringLiteral("Отделение"), kBranch);
    // The entity opened, the parent picked, whether the pick is taken, whether it is refused.
    struct Case { qint64 opened; qint64 picked; bool taken; bool refused; qint64 parentAfter; };
    // The order matters, because the cases share the same rows. The first three expect kHead
    // without a parent, and the fourth stores kOwn there. A parentAfter of 0 stands for an empty
    // PARENT_ID, since toLongLong gives 0 for null.
    const Case cases[] = {
        {kHead, kHead, false, true, 0},
        {kHead, kBranch, false, true, 0},
        {kHead, kSubBranch, false, true, 0},
        {kHead, kOwn, true, false, kOwn},
        // Its parent once more: nothing changes, the row does not enter edit.
        {kBranch, kHead, false, false, kHead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.opened << " picks " << c.picked);
        // Takes the place of the selection list while in scope: it writes the case's id as the
        // choice and returns 1 to report that something was picked.
        ScopedEntry guide(forms::entry::SimpleGuide,
                          [&](double& id, ui::DataSource*, const QString&, const QString&, bool) {
                              id = static_cast<double>(c.picked);
                              return 1;
                          });
        ScriptedMessages messages;
        double id = static_cast<double>(c.opened);
        withCard(id, false, [&](TfEnterprise& card) {
            card.pick(card.mainList(), QStringLiteral("PARENT_ENTERPRISE"));
            // A refused or unchanged pick must leave the row out of edit; otherwise the user would
            // later be asked to save a change that was never made.
            EXPECT_EQ(card.dstEnterprise().editing(), c.taken);
            if (c.taken) {
                // The field shows the name of the chosen parent, while the table keeps its id in
                // PARENT_ID.
                EXPECT_EQ(card.dstEnterprise().field("PARENT_ENTERPRISE").asString(), QStringLiteral("Своё"));
                focus(card, card.grEnterprise_List);
                EXPECT_TRUE(card.actions().trigger(ui::DataSetAction::Post));
            }
        });
        EXPECT_EQ(!messages.texts(ScriptedMessages::Kind::Error).isEmpty(), c.refused)
            << messages.texts().join("|").toStdString();
        EXPECT_EQ(value("T_ENTERPRISE", c.opened, "PARENT_ID").toLongLong(), c.parentAfter);
    }
}

TEST_F(EnterpriseCardTest, TheHistoryItemShowsEveryVersionOfTheRowInEachList)
{
    // Each live row with one archived version of its lineage before it, and a row of another
    // lineage beside it that the history leaves out.
    constexpr qint64 kEntity = 9000000061, kChar = 9400000061, kDoc = 9500000061, kAddress = 9600000061;
    insertEnterprise(kEntity, 2, 1, 0, QStringLiteral("Нынешнее"));
    // The archived version has an id of its own and is tied to the live row by INTERNAL_ID, which
    // holds kEntity. STATUS 3 and an end date mark it as past.
    exec("insert into T_ENTERPRISE (ID, FULL_NAME, SHORT_NAME, INN, LOCAL_PREFIX, BEGIN_DATE, END_DATE, STATUS, "
         "IDENTIFY, INTERNAL_ID) values (:p0, 'Прежнее', 'Прежнее', '7700', 2, date '2019-01-01', date '2019-12-31', 3, 0, :p1)",
         {kEntity + 1, kEntity});
    // The three statements take their parameters in the same order, so one loop can fill them: id,
    // entity, end date, status and INTERNAL_ID.
    const char* const details[] = {
        "insert into T_ENTERPRISE_CHARACTERISTIC (ID, ENTERPRISE_ID, LOCAL_PREFIX, BEGIN_DATE, END_DATE, STATUS, "
        "IDENTIFY, INTERNAL_ID) values (:p0, :p1, 2, date '2019-01-01', :p2, :p3, 0, :p4)",
        "insert into T_ENTERPRISE_DOC (ID, ENTERPRISE_ID, NUM, LOCAL_PREFIX, BEGIN_DATE, END_DATE, STATUS, IDENTIFY, "
        "INTERNAL_ID) values (:p0, :p1, '1', 2, date '2019-01-01', :p2, :p3, 0, :p4)",
        "insert into T_SUBJECT_ADDRESS (ID, ENTERPRISE_ID, ADDRESS_TYPE, LOCAL_PREFIX, BEGIN_DATE, END_DATE, STATUS, "
        "IDENTIFY, INTERNAL_ID) values (:p0, :p1, 'Юридический', 2, date '2019-01-01', :p2, :p3, 0, :p4)",
    };
    const qint64 firsts[] = {kChar, kDoc, kAddress};
    // For the characteristic this gives 9400000061 as the live row, 9400000062 as its archived
    // version with INTERNAL_ID 9400000061, and 9400000066 as a live row of another lineage.
    for (int i = 0; i < 3; ++i) {
        const QString sql = QString::fromUtf8(details[i]);
        exec(sql, {firsts[i], kEntity, QVariant(), 1, QVariant()});
        exec(sql, {firsts[i] + 1, kEntity, QDate(2019, 12, 31), 3, firsts[i]});
        exec(sql, {firsts[i] + 5, kEntity, QVariant(), 1, QVariant()});
    }
    double id = kEntity;
    withCard(id, false, [&](TfEnterprise& card) {
        const struct { const char* list; db::DataSet& ds; qint64 row; } cases[] = {
            {"entity", card.dstEnterprise(), kEntity},
            {"characteristic", card.dstEnterprise_Characteristic(), kChar},
            {"document", card.dstEnterprise_Doc(), kDoc},
            {"address", card.dstEnterprise_Address(), kAddress},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.list);
            // The detail lists hold more than one row, so the cursor has to be on the wanted one
            // before prepare() sets up the menu for the current row.
            ASSERT_TRUE(c.ds.locate("ID", c.row));
            ASSERT_TRUE(card.statusMenu().prepare(c.ds));
            ASSERT_TRUE(card.statusMenu().itStatus4->isEnabled());
            // Two rows are the live one and its archived version. A third would mean that the
            // other lineage had slipped in.
            EXPECT_EQ(land::test::historyRowsShown(card.statusMenu().itStatus4), 2);
        }
    });
}

// Puts four data sets into edit at once and then turns the page, which is what raises the prompt.
TEST_F(EnterpriseCardTest, OneSavePromptCoversTheEntityAndEveryDetailTypedIn)
{
    constexpr qint64 kChar = 9400000071, kDoc = 9500000071, kAddress = 9600000071;
    exec("insert into T_ENTERPRISE_CHARACTERISTIC (ID, ENTERPRISE_ID, OKONX_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
         "values (:p0, :p1, null, 2, date '2020-01-01', 0, 0)", {kChar, kOwn});
    exec("insert into T_ENTERPRISE_DOC (ID, ENTERPRISE_ID, NUM, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
         "values (:p0, :p1, 'old', 2, date '2020-01-01', 0, 0)", {kDoc, kOwn});
    exec("insert into T_SUBJECT_ADDRESS (ID, ENTERPRISE_ID, ADDRESS_TYPE, NOTES, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
         "values (:p0, :p1, 'Юридический', 'old', 2, date '2020-01-01', 0, 0)", {kAddress, kOwn});
    // Yes saves every list, parents first, without a reload of one losing what another holds;
    // No drops them all; Cancel keeps them all typed and the page where it was.
    struct Case { ui::Answer answer; bool saved; bool stillTyped; };
    // Yes comes last because it is the only answer that changes the tables. Cancel and No leave
    // the seeded values in place, so the rows are inserted once, before the loop.
    const Case cases[] = {{ui::Answer::Cancel, false, true}, {ui::Answer::No, false, false}, {ui::Answer::Yes, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        ScriptedMessages messages;
        messages.answer(c.answer);
        double id = kOwn;
        withCard(id, false, [&](TfEnterprise& card) {
            const int page = card.pgcEnterprise_Properties->currentIndex();
            card.dstEnterprise().edit();
            card.dstEnterprise().field("FULL_NAME").setValue(QStringLiteral("Новое имя"));
            ASSERT_TRUE(card.dstEnterprise_Characteristic().locate("ID", kChar));
            card.dstEnterprise_Characteristic().edit();
            card.dstEnterprise_Characteristic().field("OKONX_ID").setValue(1);
            ASSERT_TRUE(card.dstEnterprise_Doc().locate("ID", kDoc));
            card.dstEnterprise_Doc().edit();
            card.dstEnterprise_Doc().field("NUM").setValue(QStringLiteral("typed"));
            ASSERT_TRUE(card.dstEnterprise_Address().locate("ID", kAddress));
            card.dstEnterprise_Address().edit();
            card.dstEnterprise_Address().field("NOTES").setValue(QStringLiteral("typed"));

            // Picks a page that differs from the current one, 1 from page 0 and 0 from any other,
            // since setting the same index again would turn nothing.
            card.pgcEnterprise_Properties->setCurrentIndex(page == 0 ? 1 : 0);
            EXPECT_EQ(card.pgcEnterprise_Properties->currentIndex() == page, c.answer == ui::Answer::Cancel);
            for (db::DataSet* ds : {&card.dstEnterprise(), &card.dstEnterprise_Characteristic(), &card.dstEnterprise_Doc(),
                                    &card.dstEnterprise_Address()})
                EXPECT_EQ(ds->editing(), c.stillTyped) << ds->name().toStdString();
            if (c.stillTyped) {
                EXPECT_EQ(card.dstEnterprise_Doc().field("NUM").asString(), QStringLiteral("typed"));
            }
        });
        // Comparing with a list of one element checks the number of prompts as well as the text:
        // four edited lists must still ask only once.
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::ConfirmYesNoCancel), QStringList{"Данные были изменены! Сохранить?"});
        EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << messages.texts().join("|").toStdString();
        EXPECT_EQ(value("T_ENTERPRISE", kOwn, "FULL_NAME").toString(), c.saved ? "Новое имя" : "Своё");
        // OKONX_ID was seeded as null, which toInt() turns into 0, so 0 means that the typed 1 was
        // not stored.
        EXPECT_EQ(value("T_ENTERPRISE_CHARACTERISTIC", kChar, "OKONX_ID").toInt(), c.saved ? 1 : 0);
        EXPECT_EQ(value("T_ENTERPRISE_DOC", kDoc, "NUM").toString(), c.saved ? "typed" : "old");
        EXPECT_EQ(value("T_SUBJECT_ADDRESS", kAddress, "NOTES").toString(), c.saved ? "typed" : "old");
    }
}

// Confirms first the entity and then one of its characteristics, and checks that each confirmation
// leaves the cursor on the confirmed row.
TEST_F(EnterpriseCardTest, TheStatusMenuConfirmsTheEntityOverEveryDistrictAndAVersionInItsOwnList)
{
    constexpr qint64 kVersion = 9400000051;
    exec("insert into T_ENTERPRISE_CHARACTERISTIC (ID, ENTERPRISE_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
         "values (:p0, :p1, 2, date '2020-01-01', 0, 0)", {kVersion, kOwn});
    ScriptedMessages messages;
    messages.answerYes().answerYes();
    double id = 0;
    withCard(id, false, [&](TfEnterprise& card) {
        // The list is narrowed first so that its return to all districts after the confirmation
        // can be seen.
        card.bLocal_Prefix->click();
        ASSERT_FALSE(listed(card.dstEnterprise(), kOther));
        ASSERT_TRUE(card.dstEnterprise().locate("ID", kOwn));
        // prepare() has to come before the menu items are read, since it sets them for the current
        // row. Here the row has STATUS 0, so itStatus1 is offered and itStatus2 is not.
        ASSERT_TRUE(card.statusMenu().prepare(card.dstEnterprise()));
        EXPECT_TRUE(card.statusMenu().itStatus1->isEnabled());
        EXPECT_FALSE(card.statusMenu().itStatus2->isEnabled());
        card.statusMenu().itStatus1->trigger();
        // Every district again, on the confirmed entity.
        EXPECT_EQ(card.dstEnterprise().field("ID").asInt64(), kOwn);
        EXPECT_EQ(card.dstEnterprise().field("STATUS").asInt(), 2);
        EXPECT_FALSE(card.bAll->isEnabled());
        EXPECT_TRUE(card.bLocal_Prefix->isEnabled());
        EXPECT_TRUE(listed(card.dstEnterprise(), kOther));
        // The check above moved the cursor to kOther. Without this step the characteristic list
        // would belong to that entity and kVersion would not be found.
        ASSERT_TRUE(card.dstEnterprise().locate("ID", kOwn));

        db::DataSet& chars = card.dstEnterprise_Characteristic();
        ASSERT_TRUE(chars.locate("ID", kVersion));
        ASSERT_TRUE(card.statusMenu().prepare(chars));
        EXPECT_TRUE(card.statusMenu().itStatus1->isEnabled());
        card.statusMenu().itStatus1->trigger();
        EXPECT_EQ(chars.field("ID").asInt64(), kVersion);
        EXPECT_EQ(chars.field("STATUS").asInt(), 2);
        // Confirming a detail must not move the entity list away from its row.
        EXPECT_EQ(card.dstEnterprise().field("ID").asInt64(), kOwn);
    });
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Confirm).size(), 2);
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(value("T_ENTERPRISE", kOwn, "STATUS").toInt(), 2);
    EXPECT_EQ(value("T_ENTERPRISE_CHARACTERISTIC", kVersion, "STATUS").toInt(), 2);
}

// Inserts are tried on an own new entity, on one of another district and on a confirmed one with
// STATUS 2. Only the first may take details; the others must report an error and store nothing.
TEST_F(EnterpriseCardTest, DetailRowsAreAddedOnlyToAnOpenEntityOfTheUsersDistrict)
{
    constexpr qint64 kConfirmed = 9000000061;
    insertEnterprise(kConfirmed, 2, 2, 0, QStringLiteral("Подтверждённое"));
    enum Detail { Characteristic, Doc, Address };
    struct Case { Detail detail; qint64 entity; bool added; };
    const Case cases[] = {{Characteristic, kOwn, true},   {Doc, kOwn, true},       {Address, kOwn, true},
                          {Characteristic, kOther, false}, {Doc, kOther, false},    {Address, kOther, false},
                          {Address, kConfirmed, false},    {Characteristic, kConfirmed, false}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.detail) + " of " + std::to_string(c.entity);
        ScriptedMessages messages;
        double id = static_cast<double>(c.entity);
        // The new row has its id as soon as the insert starts. It is kept outside the callback so
        // that the row can be found in the table after the card has closed.
        qint64 created = 0;
        withCard(id, false, [&](TfEnterprise& card) {
            db::DataSet* ds = nullptr;
            bool started = false;
            switch (c.detail) {
            case Characteristic:
                ds = &card.dstEnterprise_Characteristic();
                card.edEnterpriseOKONX->setFocus();
                QApplication::processEvents();
                started = card.actions().trigger(ui::DataSetAction::Insert);
                break;
            case Doc:
                ds = &card.dstEnterprise_Doc();
                started = trigger(card, card.grDoc, ui::DataSetAction::Insert);
                if (started) ds->field("NUM").setValue(QStringLiteral("77"));
                break;
            case Address:
                ds = &card.dstEnterprise_Address();
                started = trigger(card, card.grAddress, ui::DataSetAction::Insert);
                if (started) ds->field("ADDRESS_TYPE").setValue(QStringLiteral("Почтовый"));
                break;
            }
            EXPECT_EQ(started, c.added) << what;
            // Leaves only the callback: withCard still closes the card, and the checks on the
            // tables below still run.
            if (!started) return;
            created = ds->field("ID").asInt64();
            EXPECT_EQ(ds->field("ENTERPRISE_ID").asInt64(), c.entity) << what;
            EXPECT_EQ(ds->field("LOCAL_PREFIX").asInt(), 2) << what;
            EXPECT_TRUE(card.actions().trigger(ui::DataSetAction::Post)) << what;
        });
        const char* table = c.detail == Characteristic ? "T_ENTERPRISE_CHARACTERISTIC"
                            : c.detail == Doc          ? "T_ENTERPRISE_DOC"
                                                       : "T_SUBJECT_ADDRESS";
        if (c.added) {
            EXPECT_EQ(value(table, created, "ENTERPRISE_ID").toLongLong(), c.entity) << what;
            EXPECT_EQ(value(table, created, "STATUS").toInt(), 0) << what;
            if (c.detail == Address) {
                // The address table has a PERSON_ID column too, so an address added from this card
                // must leave it empty.
                EXPECT_TRUE(value(table, created, "PERSON_ID").isNull()) << what;
            }
            EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty())
                << what << messages.texts().join("|").toStdString();
        } else {
            // No details are seeded for kOther or kConfirmed in this test, so any row counted here
            // would come from an insert that should have been refused.
            EXPECT_EQ(scalar(QStringLiteral("select count(*) from %1 where ENTERPRISE_ID = %2").arg(table).arg(c.entity))
                          .toInt(), 0) << what;
            EXPECT_FALSE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << what;
        }
    }
}

// Each case searches one field. "1234" is found inside 5012345 and "чУЖ" matches Чужое whatever
// the case, while OGRN keeps case apart: "B7" is found in AB77 but "ab77" is not.
TEST_F(EnterpriseCardTest, TheFieldSearchMatchesNumbersAnywhereAndNamesWithoutCase)
{
    exec("update T_ENTERPRISE set INN = '5012345', OGRN = 'AB77' where ID = :p0", {kOther});
    struct Case { int field; const char* value; bool found; };
    // Items: 0 full name, 2 INN, 3 OGRN, 8 begin date.
    const Case cases[] = {{0, "чУЖ", true},  {2, "1234", true},    {2, "9999", false},
                          {3, "ab77", false}, {3, "B7", true},     {8, "01.01.2020", true}};
    for (const Case& c : cases) {
        ScriptedMessages messages;
        double id = 0;
        withCard(id, false, [&](TfEnterprise& card) {
            // Starts on the other entity, so ending on kOther shows that the search itself moved
            // the cursor.
            ASSERT_TRUE(card.dstEnterprise().locate("ID", kOwn));
            card.searchPanel().findBox()->setCurrentIndex(c.field);
            card.searchPanel().findEdit()->setText(QString::fromUtf8(c.value));
            card.searchPanel().search();
            // Both seeded entities begin on 01.01.2020, so a date search may stop at either. For
            // field 8 only the absence of the not-found message is checked.
            if (c.found && c.field != 8) {
                EXPECT_EQ(card.dstEnterprise().field("ID").asInt64(), kOther) << c.value;
            }
        });
        const QStringList info = messages.texts(ScriptedMessages::Kind::Info);
        EXPECT_EQ(info.contains(QStringLiteral("Организаций с такими данными не найдено")), !c.found)
            << c.value << info.join("|").toStdString();
        EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << c.value;
    }
}

TEST_F(EnterpriseCardTest, AUserWithoutTheStatusProceduresRequestsAChangeOfAConfirmedRowOnly)
{
    // Gives the test one confirmed row, kOwn with STATUS 2, beside kOther, which stays at STATUS
    // 0.
    exec("update T_ENTERPRISE set STATUS = 2 where ID = :p0", {kOwn});
    exec("insert into T_ROLE (ID, NAME, DB_ROLE) values (972, 'R972', 'TEST_ENTERPRISE_ROLE')");
    const std::pair<const char*, int> rights[] = {
        {"T_ENTERPRISE", 1}, {"T_OKOGU", 1}, {"T_OKOPF", 1}, {"T_RIGHT_TYPE", 1}, {"T_ENTERPRISE_DOC", 1},
        {"T_DOC_TYPE", 1}, {"T_LAND_RIGHT", 1}, {"T_LAND", 1}, {"T_RIGHT_OWNER", 1}, {"T_UNIT_TYPE", 1},
        {"T_SUBJECT_ADDRESS", 1}, {"T_COUNTRY", 1}, {"PR_ADDRESS_STRING", 5}, {"T_ENTERPRISE_CHARACTERISTIC", 1},
        {"T_OKONX", 1}, {"T_ACTIVITY_TYPE", 1}, {"T_CALLS", 2}, {"G_CALLS", 5},
        // One status procedure of the four is not enough to confirm or archive.
        {"PR_CHANGE_STATUS_ENTERPRISE", 5}};
    // Each grant takes the next free id as the current maximum plus one, which works because exec
    // commits before the next turn. The name is compared with upper(), so the list must be in
    // capitals. A name that is absent from T_ACCESS_OBJECT selects no row and inserts nothing,
    // without an error.
    for (const auto& [object, type] : rights)
        exec("insert into T_ACCESS_PRIVILEGE (ID, ROLE_ID, ACCESS_OBJECT_ID, ACCESS_TYPE_ID, BEGIN_DATE) "
             "select (select coalesce(max(ID), 0) + 1 from T_ACCESS_PRIVILEGE), 972, o.ID, :p0, date '2000-01-01' "
             "from T_ACCESS_OBJECT o where upper(o.NAME) = :p1",
             {type, QString::fromLatin1(object)});
    // The role's grants must be stored before the switch, because the card is then opened with the
    // rights of this role.
    actAs("TEST_USER", "TEST_ENTERPRISE_ROLE");
    ScriptedMessages messages;
    messages.answerYes();
    double id = 0;
    withCard(id, false, [&](TfEnterprise& card) {
        ASSERT_TRUE(card.dstEnterprise().locate("ID", kOther));
        ASSERT_TRUE(card.statusMenu().prepare(card.dstEnterprise()));
        EXPECT_FALSE(card.statusMenu().itStatus1->isEnabled());
        EXPECT_FALSE(card.statusMenu().itStatus3->isEnabled()); // a new row: nothing to request
        ASSERT_TRUE(card.dstEnterprise().locate("ID", kOwn));
        ASSERT_TRUE(card.statusMenu().prepare(card.dstEnterprise()));
        EXPECT_FALSE(card.statusMenu().itStatus1->isEnabled());
        EXPECT_FALSE(card.statusMenu().itStatus2->isEnabled());
        ASSERT_TRUE(card.statusMenu().itStatus3->isEnabled());
        // Triggering the request brings up the message form, which would block the callback, so
        // its closing is queued beforehand.
        QTimer::singleShot(0, [] { core::fMessage().reject(); });
        card.statusMenu().itStatus3->trigger();
    });
    // The request is expected in T_CALLS even though the message form was closed with reject, and
    // it must not change the entity's own status.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_CALLS where TABLE_NAME = 'T_ENTERPRISE' and OBJECT_ID = %1")
                         .arg(kOwn)).toInt(), 1);
    EXPECT_EQ(value("T_ENTERPRISE", kOwn, "STATUS").toInt(), 2);
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << messages.texts().join("|").toStdString();
}

// The outcome of a delete depends on the state of the row: a new one is removed, a confirmed one
// ends as an archived version, and one already archived is refused with the general message.
TEST_F(EnterpriseCardTest, ADeleteArchivesAConfirmedEntityRemovesANewOneAndRefusesAnArchivedOne)
{
    enum Outcome { Gone, Archived, Refused };
    struct Case { qint64 id; int status; int identify; Outcome outcome; };
    const Case cases[] = {{9000000071, 0, 0, Gone}, {9000000072, 2, 1, Archived}, {9000000073, 3, 1, Refused}};
    for (const Case& c : cases) {
        insertEnterprise(c.id, 2, c.status, c.identify, QStringLiteral("Удаляемое"));
        ScriptedMessages messages;
        messages.answerYes();
        double id = 0;
        withCard(id, false, [&](TfEnterprise& card) {
            ASSERT_TRUE(card.dstEnterprise().locate("ID", c.id)) << c.id;
            trigger(card, card.grEnterprise_List, ui::DataSetAction::Delete);
        });
        const QStringList errors = messages.texts(ScriptedMessages::Kind::Error);
        switch (c.outcome) {
        case Gone: EXPECT_TRUE(value("T_ENTERPRISE", c.id, "ID").isNull()); break;
        case Archived:
            // Counts by ID or INTERNAL_ID, so it holds whether the archived version keeps the
            // entity's id or gets a new one that points back to it. There must be exactly one.
            EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_ENTERPRISE where STATUS = 3 and "
                                            "(ID = %1 or INTERNAL_ID = %1)").arg(c.id)).toInt(), 1);
            break;
        case Refused: EXPECT_EQ(value("T_ENTERPRISE", c.id, "STATUS").toInt(), 3); break;
        }
        EXPECT_EQ(errors.contains(kCannotDelete), c.outcome == Refused) << c.id << errors.join("|").toStdString();
    }
}

// Replaces the land card with a stub that notes its arguments, and checks which id the entity card
// passes on.
TEST_F(EnterpriseCardTest, TheLandShareOpensTheLandCardOnItsPlot)
{
    ScriptedMessages messages;
    double opened = 0;
    // Starts as true so that the later check for false also proves that the stub was called;
    // opened starts at 0 for the same reason.
    bool okShown = true;
    ScopedEntry land(forms::entry::Land, [&](double& id, bool showOK, const QList<double>&) {
        opened = id;
        okShown = showOK;
        return false;
    });
    double id = 2000000001; // the demo cooperative: half of a plot in ownership and a lease
    withCard(id, false, [&](TfEnterprise& card) {
        db::DataSet& shares = card.dstEnterprise_Object();
        EXPECT_EQ(shares.recordCount(), 2);
        // openLand() takes no argument and works from the current share, so the cursor has to be
        // on the right row first.
        ASSERT_TRUE(shares.locate("ID", 2000000004LL));
        EXPECT_DOUBLE_EQ(shares.field("AREA").asDouble(), 8.0);
        card.openLand();
    });
    EXPECT_EQ(opened, 2000000004.0);
    EXPECT_FALSE(okShown);
    // Stricter than the checks in the other tests: no message of any kind may appear, not just no
    // error.
    EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
}
