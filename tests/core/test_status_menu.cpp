/*
 * Exercises the status pop-up menu against the test database: it takes on a role, prepares the
 * menu for a list's current row, triggers items and reads back what the tables, the message log
 * and the list then hold. The fixture commits one person for each status from 0 to 3 and registers
 * their list with the menu. The working order is to add the list, position the row, call prepare
 * and then trigger an item. Answers to questions are scripted beforehand, because trigger asks
 * them while it runs.
 */
#include "CoreFixture.h"
#include "core/Access.h"
#include "core/StatusMenu.h"
#include "core/Uni_History.h"
#include "core/Uni_Message.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/DbGrid.h"
#include "support/ScriptedMessages.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QTimer>
#include <functional>
#include <optional>

using namespace land;
using namespace land::core;
using land::test::ScriptedMessages;

namespace {

// The full set a role must be able to execute to count as this card's controller. The AllButOne
// cases grant the first two and leave out PR_CHANGE_STATUS_PERSON_DOC.
const QStringList kPersonCard{"PR_CHANGE_STATUS_PERSON", "PR_CHANGE_STATUS_SUB_ADDRESS", "PR_CHANGE_STATUS_PERSON_DOC"};

// Googletest builds a new fixture for each test, so lists, guards and flags set on menu_ in one
// test do not reach the next.
class StatusMenuTest : public test::CoreFixture {
protected:
    void SetUp() override
    {
        // The base class goes first because the lines below already work through session() and its
        // transaction.
        CoreFixture::SetUp();
        session().state.UserLocalPrefix = 1;
        session().work.WorkDistrictText = QStringLiteral("2    Северный район");
        // One person per status, 9000000000 + status.
        for (int status = 0; status <= 3; ++status)
            exec("insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                 "values (:p0, :p1, 2, date '2021-01-01', :p2, 0)",
                 {9000000000LL + status, QStringLiteral("Статус %1").arg(status), status});
        session().transaction().commitRetaining(); // other workstations see them
        persons_ = std::make_unique<db::DataSet>(session().transaction(), "dstPerson");
        // INTERNAL_ID is selected besides the status because the history item needs the row's
        // lineage.
        persons_->setSelectSql("select ID, FAMILY, STATUS, INTERNAL_ID from T_PERSON where ID >= 9000000000 order by ID");
        persons_->open();
        menu_.setControllerProcedures(kPersonCard);
        StatusList l;
        l.dataSet = persons_.get();
        l.table = "T_PERSON";
        l.statusProcedure = "PR_CHANGE_STATUS_PERSON";
        // The column name goes with the procedure: the address list further down pairs
        // PR_CHANGE_STATUS_SUB_ADDRESS with VID.
        l.outputColumn = "VPERSON_ID";
        menu_.addList(l);
    }
    void TearDown() override
    {
        // The data set was built on the session's transaction, so it is destroyed before the base
        // class tears down.
        persons_.reset();
        CoreFixture::TearDown();
    }
    // Binds values by position to :p0, :p1 and so on. A name may occur twice in the SQL, as :p1
    // does in the T_ROLE insert, and one value then fills both places. Nothing is committed here;
    // a caller that needs other connections to see the rows commits itself.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        db::Query q(session().transaction(), sql);
        for (int i = 0; i < values.size(); ++i) q.setParam(QStringLiteral("p%1").arg(i), values[i]);
        q.execute();
    }
    // Status 2 positions the list on ID 9000000002. A failed ASSERT returns from this helper only,
    // so the calling test goes on with the failure recorded.
    void onPerson(int status) { ASSERT_TRUE(persons_->locate("ID", 9000000000LL + status)); }
    // A role of the program's privilege model holding execute on exactly `procedures`.
    void actAsRoleWith(const QStringList& procedures)
    {
        // The counter lives as long as the process, so repeated calls get separate roles: the
        // first is 951 with TEST_MENU_ROLE_951, the second 952.
        static int next = 0;
        const int roleId = 950 + ++next;
        const QString dbRole = QStringLiteral("TEST_MENU_ROLE_%1").arg(roleId);
        exec("insert into T_ROLE (ID, NAME, DB_ROLE) values (:p0, :p1, :p1)", {roleId, dbRole});
        // One insert per procedure, since each takes max(ID) + 1 and must see the row before it. A
        // name not found in T_ACCESS_OBJECT selects no row, so nothing is granted and no error is
        // raised.
        for (const QString& p : procedures)
            exec("insert into T_ACCESS_PRIVILEGE (ID, ROLE_ID, ACCESS_OBJECT_ID, ACCESS_TYPE_ID, BEGIN_DATE) "
                 "select (select coalesce(max(ID), 0) + 1 from T_ACCESS_PRIVILEGE), :p0, o.ID, 5, date '2000-01-01' "
                 "from T_ACCESS_OBJECT o where upper(o.NAME) = upper(:p1)",
                 {roleId, p});
        // The role is taken on last, when its privilege rows are already written.
        actAs("TEST_USER", dbRole);
    }
    // Asks the table itself, not the open list, so a stale list row cannot hide or fake a change.
    int statusOf(qint64 id)
    {
        return scalar(QStringLiteral("select STATUS from T_PERSON where ID = %1").arg(id)).toInt();
    }

