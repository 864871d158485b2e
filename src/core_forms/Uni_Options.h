#pragma once

#include "platform/ui/ModalForm.h"

#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace land::ini { class IniFile; }
namespace land::ui { class DbDateEdit; }
namespace land::sync { class SyncRun; }

namespace land::core {

// "Настройки системы": the working district, the reference-book mode and the working date that
// the whole program reads while it runs (kept in the session as the controls change), the
// server list and the synchronisation tab.
class TfOptions : public ui::ModalForm {
    Q_OBJECT
public:
    explicit TfOptions(QWidget* parent = nullptr);
    ~TfOptions() override;

    QTabWidget* tabs;
    QWidget* tsCommon;
    QWidget* tsSynchronization;
    QComboBox* cbAppName_Local_Prefix;
    QRadioButton* rbAppManual_Full;
    QRadioButton* rbApplManual_Partial;
    ui::DbDateEdit* edSysDate;
    QComboBox* cbAppServer;
    QPushButton* bAddServer;
    QComboBox* cbAppName_Local_Prefix1;
    QPushButton* sbSynchronization;
    QTableWidget* sg1;
    QTableWidget* sg2;
    QPushButton* bYes;
    QCheckBox* CheckBox1;
    QPushButton* bOK;
    QPushButton* bCancel;

    // The settings file's parts the connection form and this dialog read.
    void readGuideMode(const ini::IniFile& file);
    void readServerList(const ini::IniFile& file);
    // "2    Северный район" entries, filled by the login.
    void setDistricts(const QStringList& entries);
    // Selects the settings file's district when it is one of the entries; true when it was.
    bool selectSavedDistrict(const ini::IniFile& file);
    void setWorkingDate(const QDate& date);

    static QStringList parseServerList(const QString& value);
    static QString serverListText(const QStringList& entries);

    // Main window status bar: the working date text is shown there after OK.
    std::function<void(const QString&)> workingDateShown;
    // The login's connection string (the connection form's server text), for the synchronisation.
    std::function<QString()> loginServer;

    // The synchronisation tab.
    void sbSynchronizationClick();
    void bYesClick();
    void sg1MouseDown(int row, int column); // a click on the tick of a conflict of sg1
    void sg2MouseDown(int row, int column);
    sync::SyncRun& syncRun() { return *syncRun_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void logSyncFailure(); // the last failure's full text into the action log
    void buildCommonTab();
    void buildSynchronizationTab();
    void setUpConflictGrids();
    void onOk();
    void addServer();
    void syncSession();
    void fillConflictGrids();
    void toggle(int row, int column, bool mainSide);
    void followPartner(QTableWidget* from, QTableWidget* to);

    std::unique_ptr<sync::SyncRun> syncRun_;
};

TfOptions& fOptions();
// The settings dialog from the main menu; false when it is already shown or not left with OK.
bool ShowOptions();

} // namespace land::core
