// The documents card after its attachment is gone: killed through the monitoring tables by a
// second attachment, as a server stop or a dropped network would end it.

#include "SubjectsFixture.h"
#include "core/StatusMenu.h"
#include "forms/ListSortSearch.h"
#include "platform/ui/DbGrid.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace land;
using namespace land::subjects;
using land::test::DocCardTest;
using land::test::ScriptedMessages;

namespace {

constexpr qint64 kDoc = 9000000001;
const QString kLost = QStringLiteral("Соединение с базой данных потеряно. Сохраните нужные данные и перезапустите программу.");

class LostConnectionTest : public DocCardTest {
protected:
    // Ends the program's own attachment from the fixture's second one.
    void loseConnection()
    {
        const qint64 mine = scalar(QStringLiteral("select current_connection from RDB$DATABASE")).toLongLong();
        db::Query kill(db_->tx(), QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = :ID"));
        kill.setParam(QStringLiteral("ID"), mine);
        kill.execute();
        db_->tx().commit();
    }
    QVariant otherScalar(const QString& sql)
    {
        db::Query q(db_->tx(), sql);
        q.execute();
        const QVariant v = q.eof() ? QVariant() : q.value(0);
        db_->tx().commit();
        return v;
    }
};

} // namespace

// Each action on the card meets the loss in its own way; every one says it once, in the
// system's words, keeps what was typed and leaves the card closable.
TEST_F(LostConnectionTest, EveryActionSaysOnceThatTheConnectionIsLostAndKeepsTheTypedRow)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedMessages&)> answers;
        std::function<void(TfDoc&)> act; // runs after the loss
        QStringList errors; // empty: one message that ends in the loss
        bool editKept;
    };
    const QString cannotSave = QStringLiteral("Невозможно сохранить запись!\n") + kLost;
    const std::vector<Case> cases = {
        {"save", [](ScriptedMessages&) {},
         [this](TfDoc& card) { EXPECT_FALSE(trigger(card, ui::DataSetAction::Post)); }, {cannotSave}, true},
        {"insert", [](ScriptedMessages&) {},
         [this](TfDoc& card) { EXPECT_FALSE(trigger(card, ui::DataSetAction::Insert)); },
         {QStringLiteral("Невозможно вставить запись!\n") + kLost}, true},
        {"delete declined", [](ScriptedMessages& m) { m.answerNo(); },
         [this](TfDoc& card) {
             card.dstDoc().cancel();
             EXPECT_FALSE(trigger(card, ui::DataSetAction::Delete));
         },
         {}, false},
        {"delete", [](ScriptedMessages& m) { m.answerYes(); },
         [this](TfDoc& card) {
             card.dstDoc().cancel();
             EXPECT_FALSE(trigger(card, ui::DataSetAction::Delete));
         },
         {QStringLiteral("Невозможно удалить запись!\n") + kLost}, false},
        {"status change", [](ScriptedMessages& m) { m.answerYes(); },
         [](TfDoc& card) {
             card.dstDoc().cancel();
             ASSERT_TRUE(card.statusMenu().prepare(card.dstDoc()));
             card.statusMenu().itStatus1->trigger();
         },
         {kLost}, false},
        // The close's prompt meets the loss: the card stays once with the row, then closes.
        {"close", [](ScriptedMessages& m) { m.answer(ui::Answer::Yes); },
         [](TfDoc& card) {
             card.reject();
             EXPECT_TRUE(card.isVisible());
         },
         {cannotSave}, true},
    };
    qint64 id = kDoc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        if (id != kDoc + 1) {
            TearDown();
            SetUp();
        }
        insertDoc(id, 0, 1, QStringLiteral("N%1").arg(id));
        ScriptedMessages messages;
        c.answers(messages);
        bool stillEditing = false;
        QString typed;
        double entry = static_cast<double>(id);
        withCard(entry, false, [&](TfDoc& card) {
            db::DataSet& ds = card.dstDoc();
            ASSERT_TRUE(ds.locate("ID", id));
            ASSERT_TRUE(trigger(card, ui::DataSetAction::Edit));
            ds.field("NUM").setValue("typed");
            loseConnection();
            c.act(card);
            stillEditing = ds.editing();
            typed = ds.editing() ? ds.field("NUM").asString() : QString();
        });
        EXPECT_FALSE(fDoc().isVisible());
        const QStringList errors = messages.texts(ScriptedMessages::Kind::Error);
        if (c.errors.isEmpty()) {
            // Whether the declined delete or its commit meets the loss first depends on when the
            // engine ends the killed attachment: either way it is said once.
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.front().endsWith(kLost)) << errors.front().toStdString();
        } else {
            EXPECT_EQ(errors, c.errors);
        }
        EXPECT_EQ(messages.unusedAnswers(), 0u);
        if (c.editKept) {
            EXPECT_TRUE(stillEditing);
            EXPECT_EQ(typed, "typed");
        }
        // Nothing reached the server after the loss.
        EXPECT_EQ(otherScalar(QStringLiteral("select NUM from T_PERSON_DOC where ID = %1").arg(id)).toString(),
                  QStringLiteral("N%1").arg(id));
        EXPECT_EQ(otherScalar(QStringLiteral("select STATUS from T_PERSON_DOC where ID = %1").arg(id)).toInt(), 0);
    }
}

TEST_F(LostConnectionTest, ACardWithoutTypedRowsClosesAtOnceAndTheSessionEndsQuietly)
{
    insertDoc(kDoc, 0, 1, "one");
    ScriptedMessages messages;
    double entry = 0;
    withCard(entry, false, [&](TfDoc& card) {
        ASSERT_TRUE(card.dstDoc().locate("ID", kDoc));
        loseConnection();
    });
    EXPECT_FALSE(fDoc().isVisible());
    // The close's commit met the loss and said so.
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), QStringList{kLost});
    EXPECT_TRUE(core::session().database().lost());
    EXPECT_NO_THROW(core::session().database().disconnect());
    EXPECT_FALSE(core::session().database().connected());
}

// A search far down leaves rows unread above the hit; painting them after the loss shows them
// empty and says nothing; the next action that needs them says the loss, once.
TEST_F(LostConnectionTest, RowsLeftUnreadBySearchMeetTheLossQuietly)
{
    insertManyDocs(3000, {2900});
    const SmallChunks chunks;
    ScriptedMessages messages;
    messages.answerYes();
    double entry = 0;
    withCard(entry, false, [&](TfDoc& card) {
        forms::ListSortSearch& p = card.searchPanel();
        p.findBox()->setCurrentIndex(1); // "Номер"
        p.findEdit()->setText(QStringLiteral("искомый"));
        p.findButton()->click();
        ASSERT_EQ(card.dstDoc().field("ID").asInt64(), kManyDocs + 2900);
        loseConnection();
        card.grDoc->scrollToTop();
        card.grDoc->grab();
        card.grDoc->scrollTo(card.grDoc->model()->index(1500, 0));
        card.grDoc->grab();
        EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty());
        EXPECT_FALSE(trigger(card, ui::DataSetAction::Delete)); // every row in place first
    });
    EXPECT_FALSE(fDoc().isVisible());
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), QStringList{QStringLiteral("Невозможно удалить запись!\n") + kLost});
    EXPECT_EQ(otherScalar(QStringLiteral("select count(*) from T_PERSON_DOC where ID = %1").arg(kManyDocs + 2900)).toInt(), 1);
}