    // Created in SetUp, not in a constructor, because it needs the session's transaction. The
    // menu's list entry refers to this object by plain pointer.
    std::unique_ptr<db::DataSet> persons_;
    StatusMenu menu_;
};

} // namespace

// A controller may confirm at status 0 or 1 and archive at 2; any other role may only file a
// request, and only at 2. Status 3 offers nothing but the history, which is there in every case.
TEST_F(StatusMenuTest, ItemsFollowTheRowsStatusAndTheCardsControllerRight)
{
    EXPECT_EQ(menu_.objectName(), "PopupMenuStatus");
    EXPECT_EQ(menu_.itStatus1->text(), "Статус \"Подтвержденный\"");
    EXPECT_EQ(menu_.itStatus2->text(), "Статус \"Архивный\"");
    EXPECT_EQ(menu_.itStatus3->text(), "Запрос на изменение статуса");
    EXPECT_EQ(menu_.itStatus4->text(), "История записи");
    // Four items and one separator make five; index 3 puts the separator after the first three
    // actions.
    ASSERT_EQ(menu_.actions().size(), 5);
    EXPECT_TRUE(menu_.actions()[3]->isSeparator());

    enum Who { Controller, Operator, AllButOne };
    struct Case { Who who; int status; bool confirm, archive, request; };
    const Case cases[] = {
        {Controller, 0, true, false, false}, {Controller, 1, true, false, false},
        {Controller, 2, false, true, false}, {Controller, 3, false, false, false},
        {Operator, 0, false, false, false},  {Operator, 1, false, false, false},
        {Operator, 2, false, false, true},   {Operator, 3, false, false, false},
        // Execute on all but one of the card's procedures makes no controller.
        {AllButOne, 1, false, false, false}, {AllButOne, 2, false, false, true},
    };
    // One menu serves all the cases in turn, so prepare has to work out role and status afresh
    // each time. An item left enabled from the case before would fail here.
    for (const Case& c : cases) {
        switch (c.who) {
        case Controller: actAs("DEMO_CONTROLLER", "RDB$CONTROLLER"); break;
        case Operator: actAs("DEMO_OPERATOR", "DB_OPERATOR"); break;
        case AllButOne: actAsRoleWith({"PR_CHANGE_STATUS_PERSON", "PR_CHANGE_STATUS_SUB_ADDRESS"}); break;
        }
        onPerson(c.status);
        ASSERT_TRUE(menu_.prepare(*persons_));
        const StatusMenuState s = menu_.state();
        // The message gives role and status as numbers: 2/1 means AllButOne on status 1.
        EXPECT_EQ(s.confirm, c.confirm) << c.who << "/" << c.status;
        EXPECT_EQ(s.archive, c.archive) << c.who << "/" << c.status;
        EXPECT_EQ(s.request, c.request) << c.who << "/" << c.status;
        EXPECT_TRUE(s.history) << c.who << "/" << c.status;
    }
}

