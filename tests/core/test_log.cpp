/*
 * Checks what LogAction writes to T_LOG_L: which calls produce a row, and with which action code,
 * object, error text and time. A sender pairs the kind of action with a data set, whose name leads
 * to the access object stored in the row. Starting an insert or edit is only remembered, and the
 * later save turns it into a row, so results depend on the order of calls.
 */
#include "CoreFixture.h"
#include "core/Uni_IN_LOG.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "support/ScriptedMessages.h"

using namespace land;
using namespace land::core;
using land::test::ScriptedMessages;
using Kind = LogSender::Kind;

TEST(LogNames, DataSetNamesMapToAccessObjects)
{
    // The mapping is a table, not a naming rule: dstStreet leads to T_ADDRESS_PLAN, and both
    // address data sets share T_SUBJECT_ADDRESS.
    const std::pair<const char*, const char*> cases[] = {
        {"dstPerson", "T_PERSON"},         {"dstDoc", "T_PERSON_DOC"},
        {"dstDoc_Resolution", "T_ENTERPRISE_DOC"}, {"dstLand_Right_Owner", "T_RIGHT_OWNER"},
        {"dstLand_Right_Doc", "T_ENTERPRISE_DOC_RIGHT"}, {"dstStreet", "T_ADDRESS_PLAN"},
        {"dstPerson_Address", "T_SUBJECT_ADDRESS"}, {"dstEnterprise_Address", "T_SUBJECT_ADDRESS"},
        {"dstEnterprise_Child", "T_ENTERPRISE"}, {"dstLand_Use", "T_LAND_USE"},
    };
    for (const auto& [name, object] : cases) EXPECT_EQ(accessObjectNameFromDataSetName(name), object) << name;
}

namespace {

class LogTest : public test::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        person_ = std::make_unique<db::DataSet>(session().transaction(), "dstPerson");
        // The pending action is state outside the fixture. Clearing it keeps an insert started in
        // one test from changing how a save is logged in the next.
        PendingAction() = 0;
    }
    void TearDown() override
    {
        // The data set was built on the session's transaction, so it goes before the base class
        // tears down.
        person_.reset();
        CoreFixture::TearDown();
    }
    int rows() { return scalar("select count(*) from T_LOG_L").toInt(); }
    // The highest ID is the newest row. Indexes follow the select: 0 action, 1 object, 2 record, 3
    // error, 4 mode, 5 time.
    QVariantList lastRow()
    {
        db::Query q(session().transaction(), "select first 1 ACTION_ID, OBJECT, ID_RECORD, ERROR, MODE, DATE_TIME "
                                             "from T_LOG_L order by ID desc");
        q.execute();
        QVariantList v;
        for (int i = 0; i < 6; ++i) v << q.value(i);
        return v;
    }
    LogSender sender(Kind k) { return {k, person_.get()}; }
    std::unique_ptr<db::DataSet> person_;
};

} // namespace

// Codes in the rows are 2 for insert, 3 for edit and 4 for delete. Counts are relative to `start`,
// so rows already in the table do not matter.
TEST_F(LogTest, WhichActionsWriteARow)
{
    const int start = rows();
    LogAction(sender(Kind::InsertAction), "Физическое лицо", "", 5);
    EXPECT_EQ(rows(), start); // a started insert alone is not logged
    LogAction(sender(Kind::SaveAction), "Физическое лицо", "", 5);
    EXPECT_EQ(rows(), start + 1);
    EXPECT_EQ(lastRow()[0].toInt(), 2); // the save of a started insert is an insert
    EXPECT_EQ(lastRow()[2].toLongLong(), 5);
    EXPECT_EQ(lastRow()[1].toLongLong(), scalar("select ID from T_ACCESS_OBJECT where NAME = 'T_PERSON'").toLongLong());

    LogAction(sender(Kind::EditAction), "Физическое лицо", "", 6);
    LogAction(sender(Kind::SaveAction), "Физическое лицо", "", 6);
    EXPECT_EQ(lastRow()[0].toInt(), 3);

    // An error text makes even a started insert write its row at once, and nothing stays pending
    // for the save that follows.
    LogAction(sender(Kind::InsertAction), "Физическое лицо", "Невозможно вставить запись!", 0);
    EXPECT_EQ(lastRow()[0].toInt(), 2);
    EXPECT_EQ(lastRow()[3].toString(), "Невозможно вставить запись!");
    LogAction(sender(Kind::SaveAction), "Физическое лицо", "", 7); // after a failed insert: an edit
    EXPECT_EQ(lastRow()[0].toInt(), 3);

    LogAction(sender(Kind::DeleteAction), "Физическое лицо", "", 7);
    EXPECT_EQ(lastRow()[0].toInt(), 4);

    CurLogData().ActionID = 2;
    LogAction(sender(Kind::DataSet), "Справочник", "", 8);
    // Five rows so far: two saves, the failed insert, the save after it and the delete. The data
    // set call with action 2 added none; it only prepares the next save to be logged as an insert.
    EXPECT_EQ(rows(), start + 5);
    LogAction(sender(Kind::SaveAction), "Справочник", "  ", 8); // the guides' success text
    EXPECT_EQ(lastRow()[0].toInt(), 2);
    EXPECT_EQ(lastRow()[3].toString(), "  ");
    CurLogData().ActionID = 9;
    LogAction(sender(Kind::DataSet), "Справочник", "ошибка", 8);
    // Only the save with the blank text was added; action 9 writes nothing, even with an error
    // text.
    EXPECT_EQ(rows(), start + 6);
}

TEST_F(LogTest, LongTextsAreCutAndTheTimeHasOneFormat)
{
    // The mode text is cut from 80 to 50 and the error from 700 to 500. The Cyrillic letter shows
    // that characters are counted, not UTF-8 bytes.
    LogAction(sender(Kind::DeleteAction), QString(80, QChar(0x0416)), QString(700, QChar('e')), 1);
    const QVariantList row = lastRow();
    EXPECT_EQ(row[4].toString().size(), 50);
    EXPECT_EQ(row[3].toString().size(), 500);
    EXPECT_TRUE(QDateTime::fromString(row[5].toString(), "dd.MM.yyyy HH:mm:ss").isValid()) << row[5].toString().toStdString();
}

TEST_F(LogTest, UnknownObjectIsSaidAndLoggedAsZero)
{
    ScriptedMessages said;
    db::DataSet odd(session().transaction(), "dstNo_Such_Thing");
    // The unknown name brings up a message but does not stop the logging; the row is written with
    // object 0.
    LogAction({Kind::DeleteAction, &odd}, "Форма", "", 3);
    EXPECT_EQ(said.texts(), QStringList{"Ошибка в имени объекта!"});
    EXPECT_EQ(lastRow()[1].toLongLong(), 0);
}

TEST(LogTexts, ACancelledActionReadsInTheSystemsWords)
{
    // Forms that log the text of a silently cancelled action write this into "Ошибка".
    const QString text = QString::fromUtf8(db::Abort().what());
    EXPECT_EQ(text, "Действие отменено");
}
