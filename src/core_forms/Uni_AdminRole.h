#pragma once

#include "platform/ui/ModalForm.h"

#include <QString>
#include <functional>
#include <memory>

class QPushButton;

namespace land::db { class DataSet; }
namespace land::ui { class DataSource; class DbGrid; class DataSetActions; }

namespace land::core {

class StatusMenu;

// "Администрирование ролей и пользователей": roles, their privileges on the program's access
// objects, checked against the server's own grants before they are saved.
class TfAdminRole : public ui::ModalForm {
    Q_OBJECT
public:
    explicit TfAdminRole(QWidget* parent = nullptr);
    ~TfAdminRole() override;

    db::DataSet& dstRole() { return *role_; }
    db::DataSet& dstAccess_Privilege() { return *privilege_; }
    db::DataSet& dstAccess_Object() { return *object_; }
    db::DataSet& dstAccess_Type() { return *type_; }
    db::DataSet& dstUser() { return *user_; }
    db::DataSet& dstPosition() { return *position_; }
    db::DataSet& dstOccupation_Group() { return *group_; }
    db::DataSet& dstStatus() { return *status_; }

    ui::DbGrid* grRole;
    ui::DbGrid* grObject_Role_Priv;
    ui::DbGrid* grUsr;
    ui::DbGrid* grUser_Position;
    QPushButton* bAdd_Position; // "Присвоить квалификацию"
    QPushButton* bDel_Position; // "Удалить квалификацию"
    StatusMenu* PopupMenuStatus;
    QPushButton* bOK;
    QPushButton* bCancel;
    ui::DataSetActions* actions;

    // Pickers of the privilege grid: a flat guide in pick mode over the list; true with an
    // identifier picked (id set). Set by the program at start (the guides live elsewhere).
    std::function<bool(double& id, ui::DataSource& list, const QString& caption)> pick;
    // The tree guide in pick mode over the occupation groups.
    std::function<bool(double& id, ui::DataSource& list, const QString& caption, const QString& table)> pickTree;

    // Opens every list, rights-gated; false (and everything closed) without a select right.
    bool openLists();
    void closeLists();
    bool reopenRoles();
    bool reopenPrivileges();
    void pickAccessObject();
    void pickAccessType();
    bool reopenUsers();
    bool reopenPositions();
    bool reopenGroups();
    void assignPosition(bool assign);
    void pickOccupationGroup();

private:
    void setUpRoles();
    void setUpPrivileges();
    void setUpUsers();
    void setUpPositions();
    void newUser(db::DataSet& d);
    void checkUserSave(db::DataSet& d);
    void deleteUser(db::DataSet& d);
    void refuseOwnRow(db::DataSet& d);
    void pickInto(db::DataSet& list, ui::DataSource& source, const QString& table, const QString& keyField,
                  const QString& caption);

    std::unique_ptr<db::DataSet> role_, privilege_, object_, type_, user_, position_, group_, status_;
    std::unique_ptr<ui::DataSource> roleSource_, privilegeSource_, objectSource_, typeSource_, userSource_,
        positionSource_, groupSource_;
};

TfAdminRole& fAdminRole();

// The administration form; false when it is already shown or a select right is missing.
bool ShowAdminRole(double roleId, double userId);

} // namespace land::core
