/*
 * Exercises the status side of a record card: which menu items apply, who counts as a controller,
 * running a status procedure, and filing a request with a note into T_CALLS. fileStatusRequest
 * asks a yes/no question, shows the modal note dialog, then stores and commits the row.
 * ScriptedMessages answers the question, and a zero-delay timer queued before the call answers the
 * dialog. The working district text and the installation prefix in the session decide the prefix
 * of new IDs, so tests change them to reach the other branches.
 */
#include "CoreFixture.h"
#include "core/PrefixedId.h"
#include "core/Uni_Message.h"
#include "core/Uni_Status.h"
#include "platform/db/DbError.h"
#include "support/ScriptedMessages.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

using namespace land;
using namespace land::core;
using land::test::ScriptedMessages;

TEST(StatusMenu, ItemsFollowTheStatusAndTheControllerRight)
{
    struct Case { bool controller; int status; bool confirm, archive, request; };
    const Case cases[] = {
        {true, 0, true, false, false},  {true, 1, true, false, false}, {true, 2, false, true, false},
        {true, 3, false, false, false}, {false, 0, false, false, false}, {false, 1, false, false, false},
        {false, 2, false, false, true}, {false, 3, false, false, false},
    };
    for (const Case& c : cases) {
        const StatusMenuState s = statusMenuState(c.controller, c.status);
        EXPECT_EQ(s.confirm, c.confirm) << c.controller << c.status;
        EXPECT_EQ(s.archive, c.archive) << c.controller << c.status;
        EXPECT_EQ(s.request, c.request) << c.controller << c.status;
        EXPECT_TRUE(s.history);
    }
    // An unknown status leaves the items as the last opening set them.
    const StatusMenuState before{true, true, true, true};
    // Confirm is still cleared for a non-controller: status 7 with all four items set before gives
    // confirm false, while request stays true.
    const StatusMenuState after = statusMenuState(false, 7, before);
    EXPECT_FALSE(after.confirm);
    EXPECT_TRUE(after.request);
}

namespace {

class StatusTest : public test::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // The leading number is the district code; the prefix 2 expected in IDs and in
        // LOCAL_PREFIX below comes from it.
        session().work.WorkDistrictText = QStringLiteral("2    Северный район");
    }
    // Closes the note dialog once it is shown, with OK and a note or with Cancel.
    static void answerNote(const QString& note, bool ok)
    {
        // Call this before the request is filed, once per dialog. The lambda copies its arguments
        // because it runs after this function has returned.
        QTimer::singleShot(0, [note, ok] {
            fMessage().Memo->setPlainText(note);
            ok ? fMessage().accept() : fMessage().reject();
        });
    }
};

} // namespace

TEST_F(StatusTest, ControllerIsWhoMayRunEveryProcedureOfTheCard)
{
    const QStringList person{"PR_CHANGE_STATUS_PERSON", "PR_CHANGE_STATUS_SUB_ADDRESS", "PR_CHANGE_STATUS_PERSON_DOC"};
    actAs("DEMO_OPERATOR", "DB_OPERATOR");
    EXPECT_FALSE(isController(person));
    actAs("DEMO_CONTROLLER", "RDB$CONTROLLER");
    EXPECT_TRUE(isController(person));
}

TEST_F(StatusTest, ConfirmRunsTheProcedureWithTheWorkingValues)
{
    // Only a person in status 0 or 1 will do, so that status 2 afterwards is a real change; the
    // assertion below stops the test if there is none.
    const qint64 person = scalar("select first 1 ID from T_PERSON where STATUS in (0, 1) order by ID").toLongLong();
    ASSERT_NE(person, 0);
    EXPECT_EQ(changeStatus(session().transaction(), "PR_CHANGE_STATUS_PERSON", "VPERSON_ID", double(person), 2, 0), person);
    EXPECT_EQ(scalar(QStringLiteral("select STATUS from T_PERSON where ID = %1").arg(person)).toInt(), 2);
    // A procedure name cannot be bound as a parameter, so a text that is more than a plain name
    // has to end in a DbError.
    EXPECT_THROW(changeStatus(session().transaction(), "PR_X; drop table T_PERSON", "VID", 1, 2, 0), db::DbError);
}

