#pragma once

#include "forms/ListSortSearch.h"
#include "forms/RecordCard.h"

class QTabWidget;
class QWidget;

namespace land::ui { class DbDateEdit; class DbEdit; class DbGrid; class DbMemo; class DbPickEdit; }

namespace land::subjects {

// "Документ-основание": the documents on which rights rest, of every legal entity.
class TfDoc_Resolution : public forms::RecordCard {
    Q_OBJECT
public:
    explicit TfDoc_Resolution(QWidget* parent = nullptr);

    // The main list's statement (its sort and search build on it) and its one-row refresh.
    static QString docResolutionSelect();
    static QString docResolutionRefreshSelect();
    static forms::ListSearchSpec searchSpec();

    db::DataSet& dstDoc_Resolution() { return mainList().dataSet(); }
    void LoadDocResolutionList(double DocID) { openMain(DocID); }
    // The extended search's callback: the list on the found document.
    void ShowFoundDocResolution(double DocID) { showFound(DocID); }
    bool FDoc_Resolution_Save_Query(const db::DataSet* Except) { return saveQuery(Except); }

    // The pickers of the current document: the type through the flat guide on the document
    // types, the owner through the legal entities card (ShowEnterprise, disabled until it is
    // registered). Neither saves; the change stays pending.
    void pickType();
    void pickOwner();

    QTabWidget* pcDoc_Resolution;
    QWidget* tshList;
    QWidget* tshCard;
    ui::DbGrid* grDoc_Resolution_List;
    ui::DbEdit* edDOC_SERIA;
    ui::DbEdit* edDOC_NUM;
    ui::DbDateEdit* edDOC_DATE;
    ui::DbPickEdit* edDOC_TYPE;
    ui::DbEdit* edWHOM;
    ui::DbPickEdit* edENTERPRISE;
    ui::DbMemo* mDocNOTES;
    QLabel* dstStatusSafeDoc_Resolution;
};

// The card, created on first use; start-up creates it after the data module.
TfDoc_Resolution& fDoc_Resolution();

// The entry of the card: false when it is already shown, when the lists may not be read, or
// when it is left without OK; with OK DocID is the chosen document's ID (-1: none listed).
bool ShowDocResolution(double& DocID, bool ShowOK);

} // namespace land::subjects
