#include "Uni_Message.h"

#include "Access.h"
#include "PrefixedId.h"
#include "Session.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/Messages.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace land::core {

TfMessage::TfMessage(QWidget* parent) : ui::ModalForm(parent), Memo(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("fMessage"));
    setWindowTitle(QStringLiteral("Сообщение для контролера"));
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo);
    layout->addWidget(buttons);
    resize(420, 260);
}

void TfMessage::showEvent(QShowEvent* event)
{
    Memo->clear();
    Memo->setFocus();
    ui::ModalForm::showEvent(event);
}

TfMessage& fMessage()
{
    static TfMessage* form = new TfMessage;
    return *form;
}

bool fileStatusRequest(const QString& tableName, double objectId, const QString& question)
{
    if (!ui::Confirm(question)) return false;
    if (!CheckAccess(QStringLiteral("T_CALLS"), Insert) || !CheckAccess(QStringLiteral("G_CALLS"), Execute)) return false;
    Session& s = session();
    if (s.work.WorkDistrictText.trimmed().isEmpty()) {
        ui::ShowError(QStringLiteral("Задайте муниципальный район в настройках системы!"));
        return false;
    }
    db::Transaction& tx = s.transaction();
    const qint64 id = PrefixedID(tx, QStringLiteral("G_CALLS"));
    TfMessage& note = fMessage();
    const bool withNote = note.showModalOnce() && note.result() == QDialog::Accepted;
    db::Query insert(tx, QStringLiteral(
        "insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, USER_ID, BEGIN_DATE, END_DATE, NOTES, LOCAL_PREFIX, IDENTIFY) "
        "values (:ID, :TABLE_NAME, :OBJECT_ID, :USER_ID, :BEGIN_DATE, null, :NOTES, :LOCAL_PREFIX, 0)"));
    insert.setParam(QStringLiteral("ID"), id);
    insert.setParam(QStringLiteral("TABLE_NAME"), tableName);
    insert.setParam(QStringLiteral("OBJECT_ID"), objectId);
    insert.setParam(QStringLiteral("USER_ID"), s.state.UserID);
    insert.setParam(QStringLiteral("BEGIN_DATE"), s.work.WorkingDate);
    insert.setParam(QStringLiteral("NOTES"), withNote && !note.Memo->toPlainText().isEmpty() ? QVariant(note.Memo->toPlainText()) : QVariant());
    insert.setParam(QStringLiteral("LOCAL_PREFIX"), s.work.WorkLocalPrefix());
    insert.execute();
    // Said to be done only once it is on record.
    tx.commitRetaining();
    ui::ShowInfo(QStringLiteral("Запрос прошел успешно"));
    return true;
}

} // namespace land::core
