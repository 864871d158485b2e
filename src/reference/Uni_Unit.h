#pragma once

#include "LocalGuideForm.h"

namespace land::ui { class DbEdit; class DbPickEdit; }

namespace land::reference {

// "Преобразование единиц измерения": pairs of units of measure with the coefficient that
// converts a quantity of the first into the second (T_UNIT), read by the report statements.
// Opened from the main menu for editing only.
class TfUnit : public LocalGuideForm {
    Q_OBJECT
public:
    explicit TfUnit(QWidget* parent = nullptr);

    bool run();

    ui::DbPickEdit* edUnit1 = nullptr; // "Исходная ед. измерения"
    ui::DbPickEdit* edUnit2 = nullptr; // "Результирующая ед. измерения"
    ui::DbEdit* edKoef = nullptr;      // "Коэффициент преобразования"

    // The unit pickers: the units of measure in the tree guide.
    void pickUnit(bool first);
    // The search in the loaded list: the first row whose value of the chosen column begins with
    // the typed text, without regard to case; then the next ones.
    void bUnitFindClick();
};

TfUnit& fUnit();

// False at once when the form is shown already, or (silently, the form not shown) when the
// role may not read the pairs or the units. Otherwise shows the list for editing; true only
// for a close with OK, which the form never offers.
bool ShowUnitConversion();

} // namespace land::reference
