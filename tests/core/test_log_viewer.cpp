/*
 * Drives the log viewer form through its list, search panel and dataset, on rows the fixture logs
 * beforehand. SetUp writes three delete entries as the demo operator and leaves the form closed,
 * so each test opens it under the account it needs; TearDown closes the list before the base
 * fixture goes down. What was deleted is judged from a second connection, and the modal opening is
 * answered by a timer queued in advance.
 */
#include "CoreFixture.h"
#include "core/Uni_IN_LOG.h"
#include "core_forms/Uni_Log_Data.h"
#include "platform/db/DataSet.h"
#include "support/ScriptedMessages.h"
#include "forms/ListSortSearch.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

using namespace land;
using namespace land::core;
using land::test::ScriptedMessages;

namespace {

class LogViewerTest : public test::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        db::DataSet person(session().transaction(), "dstPerson");
        session().state.UserID = 2000000001; // the demo operator writes these rows
        // Tests pick their rows by these record numbers: "0999" occurs in 51000000999 but not in
        // 51000000123, and 7 is the row that gets deleted.
        for (double record : {51000000123.0, 51000000999.0, 7.0}) LogAction({LogSender::Kind::DeleteAction, &person}, "Физическое лицо", "", record);
        form_ = &fLog_Data();
    }
    void TearDown() override
    {
        form_->closeList();
        CoreFixture::TearDown();
    }
    // Runs the search panel's field search once and returns the ID_RECORD of the row it lands on.
    qint64 find(const QString& field, const QString& text)
    {
        forms::ListSortSearch& panel = *form_->panel;
        panel.reset();
        // The caption must match an item exactly; otherwise findText gives -1 and no field is
        // selected.
        panel.findBox()->setCurrentIndex(panel.findBox()->findText(field));
        panel.findEdit()->setText(text);
        panel.search();
        return form_->dstLog_L().field("ID_RECORD").asInt64();
    }
    TfLog_Data* form_ = nullptr;
};

} // namespace

TEST_F(LogViewerTest, SearchesTheLogsOwnTexts)
{
    ASSERT_TRUE(form_->openList());
    EXPECT_EQ(find("Логин", "OPER"), 51000000123); // any letter case, anywhere
    EXPECT_EQ(find("ID записи", "0999"), 51000000999);
    const QString today = QDate::currentDate().toString("dd.MM.yyyy");
    EXPECT_NE(find("Время выполнения", today), 0);         // day, month and year
    EXPECT_NE(find("Время выполнения", today.left(5)), 0); // the beginning of the date
    ScriptedMessages said;
    // find's result is ignored here, since no row is landed on; the captured message is the
    // evidence.
    find("Время выполнения", "12:"); // a time alone is not the beginning of the text
    EXPECT_EQ(said.texts(), QStringList{"Объектов с такими данными не найдено"});
}

TEST_F(LogViewerTest, DeletingNeedsTheDeleteRightAndStays)
{
    actAs("DEMO_OPERATOR", "DB_OPERATOR"); // reads and writes the log, may not delete from it
    ASSERT_TRUE(form_->openList());
    // The missing right shows as an empty delete statement, while the list itself still opens.
    EXPECT_TRUE(form_->dstLog_L().deleteSql().isEmpty());
    form_->closeList();

    actAs("SYSDBA", "");
    ASSERT_TRUE(form_->openList());
    ASSERT_TRUE(form_->dstLog_L().locate("ID_RECORD", 7));
    // Read before the deletion, while the cursor still stands on the row.
    const QVariant id = form_->dstLog_L().field("ID").value();
    form_->dstLog_L().deleteRecord();
    form_->closeList(); // commits
    // A separate connection sees committed changes only, so a count of 0 proves that closing the
    // list committed the deletion.
    db::Database other;
    other.connect(db_->params());
    db::Transaction tx(other);
    db::Query q(tx, "select count(*) from T_LOG_L where ID = :ID");
    q.setParam("ID", id);
    q.execute();
    EXPECT_EQ(q.value(0).toInt(), 0);
}

TEST_F(LogViewerTest, OpensOnAGivenRowAndOnlyWithTheSelectRight)
{
    const QVariant id = scalar("select max(ID) from T_LOG_L where ID_RECORD = 51000000999");
    QVariant shownOn;
    // Queued before ShowLogData because that call blocks in the dialog's event loop; the timer
    // fires inside it, notes the current row and closes the form so that the call can return.
    QTimer::singleShot(0, [&] {
        shownOn = form_->dstLog_L().field("ID").value();
        form_->reject();
    });
    ShowLogData(id.toDouble());
    EXPECT_EQ(shownOn.toLongLong(), id.toLongLong());
    EXPECT_FALSE(form_->dstLog_L().active());

    actAs("NOBODY", "NO_ROLE");
    // No timer is queued this time: the refusal has to come back without the dialog opening.
    EXPECT_FALSE(ShowLogData(0));
    EXPECT_FALSE(form_->isVisible());
}
