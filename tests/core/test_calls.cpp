/*
 * Drives the request list form against a demo database: tests file rows into T_CALLS, reload the
 * form, then execute, clear or open requests and check both the form's dataset and the stored
 * rows. SetUp() leaves four requests that differ in table, district and whether they are executed,
 * and the expected identifiers and counts rest on that set. Tests that file more rows reload the
 * form before acting on them. Card opening is observed through fakes put into the shared entry
 * registry, which have to be taken out again.
 */
#include "CoreFixture.h"
#include "core_forms/Uni_AdminRole.h"
#include "core_forms/Uni_Calls.h"
#include "forms/CardEntries.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DbGrid.h"
#include "support/ScriptedMessages.h"

#include <QMap>
#include <QTimer>

using namespace land;
using namespace land::core;
using land::test::ScriptedMessages;

namespace {

// form_ only points at the object behind fCalls(); the fixture neither owns nor deletes it.
class CallsTest : public test::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // Emptied first, so the fixed identifiers 1 to 4 are free and the compared lists hold
        // nothing but what the test filed.
        db_->exec("delete from T_CALLS;");
        session().work.WorkDistrictText = "2    Северный район";
        session().state.UserLocalPrefix = 2;
        // STATUS 2 is the state archiving starts from here; an executed request leaves a copy of
        // this person with STATUS 3.
        person_ = scalar("select first 1 ID from T_PERSON where STATUS = 2 order by ID").toLongLong();
        file(1, "T_PERSON", person_, 2, false);
        file(2, "T_NO_SUCH_TABLE", 5, 2, false);
        file(3, "T_PERSON", person_, 2, true);  // executed already
        file(4, "T_PERSON", person_, 3, false); // another district's
        form_ = &fCalls();
    }
    void TearDown() override
    {
        // The form is not destroyed here, so its list is closed before the base fixture takes down
        // what it reads from.
        form_->dstCalls().close();
        CoreFixture::TearDown();
    }
    // Writes the row directly, not through the form, and issues no commit of its own. IDENTIFY
    // starts at 1, so a 2 found later was set by the execution.
    void file(qint64 id, const char* table, qint64 object, int district, bool executed)
    {
        db::Query q(session().transaction(),
                    "insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, USER_ID, BEGIN_DATE, END_DATE, LOCAL_PREFIX, IDENTIFY) "
                    "values (:ID, :T, :O, 2000000001, current_date, :E, :P, 1)");
        q.setParam("ID", id);
        q.setParam("T", table);
        q.setParam("O", object);
        // An invalid QVariant stands for null, and a null END_DATE is what makes a request open.
        q.setParam("E", executed ? QVariant(QDate::currentDate()) : QVariant());
        q.setParam("P", district);
        q.execute();
    }
    QList<qint64> ids()
    {
        // Reads column 0, the request's ID, by row number, so the result keeps the list's order
        // and makes no call that moves the cursor.
        QList<qint64> out;
        db::DataSet& d = form_->dstCalls();
        for (int r = 0; r < d.recordCount(); ++r) out << d.value(r, 0).toLongLong();
        return out;
    }
    qint64 person_ = 0;
    TfCalls* form_ = nullptr;
};

} // namespace