TEST_F(StatusMenuTest, AStatusOutsideTheWorkflowLeavesTheItemsOfTheLastOpening)
{
    db::DataSet odd(session().transaction(), "dstOdd");
    // Shifts status 2 to 12, a value for which the menu has no rule.
    odd.setSelectSql("select ID, STATUS + 10 as STATUS from T_PERSON where ID = 9000000002");
    odd.open();
    StatusList l;
    l.dataSet = &odd;
    l.table = "T_PERSON";
    menu_.addList(l);
    actAs("DEMO_CONTROLLER", "RDB$CONTROLLER");
    onPerson(2);
    ASSERT_TRUE(menu_.prepare(*persons_));
    // The first prepare, on status 2, enables archiving. This one meets status 12 and still
    // returns true, so the menu opens with confirm off and archive on as before.
    ASSERT_TRUE(menu_.prepare(odd));
    EXPECT_FALSE(menu_.state().confirm);
    EXPECT_TRUE(menu_.state().archive);
    EXPECT_TRUE(menu_.state().history);
}

TEST_F(StatusMenuTest, TheMenuStaysClosedOnAnEmptyListOrWhenTheCardsGuardSaysNo)
{
    db::DataSet empty(session().transaction(), "dstEmpty");
    empty.setSelectSql("select ID, STATUS from T_PERSON where ID = 0");
    empty.open();
    StatusList l;
    l.dataSet = &empty;
    l.table = "T_PERSON";
    menu_.addList(l);
    QLabel status, none;
    menu_.attach(&status, *persons_);
    menu_.attach(&none, empty);

    int guardCalls = 0;
    bool allow = true, abort = false;
    // Counts every call and either answers or aborts, so the checks below can tell a refusal from
    // a guard that never ran.
    menu_.beforePopup = [&](db::DataSet&) {
        ++guardCalls;
        if (abort) throw db::Abort();
        return allow;
    };
    // The guard allows this one, so it is the empty list alone that keeps the menu closed.
    emit none.customContextMenuRequested(QPoint(1, 1));
    EXPECT_FALSE(menu_.isVisible());
    emit status.customContextMenuRequested(QPoint(1, 1));
    EXPECT_TRUE(menu_.isVisible());
    // Hidden by hand, otherwise the next isVisible would still see this opening.
    menu_.hide();
    allow = false;
    emit status.customContextMenuRequested(QPoint(1, 1));
    EXPECT_FALSE(menu_.isVisible());
    abort = true;
    // The emit has to return normally: the menu takes the Abort as a plain "do not open" and lets
    // no exception out through the signal.
    emit status.customContextMenuRequested(QPoint(1, 1));
    EXPECT_FALSE(menu_.isVisible());
    EXPECT_EQ(guardCalls, 4); // the guard runs first, also on the empty list
}

