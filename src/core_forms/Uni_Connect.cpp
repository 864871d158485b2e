/*
 * Takes the user from a server address to a logged-in main form in two steps, each on its own tab
 * with the other hidden. The first OK connects the login account and fetches the role names; the
 * second logs in with the typed user, password and role, and finishLogin() then saves the
 * settings, fills the district lists and shows the main form. The window title is working state:
 * it tells whether the login is aimed at the main or the district database, and which settings key
 * receives the server. Database errors lead back to the server tab, while refused logins may be
 * held off by the session's throttle.
 */
#include "Uni_Connect.h"

#include "Uni_Main.h"
#include "Uni_Options.h"
#include "core/Access.h"
#include "core/AppPaths.h"
#include "core/Login.h"
#include "core/Session.h"
#include "core/Uni_DM.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Win1251.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Messages.h"
#include "reports/MapSelectionTable.h"
#include "reports/Uni_ReportOptions.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace land::core {
namespace {

const QString kConnect = QStringLiteral("Connect");
const QString kConnectError = QStringLiteral("Ошибка при установлении соединения с БД!");
// Also compared with the text of a database error in bOK2Click() to choose the message, so
// rewording it can change which message the user sees.
const QString kParamsError = QStringLiteral("Ошибка в параметрах соединения!");
const QString kIniError = QStringLiteral("Ошибка INI file!");

// Builds one tab with a form area above an OK and a cancel button, and hands these three back
// through the reference parameters. The constructor reuses one form variable for both tabs, so a
// tab's rows must be added before the next call.
QWidget* tab(QTabWidget* tabs, const char* name, const QString& title, QFormLayout*& form, QPushButton*& ok,
             QPushButton*& cancel)
{
    auto* w = new QWidget(tabs);
    w->setObjectName(QString::fromLatin1(name));
    form = new QFormLayout;
    ok = new QPushButton(QStringLiteral("OK"), w);
    cancel = new QPushButton(QStringLiteral("Отмена"), w);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(w);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);
    tabs->addTab(w, title);
    return w;
}

} // namespace

// These two titles are compared with windowTitle() to tell the login target, so they must stay
// different and the title must not be decorated with other text.
const QString TfConnect::kMainTitle = QStringLiteral("Параметры соединения (удаленный сервер)");
const QString TfConnect::kDistrictTitle = QStringLiteral("Параметры соединения (локальный сервер)");

