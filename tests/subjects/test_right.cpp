/*
 * Tests the card of rights with its four detail lists: plot links, holders, document links and
 * registration kinds. SetUp stores an active and a confirmed right with the same set of details
 * under each, and rowOf computes their IDs. withCard queues a test body, opens the card and closes
 * it again; inside the body, trigger gives a list the focus and runs an action on it. Holders hang
 * on a plot link, so a body moves to the right link before it looks for one. Results are then read
 * from the tables by SQL, past the card.
 */
#include "core/CoreFixture.h"
#include "core/Uni_DM.h"
#include "core/StatusMenu.h"
#include "core/Uni_IN_LOG.h"
#include "forms/CardEntries.h"
#include "forms/ListSortSearch.h"
#include "platform/db/DataSet.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "subjects/SubjectsEntries.h"
#include "subjects/SubjectsFixture.h"
#include "subjects/Uni_Right.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

using namespace land;
using namespace land::subjects;
using land::test::ScopedEntry;
using land::test::ScriptedMessages;
using A = ui::DataSetAction;

namespace {

// Two test rights of district 2: an active one and a confirmed one. Under each, by the right's
// digit r (1 or 2): plot links 20009191r0 (new) and 20009191r2 (confirmed) on demo plots, the
// holders 20009192r0 (new) and 20009192r2 (confirmed) of the new link, the document links
// 20009193r0 / 20009193r2, and the registration kinds 20009194r0 (never synchronised),
// 20009194r1 (synchronised) and 20009194r2 (confirmed).
constexpr qint64 kActive = 2000919001;
constexpr qint64 kConfirmed = 2000919002;
// Builds the IDs listed above: rowOf(kActive, 2, 0) is 2000919000 + 200 + 10 + 0 = 2000919210.
// Block and last digit must stay below 10, or two rows would share an ID.
qint64 rowOf(qint64 right, int block, int last) { return 2000919000 + block * 100 + (right - 2000919000) * 10 + last; }

// Matched against the start of the error, because the card may add a reason after them.
const QString kCannotInsert = QStringLiteral("Невозможно вставить запись!");
const QString kCannotSave = QStringLiteral("Невозможно сохранить запись!");
const QString kCannotDelete = QStringLiteral("Невозможно удалить запись!");

// Gives each test the same stored rights and the helpers to open the card, act on one of its lists
// and read the tables.
class RightCardTest : public land::test::CoreFixture {
protected:
    // Runs before each test. The base SetUp comes first because the lines after it use the session
    // and its transaction.
    void SetUp() override
    {
        CoreFixture::SetUp();
        // District 2 is set in the session because the rows below carry LOCAL_PREFIX 2.
        core::session().state.UserLocalPrefix = 2;
        core::session().work.WorkDistrictText = QStringLiteral("2    Северный район");
        core::createDM(core::session().transaction());
        // This state lives outside the fixture, so it is reset to keep one test's pending action
        // from reaching the next.
        core::PendingAction() = 0;
        for (qint64 right : {kActive, kConfirmed}) {
            exec("insert into T_RIGHT (ID, RIGHT_TYPE_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                 "values (:p0, 4, 2, date '2020-01-01', :p1, 0)",
                 {right, right == kActive ? 1 : 2});
            // s serves twice, as the last digit of the ID and as the status: the rows ending in 0
            // are new, those ending in 2 confirmed.
            for (int s : {0, 2}) {
                exec("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                     "values (:p0, :p1, :p2, 2, date '2020-01-01', :p3, 0)",
                     {rowOf(right, 1, s), right, s == 0 ? 2000000014 : 2000000015, s});
                // Both holders hang on the new link, the one ending in 0. The confirmed link has
                // none, so tests that need a holder must have the new link current.
                exec("insert into T_RIGHT_OWNER (ID, LAND_RIGHT_ID, PERSON_ID, OWNER_TYPE, LOCAL_PREFIX, BEGIN_DATE, "
                     "STATUS, IDENTIFY) values (:p0, :p1, 2000000001, 'Физическое лицо', 2, date '2020-01-01', :p2, 0)",
                     {rowOf(right, 2, s), rowOf(right, 1, 0), s});
                exec("insert into T_ENTERPRISE_DOC_RIGHT (ID, RIGHT_ID, ENTERPRISE_DOC_ID, LOCAL_PREFIX, BEGIN_DATE, "
                     "STATUS, IDENTIFY) values (:p0, :p1, 2000000001, 2, date '2020-01-01', :p2, 0)",
                     {rowOf(right, 3, s), right, s});
            }
            // The digit picks one state: 0 gives status 0 and IDENTIFY 0, 1 gives IDENTIFY 1, 2
            // gives status 2.
            for (int last : {0, 1, 2})
                exec("insert into T_RIGHT_REGISTRATION_TYPE (ID, REGISTRATION_TYPE_ID, RIGHT_ID, LOCAL_PREFIX, "
                     "BEGIN_DATE, STATUS, IDENTIFY) values (:p0, 1, :p1, 2, date '2020-01-01', :p2, :p3)",
                     {rowOf(right, 4, last), right, last == 2 ? 2 : 0, last == 1 ? 1 : 0});
        }
    }
    // Binds the values by position to :p0, :p1 and so on; one name may be used twice in the
    // statement. The commit makes the rows visible to other connections, while commitRetaining
    // keeps the transaction in use for the card.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        db::Query q(core::session().transaction(), sql);
        for (int i = 0; i < values.size(); ++i) q.setParam(QStringLiteral("p%1").arg(i), values[i]);
        q.execute();
        core::session().transaction().commitRetaining();
    }
    // Reads one column straight from the table, so it shows what was stored and not what the card
    // displays. For a row that is gone the result is null, which the delete cases rely on.
    QVariant value(const QString& table, qint64 id, const QString& column)
    {
        return scalar(QStringLiteral("select %1 from %2 where ID = %3").arg(column, table).arg(id));
    }
    // An increment of 0 reads the generator without moving it. Equal readings before and after
    // prove that a refused insert did not use up a number.
    qint64 generator(const char* name)
    {
        return scalar(QStringLiteral("select gen_id(%1, 0) from RDB$DATABASE").arg(QLatin1String(name))).toLongLong();
    }
    // ShowRight returns only after the card has closed, so the body is queued first and runs from
    // the card's own event loop. The details are the last three arguments of ShowRight. `ok` shows
    // the OK button and also decides how the card is closed. The id is a copy, so a test that
    // needs the choice handed back has to call the entry itself.
    bool withCard(double id, const std::function<void(TfRight&)>& body, QList<double> details = {0, 0, 0},
                  bool ok = false)
    {
        TfRight& card = fRight();
        QTimer::singleShot(0, [&] {
            // The window is made active and waited for, since the lists can take the focus only in
            // an active window and the actions follow the focus.
            QApplication::setActiveWindow(&card);
            card.activateWindow();
            (void)QTest::qWaitForWindowActive(&card);
            body(card);
            // Edits left open by a body are dropped here, so closing raises no save question. That
            // lets bodies end after a refused save without cleaning up, and keeps their values out
            // of the table.
            for (const auto& l : card.lists())
                if (l->dataSet().editing()) l->dataSet().cancel();
            if (ok) card.accept();
            else card.reject();
        });
        // QList::value gives 0 for a missing entry, so a shorter list of details is allowed.
        return ShowRight(id, ok, details.value(0), details.value(1), details.value(2));
    }
    // The card's actions work on the list that has the focus. The list of rights sits in pcDoc and
    // the detail lists in pgcRight; the page is brought to the front first because a hidden grid
    // cannot take the focus. The events are processed so that the card has noticed the change on
    // return.
    static void focus(TfRight& card, ui::DbGrid* grid)
    {
        QTabWidget* tabs = grid == card.grRight_List ? card.pcDoc : card.pgcRight;
        if (tabs->currentWidget() != grid) tabs->setCurrentWidget(grid);
        grid->setFocus();
        QApplication::processEvents();
    }
    static bool trigger(TfRight& card, ui::DbGrid* grid, A a)
    {
        focus(card, grid);
        return card.actions().trigger(a);
    }
    // A closed list counts as not holding the row. When the row is found the cursor stays on it.
    static bool listed(db::DataSet& ds, qint64 id) { return ds.active() && ds.locate("ID", id); }
};

} // namespace

