#pragma once

#include "LocalGuideForm.h"

class QPushButton;

namespace land::ui { class DbEdit; class DbPickEdit; class HelpProvider; }

namespace land::reference {

// "Колхозы": the collective farms (T_KOLKHOZ), each in a rural settlement. The list opens
// with the farms of every district; the district button narrows it to the user's district.
// The main menu edits the farms; the land card picks a plot's farm here.
class TfKolkhoz : public LocalGuideForm {
    Q_OBJECT
public:
    explicit TfKolkhoz(ui::HelpProvider* help = nullptr, QWidget* parent = nullptr);

    int run(double& ID, bool showOK);

    ui::DbPickEdit* edSettle = nullptr;    // "Сельское поселение"
    ui::DbEdit* edKolkhoz_Name = nullptr;  // "Наименование колхоза"
    QPushButton* bLocal_Prefix = nullptr;  // "Показать записи " and the district's name
    QPushButton* bAll = nullptr;           // "Показать все записи"

    void bLocal_PrefixClick();
    void bAllClick();
    // The settlement picker: the settlements form in pick mode.
    void pickSettle();
    // The district code the list shows: 0 for every district.
    int district() const { return district_; }

protected:
    void bindList(db::DataSet& ds) override;
    void beforeOpen() override { district_ = 0; }
    void beforeShow() override;

private:
    void switchDistrict(int district);
    QString districtCaption() const;

    int district_ = 0;
};

TfKolkhoz& fKolkhoz();
// Start-up creates the form with the program's help, so F1 opens "Kolkhoz".
void createKolkhozForm(ui::HelpProvider& help);

// As ShowSettle: 0 at once when the form is shown already or the role may not read the farms,
// the settlements or the districts; OK gives 1 and sets ID to the current farm's ID (-1 for an
// empty list); any other close gives 0 and leaves ID.
int ShowKolkhoz(double& ID, bool ShowOK);

} // namespace land::reference
