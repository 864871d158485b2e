// Two workstations on the same documents, and a role that may read them but not change them.

#include "SubjectsFixture.h"
#include "core/StatusMenu.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DbControls.h"

#include <QAction>
#include <QTest>

using namespace land;
using namespace land::subjects;
using land::test::DocCardTest;
using land::test::ScriptedMessages;

namespace {

constexpr qint64 kDoc = 9000000001;
const QString kCannotSave = QStringLiteral("Невозможно сохранить запись!");
const QString kChanged = QStringLiteral("Запись изменена другим пользователем. Обновите данные.");
const QString kHeld = QStringLiteral("Запись редактируется другим пользователем. Повторите попытку позже.");

// Another workstation: its own attachment and transaction.
struct OtherWorkstation {
    explicit OtherWorkstation(const db::ConnectParams& params) { database.connect(params); }
    ~OtherWorkstation()
    {
        try {
            database.disconnect();
        } catch (...) {
        }
    }
    void run(const QString& sql, qint64 id, bool commit = true)
    {
        db::Query q(tx, sql);
        q.setParam(QStringLiteral("ID"), id);
        q.execute();
        q.close();
        if (commit) tx.commit();
    }
    db::Database database;
    db::Transaction tx{database};
};

} // namespace

// The save writes the row only while what the card read is still what the server holds;
// NULLs count as equal to NULLs, so a row with empty columns still saves.
TEST_F(DocCardTest, ASaveDoesNotOverwriteAnotherWorkstationsCommittedChange)
{
    struct Case {
        const char* elsewhere; // committed by the other workstation during the edit; empty: nothing
        bool refused;
    };
    const Case cases[] = {
        {"", false},
        {"update T_PERSON_DOC set NUM = 'theirs' where ID = :ID", true},
        {"update T_PERSON_DOC set WHOM = 'theirs' where ID = :ID", true},   // NULL -> value
        {"update T_PERSON_DOC set SERIA = null where ID = :ID", true},      // value -> NULL
        {"update T_PERSON_DOC set DOC_DATE = date '2011-01-01' where ID = :ID", true},
        // A column the card never writes is no conflict.
        {"update T_PERSON_DOC set END_DATE = date '2999-01-01' where ID = :ID", false},
    };
    qint64 id = kDoc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elsewhere);
        ++id;
        insertDoc(id, 1, 1, "old");
        exec("update T_PERSON_DOC set SERIA = 'AB', WHOM = null where ID = :p0", {id});
        core::session().transaction().commitRetaining();
        ScriptedMessages messages;
        double entry = 0;
        withCard(entry, false, [&](TfDoc& card) {
            db::DataSet& ds = card.dstDoc();
            ASSERT_TRUE(ds.locate("ID", id));
            ASSERT_TRUE(trigger(card, ui::DataSetAction::Edit));
            ds.field("NUM").setValue("mine");
            if (*c.elsewhere) {
                OtherWorkstation other(db_->params());
                other.run(QString::fromUtf8(c.elsewhere), id);
            }
            EXPECT_EQ(trigger(card, ui::DataSetAction::Post), !c.refused);
            EXPECT_EQ(ds.editing(), c.refused);
            EXPECT_EQ(ds.field("NUM").asString(), "mine");
            if (ds.editing()) ds.cancel();
        });
        if (c.refused) {
            EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), QStringList{kCannotSave + "\n" + kChanged});
            EXPECT_NE(docValue(id, "NUM").toString(), "mine");
        } else {
            EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << messages.texts().join("|").toStdString();
            EXPECT_EQ(docValue(id, "NUM").toString(), "mine");
        }
    }
}

TEST_F(DocCardTest, AStatusChangeOfARowAnotherUserHoldsSaysSoInItsOwnWords)
{
    insertDoc(kDoc, 1, 1, "held");
    OtherWorkstation other(db_->params());
    other.run(QStringLiteral("update T_PERSON_DOC set SERIA = 'x' where ID = :ID"), kDoc, false);
    ScriptedMessages messages;
    messages.answerYes();
    double entry = 0;
    withCard(entry, false, [&](TfDoc& card) {
        ASSERT_TRUE(card.dstDoc().locate("ID", kDoc));
        ASSERT_TRUE(card.statusMenu().prepare(card.dstDoc()));
        card.statusMenu().itStatus1->trigger();
    });
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), QStringList{kHeld});
    other.tx.rollback();
    EXPECT_EQ(docValue(kDoc, "STATUS").toInt(), 1);
}

// A role that reads the documents but may not update them never starts an edit: neither by
// the edit action nor by typing into an edit or a grid cell.
TEST_F(DocCardTest, WithoutTheUpdateRightNothingEntersEdit)
{
    exec("insert into T_ROLE (ID, NAME, DB_ROLE) values (972, 'R972', 'TEST_READ_DOC_ROLE')");
    exec("insert into T_ACCESS_PRIVILEGE (ID, ROLE_ID, ACCESS_OBJECT_ID, ACCESS_TYPE_ID, BEGIN_DATE) "
         "select (select coalesce(max(ID), 0) from T_ACCESS_PRIVILEGE) + o.ID, 972, o.ID, 1, date '2000-01-01' "
         "from T_ACCESS_OBJECT o where upper(o.NAME) in ('T_PERSON', 'T_PERSON_DOC')");
    insertDoc(kDoc, 1, 1, "kept");
    actAs("TEST_USER", "TEST_READ_DOC_ROLE");
    ScriptedMessages messages;
    double entry = 0;
    withCard(entry, false, [&](TfDoc& card) {
        db::DataSet& ds = card.dstDoc();
        ASSERT_TRUE(ds.locate("ID", kDoc));
        ASSERT_TRUE(ds.modifySql().isEmpty());
        EXPECT_FALSE(trigger(card, ui::DataSetAction::Edit));
        EXPECT_FALSE(ds.editing());
        // Typing into the card's edit.
        QTest::keyClicks(card.edNum, "x");
        EXPECT_FALSE(ds.editing());
        EXPECT_EQ(ds.field("NUM").asString(), "kept");
        // Writing into a grid cell.
        QAbstractItemModel* model = card.grDoc->model();
        for (int col = 0; col < model->columnCount(); ++col) {
            const QModelIndex cell = model->index(ds.recNo(), col);
            EXPECT_FALSE(model->flags(cell) & Qt::ItemIsEditable) << col;
            model->setData(cell, QStringLiteral("x"), Qt::EditRole);
        }
        EXPECT_FALSE(ds.editing());
    });
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error),
              QStringList{"Невозможно изменить запись!\nНедостаточно прав для изменения записи."});
    EXPECT_EQ(docValue(kDoc, "NUM").toString(), "kept");
}