// As with the other cards, 0 lists all rights and an ID one of them. A second call while the card
// is shown returns false and leaves its identifier at 5.
TEST_F(RightCardTest, EntryListsEveryRightOrOneAndHandsBackTheChoice)
{
    ScriptedMessages messages;
    double id = 0;
    EXPECT_FALSE(withCard(id, [&](TfRight& card) {
        EXPECT_EQ(card.windowTitle(), QStringLiteral("Право"));
        EXPECT_TRUE(listed(card.dstRight(), kActive));
        EXPECT_TRUE(listed(card.dstRight(), 2000000002)); // a demo right
        EXPECT_FALSE(card.bAll->isEnabled());
        double nested = 5;
        EXPECT_FALSE(ShowRight(nested, true, 0, 0, 0));
        EXPECT_EQ(nested, 5);
    }));

    // Through the registry, as the land card's picker and the main menu call it.
    registerEntries();
    ASSERT_TRUE(forms::cardEntries().has(forms::entry::Right));
    TfRight& card = fRight();
    // Queued by hand instead of through withCard, because this call goes through the registry and
    // the handed-back id is checked afterwards.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(card.dstRight().recordCount(), 1);
        EXPECT_TRUE(card.bAll->isEnabled());
        // The details are the right's own, in the order the right's move reopens them.
        EXPECT_EQ(card.dstLand_Right().recordCount(), 2);
        EXPECT_EQ(card.dstDoc_Right().recordCount(), 2);
        // The counts are those of SetUp: two plot links, two document links and three registration
        // kinds under the confirmed right.
        EXPECT_EQ(card.dstRegistration_Type_Right().recordCount(), 3);
        card.accept();
    });
    id = kConfirmed;
    EXPECT_TRUE(forms::cardEntries().showCard(forms::entry::Right, id, true));
    EXPECT_EQ(id, static_cast<double>(kConfirmed));
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << messages.texts().join("|").toStdString();
}

