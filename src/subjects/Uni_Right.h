#pragma once

#include "forms/ListSortSearch.h"
#include "forms/RecordCard.h"

#include <QList>

class QTabWidget;

namespace land::ui { class DbDateEdit; class DbEdit; class DbGrid; class DbMemo; class DbPickEdit; }

namespace land::subjects {

// "Право": rights and encumbrances with the plots they are linked to, their basis documents,
// the holders of each plot link and their registration kinds. The links and holders are made
// by the land card only; here they are re-pointed, corrected and, once confirmed, archived.
class TfRight : public forms::RecordCard {
    Q_OBJECT
public:
    explicit TfRight(QWidget* parent = nullptr);

    // The main list's statement (its sort and search build on it) and its one-row refresh.
    static QString rightSelect();
    static QString rightRefreshSelect();
    static forms::ListSearchSpec searchSpec();

    db::DataSet& dstRight() { return mainList().dataSet(); }
    db::DataSet& dstLand_Right() { return landRights_->dataSet(); }
    db::DataSet& dstDoc_Right() { return docRights_->dataSet(); }
    db::DataSet& dstOwner_Right() { return owners_->dataSet(); }
    db::DataSet& dstRegistration_Type_Right() { return registrations_->dataSet(); }

    bool LoadRightList(double RightID) { return openMain(RightID); }
    void LoadLandRights() { loadList(*landRights_); }
    void LoadDocRights() { loadList(*docRights_); }
    void LoadRightOwners() { loadList(*owners_); }
    void LoadRightRegistrationTypes() { loadList(*registrations_); }
    void ShowFoundRight(double RightID) { showFound(RightID); }
    bool FRight_Save_Query(const db::DataSet* Except) { return saveQuery(Except); }

    // The term and the end day exclude each other: entering one makes it read-only while the
    // other is filled, and both editable while neither is.
    void termEntered();
    void endDayEntered();

    QTabWidget* pcDoc;     // the card, the list
    QTabWidget* pgcRight;  // plot links, basis documents, holders, registration kinds
    ui::DbGrid* grRight_List;
    ui::DbGrid* grLand_Right;
    ui::DbGrid* grDoc_Right;
    ui::DbGrid* grOwner_Right;
    ui::DbGrid* grRegistration_Type_Right;
    ui::DbPickEdit* edRIGHT_TYPE_NAME;
    ui::DbPickEdit* edRIGHT_CHARGE_TYPE;
    ui::DbPickEdit* edRIGHT_UNIT_TYPE;
    ui::DbDateEdit* edRIGHT_BEGIN_DATE;
    ui::DbDateEdit* edRIGHT_END_DATE;
    ui::DbEdit* edRIGHT_PERIOD;
    ui::DbMemo* mRIGHT_NOTES;
    QLabel* dstStatusSafeRight;

protected:
    void checkSave(forms::CardList& list) override;
    void locateDetails(const QList<double>& details) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showDetail(QWidget* page, forms::CardList& list, double id);
    void locateOwner(qint64 ownerId);
    QVariant rightDistrict();

    forms::CardList* landRights_ = nullptr;
    forms::CardList* docRights_ = nullptr;
    forms::CardList* owners_ = nullptr;
    forms::CardList* registrations_ = nullptr;
    int upperPage_ = 0;
    int lowerPage_ = 0;
};

// The card, created on first use; start-up creates it after the basis documents card.
TfRight& fRight();

// The entry of the card: false when it is already shown, when the rights may not be read, or
// when it is left without OK; with OK RightID is the chosen right's ID (-1: none listed).
// OwnerRightID positions on that holder (on its own plot link), RegTypeRightID on that
// registration kind, DocRightID on that document link; the last one given shows its tab.
bool ShowRight(double& RightID, bool ShowOK, double OwnerRightID, double RegTypeRightID, double DocRightID);

} // namespace land::subjects
