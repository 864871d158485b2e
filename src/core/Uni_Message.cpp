/*
 * Sends a request about one record to the controller: after a confirmation and the access and
 * district checks, it asks for an optional note and inserts a T_CALLS row, committed at once. One
 * dialog instance serves every request, so the record key and the length limit are set on it
 * before each show. When the insert fails, the note is handed back to the dialog under that
 * record's key, and the next show restores it only for the same record.
 */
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
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

namespace land::core {
namespace {

// T_CALLS.NOTES as the server describes it, so the note never outgrows its column.
int notesLength(db::Transaction& tx)
{
    // Used when the column is not found, when its length is null or not positive, and when the
    // query fails, so a failed lookup never stops the request.
    constexpr int kDefault = 2000;
    try {
        db::Query q(tx, QStringLiteral(
            "select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
            "where rf.RDB$RELATION_NAME = 'T_CALLS' and rf.RDB$FIELD_NAME = 'NOTES'"));
        q.execute();
        return q.eof() || q.value(0).toInt() <= 0 ? kDefault : q.value(0).toInt();
    } catch (const db::DbError&) {
        return kDefault;
    }
}

} // namespace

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
    // Fires for typing, pasting and setPlainText alike, so a note restored by showEvent is cut to
    // the current limit too.
    connect(Memo, &QPlainTextEdit::textChanged, this, &TfMessage::cutToLength);
}

// Cuts the text already in the memo as well, since a new limit may be shorter than the last one.
void TfMessage::setMaxLength(int length)
{
    maxLength_ = length;
    cutToLength();
}

void TfMessage::cutToLength()
{
    // A limit of zero or less means no limit.
    if (maxLength_ <= 0 || Memo->toPlainText().size() <= maxLength_) return;
    // What goes past the column is not taken, as a one-line edit with a limit does.
    QTextCursor cursor = Memo->textCursor();
    // Replacing the text sends the cursor to the start, so its place is saved first. With a limit
    // of 2000, a paste that ends at 2005 leaves the cursor at 2000; a position past the end would
    // be invalid.
    const int position = std::min(cursor.position(), maxLength_);
    // Keeps the replacement below from emitting textChanged and entering this method again.
    const QSignalBlocker quiet(Memo);
    Memo->setPlainText(Memo->toPlainText().left(maxLength_));
    cursor = Memo->textCursor();
    cursor.setPosition(position);
    Memo->setTextCursor(cursor);
}

void TfMessage::prepareFor(const QString& record) { shownFor_ = record; }

void TfMessage::showEvent(QShowEvent* event)
{
    // The kept note is good for one show: it is cleared even when the dialog opens for another
    // record, which starts empty.
    Memo->setPlainText(shownFor_ == keptFor_ ? kept_ : QString());
    kept_.clear();
    keptFor_.clear();
    Memo->moveCursor(QTextCursor::End);
    Memo->setFocus();
    ui::ModalForm::showEvent(event);
}

// Created on first use and never deleted, so a kept note lasts between requests.
TfMessage& fMessage()
{
    static TfMessage* form = new TfMessage;
    return *form;
}

bool fileStatusRequest(const QString& tableName, double objectId, const QString& question)
{
    if (!ui::Confirm(question)) return false;
    // Both rights are needed: one for the row, one for the generator that supplies its ID.
    if (!CheckAccess(QStringLiteral("T_CALLS"), Insert) || !CheckAccess(QStringLiteral("G_CALLS"), Execute)) return false;
    Session& s = session();
    if (s.work.WorkDistrictText.trimmed().isEmpty()) {
        ui::ShowError(QStringLiteral("Задайте муниципальный район в настройках системы!"));
        return false;
    }
    db::Transaction& tx = s.transaction();
    const qint64 id = PrefixedID(tx, QStringLiteral("G_CALLS"));
    TfMessage& note = fMessage();
    // Format 'f' with no decimals writes every digit of the ID. The default format would turn
    // 12345678 into 1.23457e+07, and different records could share a key.
    const QString record = tableName + QLatin1Char('/') + QString::number(objectId, 'f', 0);
    note.prepareFor(record);
    note.setMaxLength(notesLength(tx));
    // Closing the dialog without OK does not cancel the request; the row is still written, with
    // NOTES null.
    const bool withNote = note.showModalOnce() && note.result() == QDialog::Accepted;
    const QString notes = withNote ? note.Memo->toPlainText() : QString();
    try {
        db::Query insert(tx, QStringLiteral(
            "insert into T_CALLS (ID, TABLE_NAME, OBJECT_ID, USER_ID, BEGIN_DATE, END_DATE, NOTES, LOCAL_PREFIX, IDENTIFY) "
            "values (:ID, :TABLE_NAME, :OBJECT_ID, :USER_ID, :BEGIN_DATE, null, :NOTES, :LOCAL_PREFIX, 0)"));
        insert.setParam(QStringLiteral("ID"), id);
        insert.setParam(QStringLiteral("TABLE_NAME"), tableName);
        insert.setParam(QStringLiteral("OBJECT_ID"), objectId);
        insert.setParam(QStringLiteral("USER_ID"), s.state.UserID);
        insert.setParam(QStringLiteral("BEGIN_DATE"), s.work.WorkingDate);
        insert.setParam(QStringLiteral("NOTES"), notes.isEmpty() ? QVariant() : QVariant(notes));
        insert.setParam(QStringLiteral("LOCAL_PREFIX"), s.work.WorkLocalPrefix());
        insert.execute();
        // Said to be done only once it is on record.
        tx.commitRetaining();
    } catch (const db::DbError& e) {
        // The server's text is no answer for the user; the note waits for the next try.
        note.keepForNextShow(notes, record);
        // Null for any other database error, which then goes through userReason. A refused NOTES
        // value is rebuilt with the same reason but the field's Russian name in place of the
        // parameter's.
        const auto* refused = dynamic_cast<const db::ValueRefused*>(&e);
        // A note the connection cannot carry is named as the dialog's user knows it.
        const QString reason = refused && refused->parameter().compare(QLatin1String("NOTES"), Qt::CaseInsensitive) == 0
            ? db::ValueRefused(QStringLiteral("Примечание"), refused->reason()).text()
            : db::userReason(e);
        ui::ShowError(QStringLiteral("Запрос не отправлен: %1").arg(reason));
        return false;
    }
    ui::ShowInfo(QStringLiteral("Запрос прошел успешно"));
    return true;
}

} // namespace land::core