// Follows one person through both changes: 1 becomes 2 on confirming, then archiving brings the
// live row back to 1 and leaves a separate row with status 3.
TEST_F(StatusMenuTest, ConfirmAndArchiveRunTheProcedureCommitAndPositionOnTheRow)
{
    ScriptedMessages said;
    actAs("DEMO_CONTROLLER", "RDB$CONTROLLER");
    onPerson(1);
    ASSERT_TRUE(menu_.prepare(*persons_));
    said.answerNo();
    menu_.itStatus1->trigger();
    EXPECT_EQ(statusOf(9000000001), 1); // declined: nothing changes

    said.answerYes();
    // No new prepare is needed after the declined attempt, as row and item state are unchanged.
    menu_.itStatus1->trigger();
    EXPECT_EQ(said.texts(), (QStringList{kIrreversibleQuestion, kIrreversibleQuestion}));
    // Committed: another connection sees it.
    db::Database other;
    other.connect(db_->params());
    {
        // A separate connection reads only committed data, so finding 2 here proves the commit.
        // The block ends this transaction before archiving starts.
        db::Transaction tx(other);
        db::Query q(tx, "select STATUS from T_PERSON where ID = 9000000001");
        q.execute();
        EXPECT_EQ(q.value(0).toInt(), 2);
    }
    ASSERT_TRUE(persons_->active());
    EXPECT_EQ(persons_->field("ID").asInt64(), 9000000001);
    EXPECT_EQ(persons_->field("STATUS").asInt(), 2);

    // The card's own question and reopening.
    StatusList l = *menu_.list(persons_.get());
    l.archiveQuestion = "Смена статуса необратима! Процесс займет некоторое время!\rПродолжить?";
    qint64 reopenedOn = 0;
    l.reopen = [&](qint64 id) {
        reopenedOn = id;
        persons_->close();
        persons_->open();
        persons_->locate("ID", id);
    };
    // Adding a list for a data set that is already registered puts the new settings in force, as
    // the changed question and the reopen callback show below.
    menu_.addList(l);
    ASSERT_TRUE(menu_.prepare(*persons_));
    ASSERT_TRUE(menu_.itStatus2->isEnabled());
    // Drops the two confirm questions so that the next check sees the archive question alone.
    said.clear();
    said.answerYes();
    menu_.itStatus2->trigger();
    EXPECT_EQ(said.texts(), QStringList{l.archiveQuestion});
    EXPECT_EQ(reopenedOn, 9000000001);
    EXPECT_EQ(statusOf(9000000001), 1); // the live version
    // The archived copy points back to the live row through INTERNAL_ID.
    EXPECT_EQ(scalar("select count(*) from T_PERSON where INTERNAL_ID = 9000000001 and STATUS = 3").toInt(), 1);
    EXPECT_EQ(persons_->field("ID").asInt64(), 9000000001);
}

TEST_F(StatusMenuTest, AFailingStatusProcedureIsShownAndChangesNothing)
{
    ScriptedMessages said;
    actAs("DEMO_CONTROLLER", "RDB$CONTROLLER");
    // Another workstation holds the row.
    db::Database other;
    other.connect(db_->params());
    db::Transaction holder(other);
    // Sets the column to its own value: no data changes, but the uncommitted update keeps the row
    // locked against the menu's procedure.
    db::Query hold(holder, "update T_PERSON set FAMILY = FAMILY where ID = 9000000000");
    hold.execute();
    ASSERT_EQ(hold.rowsAffected(), 1);

    onPerson(0);
    ASSERT_TRUE(menu_.prepare(*persons_));
    said.answerYes();
    menu_.itStatus1->trigger();
    // Filtered by kind, because the question answered with yes is logged too.
    ASSERT_EQ(said.count(ScriptedMessages::Kind::Error), 1) << said.texts().join(" | ").toStdString();
    // Said in the system's words, not the server's.
    EXPECT_EQ(said.texts(ScriptedMessages::Kind::Error).front(),
              "Запись редактируется другим пользователем. Повторите попытку позже.");
    holder.rollback();
    EXPECT_EQ(statusOf(9000000000), 0);
}

TEST_F(StatusMenuTest, ARequestIsFiledUnderTheListsRequestTable)
{
    ScriptedMessages said;
    actAs("DEMO_OPERATOR", "DB_OPERATOR");
    db::DataSet addresses(session().transaction(), "dstPerson_Address");
    addresses.setSelectSql("select ID, STATUS, INTERNAL_ID from T_SUBJECT_ADDRESS where PERSON_ID is not null order by ID");
    // Runs before the list is opened, so its rows show status 2, the one at which an operator may
    // file a request.
    exec("update T_SUBJECT_ADDRESS set STATUS = 2 where PERSON_ID is not null");
    addresses.open();
    ASSERT_FALSE(addresses.isEmpty());
    const qint64 address = addresses.field("ID").asInt64();
    StatusList l;
    l.dataSet = &addresses;
    l.table = "T_SUBJECT_ADDRESS";
    // Differs from table on purpose: the request must be stored under this name and not under
    // T_SUBJECT_ADDRESS.
    l.requestTable = "T_PERSON_ADDRESS";
    l.statusProcedure = "PR_CHANGE_STATUS_SUB_ADDRESS";
    l.outputColumn = "VID";
    menu_.addList(l);
    ASSERT_TRUE(menu_.prepare(addresses));
    ASSERT_TRUE(menu_.itStatus3->isEnabled());

    said.answerYes();
    QTimer timer;
    timer.setSingleShot(true);
    // Trigger opens this dialog and waits in its event loop. The zero timer, started beforehand,
    // fires inside that loop and closes it; without it the test would hang.
    QObject::connect(&timer, &QTimer::timeout, [] { fMessage().reject(); });
    timer.start(0);
    menu_.itStatus3->trigger();
    EXPECT_EQ(said.texts(), (QStringList{"Продолжить?", "Запрос прошел успешно"}));
    db::Query q(session().transaction(), "select TABLE_NAME, NOTES from T_CALLS where OBJECT_ID = :pID");
    q.setParam("pID", address);
    q.execute();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.value(0).toString(), "T_PERSON_ADDRESS");
    // Rejecting the dialog leaves the note null, yet the request is still filed.
    EXPECT_TRUE(q.value(1).isNull());
}