TEST_F(StatusTest, FiledRequestIsCommittedWithItsNoteAndPrefixedId)
{
    ScriptedMessages said;
    // One yes for each of the two filings.
    said.answerYes().answerYes();
    answerNote("Прошу архивировать", true);
    ASSERT_TRUE(fileStatusRequest("T_PERSON", 2000000001, "Продолжить?"));
    answerNote("ignored", false); // Cancel still files the request, without a note
    ASSERT_TRUE(fileStatusRequest("T_PERSON_ADDRESS", 2000000002, "Продолжить?"));
    EXPECT_EQ(said.texts(test::ScriptedMessages::Kind::Info), (QStringList{"Запрос прошел успешно", "Запрос прошел успешно"}));

    // Committed: another connection sees both.
    db::Database other;
    other.connect(db_->params());
    db::Transaction tx(other);
    // Ordering by OBJECT_ID puts the T_PERSON request, filed with a note, ahead of the cancelled
    // T_PERSON_ADDRESS one.
    db::Query q(tx, "select ID, TABLE_NAME, NOTES, LOCAL_PREFIX, IDENTIFY, END_DATE from T_CALLS "
                    "where OBJECT_ID in (2000000001, 2000000002) and BEGIN_DATE = current_date order by OBJECT_ID");
    q.execute();
    ASSERT_FALSE(q.eof());
    const qint64 first = q.value(0).toLongLong();
    // The prefix is the quotient of the ID by kPrefixFactor, so any ID made for district 2 gives 2
    // here whatever its sequence part.
    EXPECT_EQ(first / kPrefixFactor, 2);
    EXPECT_EQ(q.value(2).toString(), "Прошу архивировать");
    EXPECT_EQ(q.value(3).toInt(), 2);
    EXPECT_EQ(q.value(4).toInt(), 0);
    EXPECT_TRUE(q.value(5).isNull());
    ASSERT_TRUE(q.next());
    EXPECT_NE(q.value(0).toLongLong(), first);
    EXPECT_EQ(q.value(1).toString(), "T_PERSON_ADDRESS");
    // The typed text "ignored" was dropped by Cancel, and the column holds null.
    EXPECT_TRUE(q.value(2).isNull());
}

TEST_F(StatusTest, TheNoteStopsAtTheColumnsLengthAndAFailedFilingKeepsIt)
{
    ScriptedMessages said;
    said.answerYes().answerYes();
    const QString tooLong = QString(2100, QChar(0x0416)); // "Ж", one byte each on the wire
    // Starts at -1 so that a dialog that never appeared fails the check for 2000.
    int heldAfterTyping = -1;
    QTimer::singleShot(0, [&] {
        TfMessage& note = fMessage();
        note.Memo->setPlainText(tooLong);
        heldAfterTyping = static_cast<int>(note.Memo->toPlainText().size());
        // The limit has to hold for both ways text gets in: replacing 2100 characters at once, and
        // inserting three more at the end of a full note. Keeping the larger length exposes an
        // overrun in either.
        note.Memo->moveCursor(QTextCursor::End);
        note.Memo->insertPlainText("ещё");
        heldAfterTyping = std::max(heldAfterTyping, static_cast<int>(note.Memo->toPlainText().size()));
        note.accept();
    });
    ASSERT_TRUE(fileStatusRequest("T_PERSON", 2000000001, "Продолжить?"));
    EXPECT_EQ(heldAfterTyping, 2000);
    EXPECT_EQ(scalar("select char_length(NOTES) from T_CALLS where OBJECT_ID = 2000000001").toInt(), 2000);

    // A filing the server refuses says why in the system's words and keeps the note.
    said.clear();
    said.answerYes();
    // The trigger makes the server refuse each insert into T_CALLS from here on. The set term
    // switch is needed because the trigger's body contains semicolons itself.
    db_->exec("create exception E_NO_CALLS 'Приём запросов закрыт'; "
              "set term ^; create trigger BI_T_CALLS_TEST for T_CALLS active before insert position 99 as "
              "begin exception E_NO_CALLS; end^ set term ;^");
    QString shownAgain;
    answerNote("Важное примечание", true);
    EXPECT_FALSE(fileStatusRequest("T_PERSON", 2000000002, "Продолжить?"));
    ASSERT_EQ(said.count(ScriptedMessages::Kind::Error), 1);
    const QString text = said.texts(ScriptedMessages::Kind::Error).value(0);
    EXPECT_TRUE(text.startsWith("Запрос не отправлен: ")) << text.toStdString();
    // The user should get the exception's message without the server's wrapping or the exception's
    // name.
    EXPECT_FALSE(text.contains("Dynamic SQL") || text.contains("SQLCODE") || text.contains("E_NO_CALLS")) << text.toStdString();
    said.clear();
    said.answerYes();
    // The same table and object as the refused filing, which is what brings the note back. It is
    // read before reject closes the dialog.
    QTimer::singleShot(0, [&] {
        shownAgain = fMessage().Memo->toPlainText();
        fMessage().reject();
    });
    // Cancel still files the request, so the trigger refuses it again and the result is false.
    EXPECT_FALSE(fileStatusRequest("T_PERSON", 2000000002, "Продолжить?"));
    EXPECT_EQ(shownAgain, "Важное примечание");
}

