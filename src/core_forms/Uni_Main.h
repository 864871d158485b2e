#pragma once

#include <QMainWindow>
#include <QString>
#include <array>

class QAction;
class QLabel;

namespace land::core {

// "Kestrel": the main menu, the status bar with the login and the working date, F1 "Common".
class TfMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfMain(QWidget* parent = nullptr);

    // Set up for the login's role and shown; the menu's state then holds for the run.
    void showForLogin();
    void setWorkingDateText(const QString& text);
    QString panelText(int panel) const;
    QAction* item(const QString& objectName) const; // a menu item by its object name

    QAction* mAdminRole;
    QAction* Log_file;
    QAction* mCalls;

    // Which administration items a login sees, from its server role and account.
    struct AdminItems {
        bool adminRole = false;
        bool calls = false;
    };
    static AdminItems adminItemsFor(const QString& dbRole, const QString& dbUser, const QString& adminAccount);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildMenu();
    std::array<QLabel*, 4> panels_{};
};

TfMain& fMain();

} // namespace land::core
