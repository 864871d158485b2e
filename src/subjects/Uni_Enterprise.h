#pragma once

#include "forms/ListSortSearch.h"
#include "forms/RecordCard.h"

#include <memory>

class QTabWidget;

namespace land::ui { class DbEdit; class DbGrid; class DbLabel; class DbPickEdit; }

namespace land::subjects {

// "Юридическое лицо": the legal entities with their place in a hierarchy, their dated
// characteristics, documents and addresses, their subdivisions and the land shares they hold.
// The list opens with every district; only the user's district (or a user of the region) may
// change an entity or its details.
class TfEnterprise : public forms::RecordCard {
    Q_OBJECT
public:
    explicit TfEnterprise(QWidget* parent = nullptr);
    ~TfEnterprise() override;

    // The main list's statement (its sort and search build on it) and its one-row refresh.
    static QString enterpriseSelect();
    static QString enterpriseRefreshSelect();
    static forms::ListSearchSpec searchSpec();

    db::DataSet& dstEnterprise() { return mainList().dataSet(); }
    db::DataSet& dstEnterprise_Characteristic() { return chars_->dataSet(); }
    db::DataSet& dstEnterprise_Child() { return children_->dataSet(); }
    db::DataSet& dstEnterprise_Address() { return addresses_->dataSet(); }
    db::DataSet& dstEnterprise_Doc() { return docs_->dataSet(); }
    db::DataSet& dstEnterprise_Object() { return lands_->dataSet(); }

    // The rights-gated reopen of the main list: district 0 = every district, entity 0 = every entity.
    // One entity is shown whatever its district; the district chosen stays for the way back.
    bool OpenEnterprise(int localPrefix, double enterpriseId);
    // The search callback: that one entity, in every district.
    void ShowFoundEnterprise(double ID) { showFound(ID); }
    void showFound(double id) override;
    bool FEnterprise_Save_Query(const db::DataSet* Except) { return saveQuery(Except); }

    void bLocal_PrefixClick() { showDistrict(true); }
    void bAllClick() { showDistrict(false); }
    // The land card on the current land share's plot.
    void openLand();

    QTabWidget* pgcEnterpriseMain;       // the card, the list
    QTabWidget* pgcEnterprise_Properties; // subdivisions, addresses, documents, land shares
    ui::DbGrid* grEnterprise_List;
    ui::DbGrid* grEnterprise_Child;
    ui::DbGrid* grAddress;
    ui::DbGrid* grDoc;
    ui::DbGrid* grObject;
    ui::DbEdit* edFull_Name;
    ui::DbEdit* edShort_Name;
    ui::DbEdit* edOGRN;
    ui::DbEdit* edINN;
    ui::DbPickEdit* edEnterpriseLOW_FORM;
    ui::DbPickEdit* edEnterpriseOKOGU;
    ui::DbPickEdit* edLaw_Type;
    ui::DbPickEdit* edEnterprisePARENT_ENTERPRISE;
    ui::DbPickEdit* edEnterpriseOKONX;
    ui::DbPickEdit* edEnterpriseACTIVITY_TYPE;
    ui::DbLabel* dtbLocal_Prefix;
    ui::DbLabel* dbtEnterprise_CharStatus;
    QLabel* dstStatusSafeEnterprise;
    QLabel* dstStatusSafeEnterprise_Char;

protected:
    void checkSave(forms::CardList& list) override;
    void checkDelete(forms::CardList& list) override;
    void locateDetails(const QList<double>& details) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setObjectColumns();

    forms::CardList* chars_ = nullptr;
    forms::CardList* children_ = nullptr;
    forms::CardList* addresses_ = nullptr;
    forms::CardList* docs_ = nullptr;
    forms::CardList* lands_ = nullptr;
    std::unique_ptr<db::DataSet> dstLocal_Prefix_;
    std::unique_ptr<db::DataSet> dstAddress_Plan_;
    int lowerPage_ = 0;
    int upperPage_ = 0;
};

// The card, created on first use; start-up creates it after the data module.
TfEnterprise& fEnterprise();

// The entry of the card: false when it is already shown, when the entities may not be read, or
// when it is left without OK; with OK EnterpriseID is the chosen entity's ID (-1: none listed).
// CharacteristicID, DocID and AddressID above 0 locate that version, document and address.
bool ShowEnterprise(double& EnterpriseID, bool ShowOK, double CharacteristicID, double DocID, double AddressID);

} // namespace land::subjects
