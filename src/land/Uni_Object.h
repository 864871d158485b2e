#pragma once

#include "forms/ListSortSearch.h"
#include "forms/RecordCard.h"

#include <QList>

class QGroupBox;
class QTabWidget;

namespace land::ui { class DbEdit; class DbGrid; class DbMemo; class DbPickEdit; }

namespace land::plots {

// "Объекты": objects on land, each of a kind from the object-type classifier, with the plots it
// stands on. The only writer of T_OBJECT and T_LAND_OBJECT besides the synchronisation.
class TfObject : public forms::RecordCard {
    Q_OBJECT
public:
    explicit TfObject(QWidget* parent = nullptr);

    // The object list's statement (its sort and search build on it) and its one-row refresh.
    static QString objectSelect();
    static QString objectRefreshSelect();
    static forms::ListSearchSpec searchSpec();

    db::DataSet& dstObject() { return mainList().dataSet(); }
    db::DataSet& dstLand_Object() { return links_->dataSet(); }
    forms::CardList& links() { return *links_; }

    void OpenObjects(double ObjectID) { openMain(ObjectID); }
    void ShowObjectById(double ID) { showFound(ID); }
    bool FObject_Save_Query(const db::DataSet* Except) { return saveQuery(Except); }
    // The type through the tree guide and the plot of the current link through ShowLand.
    void pickType() { pick(mainList(), QStringLiteral("OBJECT_TYPE")); }
    void pickPlot() { pick(*links_, QStringLiteral("CAD_NUM")); }

    // Every object again; the row shown before is not sought (the list may have been one
    // object that the user has seen already).
    void showAll() override;

    QTabWidget* PageControl;
    ui::DbGrid* grObject;
    ui::DbGrid* grLand_Object;
    ui::DbEdit* edName;
    ui::DbEdit* edCad_Num;
    ui::DbPickEdit* edObject_Type;
    ui::DbMemo* edNotes;
    QGroupBox* gbLand;
    QLabel* dstStatusSafeObject;

protected:
    void checkSave(forms::CardList& list) override;
    void locateDetails(const QList<double>& details) override;

private:
    forms::CardList* links_ = nullptr;
};

TfObject& fObject();

// The entry: false when the card is shown already, when a select right is missing, or when it
// is left without OK. ObjectID is never written back; LandObjectID above 0 positions the links.
bool ShowObjects(double& ObjectID, bool ShowOK, double LandObjectID);

// Registers ShowObjects with the card entry registry.
void registerObjectEntries();

} // namespace land::plots
