#pragma once

#include "forms/ListSortSearch.h"
#include "forms/RecordCard.h"

#include <functional>
#include <memory>

class QTabWidget;

namespace land::ui { class DataSource; class DbDateEdit; class DbEdit; class DbGrid; class DbLabel; }

namespace land::subjects {

// "Физическое лицо": the natural persons with their addresses and identity documents, and the
// land shares they hold. The list opens with every district; only the user's district (or a
// user of the region) may change a person or its details.
class TfPerson : public forms::RecordCard {
    Q_OBJECT
public:
    explicit TfPerson(QWidget* parent = nullptr);
    ~TfPerson() override;

    // The main list's statement (its sort and search build on it) and its one-row refresh.
    static QString personSelect();
    static QString personRefreshSelect();
    static forms::ListSearchSpec searchSpec();

    db::DataSet& dstPerson() { return mainList().dataSet(); }
    db::DataSet& dstPerson_Address() { return addresses_->dataSet(); }
    db::DataSet& dstPerson_Doc() { return docs_->dataSet(); }
    db::DataSet& dstPerson_Land() { return lands_->dataSet(); }
    db::DataSet& dstLocal_Prefix() { return *dstLocal_Prefix_; }

    // The entry's preparation: the district list and the district button.
    void prepareDistricts();
    // The rights-gated reopen of the main list: district 0 = every district, person 0 = every person.
    bool OpenPerson(int localPrefix, double personId);
    // The search callback: that one person, in every district.
    void ShowFoundPerson(double ID);
    bool FPersen_Save_Query_Close(const db::DataSet* Except) { return saveQuery(Except); }
    // Reopens the addresses, documents and land shares of the current person, each on its own.
    void openDetails();
    // The detail rows named by the entry: the documents tab, then the addresses tab.
    void locateDetails(double DocID, double AddressID);
    // The detail identifiers of the next entry, located before the card is shown.
    void setEntryDetails(double DocID, double AddressID)
    {
        entryDoc_ = DocID;
        entryAddress_ = AddressID;
    }

    // The district button and "Показать все записи".
    void bLocal_PrefixClick();
    void bAllClick();

    // Pickers. The address plan picker (ShowAddressPlan) and the country guide
    // (ShowSimpleGuide) are the defaults; the land card opener is disabled until it is set.
    using AddressPicker = std::function<bool(double& addressPlanId, bool showOK)>;
    using CountryPicker = std::function<int(double& id, ui::DataSource* list, const QString& caption, bool showOK)>;
    using LandOpener = std::function<void(double landId)>;
    void setAddressPicker(AddressPicker picker) { addressPicker_ = std::move(picker); }
    void setCountryPicker(CountryPicker picker) { countryPicker_ = std::move(picker); }
    void setLandOpener(LandOpener opener);
    // The extended search (ShowFormFind with dstPerson and ": Физическое лицо"); disabled until set.
    void setExtendedSearch(std::function<void(TfPerson&)> search);

    void pickAddress();
    void pickCountry();
    void openLand();

    QTabWidget* PageControl;  // "Карточка физического лица", "Список физических лиц"
    QTabWidget* PageControl2; // addresses, documents, land shares
    ui::DbGrid* grPerson;
    ui::DbGrid* grAddress;
    ui::DbGrid* grDoc;
    ui::DbGrid* grLand;
    ui::DbEdit* edFamily;
    ui::DbEdit* edName;
    ui::DbEdit* edLast_Name;
    ui::DbDateEdit* edBirthday;
    ui::DbEdit* edBirthplace;
    ui::DbLabel* dbtLocal_Prefix;
    QLabel* dstStatusSafePerson;
    QPushButton* bLocal_Prefix;

protected:
    int listDistrict(forms::CardList& list) override;
    QString ownershipRefusal(forms::CardList& list) override;
    void afterMainScroll() override;
    void afterReloadAll() override;
    void beforeShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool loadDetail(forms::CardList& list, qint64 personId);
    bool addressInScope(db::DataSet& address) const;
    void reopenDistrict(bool narrow);
    void setLandColumns();
    void wireDetailRules();

    forms::CardList* addresses_ = nullptr;
    forms::CardList* docs_ = nullptr;
    forms::CardList* lands_ = nullptr;
    std::unique_ptr<db::DataSet> dstLocal_Prefix_;
    std::unique_ptr<db::DataSet> dstAddress_Plan_;
    // The district the main list is being bound with (0: every district); set only while the
    // district button, a sort or a search binds it.
    int bindDistrict_ = 0;
    // The list is narrowed to the user's district by the district button.
    bool narrowed_ = false;
    // A new person is being started: the current row is not the one being changed.
    bool inserting_ = false;
    double entryDoc_ = 0;
    double entryAddress_ = 0;
    int lowerPage_ = 0;
    int upperPage_ = 0;
    AddressPicker addressPicker_;
    CountryPicker countryPicker_;
    LandOpener landOpener_;
    std::function<void(TfPerson&)> extendedSearch_;
};

// The card, created on first use; start-up creates it after the data module.
TfPerson& fPerson();

// The entry of the card: false when it is already shown, when the persons may not be read, or
// when it is left without OK; with OK PersonID is the chosen person's ID (-1: none listed).
// DocID and AddressID above 0 show and locate that document, then that address.
bool ShowPerson(double& PersonID, bool ShowOK, double DocID, double AddressID);

} // namespace land::subjects
