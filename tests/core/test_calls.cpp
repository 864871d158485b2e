#include "CoreFixture.h"
#include "core/Uni_Calls.h"
#include "forms/CardEntries.h"
#include "platform/db/DataSet.h"
#include "support/ScriptedMessages.h"

using namespace land;
using namespace land::core;
using land::test::ScriptedMessages;

namespace {

class CallsTest : public test::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        db_->exec("delete from T_CALLS;");
        session().work.WorkDistrictText = "2    Северный район";
        session().state.UserLocalPrefix = 2;
        person_ = scalar("select first 1 ID from T_PERSON where STATUS = 2 order by ID").toLongLong();
        file(1, "T_PERSON", person_, 2, false);
        file(2, "T_NO_SUCH_TABLE", 5, 2, false);
        file(3, "T_PERSON", person_, 2, true);  // executed already
        file(4, "T_PERSON", person_, 3, false); // another district's
        form_ = &fCalls();
    }
    void TearDown() override
    {
        form_->dstCalls().close();
        CoreFixture::TearDown();
    }
    void file(qint64 id, const char* table, qint64 object, int district, bool executed)
    {
        db::Query q(session().transaction(),
                    "insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, USER_ID, BEGIN_DATE, END_DATE, LOCAL_PREFIX, IDENTIFY) "
                    "values (:ID, :T, :O, 2000000001, current_date, :E, :P, 1)");
        q.setParam("ID", id);
        q.setParam("T", table);
        q.setParam("O", object);
        q.setParam("E", executed ? QVariant(QDate::currentDate()) : QVariant());
        q.setParam("P", district);
        q.execute();
    }
    QList<qint64> ids()
    {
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
    EXPECT_EQ(ids(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(form_->dstCalls().field("TABLE_CAPTION").asString(), "Физическое лицо");
    EXPECT_EQ(form_->dstCalls().field("IS_PREPARED").asInt(), 1);
    session().state.UserLocalPrefix = 1; // the region's user sees every district
    ASSERT_TRUE(form_->reload());
    EXPECT_EQ(ids().size(), 4);
}

TEST_F(CallsTest, ExecutesTheTickedRequestsItMayAndLeavesTheRestOpen)
{
    ScriptedMessages said;
    ASSERT_TRUE(form_->reload());
    EXPECT_EQ(form_->changeStatus(), 1);
    EXPECT_EQ(said.count(ScriptedMessages::Kind::Notice), 1); // the unknown table is said, not closed
    EXPECT_FALSE(scalar("select END_DATE from T_CALLS where ID = 1").isNull());
    EXPECT_EQ(scalar("select IDENTIFY from T_CALLS where ID = 1").toInt(), 2);
    EXPECT_TRUE(scalar("select END_DATE from T_CALLS where ID = 2").isNull());
    // The person was archived: an archived copy of it now exists.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_PERSON where INTERNAL_ID = %1 and STATUS = 3").arg(person_)).toInt(), 1);

    said.clear();
    actAs("DEMO_OPERATOR", "DB_OPERATOR"); // may not run the status procedures
    file(5, "T_PERSON", person_, 2, false);
    ASSERT_TRUE(form_->reload());
    EXPECT_EQ(form_->changeStatus(), 0);
    EXPECT_TRUE(scalar("select END_DATE from T_CALLS where ID = 5").isNull());
}

TEST_F(CallsTest, ClearingNeedsTheRightAndAConfirmation)
{
    ScriptedMessages said;
    ASSERT_TRUE(form_->reload());
    said.answerNo();
    form_->clearTable();
    EXPECT_EQ(scalar("select count(*) from T_CALLS").toInt(), 4);
    said.answerYes();
    form_->clearTable(); // the district's executed requests go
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
    ASSERT_GT(doc, 0);
    ASSERT_GT(address, 0);
    file(10, "T_PERSON_DOC", doc, 2, false);
    file(11, "T_PERSON_ADDRESS", address, 2, false);
    file(12, "T_LAND", 5, 2, false); // the land card's entry is not registered
    file(13, "T_PERSON_DOC", 999999, 2, false); // a record gone meanwhile

    QStringList opened;
    forms::cardEntries().registerCard(forms::entry::Person, [&](double& id, bool showOK, const QList<double>& details) {
        QStringList d;
        for (double v : details) d << QString::number(static_cast<qint64>(v));
        opened << QStringLiteral("%1 %2 [%3]").arg(static_cast<qint64>(id)).arg(showOK).arg(d.join(QLatin1Char(',')));
        return false;
    });
    struct Case { qint64 request; QString opens; };
    const Case cases[] = {
        {1, QStringLiteral("%1 0 []").arg(person_)},
        {10, QStringLiteral("%1 0 [%2]").arg(docOwner).arg(doc)},
        {11, QStringLiteral("%1 0 [0,%2]").arg(addressOwner).arg(address)},
        {12, {}}, {13, {}}, {2, {}},
    };
    ScriptedMessages said;
    ASSERT_TRUE(form_->reload());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        opened.clear();
        ASSERT_TRUE(form_->dstCalls().locate("ID", c.request));
        form_->openRecord();
        EXPECT_EQ(opened, c.opens.isEmpty() ? QStringList{} : QStringList{c.opens});
    }
    forms::cardEntries().unregister(forms::entry::Person);
    EXPECT_TRUE(said.empty()) << said.texts().join("|").toStdString();
}
