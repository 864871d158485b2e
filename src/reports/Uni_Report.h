#pragma once

#include "ReportParams.h"
#include "ReportRun.h"
#include "platform/ui/ModalForm.h"

#include <QLineEdit>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;

namespace land::excel { class FileOpener; }

namespace land::reports {

class MapSelectionSource;

// An edit with a picker button; the typed text is the user's, a pick stores an identifier.
class ComboEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ComboEdit(const QString& name, QWidget* parent = nullptr);
    QAction* button() const { return button_; }
    // The picker does nothing while the edit is read-only.
    void setPickerEnabled(bool enabled);

signals:
    void buttonClicked();

private:
    QAction* button_;
};

// What the reports form uses of the map link (the land card's routines, wired at start-up).
struct ReportMapLink {
    std::function<bool()> started;         // the map's starter object exists
    std::function<void()> raise;           // its window, found by its title, shown maximised
    std::function<bool()> open;            // opens the map (saying why not), renames its window, starts the watchdog
    std::function<void()> connectEvents;   // connects the program's automation object; throws
    std::function<MapSelectionSource*()> selection; // the selection a run reads; nullptr without a map
};

// "Отчеты по землям сельскохозяйственного назначения".
class TfReport : public ui::ModalForm {
    Q_OBJECT
public:
    explicit TfReport(QWidget* parent = nullptr);
    ~TfReport() override;

    QLineEdit* edDir;
    ComboEdit* edReportLand;
    QCheckBox* Karta_Land;
    QPushButton* bReport_Options;
    ComboEdit* edReportSettle;
    ComboEdit* edReportPerson;
    ComboEdit* edReportEnterprise;
    ComboEdit* edReportRight_Type;
    ComboEdit* edReportPermitted_Use_Type;
    ComboEdit* edReportLand_Category;
    ComboEdit* edReportLand_Group;
    ComboEdit* edReportLand_Type;
    QCheckBox* cbReportTranslate_Category;
    QComboBox* cbReportArea;
    QLineEdit* edReportArea;
    QCheckBox* cbReportIs_Person;
    QCheckBox* cbReportIs_Enterprise;
    ComboEdit* edReportCharge_Type;
    QLineEdit* edReportPeriod;
    ComboEdit* edReportPeriod_Unit_Type;
    QCheckBox* cbReportNot_Registration_Type;
    ComboEdit* edReportRegistration_Type;
    QCheckBox* cbReportLand_Free;
    QCheckBox* cbReportIs_Investment;
    ComboEdit* edReportObject;
    QPushButton* bReport;
    QPushButton* bReport2;
    QPushButton* bReport1;
    QPushButton* bCancel;
    QStatusBar* StatusBar;

    ReportFilterIds ids;
    double landParentId = 0;
    // The map table of the run under way, for the cancel button (empty when there is none).
    QString mapTableName;

    ReportMapLink mapLink;
    // "Visible": the opener a saved report is handed to (the desktop's, unless a test gives one).
    excel::FileOpener* opener = nullptr;

    // ShowReport's reset: empty filters, unticked boxes, no identifiers, the current folder.
    void reset();
    // The inputs of a run as the form holds them now.
    ReportInputs inputs() const;
    QString countText() const;

    void bReportClick();
    void bReport2Click();
    void bReport1Click();
    void bCancelClick();
    void Karta_LandClick();
    // Runs one report kind the way its button does.
    void runReport(ReportKind kind);

private:
    struct Pick;
    void addPicker(ComboEdit* edit, double ReportFilterIds::*id, Pick pick);
    void pickLand();
    void enterSubject(ComboEdit* entered, ComboEdit* other);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showCount(int count);
    void updatePickers();

    QLabel* countPanel_;
    std::vector<std::pair<ComboEdit*, QString>> entryOf_; // the entry each picker calls
    std::unique_ptr<excel::FileOpener> desktopOpener_;
    bool running_ = false;
};

TfReport& fReport();

// The main menu's "Отчеты"; false when the form is already shown.
bool ShowReport();

} // namespace land::reports
