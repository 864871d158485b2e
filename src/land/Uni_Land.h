#pragma once

#include "LandTreeTarget.h"
#include "forms/RecordCard.h"

#include <QList>
#include <memory>

class QAction;
class QCheckBox;
class QLineEdit;
class QToolButton;
class QMenu;
class QTabWidget;

namespace land::ui {
class DbComboBox;
class DbDateEdit;
class DbEdit;
class DbGrid;
class DbLookupComboBox;
class DbMemo;
class DbPickEdit;
class DbStatusLabel;
class DbTreeView;
}

namespace land::plots {

class LandOperationsTab;
class LandMap;

// "Земельные участки": the plot tree, read one level at a time (or one collective farm's plots,
// flat), with each plot's characteristics, use, locations and their OKATO units, kinds of land,
// objects, rights links with their basis documents and holders.
class TfLand : public forms::RecordCard, public LandTreeTarget {
    Q_OBJECT
public:
    explicit TfLand(QWidget* parent = nullptr);
    ~TfLand() override;

    // The entry: the level of the plot, positioned on it and on the detail rows named.
    bool show(double& LandID, bool ShowOK, double LandTypeID, double LocationID, double LocationOKATOID,
              double CharacteristicID, double RightID, double UseID);

    // LandTreeTarget
    void ReOpenLand(double KolkhozID, double ParentID) override;
    bool farmFilterOn() const override;
    double farmId() const override { return FKolkhozID; }
    bool locatePlot(qint64 id) override;
    void dxDBTreeViewChange() override;
    void showParent(qint64 parentId) override;
    QWidget* window() override { return this; }

    // Going down into the current plot's children and up to the level above.
    void goDown();
    void goUp();
    // The farm filter's picker and its check box.
    void pickFilterFarm();
    void applyFarmFilter();
    // The tree's menu items.
    void addChild();
    void addRoot();
    void deletePlot();
    // "Данные были изменены! Сохранить?" over the card's lists; false stops the caller.
    bool Fland_Save_ClosQuery(const db::DataSet* Except) { return saveQuery(Except); }

    db::DataSet& dstLand() { return mainList().dataSet(); }
    forms::CardList& list(const char* name) const;

    double FKolkhozID = 0;
    qint64 levelParent() const { return levelParent_; }
    // The submenu "Карта" and the map's callback.
    LandMap& mapItems() { return *map_; }

    QCheckBox* chbFilter_Land_Kolkhoz;
    QLineEdit* edFilter_Land_Kolkhoz;   // the farm's name, picked through its button
    QToolButton* bFilter_Land_Kolkhoz;
    QPushButton* bPred;
    ui::DbTreeView* dxDBTreeView;
    QMenu* PopupMenu;
    QAction* itAddChild;
    QAction* itAdd;
    QAction* itDel;
    QAction* itJoint;
    QAction* itMove;
    QMenu* itFinrLandGUId;
    QTabWidget* pc;
    QWidget* tshLand_Common;
    QWidget* tshLand_Char;
    QWidget* tshLand_Use;
    QWidget* tshLand_Right;
    QWidget* tshLand_Operation;
    LandOperationsTab* operations; // the tab "Операции над объектами" and the pending move
    ui::DbEdit* edLandCAD_NUM;
    ui::DbEdit* edLandAREA;
    ui::DbPickEdit* edLandUNIT_TYPE;
    ui::DbPickEdit* edKolkhoz_Name;
    ui::DbPickEdit* edParentCAD_NUM;
    QLabel* lParentCAD_NUM;
    ui::DbPickEdit* edAddress_String;
    ui::DbMemo* edAddress_Notes;
    ui::DbGrid* grLand_Location_OKATO;
    ui::DbGrid* grObject;
    ui::DbPickEdit* edLandCharGROUP;
    ui::DbPickEdit* edLandCharCATEGORY;
    ui::DbComboBox* cbIs_Investment; // over the two investment texts
    ui::DbEdit* edLandCharCAD_PRICE;
    ui::DbPickEdit* edLandCharUNIT_TYPE;
    ui::DbMemo* mLandCharNOTES;
    ui::DbGrid* grLand_Land_Type;
    ui::DbPickEdit* edLand_Permitted_Use_Type;
    ui::DbEdit* edLand_Factual_Use;
    QTabWidget* pcRight;
    ui::DbPickEdit* edLandRIGHT_TYPE;
    ui::DbEdit* edLandCHARGE_TYPE;
    ui::DbGrid* grLand_Right_List;
    ui::DbGrid* grLand_Right_Doc;
    QTabWidget* pcOwner;
    ui::DbComboBox* edOwnerOWNER_TYPE;
    ui::DbPickEdit* edOwner;
    ui::DbPickEdit* edLandOwnerUNIT_TYPE;
    ui::DbEdit* edLandOwnerAREA;
    ui::DbEdit* edLandOwnerPART_NUMERATOR;
    ui::DbEdit* edLandOwnerPART_DENOMINATOR;
    ui::DbGrid* grLand_Right_Owner;
    ui::DbStatusLabel* dbtLand_LocationStatus;
    ui::DbStatusLabel* dbtLand_CharStatus;
    ui::DbStatusLabel* dbtLand_UseStatus;
    ui::DbStatusLabel* dbtLand_RightStatus;
    ui::DbStatusLabel* dbtLand_Right_OwnerStatus;

protected:
    void reloadMain(qint64 locateId) override;
    void bindExtra(forms::CardList& list, db::DataSet& target) override;
    void newRow(forms::CardList& list) override;
    void checkSave(forms::CardList& list) override;
    bool confirmDelete(forms::CardList& list) override;
    void afterScroll(forms::CardList& list) override;
    void locateDetails(const QList<double>& details) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLists();
    void buildPickers();
    QWidget* buildCommonTab();
    QWidget* buildCharTab();
    QWidget* buildUseTab();
    QWidget* buildRightTab();
    QWidget* buildLeftPanel();
    QWidget* buildFilterPanel();
    void wireGuards();
    void guardClicks(QWidget* widget, forms::CardList* except);
    bool guardBeforeLevelChange();
    void highlightTab();
    void holderPartRule(QWidget* entered);
    void updateHolderPicker();
    struct PlotRef { qint64 parent = 0; QString cadNum; };
    PlotRef plotRef(qint64 id);
    void climbAfterDelete(qint64 parent, qint64 grandparent);
    void enableOperationItems();
    void closeCard();

    qint64 levelParent_ = 0;
    qint64 entryLand_ = 0;
    bool menuDelete_ = false;
    // The new plot's parent and number, set by the menu items before the insert.
    qint64 newParent_ = 0;
    QString newCadNum_;
    int page_ = 0;
    int ownerPage_ = 0; // the holder's page shown: its card or the list
    std::unique_ptr<LandMap> map_;
};

TfLand& fLand();

// The entry function: false when the card is shown already, when a select right is missing, or
// when it is left without OK; with OK LandID is the current plot's ID (-1 for an empty level).
bool ShowLand(double& LandID, bool ShowOK, double LandTypeID, double LocationID, double LocationOKATOID,
              double CharacteristicID, double RightID, double UseID);

// Registers ShowLand with the card entry registry.
void registerEntries();

} // namespace land::plots
