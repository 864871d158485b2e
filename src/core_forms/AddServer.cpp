/*
 * Asks for one server name in a modal dialog and leaves the typed text in the public Server_name
 * field, which is emptied and focused at each showing.
 */
#include "AddServer.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace land::core {

TAdd_Server_Name::TAdd_Server_Name(QWidget* parent) : ui::ModalForm(parent), Server_name(new QLineEdit(this))
{
    setObjectName(QStringLiteral("Add_Server_Name"));
    setWindowTitle(QStringLiteral("Имя сервера"));
    Server_name->setObjectName(QStringLiteral("Server_name"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Server_name);
    layout->addWidget(buttons);
    resize(360, 90);
}

void TAdd_Server_Name::showEvent(QShowEvent* event)
{
    Server_name->clear();
    Server_name->setFocus();
    ui::ModalForm::showEvent(event);
}

TAdd_Server_Name& Add_Server_Name()
{
    // Created at the first call and not deleted here, so every caller shares one form and reads
    // the answer from it before the next showing clears it.
    static TAdd_Server_Name* form = new TAdd_Server_Name;
    return *form;
}

} // namespace land::core