TEST_F(CallsTest, OpenRequestsFirstAndOnlyTheUsersDistricts)
{
    ASSERT_TRUE(form_->reload());
    // The open requests 1 and 2 come before the executed 3, although 3 names the same person as 1;
    // request 4 belongs to district 3 and is left out.
    EXPECT_EQ(ids(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(form_->dstCalls().field("TABLE_CAPTION").asString(), "Физическое лицо");
    // Request 1 arrives already ticked, which is why the other tests can call changeStatus()
    // straight after reload().
    EXPECT_EQ(form_->dstCalls().field("IS_PREPARED").asInt(), 1);
    session().state.UserLocalPrefix = 1; // the region's user sees every district
    ASSERT_TRUE(form_->reload());
    EXPECT_EQ(ids().size(), 4);
}

TEST_F(CallsTest, ExecutesTheTickedRequestsItMayAndLeavesTheRestOpen)
{
    ScriptedMessages said;
    ASSERT_TRUE(form_->reload());
    // The result counts executed requests: 1 succeeds, 2 names an unknown table, 3 was executed
    // before and 4 is not in the list, which gives 1.
    EXPECT_EQ(form_->changeStatus(), 1);
    EXPECT_EQ(said.count(ScriptedMessages::Kind::Notice), 1); // the unknown table is said, not closed
    EXPECT_FALSE(scalar("select END_DATE from T_CALLS where ID = 1").isNull());
    // Execution both dates the request and moves its mark from 1 to 2.
    EXPECT_EQ(scalar("select IDENTIFY from T_CALLS where ID = 1").toInt(), 2);
    EXPECT_TRUE(scalar("select END_DATE from T_CALLS where ID = 2").isNull());
    // The person was archived: an archived copy of it now exists.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_PERSON where INTERNAL_ID = %1 and STATUS = 3").arg(person_)).toInt(), 1);

    said.clear();
    actAs("DEMO_OPERATOR", "DB_OPERATOR"); // may not run the status procedures
    file(5, "T_PERSON", person_, 2, false);
    ASSERT_TRUE(form_->reload());
    // The same form object now refuses, so the rights are not remembered from the run made under
    // the earlier user.
    EXPECT_EQ(form_->changeStatus(), 0);
    EXPECT_TRUE(scalar("select END_DATE from T_CALLS where ID = 5").isNull());
}

TEST_F(CallsTest, ClearingNeedsTheRightAndAConfirmation)
{
    ScriptedMessages said;
    ASSERT_TRUE(form_->reload());
    // The answer has to be set beforehand, because the question is asked and answered inside
    // clearTable().
    said.answerNo();
    form_->clearTable();
    EXPECT_EQ(scalar("select count(*) from T_CALLS").toInt(), 4);
    said.answerYes();
    form_->clearTable(); // the district's executed requests go
    // Holds whether the row was deleted or kept with the mark 3: only a row 3 with some other mark
    // would be counted.
    EXPECT_EQ(scalar("select count(*) from T_CALLS where ID = 3 and IDENTIFY <> 3").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from T_CALLS where ID = 1").toInt(), 1);
}

TEST_F(CallsTest, ARequestsRecordOpensInItsCardThroughTheEntryRegistry)
{
    const qint64 doc = scalar("select first 1 ID from T_PERSON_DOC where PERSON_ID is not null order by ID").toLongLong();
    const qint64 docOwner = scalar(QStringLiteral("select PERSON_ID from T_PERSON_DOC where ID = %1").arg(doc)).toLongLong();
    const qint64 address = scalar("select first 1 ID from T_SUBJECT_ADDRESS where PERSON_ID is not null order by ID").toLongLong();
    const qint64 addressOwner =
        scalar(QStringLiteral("select PERSON_ID from T_SUBJECT_ADDRESS where ID = %1").arg(address)).toLongLong();
    const qint64 basis = scalar("select first 1 ID from T_ENTERPRISE_DOC order by ID").toLongLong();
    // A select that finds nothing turns into 0 here; these checks stop the test before it compares
    // texts built from identifiers that do not exist.
    ASSERT_GT(doc, 0);
    ASSERT_GT(address, 0);
    ASSERT_GT(basis, 0);
    // A document that belongs to no person.
    db_->exec(QStringLiteral("insert into T_PERSON_DOC (ID, PERSON_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                             "values (2000000777, null, 2, current_date, 2, 0);"));
    file(10, "T_PERSON_DOC", doc, 2, false);
    // The request says T_PERSON_ADDRESS, while the address itself was read from T_SUBJECT_ADDRESS;
    // the form has to bridge the two names.
    file(11, "T_PERSON_ADDRESS", address, 2, false);
    file(12, "T_LAND", 5, 2, false); // the land card's entry is not registered
    file(13, "T_PERSON_DOC", 999999, 2, false); // a record gone meanwhile
    file(14, "T_ENTERPRISE_DOC", basis, 2, false); // no legal entities card: the basis documents card
    file(15, "T_PERSON_DOC", 2000000777, 2, false);

    QStringList opened;
    // Makes a card that opens nothing and only writes down how it was called. Identifiers come as
    // doubles and are cast to whole numbers, since QString would print 2000000777.0 as 2e+09.
    auto fake = [&opened](const char* card) {
        return [&opened, card](double& id, bool showOK, const QList<double>& details) {
            QStringList d;
            for (double v : details) d << QString::number(static_cast<qint64>(v));
            opened << QStringLiteral("%1 %2 %3 [%4]").arg(QString::fromLatin1(card)).arg(static_cast<qint64>(id)).arg(showOK)
                          .arg(d.join(QLatin1Char(',')));
            return false;
        };
    };
    forms::CardEntries& cards = forms::cardEntries();
    cards.registerCard(forms::entry::Person, fake("person"));
    cards.registerCard(forms::entry::Doc, fake("doc"));
    cards.registerCard(forms::entry::DocResolution, fake("basis"));
    // An empty opens means that no card may be called; withoutPersons takes the persons card away
    // for that one case.
    struct Case { qint64 request; QString opens; bool withoutPersons = false; };
    // An owner 7 with document 12 is expected as "person 7 0 [12]", and with address 12 as "person
    // 7 0 [0,12]": the first detail is the document, the second the address. Without the persons
    // card request 10 falls back on the document's card, but the address request 11 opens nothing.
    const Case cases[] = {
        {1, QStringLiteral("person %1 0 []").arg(person_)},
        {10, QStringLiteral("person %1 0 [%2]").arg(docOwner).arg(doc)},
        {11, QStringLiteral("person %1 0 [0,%2]").arg(addressOwner).arg(address)},
        {14, QStringLiteral("basis %1 0 []").arg(basis)},
        {15, QStringLiteral("doc 2000000777 0 []")},
        {10, QStringLiteral("doc %1 0 []").arg(doc), true}, // without the persons card: the document's own
        {11, {}, true},
        {12, {}}, {13, {}}, {2, {}},
    };
    ScriptedMessages said;
    ASSERT_TRUE(form_->reload());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        if (c.withoutPersons) cards.unregister(forms::entry::Person);
        opened.clear();
        // openRecord() works on the current row, so the cursor has to stand on the case's request
        // first.
        ASSERT_TRUE(form_->dstCalls().locate("ID", c.request));
        form_->openRecord();
        EXPECT_EQ(opened, c.opens.isEmpty() ? QStringList{} : QStringList{c.opens});
        if (c.withoutPersons) cards.registerCard(forms::entry::Person, fake("person"));
    }
    // The fakes refer to the local list opened, so they must leave the shared registry before this
    // function returns.
    for (const QString& name : {forms::entry::Person, forms::entry::Doc, forms::entry::DocResolution}) cards.unregister(name);
    // Requests that open nothing do so silently: an unregistered card, a vanished record and an
    // unknown table give no message.
    EXPECT_TRUE(said.empty()) << said.texts().join("|").toStdString();
}

TEST_F(CallsTest, AUsersRequestOpensTheAdministrationOnTheUser)
{
    const qint64 user = 2000000001; // the demo operator, of the role "Оператор"
    file(20, "T_USER", user, 2, false);
    ASSERT_TRUE(form_->reload());
    ASSERT_TRUE(form_->dstCalls().locate("ID", 20));
    qint64 shownRole = 0, shownUser = 0;
    // Queued before openRecord(), because that call does not return while the administration form
    // is on show; the form's event loop runs this, reads the two lists and closes it.
    QTimer::singleShot(0, [&] {
        TfAdminRole& admin = fAdminRole();
        shownRole = admin.dstRole().field("ID").asInt64();
        // The user list may be closed; 0 then stands for no user and fails the comparison below.
        shownUser = admin.dstUser().active() ? admin.dstUser().field("ID").asInt64() : 0;
        admin.reject();
    });
    form_->openRecord();
    EXPECT_EQ(shownRole, 1);
    EXPECT_EQ(shownUser, user);
}

TEST_F(CallsTest, TheTickColumnHasABlankTitle)
{
    ASSERT_TRUE(form_->reload());
    // Grid columns are not numbered like the dataset's: column 0 of the grid is the tick, while
    // column 0 of dstCalls() is the request's ID.
    const QString title = form_->grCalls->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_TRUE(title.trimmed().isEmpty()) << title.toStdString();
    EXPECT_EQ(form_->grCalls->model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Идентификатор объекта");
}

TEST_F(CallsTest, AFailedExecutionLeavesTheRequestOpenAndUnchanged)
{
    ScriptedMessages said;
    // Request 1's person is archived already: archiving it again is refused by the server.
    db_->exec(QStringLiteral("delete from T_CALLS where ID = 2;"));
    db::Query archive(session().transaction(),
                      QStringLiteral("select VPERSON_ID from PR_CHANGE_STATUS_PERSON(:ID, 2, current_date, 3, 1)"));
    archive.setParam("ID", person_);
    archive.execute();
    archive.close();
    // Makes the archiving permanent before the run, so undoing the failed execution cannot undo it
    // as well; the transaction stays open.
    session().transaction().commitRetaining();
    const qint64 other =
        scalar(QStringLiteral("select first 1 ID from T_PERSON where ID <> %1 order by ID").arg(person_)).toLongLong();
    ASSERT_GT(other, 0);
    file(6, "T_PERSON", other, 2, false); // after request 1 in the list's order
    ASSERT_TRUE(form_->reload());
    // Archiving adds a copy to T_PERSON, so an unchanged count shows that the failed run left none
    // behind.
    const QString before = scalar("select count(*) from T_PERSON").toString();

    EXPECT_EQ(form_->changeStatus(), 0);
    ASSERT_EQ(said.count(ScriptedMessages::Kind::Error), 1);
    const QString text = said.texts().value(0);
    EXPECT_TRUE(text.startsWith("Запрос не выполнен: ")) << text.toStdString();
    EXPECT_FALSE(text.contains("SQL")) << text.toStdString();
    // A row still in edit state would be posted by the next cursor move, which the moves further
    // down check.
    EXPECT_FALSE(form_->dstCalls().editing());
    EXPECT_TRUE(scalar("select END_DATE from T_CALLS where ID = 1").isNull());
    EXPECT_EQ(scalar("select IDENTIFY from T_CALLS where ID = 1").toInt(), 1);
    // Moving the cursor afterwards posts nothing.
    form_->dstCalls().first();
    form_->dstCalls().last();
    EXPECT_TRUE(scalar("select END_DATE from T_CALLS where ID = 1").isNull());
    EXPECT_TRUE(scalar("select END_DATE from T_CALLS where ID = 6").isNull()); // stopped at the failure
    EXPECT_EQ(scalar("select count(*) from T_PERSON").toString(), before);
}

TEST_F(CallsTest, AfterAFailureTheListKeepsTheControllersTicksForTheRetry)
{
    db::Query(session().transaction(), "delete from T_CALLS").execute();
    // Two confirmed persons; the third is archived already, so archiving it again is refused.
    const QList<qint64> persons{2000000901, 2000000902, 2000000903};
    for (int i = 0; i < 3; ++i)
        db_->exec(QStringLiteral("insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                                 "values (%1, 'Проверкин', 2, date '2020-01-01', %2, 0);").arg(persons[i]).arg(i < 2 ? 2 : 3));
    file(1, "T_PERSON", persons[0], 2, false); // the controller unticks it
    file(5, "T_PERSON", persons[1], 2, false); // executed before the failure
    file(6, "T_PERSON", persons[2], 2, false); // fails
    // Committed before the change of user, so the persons and requests do not hang on the
    // transaction used so far.
    session().transaction().commitRetaining();
    connectAs("controller");
    ASSERT_TRUE(form_->reload());
    db::DataSet& d = form_->dstCalls();
    ASSERT_TRUE(d.locate("ID", 1));
    d.edit();
    d.field("IS_PREPARED").setValue(0);
    d.post();
    // Looks for copies by INTERNAL_ID, so the third person, inserted with STATUS 3 itself, is not
    // taken for a copy.
    auto archivedCopies = [this](qint64 person) {
        return scalar(QStringLiteral("select count(*) from T_PERSON where INTERNAL_ID = %1 and STATUS = 3").arg(person))
            .toInt();
    };
    auto ticks = [&d] {
        QMap<qint64, int> out;
        for (int r = 0; r < d.recordCount(); ++r)
            out[d.value(r, 0).toLongLong()] = d.value(r, d.field("IS_PREPARED").position()).toInt();
        return out;
    };

    ScriptedMessages said;
    // The first attempt executes 5 and stops at 6, which gives 1; the second finds only 6 ticked,
    // fails on it again and gives 0.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        said.clear();
        EXPECT_EQ(form_->changeStatus(), attempt == 1 ? 1 : 0);
        EXPECT_EQ(said.count(ScriptedMessages::Kind::Error), 1);
        EXPECT_EQ(said.records().size(), 1u);
        // 1 stays unticked as the controller left it, 5 lost its tick by being executed and 6
        // keeps its own. If the list came back with its default ticks, the retry would archive the
        // person of request 1.
        EXPECT_EQ(ticks(), (QMap<qint64, int>{{1, 0}, {5, 0}, {6, 1}}));
        EXPECT_TRUE(scalar("select END_DATE from T_CALLS where ID = 1").isNull());
        EXPECT_FALSE(scalar("select END_DATE from T_CALLS where ID = 5").isNull());
        EXPECT_TRUE(scalar("select END_DATE from T_CALLS where ID = 6").isNull());
        EXPECT_EQ(archivedCopies(persons[0]), 0);
        EXPECT_EQ(archivedCopies(persons[1]), 1); // once, not again on the retry
    }
}