TEST_F(StatusTest, RequestNeedsADistrictAndTheRights)
{
    ScriptedMessages said;
    session().work.WorkDistrictText.clear();
    said.answerYes();
    // No note answer is queued in this test, so each of these calls has to end before the dialog
    // opens.
    EXPECT_FALSE(fileStatusRequest("T_PERSON", 1, "Продолжить?"));
    EXPECT_EQ(said.texts(test::ScriptedMessages::Kind::Error), QStringList{"Задайте муниципальный район в настройках системы!"});

    said.clear();
    said.answerNo();
    EXPECT_FALSE(fileStatusRequest("T_PERSON", 1, "Продолжить?")); // declined
    // The district text is still empty here, yet no error is expected: the missing right ends the
    // call before the district is complained about.
    actAs("NOBODY", "NO_ROLE");
    said.answerYes();
    EXPECT_FALSE(fileStatusRequest("T_PERSON", 1, "Продолжить?")); // no right: a silent end
    EXPECT_EQ(said.count(test::ScriptedMessages::Kind::Error), 0);
}

TEST_F(StatusTest, PrefixedIdTakesTheRegionOnTheRegionalInstallation)
{
    EXPECT_EQ(PrefixedID(session().transaction(), "G_PERSON") / kPrefixFactor, 2);
    session().state.InstallLocalPrefix = 1;
    EXPECT_EQ(PrefixedID(session().transaction(), "G_PERSON") / kPrefixFactor, 1);
    // The district is required even while the prefix comes from the installation: with
    // InstallLocalPrefix still 1, an empty text throws.
    session().work.WorkDistrictText.clear();
    EXPECT_THROW(PrefixedID(session().transaction(), "G_PERSON"), db::DbError);
}

TEST_F(StatusTest, ARefusedNoteIsNamedAsTheDialogNamesItAndComesBackOnlyForItsRecord)
{
    ScriptedMessages said;
    said.answerYes();
    answerNote("Архивировать ✓", true); // the check mark is no character of the connection's code page
    EXPECT_FALSE(fileStatusRequest("T_PERSON", 2000000001, "Продолжить?"));
    const QStringList errors = said.texts(ScriptedMessages::Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    // The error names the field by its caption in the dialog, not by the column name NOTES.
    EXPECT_TRUE(errors[0].startsWith("Запрос не отправлен: Поле «Примечание»")) << errors[0].toStdString();
    EXPECT_FALSE(errors[0].contains("NOTES")) << errors[0].toStdString();

    struct Next { const char* table; double object; QString shown; };
    // Order matters: the T_LAND request comes first and discards the kept note, so going back to
    // the very record it was typed for also shows an empty one.
    const Next next[] = {
        {"T_LAND", 2000000005, {}},                            // another record starts empty
        {"T_PERSON", 2000000001, {}},                          // and the kept note went with it
    };
    for (const Next& n : next) {
        SCOPED_TRACE(n.table);
        said.clear();
        said.answerYes();
        // A marker distinct from an empty note, so a dialog that never opened cannot pass for one
        // that opened empty.
        QString shown = QStringLiteral("<not shown>");
        QTimer::singleShot(0, [&shown] {
            shown = fMessage().Memo->toPlainText();
            fMessage().reject();
        });
        EXPECT_TRUE(fileStatusRequest(n.table, n.object, "Продолжить?"));
        EXPECT_EQ(shown, n.shown);
    }
    // The refused filing stored nothing, and the later one for this record was cancelled in the
    // dialog and so has a null note.
    EXPECT_EQ(scalar("select count(*) from T_CALLS where OBJECT_ID = 2000000001 and NOTES is not null").toInt(), 0);
}
