#pragma once

#include "platform/ui/ModalForm.h"

class QLineEdit;

namespace land::core {

// "Имя сервера": one more entry for the server list.
class TAdd_Server_Name : public ui::ModalForm {
    Q_OBJECT
public:
    explicit TAdd_Server_Name(QWidget* parent = nullptr);
    QLineEdit* Server_name;

protected:
    void showEvent(QShowEvent* event) override;
};

TAdd_Server_Name& Add_Server_Name();

} // namespace land::core
