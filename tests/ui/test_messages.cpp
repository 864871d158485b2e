/*
 * Checks the message helpers with a ScriptedMessages object in place of real dialogs: it records
 * what would be shown and supplies the answers. The same recorder shows what becomes of
 * exceptions, whether they are caught by guarded() or escape from an event handler. An ordinary
 * error gives its text once, and db::Abort gives nothing.
 */
#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"
#include "support/ScriptedMessages.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace land;
using land::test::ScriptedMessages;

TEST(Messages, CarriageReturnsBecomeLineBreaks)
{
    EXPECT_EQ(ui::messageText("Смена статуса необратима!\rПродолжить?"), "Смена статуса необратима!\nПродолжить?");
    // A "\r\n" pair becomes one break, not two, while a lone "\r" becomes a break of its own.
    EXPECT_EQ(ui::messageText("a\r\nb\rc\nd"), "a\nb\nc\nd");
}

TEST(Messages, HelpersUseTheSystemsCaptionsAndTheScriptedAnswers)
{
    ScriptedMessages m;
    // Answers are used up in this order by the three questions. Errors, notices and infos take
    // none, so six messages leave no answer unused.
    m.answerYes().answerNo().answer(ui::Answer::Cancel);
    ui::ShowError("Невозможно сохранить запись!");
    ui::ShowNotice("Поиск завершен");
    EXPECT_TRUE(ui::Confirm("Удалить запись?"));
    EXPECT_FALSE(ui::Confirm("Удалить запись?"));
    EXPECT_EQ(ui::ConfirmYesNoCancel("Данные были изменены! Сохранить?"), ui::Answer::Cancel);
    ui::ShowInfo("Запрос прошел успешно");
    ASSERT_EQ(m.records().size(), 6u);
    EXPECT_EQ(m.records()[0].caption, "Ошибка");
    EXPECT_EQ(m.records()[1].caption, "Внимание");
    EXPECT_EQ(m.records()[5].kind, ScriptedMessages::Kind::Info);
    EXPECT_EQ(m.unusedAnswers(), 0u);
}

TEST(Messages, ScriptedInstancesNestAndRestoreThePreviousOne)
{
    ScriptedMessages outer;
    {
        // The newest instance receives the messages, and its destruction at the end of the block
        // hands them back to the outer one.
        ScriptedMessages inner;
        ui::ShowError("inner");
        EXPECT_EQ(inner.texts(), QStringList{"inner"});
    }
    ui::ShowError("outer");
    EXPECT_EQ(outer.texts(), QStringList{"outer"});
}

TEST(Messages, UnhandledErrorsShowTheirMessageAndAbortShowsNothing)
{
    ScriptedMessages m;
    EXPECT_FALSE(ui::guarded([] { throw db::Abort(); }));
    EXPECT_TRUE(m.empty());
    EXPECT_FALSE(ui::guarded([] { throw db::DbError("violation of PRIMARY or UNIQUE KEY constraint", -803); }));
    EXPECT_FALSE(ui::guarded([] { throw std::runtime_error("plain failure"); }));
    EXPECT_TRUE(ui::guarded([] {}));
    EXPECT_EQ(m.texts(ScriptedMessages::Kind::Error),
              (QStringList{"violation of PRIMARY or UNIQUE KEY constraint", "plain failure"}));
}

namespace {
// Throws from inside event delivery: an error for QEvent::User, an abort for the type after it.
class Throwing : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) throw db::DbError("из обработчика");
        if (e->type() == QEvent::User + 1) throw db::Abort();
        return QObject::event(e);
    }
};
} // namespace

TEST(Messages, TheApplicationShowsAnErrorEscapingAnEventHandler)
{
    ScriptedMessages m;
    Throwing target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&target, new QEvent(static_cast<QEvent::Type>(QEvent::User + 1)));
    // Delivers both events right here, so an exception that the application did not catch would
    // come out of this call and fail the test.
    QCoreApplication::sendPostedEvents(&target);
    EXPECT_EQ(m.texts(ScriptedMessages::Kind::Error), QStringList{"из обработчика"});
}