TfConnect::TfConnect(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fConnect"));
    tabs = new QTabWidget(this);
    QFormLayout* form = nullptr;
    tshEps = tab(tabs, "tshEps", QStringLiteral("Имя сервера/Путь к БД"), form, bOK1, bCancel1);
    edAppServer = new QLineEdit(tshEps);
    edAppServer->setObjectName(QStringLiteral("edAppServer"));
    form->addRow(QStringLiteral("Сервер"), edAppServer);
    TshApplication_User = tab(tabs, "TshApplication_User", QStringLiteral("Основное соединение"), form, bOK2, bCancel2);
    edAppUserName = new QLineEdit(TshApplication_User);
    edAppUserName->setObjectName(QStringLiteral("edAppUserName"));
    edAppPassword = new QLineEdit(TshApplication_User);
    edAppPassword->setObjectName(QStringLiteral("edAppPassword"));
    edAppPassword->setEchoMode(QLineEdit::Password);
    cblpAppRole = new QComboBox(TshApplication_User);
    cblpAppRole->setObjectName(QStringLiteral("cblpAppRole"));
    cblpAppRole->setEditable(true);
    form->addRow(QStringLiteral("Пользователь"), edAppUserName);
    form->addRow(QStringLiteral("Пароль"), edAppPassword);
    form->addRow(QStringLiteral("Роль"), cblpAppRole);
    lbHold = new QLabel(TshApplication_User);
    lbHold->setObjectName(QStringLiteral("lbHold"));
    form->addRow(lbHold);
    holdTimer_ = new QTimer(this);
    holdTimer_->setSingleShot(true);
    connect(holdTimer_, &QTimer::timeout, this, &TfConnect::showHold);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    setFixedSize(460, 220);

    connect(bOK1, &QPushButton::clicked, this, [this] { ui::guarded([this] { bOK1Click(); }); });
    connect(bOK2, &QPushButton::clicked, this, [this] { ui::guarded([this] { bOK2Click(); }); });
    connect(bCancel1, &QPushButton::clicked, this, &QDialog::reject);
    connect(bCancel2, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfConnect::onServerTab() const { return tabs->isTabVisible(0) && tabs->currentIndex() == 0; }
bool TfConnect::onLoginTab() const { return tabs->isTabVisible(1) && tabs->currentIndex() == 1; }

// The wanted tab is made visible and current before the other is hidden, so the tab widget does
// not have to pick a current tab itself.
void TfConnect::showServerTab()
{
    tabs->setTabVisible(0, true);
    tabs->setCurrentIndex(0);
    tabs->setTabVisible(1, false);
    bOK1->setDefault(true); // Enter in a field presses this tab's OK, not the hidden one's
    bOK1->setFocus();
}

void TfConnect::showLoginTab()
{
    tabs->setTabVisible(1, true);
    tabs->setCurrentIndex(1);
    tabs->setTabVisible(0, false);
    bOK2->setDefault(true);
    bOK2->setFocus();
}

// Prepares the form on its first showing only; later showings keep the typed fields, the title and
// the working date. A title set before the first showing is kept, and with it the login target.
void TfConnect::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    if (windowTitle().isEmpty()) setWindowTitle(kMainTitle);
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    readSettingsAtShow();
    fOptions().setWorkingDate(QDate::currentDate());
    showServerTab();
}

// A failure part way keeps what was already read and skips the rest, so a bad report section also
// leaves the guide mode and server list unread. The user gets a message and can still type the
// connection data by hand.
void TfConnect::readSettingsAtShow()
{
    try {
        const ini::IniFile file(settingsFilePath());
        edAppUserName->setText(file.readString(kConnect, QStringLiteral("User")));
        edAppServer->setText(file.readString(kConnect, QStringLiteral("Server")));
        reports::fReportOptions().load(file);
        fOptions().readGuideMode(file);
        fOptions().readServerList(file);
    } catch (const std::exception&) {
        ui::ShowError(kIniError);
    }
}

void TfConnect::fillRoles(const QStringList& names)
{
    cblpAppRole->clear();
    cblpAppRole->addItems(names);
    try {
        // Set after the names are added, because filling an empty combo box selects its first
        // entry. The box is editable, so a saved role appears even if the server did not list it.
        cblpAppRole->setEditText(ini::IniFile(settingsFilePath()).readString(kConnect, QStringLiteral("Role")));
    } catch (const std::exception&) {
        ui::ShowError(kIniError);
    }
}

// Connects with the login account to learn the role names, then moves on to the login tab. On a
// database error it turns the form to the district server: the title changes, the saved Server_Loc
// address replaces the typed one, and the user presses OK again to try it. Other exceptions pass
// to the guarded() wrapper around the click.
void TfConnect::bOK1Click()
{
    Login login(session());
    try {
        QStringList names;
        for (const RoleEntry& r : login.connectLoginAccount(edAppServer->text())) names << r.name;
        showLoginTab();
        fillRoles(names);
    } catch (const db::DbError&) {
        ui::ShowError(kConnectError);
        showServerTab();
        // Whether the connection or a step after it failed, the step is tried next on the
        // district's own database.
        setWindowTitle(kDistrictTitle);
        try {
            edAppServer->setText(ini::IniFile(settingsFilePath()).readString(kConnect, QStringLiteral("Server_Loc")));
        } catch (const std::exception&) {
            ui::ShowError(kIniError);
        }
    }
}

void TfConnect::bOK2Click()
{
    Login login(session());
    // The target follows the title, not the typed address: once bOK1Click() has switched to the
    // district server, a different address in the field does not switch it back.
    const LoginTarget target = windowTitle() == kDistrictTitle ? LoginTarget::DistrictDatabase : LoginTarget::MainDatabase;
    // A login or role the connection's code page cannot carry names no user: a wrong
    // parameter, not a failed connection, and the typed text stays for the correction.
    if (!db::win1251::canEncode(edAppUserName->text()) || !db::win1251::canEncode(cblpAppRole->currentText())) {
        ui::ShowError(kParamsError);
        return;
    }
    Login::Outcome outcome;
    try {
        outcome = login.logIn(edAppServer->text(), target, edAppUserName->text(), edAppPassword->text(),
                              cblpAppRole->currentText());
    } catch (const db::DbError& e) {
        // The reconnection failed or the server gave another role: start again from the server.
        if (session().database().connected()) session().database().disconnect();
        ui::ShowError(e.text() == kParamsError ? kParamsError : kConnectError);
        showServerTab();
        return;
    }
    switch (outcome) {
    case Login::Outcome::NotFound:
        // The hold runs from the refusal on, also while the message is read.
        holdOffLogin();
        ui::ShowError(kParamsError);
        return;
    // This attempt fell within a running hold. No message is needed, as the label counts down the
    // wait.
    case Login::Outcome::HeldOff:
        holdOffLogin();
        return;
    // The login tab stays open here, so another user or role can be tried at once.
    case Login::Outcome::DistrictNotAllowed:
        ui::ShowError(QStringLiteral("Локальный префикс не совпадает с локальным префиксом района!"));
        return;
    case Login::Outcome::RegionUserOnDistrictDb:
        ui::ShowError(QStringLiteral("Тальмир может работать только с главным сервером!"));
        // Restoring the main title makes the next attempt aim at the main database again.
        setWindowTitle(kMainTitle);
        showServerTab();
        return;
    case Login::Outcome::LoggedIn:
        break;
    }
    // Cleared as soon as the login succeeds, so it must be typed again if finishLogin() fails
    // below.
    edAppPassword->clear();
    try {
        finishLogin();
    } catch (const std::exception&) {
        // The login itself succeeded, so the connection is open and must be dropped before the
        // user starts again from the server tab.
        if (session().database().connected()) session().database().disconnect();
        ui::ShowError(kConnectError);
        showServerTab();
        return;
    }
    if (!login.reportProceduresNotice().isEmpty()) ui::ShowError(login.reportProceduresNotice());
}

void TfConnect::holdOffLogin()
{
    // Disabled before showHold() runs, because showHold() is what enables the button again; if no
    // time is left, that happens at once.
    bOK2->setEnabled(false);
    showHold();
}

// Reads the remaining milliseconds from the session's throttle at each call, so a late timer
// cannot lengthen the hold or make the countdown drift. With 2300 left it shows 3 and wakes after
// 300; then with 2000 left it shows 2 and wakes after 1000. Rounding up keeps the label from
// showing 0 while the button is still disabled.
void TfConnect::showHold()
{
    const qint64 left = session().loginThrottle.remaining().count();
    if (left <= 0) {
        lbHold->clear();
        bOK2->setEnabled(true);
        return;
    }
    lbHold->setText(QStringLiteral("Следующая попытка входа возможна через %1 с.").arg((left + 999) / 1000));
    // Wakes once a second for the countdown, and at the end of the hold.
    holdTimer_->start(static_cast<int>(left % 1000 == 0 ? 1000 : left % 1000));
}

// The settings are written first because fillDistrictLists() reads the same file. Hiding comes
// last: if an earlier step throws, the form is still on screen for bOK2Click() to return to the
// server tab.
void TfConnect::finishLogin()
{
    writeSettingsAfterLogin();
    fillDistrictLists();
    // Map tables a report run of this user could not drop (the program ended during it).
    try {
        reports::MapSelectionTable::dropLeftovers(session().database(), session().state.CurDBUser);
    } catch (const std::exception&) {
    }
    fMain().showForLogin();
    hide();
}

// Fills one of Server and Server_Loc and empties the other, depending on the title. After a
// district login Server is empty, so the next start shows an empty server field until a failed
// connection brings in Server_Loc. The password is not written.
void TfConnect::writeSettingsAfterLogin()
{
    ini::IniFile file(settingsFilePath());
    const bool district = windowTitle() == kDistrictTitle;
    file.writeString(kConnect, QStringLiteral("User"), edAppUserName->text().trimmed());
    file.writeString(kConnect, QStringLiteral("Server"), district ? QString() : edAppServer->text().trimmed());
    file.writeString(kConnect, QStringLiteral("Server_Loc"), district ? edAppServer->text().trimmed() : QString());
    file.writeString(kConnect, QStringLiteral("Role"), cblpAppRole->currentText().trimmed());
    // Written only when the section is missing, so a map project already set in the file survives
    // later logins.
    if (!file.hasSection(QStringLiteral("DIRMAP")))
        file.writeString(QStringLiteral("DIRMAP"), QStringLiteral("DIRMAP"), session().installation.defaultMapProject);
}

// Offers the districts the user may work in and picks the current one. A regional user gets every
// row; others get the installation's allowed prefixes, in the installation's order. Without the
// select right the list is emptied.
void TfConnect::fillDistrictLists()
{
    Session& s = session();
    TfOptions& options = fOptions();
    db::DataSet& districts = *DM().dataSet(QStringLiteral("dstName_Local_Prefix"));
    districts.close();
    QStringList entries;
    if (CheckAccess(QStringLiteral("T_NAME_LOCAL_PREFIX"), Select)) {
        districts.open();
        // An entry is the prefix, four spaces and the name, such as "12    Name". The same text
        // selects the entry further down, so it must be built in one place.
        auto entryOf = [&](int row) {
            return districts.value(row, districts.field(QStringLiteral("LOCAL_PREFIX")).position()).toString()
                + QStringLiteral("    ") + districts.value(row, districts.field(QStringLiteral("NAME")).position()).toString();
        };
        const int code = districts.field(QStringLiteral("LOCAL_PREFIX")).position();
        if (s.isRegionalUser()) {
            for (int r = 0; r < districts.recordCount(); ++r) entries << entryOf(r);
        } else {
            for (int allowed : s.installation.allowedLocalPrefixes)
                for (int r = 0; r < districts.recordCount(); ++r)
                    if (districts.value(r, code).toInt() == allowed) entries << entryOf(r);
        }
        options.setDistricts(entries);
        // Until the settings file names one, the working district is the user's own when the
        // installation has it, else the installation's first: a district's user does not file
        // rows under the region by default.
        for (int r = 0; r < districts.recordCount(); ++r)
            if (districts.value(r, code).toInt() == s.state.UserLocalPrefix && entries.contains(entryOf(r))) {
                options.cbAppName_Local_Prefix->setCurrentText(entryOf(r));
                options.cbAppName_Local_Prefix1->setCurrentText(entryOf(r));
            }
    } else {
        options.setDistricts({});
    }
    // Runs last so that a district saved in the settings takes precedence over the default chosen
    // above.
    options.selectSavedDistrict(ini::IniFile(settingsFilePath()));
}

// One form for the whole run, created on first use, so its title and first-showing mark persist
// between calls.
TfConnect& fConnect()
{
    static TfConnect* form = new TfConnect;
    return *form;
}

} // namespace land::core
