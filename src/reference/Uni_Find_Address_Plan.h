#pragma once

#include "platform/ui/ModalForm.h"

#include <QString>
#include <memory>

class QLineEdit;
class QPushButton;

namespace land::db { class DataSet; }
namespace land::ui { class DataSource; class DbGrid; }

namespace land::reference {

// Which of the four search fields hold text (any character counts).
struct AddressSearchFilled {
    bool region = false;     // "Регион"
    bool raion = false;      // "Район"
    bool settlement = false; // "Город/Насел.пункт"
    bool street = false;     // "Улица"
    int count() const { return int(region) + int(raion) + int(settlement) + int(street); }
    // The searched level: the lowest filled field (4 street ... 1 region); 0 when none.
    int level() const { return street ? 4 : settlement ? 3 : raion ? 2 : region ? 1 : 0; }
};

// The search statement for the filled fields: a union of selects of the found row with its
// ancestors' names (ID, NAME, ADDRESS_TYPE, NAME1..NAME3, nearest ancestor first). Patterns
// bind as :pRegion, :pRaion, :pSettle, :pStreet, the city type as :pCity. Empty for no field.
QString addressSearchStatement(const AddressSearchFilled& filled);

// The search over the address plan by parts of the names of up to four levels; goes to the
// chosen hit in the address plan.
class TfFindAddressPlan : public ui::ModalForm {
    Q_OBJECT
public:
    explicit TfFindAddressPlan(QWidget* parent = nullptr);
    ~TfFindAddressPlan() override;

    // Shown modally over the address plan; a chosen hit positions the plan once it closes.
    void showSearch();

    int CountFilledSearchFields() const;
    void BuildAddressSearchSQL(int count, int level);
    void BuildAddressResultColumns(int count);

    void bSearchClick();
    void bClearClick();
    void bExitClick();
    void goToHit();

    db::DataSet& IBQ1() { return *IBQ1_; }
    AddressSearchFilled filled() const;

    QLineEdit* edRegion = nullptr;
    QLineEdit* edRaion = nullptr;
    QLineEdit* edSettle = nullptr;
    QLineEdit* edStreet = nullptr;
    QPushButton* bSearch = nullptr; // "Искать"
    QPushButton* bClear = nullptr;  // empties the four fields
    QPushButton* bExit = nullptr;   // "Выход"
    QPushButton* bGo = nullptr;     // "Переход в Адр. план"
    ui::DbGrid* grResult = nullptr;

private:
    void layoutForm();

    std::unique_ptr<db::DataSet> IBQ1_;
    ui::DataSource* dsResult_ = nullptr;
    qint64 chosen_ = 0;
};

TfFindAddressPlan& fFindAddressPlan();

} // namespace land::reference
