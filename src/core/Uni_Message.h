#pragma once

#include "platform/ui/ModalForm.h"

#include <QString>

class QPlainTextEdit;

namespace land::core {

// "Сообщение для контролера": the note that goes with a status-change request.
class TfMessage : public ui::ModalForm {
    Q_OBJECT
public:
    explicit TfMessage(QWidget* parent = nullptr);
    QPlainTextEdit* Memo;

    // The most characters the note may hold (the request column's length); typing stops there.
    void setMaxLength(int length);
    int maxLength() const { return maxLength_; }
    // A request that could not be filed keeps its note for the same record: the next showing
    // for `record` starts with it; a showing for any other record starts empty.
    void keepForNextShow(const QString& text, const QString& record)
    {
        kept_ = text;
        keptFor_ = record;
    }
    // The record the next showing is for.
    void prepareFor(const QString& record);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cutToLength();
    int maxLength_ = 0;
    QString kept_, keptFor_, shownFor_;
};

TfMessage& fMessage();

// Files a request to change the status of a row: asks `question`, checks the rights on T_CALLS
// and G_CALLS, asks for the note, inserts the row, commits it and says "Запрос прошел успешно".
// False when it was not filed (declined, no right, no working district).
bool fileStatusRequest(const QString& tableName, double objectId, const QString& question);

} // namespace land::core
