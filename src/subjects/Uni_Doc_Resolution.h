#pragma once

#include "forms/ListSortSearch.h"
#include "forms/RecordCard.h"

#include <QVariant>
#include <functional>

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
    void LoadDocResolutionList(double DocID);
    // The extended search's callback: the list on the found document.
    void ShowFoundDocResolution(double DocID);
    bool FDoc_Resolution_Save_Query(const db::DataSet* Except) { return saveQuery(Except); }

    // The owner picker: the legal entities card in pick mode (ShowEnterprise). Until it is
    // set the owner's pick buttons are disabled.
    using EnterprisePicker =
        std::function<bool(double& enterpriseId, bool showOK, double docId, double addressId, double childId)>;
    void setEnterprisePicker(EnterprisePicker picker);
    // The extended search (ShowFormFind with dstDoc_Resolution and ": Документы-основания");
    // disabled until set.
    void setExtendedSearch(std::function<void(TfDoc_Resolution&)> search);

    // The pickers of the current document: the type through the flat guide on the document
    // types, the owner through the legal entities card. Neither saves; the change stays
    // pending.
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

private:
    // The current document, with the list reopened on it when a full commit inside a picker
    // closed it; false when the document is gone.
    bool currentDocument(qint64 docId);
    void storePick(const QString& keyField, qint64 id, const QString& displayField, const QVariant& name);

    EnterprisePicker enterprisePicker_;
    std::function<void(TfDoc_Resolution&)> extendedSearch_;
};

// The card, created on first use; start-up creates it after the data module.
TfDoc_Resolution& fDoc_Resolution();

// The entry of the card: false when it is already shown, when the lists may not be read, or
// when it is left without OK; with OK DocID is the chosen document's ID (-1: none listed).
bool ShowDocResolution(double& DocID, bool ShowOK);

} // namespace land::subjects
