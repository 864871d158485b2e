#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace land::core {

// The connection form, the program's main form: the administrator connection, then the user's
// login; it opens the main window and hides itself for the rest of the run.
class TfConnect : public QDialog {
    Q_OBJECT
public:
    static const QString kMainTitle;     // "Параметры соединения (удаленный сервер)"
    static const QString kDistrictTitle; // "Параметры соединения (локальный сервер)"

    explicit TfConnect(QWidget* parent = nullptr);

    QTabWidget* tabs;
    QWidget* tshEps;
    QWidget* TshApplication_User;
    QLineEdit* edAppServer;
    QPushButton* bOK1;
    QPushButton* bCancel1;
    QLineEdit* edAppUserName;
    QLineEdit* edAppPassword;
    QComboBox* cblpAppRole;
    QPushButton* bOK2;
    QPushButton* bCancel2;
    QLabel* lbHold; // how long the login is still held off after refusals

    void bOK1Click(); // the administrator connection
    void bOK2Click(); // the user's login

    bool onServerTab() const;
    bool onLoginTab() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void readSettingsAtShow();
    void showServerTab();
    void showLoginTab();
    void fillRoles(const QStringList& names);
    void writeSettingsAfterLogin();
    void fillDistrictLists();
    void finishLogin();
    // After refusals OK waits out the throttle's hold; the form keeps running meanwhile.
    void holdOffLogin();
    void showHold();
    QTimer* holdTimer_;
    bool shownOnce_ = false;
};

TfConnect& fConnect();

} // namespace land::core
