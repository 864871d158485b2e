#pragma once

#include "forms/ListSortSearch.h"
#include "forms/RecordCard.h"

#include <memory>

class QTabWidget;

namespace land::ui { class DbDateEdit; class DbEdit; class DbGrid; class DbLabel; }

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

    // The rights-gated reopen of the main list: district 0 = every district, person 0 = every person.
    // One person is shown whatever its district; the district chosen stays for the way back.
    bool OpenPerson(int localPrefix, double personId);
    // The search callback: that one person, in every district.
    void ShowFoundPerson(double ID) { showFound(ID); }
    void showFound(double id) override;
    bool FPersen_Save_Query_Close(const db::DataSet* Except) { return saveQuery(Except); }

    // The district button and "Показать все записи".
    void bLocal_PrefixClick();
    void bAllClick();

    // The address plan picker (ShowAddressPlan) and the country guide (ShowSimpleGuide) of the
    // current address; the land card opener (ShowLand) of the current land share.
    void pickAddress() { pick(*addresses_, QStringLiteral("ADDRESS")); }
    void pickCountry() { pick(*addresses_, QStringLiteral("COUNTRY")); }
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

protected:
    void checkSave(forms::CardList& list) override;
    void checkDelete(forms::CardList& list) override;
    void locateDetails(const QList<double>& details) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setLandColumns();

    forms::CardList* addresses_ = nullptr;
    forms::CardList* docs_ = nullptr;
    forms::CardList* lands_ = nullptr;
    std::unique_ptr<db::DataSet> dstLocal_Prefix_;
    std::unique_ptr<db::DataSet> dstAddress_Plan_;
    int lowerPage_ = 0;
    int upperPage_ = 0;
};

// The card, created on first use; start-up creates it after the data module.
TfPerson& fPerson();

// The entry of the card: false when it is already shown, when the persons may not be read, or
// when it is left without OK; with OK PersonID is the chosen person's ID (-1: none listed).
// DocID and AddressID above 0 show and locate that document, then that address.
bool ShowPerson(double& PersonID, bool ShowOK, double DocID, double AddressID);

} // namespace land::subjects
