#pragma once

#include "platform/ui/DataSetActions.h"
#include "platform/ui/ModalForm.h"

#include <QString>
#include <array>
#include <memory>

class QGroupBox;
class QPushButton;

namespace land::db { class DataSet; }
namespace land::ui {
class DataSource;
class DbGrid;
class DbNavigator;
class HelpProvider;
}

namespace land::reference {

// The five levels of the address plan, as T_ADDRESS_PLAN.LEVEL holds them.
enum AddressLevel { LevelRegion = 1, LevelRaion = 2, LevelSettle = 3, LevelStreet = 4, LevelHouse = 5 };

// The ancestors of one address-plan row by level (index 1 to 5; 0 where the path has none),
// the row itself at its own level. All zero when the row does not exist.
struct AddressPath {
    std::array<qint64, 6> ids{};
    int level = 0; // the row's own level; 0 when it does not exist
};
AddressPath addressPathOf(qint64 id);

// The regions whose settlements and streets hang directly under them.
bool isRegionWithoutDistricts(const QString& regionName);

// The address plan: five linked lists (regions, districts, settlements, streets, houses) of
// T_ADDRESS_PLAN. The editor of the main menu and the picker of one address-plan row.
class TfAddress_Plan : public ui::ModalForm {
    Q_OBJECT
public:
    explicit TfAddress_Plan(ui::HelpProvider* help = nullptr, QWidget* parent = nullptr);
    ~TfAddress_Plan() override;

    bool showPlan(double& ID, bool showOK);
    void locate(double& ID);

    void OpenAddressRegions() { openList(LevelRegion); }
    void OpenAddressDistricts() { openList(LevelRaion); }
    void OpenAddressSettlements() { openList(LevelSettle); }
    void OpenAddressStreets() { openList(LevelStreet); }
    void OpenAddressHouses() { openList(LevelHouse); }

    db::DataSet& dstRegion() { return list(LevelRegion); }
    db::DataSet& dstRaion() { return list(LevelRaion); }
    db::DataSet& dstSettle() { return list(LevelSettle); }
    db::DataSet& dstStreet() { return list(LevelStreet); }
    db::DataSet& dstHouse() { return list(LevelHouse); }
    db::DataSet& list(int level);
    ui::DataSource& source(int level);
    ui::DbGrid* grid(int level) const { return grids_[static_cast<size_t>(level)]; }
    // The level of the list whose grid received the focus last; 0 before any.
    int lastEntered() const { return lastEntered_; }
    ui::DataSetActions& actions() { return *actions_; }

    ui::DbNavigator* DBNavigator = nullptr;
    QPushButton* bFind = nullptr; // "Поиск по адресному плану"
    QPushButton* bOK = nullptr;
    QPushButton* bCancel = nullptr;
    QGroupBox* gbRegion = nullptr;
    QGroupBox* gbRaion = nullptr;
    QGroupBox* gbSettle = nullptr;
    QGroupBox* gbStreet = nullptr;
    QGroupBox* gbHouse = nullptr;
    ui::DbGrid* grRegion = nullptr;
    ui::DbGrid* grRaion = nullptr;
    ui::DbGrid* grSettle = nullptr;
    ui::DbGrid* grStreet = nullptr;
    ui::DbGrid* grHouse = nullptr;

    void bFindClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutForm();
    void setUpList(int level);
    void openList(int level);
    void follow(int level);
    void closeBelow(int level);
    void closeAll();
    void positionOn(qint64 id);
    qint64 currentId(int level);
    void enterGrid(int level);
    int levelOf(const ui::DataSource& source) const;
    int levelOf(const db::DataSet& list) const;

    // The four actions, for the shortcuts and the navigator alike.
    void insertRow(int level);
    void editRow(int level);
    void postRow(int level);
    void deleteRow(int level);
    void runAction(ui::DataSetAction a, ui::DataSource& source);
    void logFailure(ui::DataSetAction a, ui::DataSource& source, const QString& error);
    // Pending edits of the lists at and below a level: saved, dropped or kept by the answer.
    bool resolvePendingEdits(int fromLevel);
    bool FormCloseQuery();

    std::array<std::unique_ptr<db::DataSet>, 6> lists_;
    std::array<ui::DataSource*, 6> sources_{};
    std::array<ui::DbGrid*, 6> grids_{};
    ui::DataSetActions* actions_ = nullptr;
    int lastEntered_ = 0;
    // While positioning on a row: the row's path, and the lists down to its level open even
    // when a list above is empty.
    AddressPath target_;
    int quiet_ = 0; // list moves made by the form itself: it follows them on its own
};

TfAddress_Plan& fAddress_Plan();
// Start-up creates the form with the program's help, so F1 opens "Address_Plan".
void createAddressPlanForm(ui::HelpProvider& help);

// False at once when the form is shown. ID other than 0 positions the lists on that row and
// its ancestors. On OK, ID becomes the current row of the last entered list (-1 when that
// list is empty; unchanged when no list was ever entered) and the result is true.
bool ShowAddressPlan(double& ID, bool ShowOK);
// Positions the open form on the row and its ancestors and focuses the grid of its level.
void LocateAddressPlan(double& ID);

} // namespace land::reference
