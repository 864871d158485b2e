#pragma once

#include "LocalGuideForm.h"

namespace land::ui { class DbEdit; class DbPickEdit; class HelpProvider; }

namespace land::reference {

// "Сельские поселения": the rural settlements of the districts (T_SETTLE). The main menu
// edits them; the collective farms form picks a farm's settlement here.
class TfSettle : public LocalGuideForm {
    Q_OBJECT
public:
    explicit TfSettle(ui::HelpProvider* help = nullptr, QWidget* parent = nullptr);

    int run(double& ID, bool showOK);

    ui::DbPickEdit* edName_Local_Prefix = nullptr; // "Муниципальный район"
    ui::DbEdit* edSettle_Name = nullptr;           // "Наименование поселения"

    // The district picker: the settings dialog's district list in the flat guide.
    void pickDistrict();
};

TfSettle& fSettle();
// Start-up creates the form with the program's help, so F1 opens "Settle".
void createSettleForm(ui::HelpProvider& help);

// 0 at once when the form is shown already, or when the role may not read the settlements or
// the districts (the form is then not shown). Otherwise shows the list, positioned on ID when
// it is above 0, with the OK button when ShowOK is set. OK gives 1 and sets ID to the current
// settlement's ID, or -1 for an empty list; any other close gives 0 and leaves ID.
int ShowSettle(double& ID, bool ShowOK);

} // namespace land::reference
