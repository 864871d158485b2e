#pragma once

#include "GuideForm.h"

#include <QString>
#include <functional>

class QPushButton;

namespace land::ui { class DataSource; class HelpProvider; }

namespace land::reference {

// The generic flat list: edits a flat classifier from the main menu (no OK button) and picks
// one row of any list a caller hands to it (OK button shown).
class TfSimple_Guide_Form : public GuideForm {
    Q_OBJECT
public:
    explicit TfSimple_Guide_Form(ui::HelpProvider* help = nullptr, QWidget* parent = nullptr);

    int showList(double& ID, ui::DataSource* dataSource, const QString& caption, bool showOK);
    // The extended search's narrowing of the persons or legal entities list to one record.
    void filterTo(const QString& dataSetName, double ID);

    QPushButton* bFind2 = nullptr; // "Расширенный поиск"
    // Opens the extended search for the persons or legal entities list; until that search
    // exists nobody sets it, and the button stays hidden.
    std::function<void(db::DataSet& list)> extendedSearch;

protected:
    void bindList(ui::DataSource* source) override;
    int pixelsPerCharacter(const ui::DataSource* source) const override;
    bool closesAfterFailedSave() const override { return true; }
    void afterClosed() override;

private:
    QPointer<db::DataSet> narrowed_;
    QString narrowedSelect_; // the select the list had before the narrowing
};

TfSimple_Guide_Form& fSimple_Guide_Form();
// Start-up creates the form with the program's help, so F1 opens "About_Guides".
void createSimpleGuideForm(ui::HelpProvider& help);

// ID in and out: above 0 positions the list; on OK the picked row's ID, or -1 from an empty
// list (a caller never writes -1 as a reference). The result is 1 for OK, else 2; ID is
// changed only on 1. The list is closed when it returns.
int ShowSimpleGuide(double& ID, ui::DataSource* DataSource, const QString& Caption, bool ShowOK);

// Called back by the extended search with the chosen record.
void FilterPersonGuide(double ID);
void FilterEnterpriseGuide(double ID);

} // namespace land::reference
