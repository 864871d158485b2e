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
    // The next showing starts with this text instead of an empty memo (a request that could
    // not be filed keeps its note).
    void keepForNextShow(const QString& text) { kept_ = text; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cutToLength();
    int maxLength_ = 0;
    QString kept_;
};

TfMessage& fMessage();

// Files a request to change the status of a row: asks `question`, checks the rights on T_CALLS
// and G_CALLS, asks for the note, inserts the row, commits it and says "Запрос прошел успешно".
// False when it was not filed (declined, no right, no working district).
bool fileStatusRequest(const QString& tableName, double objectId, const QString& question);

} // namespace land::core