// The detail lists' rules: which list, under which right, which action on which row, and what
// the user is told and the table holds afterwards.
TEST_F(RightCardTest, DetailListsInsertSaveAndDeleteByTheirRules)
{
    // The order matters: the value is used as an index into the array of grids below.
    enum class List { Plots, Docs, Owners, Registrations };
    // One step on one list. `said` is the expected start of the error, and `holds` checks the
    // tables after the card has closed, so it sees stored values.
    struct Case {
        const char* name;
        List list;
        qint64 right;
        A action;
        qint64 row;            // the row acted on (0 for an insert)
        QString said;          // the error's first line; empty: nothing said
        std::function<void()> holds;
    };
    auto status = [this](const char* table, qint64 id) { return value(QLatin1String(table), id, "STATUS"); };
    // Read before the first case. The refused inserts compare against these, so nothing in the
    // table may draw a number from the three generators.
    const qint64 ownersBefore = generator("G_RIGHT_OWNER"), linksBefore = generator("G_LAND_RIGHT"),
                 docsBefore = generator("G_ENTERPRISE_DOC_RIGHT");
    // The cases share the rows of one SetUp and run in order, so a save on a row has to precede
    // the delete that takes it off the list, as with the confirmed holder 2000919212. A confirmed
    // row is archived under an active right, while a confirmed right lets none of its details
    // change. Registration kinds that were never synchronised are removed, synchronised ones get
    // IDENTIFY 3.
    const std::vector<Case> cases = {
        {"a holder's area is saved", List::Owners, kActive, A::Post, rowOf(kActive, 2, 0), {},
         [&] { EXPECT_EQ(value("T_RIGHT_OWNER", rowOf(kActive, 2, 0), "AREA").toDouble(), 7.5); }},
        {"a confirmed holder is not saved", List::Owners, kActive, A::Post, rowOf(kActive, 2, 2), kCannotSave,
         [&] { EXPECT_TRUE(value("T_RIGHT_OWNER", rowOf(kActive, 2, 2), "AREA").isNull()); }},
        {"a confirmed right's holder is not saved", List::Owners, kConfirmed, A::Post, rowOf(kConfirmed, 2, 0),
         kCannotSave, [&] { EXPECT_TRUE(value("T_RIGHT_OWNER", rowOf(kConfirmed, 2, 0), "AREA").isNull()); }},
        {"no row under a confirmed right", List::Registrations, kConfirmed, A::Insert, 0, kCannotInsert, {}},
        {"no link is added here", List::Plots, kActive, A::Insert, 0, kCannotInsert,
         [&] { EXPECT_EQ(generator("G_LAND_RIGHT"), linksBefore); }},
        {"no document link is added here", List::Docs, kActive, A::Insert, 0, kCannotInsert,
         [&] { EXPECT_EQ(generator("G_ENTERPRISE_DOC_RIGHT"), docsBefore); }},
        {"no holder is added here", List::Owners, kActive, A::Insert, 0, kCannotInsert,
         [&] { EXPECT_EQ(generator("G_RIGHT_OWNER"), ownersBefore); }},
        {"a new link stays", List::Plots, kActive, A::Delete, rowOf(kActive, 1, 0), kCannotDelete,
         [&] { EXPECT_EQ(status("T_LAND_RIGHT", rowOf(kActive, 1, 0)), 0); }},
        {"a confirmed link is archived", List::Plots, kActive, A::Delete, rowOf(kActive, 1, 2), {},
         [&] { EXPECT_EQ(status("T_LAND_RIGHT", rowOf(kActive, 1, 2)), 3); }},
        {"a confirmed document link is archived", List::Docs, kActive, A::Delete, rowOf(kActive, 3, 2), {},
         [&] { EXPECT_EQ(status("T_ENTERPRISE_DOC_RIGHT", rowOf(kActive, 3, 2)), 3); }},
        {"a new holder stays", List::Owners, kActive, A::Delete, rowOf(kActive, 2, 0), kCannotDelete,
         [&] { EXPECT_EQ(status("T_RIGHT_OWNER", rowOf(kActive, 2, 0)), 0); }},
        {"a confirmed holder is archived", List::Owners, kActive, A::Delete, rowOf(kActive, 2, 2), {},
         [&] { EXPECT_EQ(status("T_RIGHT_OWNER", rowOf(kActive, 2, 2)), 3); }},
        {"a confirmed right's link stays", List::Plots, kConfirmed, A::Delete, rowOf(kConfirmed, 1, 2), kCannotDelete,
         [&] { EXPECT_EQ(status("T_LAND_RIGHT", rowOf(kConfirmed, 1, 2)), 2); }},
        {"a kind never synchronised goes", List::Registrations, kActive, A::Delete, rowOf(kActive, 4, 0), {},
         [&] { EXPECT_TRUE(status("T_RIGHT_REGISTRATION_TYPE", rowOf(kActive, 4, 0)).isNull()); }},
        {"a synchronised kind is marked", List::Registrations, kActive, A::Delete, rowOf(kActive, 4, 1), {},
         [&] { EXPECT_EQ(value("T_RIGHT_REGISTRATION_TYPE", rowOf(kActive, 4, 1), "IDENTIFY"), 3); }},
        {"a confirmed kind is archived", List::Registrations, kActive, A::Delete, rowOf(kActive, 4, 2), {},
         [&] { EXPECT_EQ(status("T_RIGHT_REGISTRATION_TYPE", rowOf(kActive, 4, 2)), 3); }},
        {"a confirmed right's kind stays", List::Registrations, kConfirmed, A::Delete, rowOf(kConfirmed, 4, 0),
         kCannotDelete, [&] { EXPECT_EQ(status("T_RIGHT_REGISTRATION_TYPE", rowOf(kConfirmed, 4, 0)), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessages said;
        // A delete asks for confirmation and is answered here. No other action has an answer
        // queued, since none is expected to ask.
        if (c.action == A::Delete) said.answerYes();
        withCard(static_cast<double>(c.right), [&](TfRight& card) {
            ui::DbGrid* grids[] = {card.grLand_Right, card.grDoc_Right, card.grOwner_Right, card.grRegistration_Type_Right};
            ui::DbGrid* grid = grids[static_cast<int>(c.list)];
            db::DataSet& ds = *grid->dataSource()->dataSet();
            // The list of holders shows those of the current plot link, so the link ending in 0
            // must be current before a holder can be found.
            if (c.list == List::Owners) { ASSERT_TRUE(card.dstLand_Right().locate("ID", rowOf(c.right, 1, 0))); }
            if (c.row != 0) { ASSERT_TRUE(ds.locate("ID", c.row)); }
            if (c.action == A::Post) {
                focus(card, grid);
                ds.edit();
                // 7.5 has an exact binary form, so the stored value can be compared without a
                // tolerance.
                ds.field("AREA").setValue(7.5);
            }
            const bool done = trigger(card, grid, c.action);
            // An archiving in place of a delete is silent: the action reports no success.
            if (c.action != A::Delete) { EXPECT_EQ(done, c.said.isEmpty()); }
            if (c.action == A::Insert && done) { EXPECT_TRUE(ds.editing()); }
            // A refused save leaves the stored values on screen.
            if (c.action == A::Post && !done && ds.active() && ds.locate("ID", c.row)) { EXPECT_TRUE(ds.field("AREA").isNull()); }
        });
        const QStringList errors = said.texts(ScriptedMessages::Kind::Error);
        if (c.said.isEmpty()) { EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString(); }
        else {
            ASSERT_EQ(errors.size(), 1) << said.texts().join("|").toStdString();
            EXPECT_TRUE(errors.front().startsWith(c.said)) << errors.front().toStdString();
        }
        // One case has no check of its own, and calling an empty std::function would throw.
        if (c.holds) c.holds();
    }
}

// Registration kinds can be added on this card, unlike links and holders. The new row takes its
// right and its district from the right it is added under.
TEST_F(RightCardTest, ARegistrationKindIsAddedUnderAnOpenRight)
{
    ScriptedMessages said;
    qint64 added = 0;
    withCard(kActive, [&](TfRight& card) {
        db::DataSet& ds = card.dstRegistration_Type_Right();
        ASSERT_TRUE(trigger(card, card.grRegistration_Type_Right, A::Insert));
        // The ID exists from the insert on, so it can be noted before the save and used to read
        // the stored row.
        added = ds.field("ID").asInt64();
        EXPECT_EQ(ds.field("RIGHT_ID").asInt64(), kActive);
        // The one field filled by hand; RIGHT_ID was set by the insert.
        ds.field("REGISTRATION_TYPE_ID").setValue(1);
        EXPECT_TRUE(trigger(card, card.grRegistration_Type_Right, A::Post));
    });
    EXPECT_TRUE(said.empty()) << said.texts().join("|").toStdString();
    EXPECT_EQ(value("T_RIGHT_REGISTRATION_TYPE", added, "RIGHT_ID").toLongLong(), kActive);
    EXPECT_EQ(value("T_RIGHT_REGISTRATION_TYPE", added, "LOCAL_PREFIX").toInt(), 2);
}

// A right runs either for a period with a unit or until an end day, not both. The save enforces
// this, and while one is being entered the other field is locked.
TEST_F(RightCardTest, TheTermRuleHoldsOnEntryAndOnSave)
{
    struct Case {
        QVariant period, endDay, unit;
        QString refusal; // empty: saved
    };
    // A default QVariant is null and clears the field it is written to.
    const QVariant none;
    const QDate day(2030, 1, 1);
    // A period of 5 needs unit 123 and no end day, and an end day alone needs neither. Both
    // together, a period without a unit and a negative period each have their own refusal.
    const Case cases[] = {
        {5, none, 123, {}},
        {none, day, none, {}},
        {5, day, 123, QStringLiteral("Укажите либо срок действия, либо дату окончания права.")},
        {5, none, none, QStringLiteral("Не указана единица измерения периода.")},
        {-1, none, 123, QStringLiteral("Срок действия не может быть отрицательным.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period.toString().toStdString() + " " + c.endDay.toString().toStdString());
        ScriptedMessages said;
        withCard(kActive, [&](TfRight& card) {
            db::DataSet& ds = card.dstRight();
            focus(card, card.grRight_List);
            ds.edit();
            // All three fields are written in each case, so a value saved by an earlier case
            // cannot take part in the rule.
            ds.field("PERIOD").setValue(c.period);
            ds.field("RIGHT_END_DATE").setValue(c.endDay);
            ds.field("UNIT_TYPE_ID").setValue(c.unit);
            EXPECT_EQ(trigger(card, card.grRight_List, A::Post), c.refusal.isEmpty());
            // What was typed stays for correction.
            if (!c.refusal.isEmpty()) { EXPECT_TRUE(ds.editing()); }
        });
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(said.empty()) << said.texts().join("|").toStdString();
            EXPECT_EQ(value("T_RIGHT", kActive, "PERIOD"), c.period);
        } else {
            ASSERT_EQ(said.texts(ScriptedMessages::Kind::Error).size(), 1);
            // The reason is only part of the message, so it is looked for and not compared as a
            // whole.
            EXPECT_TRUE(said.texts().front().contains(c.refusal)) << said.texts().front().toStdString();
        }
    }

    // Entering one of the two fields makes it read-only while the other is filled.
    ScriptedMessages said;
    withCard(kActive, [&](TfRight& card) {
        db::DataSet& ds = card.dstRight();
        card.pcDoc->setCurrentIndex(0);
        ds.edit();
        ds.field("PERIOD").setValue(QVariant());
        ds.field("RIGHT_END_DATE").setValue(day);
        // Lets the controls take up the new values before the handler is called.
        QApplication::processEvents();
        // With an end day filled in, entering the period field must make it read-only.
        card.termEntered();
        EXPECT_TRUE(card.edRIGHT_PERIOD->isReadOnly());
        ds.field("RIGHT_END_DATE").setValue(QVariant());
        ds.field("PERIOD").setValue(3);
        QApplication::processEvents();
        // The reverse: the end day was cleared and the period set to 3, so now the date field
        // locks.
        card.endDayEntered();
        EXPECT_TRUE(card.edRIGHT_END_DATE->lineEdit()->isReadOnly());
        // With both empty, each handler has to lift the lock it set before; otherwise the user
        // could fill in neither.
        ds.field("PERIOD").setValue(QVariant());
        QApplication::processEvents();
        card.termEntered();
        card.endDayEntered();
        EXPECT_FALSE(card.edRIGHT_PERIOD->isReadOnly());
        EXPECT_FALSE(card.edRIGHT_END_DATE->lineEdit()->isReadOnly());
    });
}

// A holder's part is an area or a share, and a share needs both its numbers. Each way to break
// this has its own message.
TEST_F(RightCardTest, AHoldersPartIsAnAreaOrAShareWithAWholeAboveZero)
{
    struct Case {
        QVariant area, numerator, denominator;
        QString refusal;
    };
    const QVariant none;
    // An area of 5 or a share of 1/3 is saved. Area and share together, 1/0, and a share lacking
    // either number are refused.
    const Case cases[] = {
        {5, none, none, {}},
        {none, 1, 3, {}},
        {5, 1, 2, QStringLiteral("Часть правообладателя указывается либо площадью, либо долей.")},
        {none, 1, 0, QStringLiteral("Знаменатель доли должен быть больше нуля.")},
        {none, 1, none, QStringLiteral("Не указан знаменатель доли.")},
        {none, none, 3, QStringLiteral("Не указан числитель доли.")},
    };
    const qint64 holder = rowOf(kActive, 2, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        ScriptedMessages said;
        withCard(kActive, [&](TfRight& card) {
            db::DataSet& ds = card.dstOwner_Right();
            ASSERT_TRUE(card.dstLand_Right().locate("ID", rowOf(kActive, 1, 0)));
            ASSERT_TRUE(ds.locate("ID", holder));
            focus(card, card.grOwner_Right);
            ds.edit();
            // The three fields are set together so that the area saved by the first case does not
            // clash with the share of the second.
            ds.field("AREA").setValue(c.area);
            ds.field("SHARE_NUMERATOR").setValue(c.numerator);
            ds.field("SHARE_DENOMINATOR").setValue(c.denominator);
            EXPECT_EQ(trigger(card, card.grOwner_Right, A::Post), c.refusal.isEmpty());
        });
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(said.empty()) << said.texts().join("|").toStdString();
            EXPECT_EQ(value("T_RIGHT_OWNER", holder, "SHARE_DENOMINATOR"), c.denominator);
        } else {
            ASSERT_EQ(said.texts(ScriptedMessages::Kind::Error).size(), 1);
            EXPECT_TRUE(said.texts().front().contains(c.refusal)) << said.texts().front().toStdString();
        }
    }
}

// A link may be moved to another plot or document if the new one has the right's local prefix. The
// check is made on picking, before the row is opened for editing.
TEST_F(RightCardTest, RepointingALinkKeepsToTheRightsDistrict)
{
    // The right has prefix 2. This plot and the second document below carry 3 and must be refused;
    // the first document carries 2.
    exec("insert into T_LAND (ID, CAD_NUM, AREA, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
         "values (3000919901, '99:03:0919901', 12.5, 3, date '2020-01-01', 0, 0)");
    exec("insert into T_ENTERPRISE_DOC (ID, NUM, SERIA, DOC_DATE, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
         "values (2000919501, '15', 'АБ', date '2021-02-03', 2, date '2020-01-01', 0, 0)");
    exec("insert into T_ENTERPRISE_DOC (ID, NUM, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
         "values (3000919502, '16', 3, date '2020-01-01', 0, 0)");
    double picked = 0;
    // Answers for both the plot card and the document card: whatever `picked` holds is handed back
    // as the user's choice with OK.
    auto pickedCard = [&picked](double& id, bool, const QList<double>&) {
        id = picked;
        return true;
    };
    ScopedEntry land(forms::entry::Land, pickedCard);
    ScopedEntry docs(forms::entry::DocResolution, pickedCard);
    struct Case {
        bool plot;
        qint64 chosen;
        QString refusal;
    };
    const Case cases[] = {
        {true, 3000919901, QStringLiteral("Локальный префикс участка не совпадает с локальным префиксом права!")},
        {true, 2000000013, {}},
        {false, 3000919502, QStringLiteral("Локальный префикс права не совпадает с локальным префиксом документа!")},
        {false, 2000919501, {}},
    };
    const qint64 link = rowOf(kActive, 1, 0), docLink = rowOf(kActive, 3, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        ScriptedMessages said;
        picked = static_cast<double>(c.chosen);
        withCard(kActive, [&](TfRight& card) {
            db::DataSet& ds = c.plot ? card.dstLand_Right() : card.dstDoc_Right();
            ASSERT_TRUE(ds.locate("ID", c.plot ? link : docLink));
            focus(card, c.plot ? card.grLand_Right : card.grDoc_Right);
            // The column name tells the card which picker is meant, as if its button in the list
            // had been pressed; listOf finds the list that owns the dataset.
            card.pick(*card.listOf(&ds), c.plot ? QStringLiteral("CAD_NUM") : QStringLiteral("FULL_NAME"));
            if (!c.refusal.isEmpty()) {
                // A refused choice must not leave an edit behind, or the row would look changed.
                EXPECT_FALSE(ds.editing());
                return;
            }
            ASSERT_TRUE(ds.editing());
            // The plot's number and the document's name are shown before the save. The name is put
            // together from number, series and date: 15, АБ and 2021-02-03 give "15 АБ
            // 03.02.2021".
            if (c.plot) { EXPECT_EQ(ds.field("CAD_NUM").asString(), QStringLiteral("99:01:0000001:2")); }
            else EXPECT_EQ(ds.field("FULL_NAME").asString(), QStringLiteral("15 АБ 03.02.2021"));
            EXPECT_TRUE(trigger(card, c.plot ? card.grLand_Right : card.grDoc_Right, A::Post));
        });
        // The refusal stands alone and is compared whole: it comes from the picker, so no general
        // line of a failed save goes with it.
        EXPECT_EQ(said.texts(), c.refusal.isEmpty() ? QStringList{} : QStringList{c.refusal});
    }
    // The refused choices came first in each pair, so what is stored now is the accepted one.
    EXPECT_EQ(value("T_LAND_RIGHT", link, "LAND_ID").toLongLong(), 2000000013);
    EXPECT_EQ(value("T_ENTERPRISE_DOC_RIGHT", docLink, "ENTERPRISE_DOC_ID").toLongLong(), 2000919501);
}

TEST_F(RightCardTest, AHolderIsFoundOnItsOwnPlotLink)
{
    // Demo right 2000000001 holds two plot links; holder 2000000011 hangs on the second.
    ScriptedMessages said;
    // The first detail is a holder. The card has to find its plot link first, since the list of
    // holders shows one link's at a time. Link and holder are rows of different tables that both
    // have the ID 2000000011.
    withCard(2000000001, [&](TfRight& card) {
        EXPECT_EQ(card.dstLand_Right().field("ID").asInt64(), 2000000011);
        EXPECT_EQ(card.dstOwner_Right().field("ID").asInt64(), 2000000011);
        EXPECT_EQ(card.pgcRight->currentWidget(), card.grOwner_Right);
    }, {2000000011, 0, 0});
    // With a document link given too, its tab is the one shown.
    withCard(2000000001, [&](TfRight& card) {
        EXPECT_EQ(card.dstOwner_Right().field("ID").asInt64(), 2000000002);
        EXPECT_EQ(card.dstDoc_Right().field("ID").asInt64(), 2000000001);
        EXPECT_EQ(card.pgcRight->currentWidget(), card.grDoc_Right);
    }, {2000000002, 0, 2000000001});
    EXPECT_TRUE(said.empty()) << said.texts().join("|").toStdString();
}

// A right with plot, document and registration rows under it cannot be deleted, whatever the
// answer. A confirmed right without any is archived, its status going from 2 to 3.
TEST_F(RightCardTest, ARightsDeleteArchivesTheConfirmedAndRefusesOneWithLiveLinks)
{
    // A confirmed right with no details; kConfirmed could not serve here, because SetUp gives it
    // links.
    exec("insert into T_RIGHT (ID, RIGHT_TYPE_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
         "values (2000919003, 4, 2, date '2020-01-01', 2, 0)");
    struct Case {
        qint64 right;
        QString said;
        int status;
    };
    const Case cases[] = {
        {kActive, QStringLiteral("Удаление невозможно: есть связанные записи"), 1},
        {2000919003, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right);
        ScriptedMessages said;
        said.answerYes();
        withCard(0, [&](TfRight& card) {
            ASSERT_TRUE(card.dstRight().locate("ID", c.right));
            // The result is left unchecked, since an archiving in place of a delete reports no
            // success.
            trigger(card, card.grRight_List, A::Delete);
        });
        if (c.said.isEmpty()) { EXPECT_TRUE(said.texts(ScriptedMessages::Kind::Error).isEmpty()); }
        else EXPECT_TRUE(said.texts(ScriptedMessages::Kind::Error).value(0).contains(c.said));
        EXPECT_EQ(value("T_RIGHT", c.right, "STATUS").toInt(), c.status);
    }
}

// The term is a number, so the search text must be one too. "49 лет" is refused with a message,
// while "49" finds the right.
TEST_F(RightCardTest, TheTermIsSearchedAsAWholeNumber)
{
    ScriptedMessages said;
    withCard(0, [&](TfRight& card) {
        forms::ListSortSearch& panel = card.searchPanel();
        panel.findBox()->setCurrentText(QStringLiteral("Срок действия"));
        panel.findEdit()->setText(QStringLiteral("49 лет"));
        panel.search();
        EXPECT_EQ(said.texts(), QStringList{QStringLiteral("Вы неправильно ввели период")});
        // The text is judged before the query, so the search dataset was not even opened.
        EXPECT_FALSE(panel.findDataSet().active());
        said.clear();
        panel.findEdit()->setText(QStringLiteral("49"));
        panel.search();
        EXPECT_EQ(card.dstRight().field("ID").asInt64(), 2000000002);
    });
}

// The pickers for classifiers write the chosen key, show its name and begin the edit. Also checked
// is how the guide is opened: its caption, the table and the entry it starts on.
TEST_F(RightCardTest, TheClassifierPickersWriteTheKeyAndShowItsName)
{
    // Holds the arguments of the last guide call, so they can be checked after the card has
    // closed.
    struct Call {
        QString caption, table;
        double start = 0;
    } call;
    double chosen = 0;
    // Serves as both guides. It notes the ID it is given, which is the starting entry, then
    // overwrites it with the choice and returns 1 for a choice made.
    auto guide = [&](double& id, ui::DataSource*, const QString& caption, const QString& table, bool) {
        call = {caption, table, id};
        id = chosen;
        return 1;
    };
    ScopedEntry simple(forms::entry::SimpleGuide, forms::GuideEntry(guide));
    ScopedEntry tree(forms::entry::TreeGuide, forms::GuideEntry(guide));
    const QString registration = scalar("select NAME from T_REGISTRATION_TYPE where ID = 2").toString();
    struct Case {
        int list; // 0 the right, 1 its holder, 2 its registration kind
        const char* display;
        qint64 picked;
        const char* caption;
        const char* table;   // the tree guide's; empty for the flat guide
        double start;        // where the guide starts on a row without a key
        QString name;
    };
    // The right's type starts at 4, the key SetUp stored. An empty unit starts at 123 for the
    // right but at 0 for a holder. An empty table name marks the flat guide, which is called
    // without one.
    const Case cases[] = {
        {0, "RIGHT_TYPE", 7, "Вид права", "T_RIGHT_TYPE", 4, QStringLiteral("Аренда")},
        {0, "CHARGE_TYPE", 2, "Тип обременения", "", 0, QStringLiteral("Аренда")},
        {0, "UNIT_TYPE", 123, "Единица измерения (ОКЕИ)", "T_UNIT_TYPE", 123, QStringLiteral("год")},
        {1, "UNIT_TYPE", 123, "Единица измерения (ОКЕИ)", "T_UNIT_TYPE", 0, QStringLiteral("год")},
        // The row holds kind 1; another is picked (the same one again would change nothing).
        {2, "REGISTRATION_TYPE", 2, "Вид регистрации", "", 1, registration},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        ScriptedMessages said;
        chosen = static_cast<double>(c.picked);
        withCard(kActive, [&](TfRight& card) {
            db::DataSet* lists[] = {&card.dstRight(), &card.dstOwner_Right(), &card.dstRegistration_Type_Right()};
            db::DataSet& ds = *lists[c.list];
            // The holder is a detail of the plot link ending in 0, so that link has to be current.
            if (c.list == 1) { ASSERT_TRUE(card.dstLand_Right().locate("ID", rowOf(kActive, 1, 0))); }
            card.pick(*card.listOf(&ds), QString::fromLatin1(c.display));
            ASSERT_TRUE(ds.editing());
            // The key column is the display column with "_ID" added: UNIT_TYPE gives UNIT_TYPE_ID.
            const QString key = QString::fromLatin1(c.display) + QStringLiteral("_ID");
            EXPECT_EQ(ds.field(key).asInt64(), c.picked);
            EXPECT_EQ(ds.field(QString::fromLatin1(c.display)).asString(), c.name);
        });
        EXPECT_EQ(call.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(call.table, QString::fromLatin1(c.table));
        EXPECT_EQ(call.start, c.start);
        EXPECT_TRUE(said.empty()) << said.texts().join("|").toStdString();
    }
}

// Confirming or archiving a right takes the execute right on the procedures of the right and of
// all four detail lists. A user lacking any one of them can request an archiving instead.
TEST_F(RightCardTest, OnlyAUserWithAllFiveStatusProceduresConfirmsAndArchives)
{
    const QStringList five = {"PR_CHANGE_STATUS_RIGHT", "PR_CHANGE_STATUS_LAND_RIGHT", "PR_CHANGE_STATUS_DOC_RIGHT",
                              "PR_CHANGE_STATUS_RIGHT_OWNER", "PR_CHANGE_STATUS_RIGHT_REG_TYPE"};
    int next = 0;
    // A role of its own with the execute right on the given procedures only.
    auto roleWith = [&](const QStringList& procedures) {
        // The counter is raised first, so the roles are numbered from 971 and each gets a database
        // role name of its own.
        const int roleId = 970 + ++next;
        const QString dbRole = QStringLiteral("TEST_RIGHT_ROLE_%1").arg(roleId);
        exec("insert into T_ROLE (ID, NAME, DB_ROLE) values (:p0, :p1, :p1)", {roleId, dbRole});
        for (const QString& p : procedures)
            exec("insert into T_ACCESS_PRIVILEGE (ID, ROLE_ID, ACCESS_OBJECT_ID, ACCESS_TYPE_ID, BEGIN_DATE) "
                 "select (select coalesce(max(ID), 0) + 1 from T_ACCESS_PRIVILEGE), :p0, o.ID, 5, date '2000-01-01' "
                 "from T_ACCESS_OBJECT o where upper(o.NAME) = upper(:p1)",
                 {roleId, p});
        return dbRole;
    };
    // The full role is expected to be a controller. The five that follow each lack one procedure,
    // so each procedure is shown to be needed by itself.
    std::vector<std::pair<QString, bool>> roles = {{roleWith(five), true}};
    for (const QString& missing : five) {
        QStringList four = five;
        four.removeAll(missing);
        roles.push_back({roleWith(four), false});
    }
    ScriptedMessages said;
    withCard(0, [&](TfRight& card) {
        for (const auto& [role, controller] : roles) {
            SCOPED_TRACE(role.toStdString());
            // The user changes while the card stays open, so the menu must work out its rights
            // when it is prepared and not when the card opens.
            actAs(QStringLiteral("TEST_USER"), role);
            ASSERT_TRUE(card.dstRight().locate("ID", kActive));
            // Prepared again for each row and role, since the state read next is that of the last
            // preparation.
            ASSERT_TRUE(card.statusMenu().prepare(card.dstRight()));
            EXPECT_EQ(card.statusMenu().state().confirm, controller);
            ASSERT_TRUE(card.dstRight().locate("ID", kConfirmed));
            ASSERT_TRUE(card.statusMenu().prepare(card.dstRight()));
            EXPECT_EQ(card.statusMenu().state().archive, controller);
            // Request and archive exclude each other on a confirmed right: a role sees one or the
            // other.
            EXPECT_EQ(card.statusMenu().state().request, !controller);
            EXPECT_TRUE(card.statusMenu().state().history);
        }
        // Leaves the role without the rights before the card closes, so closing does not run under
        // it.
        actAs(QStringLiteral("SYSDBA"), QString());
    });
}

// Saves of the links and holders are committed with the save, like every other list's: another
// workstation reads them while the card is still open.
TEST_F(RightCardTest, ASavedHolderIsOnRecordForOtherWorkstationsAtOnce)
{
    // Connected before the card opens, and closed only after the last read from it.
    db::Database other;
    other.connect(db_->params());
    ScriptedMessages said;
    QVariant seen;
    const qint64 holder = rowOf(kActive, 2, 0);
    withCard(kActive, [&](TfRight& card) {
        ASSERT_TRUE(card.dstLand_Right().locate("ID", rowOf(kActive, 1, 0)));
        ASSERT_TRUE(card.dstOwner_Right().locate("ID", holder));
        focus(card, card.grOwner_Right);
        card.dstOwner_Right().edit();
        card.dstOwner_Right().field("AREA").setValue(4.25);
        ASSERT_TRUE(trigger(card, card.grOwner_Right, A::Post));
        // Begun after the save, so that it can see the new area if the save was committed;
        // uncommitted work of the card's transaction would stay invisible to it.
        db::Transaction tx(other);
        db::Query q(tx, QStringLiteral("select AREA from T_RIGHT_OWNER where ID = :ID"));
        q.setParam("ID", holder);
        q.execute();
        // Carried out of the lambda, because the comparison is made after the card and the second
        // connection are closed.
        seen = q.value(0);
        // The query is closed before the commit that ends its transaction.
        q.close();
        tx.commit();
    });
    other.disconnect();
    EXPECT_EQ(seen.toDouble(), 4.25);
    EXPECT_TRUE(said.empty()) << said.texts().join("|").toStdString();
}