TEST_F(StatusMenuTest, TheHistoryItemShowsTheRowsLineage)
{
    ScriptedMessages said(ScriptedMessages::Mode::Strict);
    // A row whose lineage the list still shows empty is its own history.
    exec("update T_PERSON set INTERNAL_ID = null where ID = 9000000002");
    // The plot ...015 with an archived copy.
    exec("insert into T_LAND (ID, CAD_NUM, LOCAL_PREFIX, BEGIN_DATE, END_DATE, STATUS, IDENTIFY, INTERNAL_ID1) "
         "values (9000000010, :p0, 2, date '2020-01-01', date '2020-12-31', 3, 0, 2000000003)", {"99:01:0010101:15"});
    db::DataSet plots(session().transaction(), "dstLand");
    // Selects the live plot only. The archived copy carries 2000000003 in INTERNAL_ID1, so the
    // history must find it through the lineage and show two rows.
    plots.setSelectSql("select ID, STATUS, INTERNAL_ID1, INTERNAL_ID2 from T_LAND where ID = 2000000003");
    plots.open();
    StatusList l;
    l.dataSet = &plots;
    l.table = "T_LAND";
    menu_.addList(l);
    // The list was opened in SetUp, before INTERNAL_ID was cleared, and has to read the row again
    // to show the null.
    persons_->reopen();

    onPerson(2);
    ASSERT_TRUE(persons_->field("INTERNAL_ID").isNull());
    ASSERT_TRUE(menu_.prepare(*persons_));
    EXPECT_EQ(land::test::historyRowsShown(menu_.itStatus4), 1);
    ASSERT_TRUE(menu_.prepare(plots));
    EXPECT_EQ(land::test::historyRowsShown(menu_.itStatus4), 2);
}

TEST_F(StatusMenuTest, AStatusChangeShowsTheWaitCursorWhileItRunsExceptInTheAdministration)
{
    ScriptedMessages said;
    actAs("DEMO_CONTROLLER", "RDB$CONTROLLER");
    for (bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "a card" : "the administration");
        menu_.setBusyWhileChanging(busy);
        StatusList l = *menu_.list(persons_.get());
        std::optional<Qt::CursorShape> during;
        // Reopening happens within the status change, which makes this callback a probe for the
        // cursor at that moment. It refers to this turn's local variable, so each turn registers
        // its own.
        l.reopen = [&](qint64 id) {
            if (const QCursor* c = QApplication::overrideCursor()) during = c->shape();
            persons_->close();
            persons_->open();
            persons_->locate("ID", id);
        };
        menu_.addList(l);
        // Each turn needs a row that can still be confirmed: the first uses up status 0, the
        // second takes the person with status 1.
        onPerson(busy ? 0 : 1);
        ASSERT_TRUE(menu_.prepare(*persons_));
        said.answerYes();
        menu_.itStatus1->trigger();
        EXPECT_EQ(during, busy ? std::optional<Qt::CursorShape>(Qt::WaitCursor) : std::nullopt);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr); // given back at the end
    }
    // A failed change might never reach the callback and would leave the probe empty, just what
    // the second turn expects; this check rules that out.
    EXPECT_EQ(said.count(ScriptedMessages::Kind::Error), 0);
}
