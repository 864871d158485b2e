#pragma once

#include "forms/ListSortSearch.h"
#include "forms/RecordCard.h"

class QTabWidget;

namespace land::ui { class DbDateEdit; class DbEdit; class DbGrid; class DbMemo; class DbPickEdit; }

namespace land::subjects {

// "Документ": the identity documents of natural persons, across all persons.
class TfDoc : public forms::RecordCard {
    Q_OBJECT
public:
    explicit TfDoc(QWidget* parent = nullptr);

    // The main list's statement (its sort and search build on it) and its one-row refresh.
    static QString docSelect();
    static QString docRefreshSelect();
    static forms::ListSearchSpec searchSpec();

    db::DataSet& dstDoc() { return mainList().dataSet(); }
    void LoadDocList(double DocID) { openMain(DocID); }
    void ShowFoundDoc(double ID) { showFound(ID); }
    bool FDoc_Save_Query(const db::DataSet* Except) { return saveQuery(Except); }
    // The owner picker: the persons card in pick mode (ShowPerson), disabled until it is registered.
    void pickOwner();

    QTabWidget* PageControl;
    ui::DbGrid* grDoc;
    ui::DbEdit* edSeria;
    ui::DbEdit* edNum;
    ui::DbDateEdit* edDocDate;
    ui::DbEdit* edDocType;
    ui::DbMemo* edWhom;
    ui::DbPickEdit* edPerson;
    QLabel* dstStatusSafeDoc;
};

// The card, created on first use; start-up creates it after the data module.
TfDoc& fDoc();

// The entry of the card: false when it is already shown, when the lists may not be read, or
// when it is left without OK; with OK DocID is the chosen document's ID (-1: none listed).
bool ShowDoc(double& DocID, bool ShowOK);

} // namespace land::subjects
