/*
 * Works the connection, main and settings forms without a user, by filling fields and clicking or
 * calling handlers, then checks widgets, session, settings file and database. Login has two steps:
 * the server tab connects, then the login tab opens the main window and writes the settings. The
 * settings dialog blocks while shown, so tests queue their actions with a timer before calling
 * ShowOptions(). FormsTest gives each test an embedded database and its own settings folder, and
 * SyncTabTest adds a district database. The session outlives a test, so SetUp() resets the parts
 * it relies on.
 */
#include "CoreFixture.h"
#include "Schema.h"
#include "core/Session.h"
#include "core_forms/Uni_Connect.h"
#include "core/Uni_DM.h"
#include "core_forms/Uni_Main.h"
#include "core_forms/Uni_Options.h"
#include "core/PendingEdits.h"
#include "forms/CardEntries.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DataSource.h"
#include "support/ScriptedMessages.h"
#include "support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace land;
using namespace land::core;
using land::test::ScriptedMessages;
using land::test::TestDatabase;
using land::test::TestServer;

TEST(MainWindow, AdministrationItemsFollowTheRoleNameExactly)
{
    struct Case { const char* role; const char* user; bool adminRole, calls; };
    // Names are compared with regard to case, and a blank at the end of the role does no harm. The
    // administrator account gets both items even with no role, but only when spelled exactly as
    // the third argument.
    const Case cases[] = {
        {"RDB$ANALYST", "U", true, true},   {"RDB$ADMIN", "U", true, true},   {"RDB$CONTROLLER ", "U", false, true},
        {"rdb$controller", "U", false, false}, {"DB_OPERATOR", "U", false, false},
        {"", "SYSDBA", true, true},         {"", "sysdba", false, false},   {"", "U", false, false},
    };
    for (const Case& c : cases) {
        const auto items = TfMain::adminItemsFor(c.role, c.user, "SYSDBA");
        EXPECT_EQ(items.adminRole, c.adminRole) << c.role << "/" << c.user;
        EXPECT_EQ(items.calls, c.calls) << c.role << "/" << c.user;
    }
}

namespace {

// The main window over the demo database's data module, with no subsystem registered.
class MainMenuTest : public land::test::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // The data module needs the session's transaction, so the base fixture has to be set up
        // first; TearDown() goes the other way round.
        createDM(session().transaction());
    }
    void TearDown() override
    {
        destroyDM();
        CoreFixture::TearDown();
    }
};

} // namespace

TEST_F(MainMenuTest, ItemsOfOtherSubsystemsAreEnabledOnlyWhileTheirEntryIsRegistered)
{
    namespace entry = forms::entry;
    struct Case { const char* item; QString entry; };
    const Case cases[] = {
        {"itPerson", entry::Person}, {"itEnterprise", entry::Enterprise}, {"itLand", entry::Land},
        {"itObjects", entry::Objects}, {"itDoc", entry::Doc}, {"itDocResolution", entry::DocResolution},
        {"itRight", entry::Right}, {"itAddressPlan", entry::AddressPlan}, {"dstOKATO", entry::Okato},
        {"itSettle", entry::Settle}, {"itKolkhoz", entry::Kolkhoz}, {"itUnitConversion", entry::UnitConversion},
        {"dstOKOPF", entry::ClassifierEditor}, {"dstLand_Group", entry::ClassifierEditor},
    };
    TfMain& main = fMain();
    forms::CardEntries& entries = forms::cardEntries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        QAction* item = main.item(QString::fromLatin1(c.item));
        ASSERT_NE(item, nullptr);
        // The case means something only if the entry starts out unregistered, since the item is
        // expected to be disabled at first.
        ASSERT_FALSE(entries.has(c.entry));
        EXPECT_FALSE(item->isEnabled());

        // What the item asked of its entry: the record 0, no OK button, no detail identifiers;
        // a classifier item hands over the data module's list and the catalogue's caption.
        int calls = 0;
        QString asked;
        // Classifier items share one entry, registered as a guide with a different signature from
        // the cards, so the fake has to be of the matching kind.
        const bool classifier = c.entry == entry::ClassifierEditor;
        if (classifier) {
            entries.registerGuide(c.entry, [&](double& id, ui::DataSource* list, const QString& caption,
                                               const QString&, bool showOK) {
                ++calls;
                // A missing list is written as an empty name, so it shows as a wrong text and not
                // as a crash.
                asked = QStringLiteral("%1 %2 %3 %4").arg(id).arg(list ? list->dataSet()->name() : QString(), caption).arg(showOK);
                return 2;
            });
        } else {
            entries.registerCard(c.entry, [&](double& id, bool showOK, const QList<double>& details) {
                ++calls;
                asked = QStringLiteral("%1 %2 %3").arg(id).arg(showOK).arg(details.size());
                return false;
            });
        }
        // No refresh is called between registering and this check: the item follows the registry
        // by itself.
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        EXPECT_EQ(calls, 1);
        // A classifier's item carries the name of its list, so dstOKOPF is expected as "0
        // dstOKOPF", then the catalogue's caption, then 0 for no OK button.
        EXPECT_EQ(asked, classifier ? QStringLiteral("0 %1 %2 0").arg(QString::fromLatin1(c.item),
                                                                       QString::fromUtf8(findClassifier(c.item)->caption))
                                    : QStringLiteral("0 0 0"));

        // Besides being tested, this is needed: the fake refers to the counters of this round,
        // which end with it.
        entries.unregister(c.entry);
        EXPECT_FALSE(item->isEnabled());
        item->trigger(); // a disabled item asks nothing
        EXPECT_EQ(calls, 1);
    }
}

TEST(SettingsDialog, ServerListFormat)
{
    EXPECT_EQ(TfOptions::parseServerList("a;b"), QStringList{"a"}); // what follows the last ";" is dropped
    // An empty entry between two separators is kept, so positions in the list do not shift.
    EXPECT_EQ(TfOptions::parseServerList("a;;b;"), (QStringList{"a", "", "b"}));
    // Writing drops the blank entry, keeps the spaces inside the others and puts ";" after each
    // one. That closing ";" is what keeps the last server when the text is read back.
    EXPECT_EQ(TfOptions::serverListText({" a ", "  ", "b"}), " a ;b;");
}

namespace {

// The program's forms on an embedded demo database, with settings files in a folder of the
// test's own.
class FormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the forms are used, so that they read and write the settings in this test's
        // folder.
        qputenv("LAND_CONFIG_DIR", config_.path().toUtf8());
        db_ = std::make_unique<TestDatabase>(TestDatabase::Mode::Embedded);
        schema::populate(db_->tx(), true, false);
        schema::seedAdministrator(db_->tx(), "SYSDBA", "admin-pw-1");
        // Committed because the forms connect on their own and could not see rows still held by
        // this transaction.
        db_->tx().commit();
        schema::setUpLoginAccount(db_->tx(), {"LAND_LOGIN", {}}, false);
        Installation& in = session().installation;
        in.adminAccountName = "SYSDBA";
        in.loginAccountName = "LAND_LOGIN";
        in.loginAccountPassword.clear();
        // A new throttle forgets refusals from earlier tests, and the clock set next lies past
        // every hold, so tests with several refused logins need not wait.
        session().loginThrottle = LoginThrottle{};
        session().loginThrottle.setClock(land::test::clockPastEveryHold());
        in.regionLocalPrefix = 1;
        in.allowedLocalPrefixes = {1, 2, 3};
        in.defaultMapProject = "/maps/demo.map";
        createDM(session().transaction());
    }
    void TearDown() override
    {
        // Some tests end with the connection already closed. Where it is open, it is closed here,
        // before db_ and the database behind it go.
        if (session().database().connected()) session().database().disconnect();
    }
    QString settingsPath() const { return config_.filePath("Ini.ini"); }
    QByteArray settingsText() const
    {
        QFile f(settingsPath());
        // A file that does not exist or cannot be opened reads as empty text.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Enter in a field, as a clerk does, presses the OK of the tab on show.
    static void pressEnterIn(QWidget* field)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent() delivers at once and needs no focus, so the tab's action has run by the time
        // this returns.
        QApplication::sendEvent(field, &press);
    }
    // The operator's login with a wrong password, by the real clock: the first hold is half a second.
    TfConnect& typeAWrongPassword()
    {
        // An empty clock puts the throttle back on real time. The form is returned filled in but
        // with OK not pressed, so the test decides when the hold begins.
        session().loginThrottle.setClock({});
        TfConnect& form = fConnect();
        firstStep(form);
        form.edAppUserName->setText("operator");
        form.edAppPassword->setText("wrong");
        form.cblpAppRole->setEditText("Оператор");
        return form;
    }
    // The demo operator's login through both steps of the connection form.
    void logInAsOperator()
    {
        TfConnect& form = fConnect();
        firstStep(form);
        form.edAppUserName->setText("operator");
        form.edAppPassword->setText("operator-1");
        form.cblpAppRole->setEditText("Оператор");
        // The outcome is not checked here; tests look at whether the main window is visible.
        form.bOK2Click();
    }
    void firstStep(TfConnect& form)
    {
        form.show();
        // As with the login, the caller checks that the login tab was reached.
        form.edAppServer->setText(db_->connectString());
        form.bOK1Click();
    }
    QTemporaryDir config_;
    std::unique_ptr<TestDatabase> db_;
};

} // namespace

TEST_F(FormsTest, LoginOpensTheMainWindowAndWritesTheSettingsWithoutPasswords)
{
    // The section and key are written in another case than the names read back below, and the role
    // still has to be found and preselected.
    ini::IniFile(settingsPath()).writeString("CONNECT", "role", "Оператор"); // any case of the names
    // A key the program does not use; it has to survive when login rewrites the file.
    ini::IniFile(settingsPath()).writeString("Other", "Kept", "yes");
    TfConnect& form = fConnect();
    form.show();
    form.edAppServer->setText(db_->connectString());
    // Uses the Enter key and not the handler, so the link between the field and its tab's OK is
    // tested too.
    pressEnterIn(form.edAppServer);
    ASSERT_TRUE(form.onLoginTab());
    EXPECT_EQ(form.windowTitle(), TfConnect::kMainTitle);
    EXPECT_EQ(form.cblpAppRole->count(), 4);
    EXPECT_EQ(form.cblpAppRole->currentText(), "Оператор");

    form.edAppUserName->setText("operator");
    form.edAppPassword->setText("operator-1");
    pressEnterIn(form.edAppPassword);
    EXPECT_FALSE(form.isVisible());
    TfMain& main = fMain();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.panelText(0), "Пользователь operator");
    EXPECT_EQ(main.panelText(1), "Роль Оператор");
    EXPECT_EQ(main.panelText(3), QDate::currentDate().toString("dd.MM.yyyy"));
    EXPECT_FALSE(main.mAdminRole->isVisible());
    EXPECT_TRUE(main.Log_file->isVisible()); // the operator may write the log

    const ini::IniFile written(settingsPath());
    EXPECT_EQ(written.readString("Connect", "User"), "operator");
    EXPECT_EQ(written.readString("Connect", "Server"), db_->connectString());
    EXPECT_EQ(written.readString("Connect", "Server_Loc"), "");
    EXPECT_EQ(written.readString("DIRMAP", "DIRMAP"), "/maps/demo.map");
    EXPECT_EQ(written.readString("Other", "Kept"), "yes");
    // Searches the raw bytes of the file, so a password stored under any key would be found.
    EXPECT_FALSE(settingsText().contains("operator-1"));
    EXPECT_FALSE(settingsText().contains("admin-pw-1"));
    // The form is only hidden after login, so the typed password has to be cleared from its field.
    EXPECT_TRUE(form.edAppPassword->text().isEmpty());

    // The installation offers its districts; with none saved yet the working district is the
    // operator's own, not the region listed first.
    EXPECT_EQ(fOptions().cbAppName_Local_Prefix->count(), 3);
    EXPECT_EQ(fOptions().cbAppName_Local_Prefix->currentText(), "2    Северный район");
    EXPECT_EQ(fOptions().cbAppName_Local_Prefix1->currentText(), "2    Северный район");
    EXPECT_EQ(session().work.WorkLocalPrefix(), 2);
    main.close();
}

TEST_F(FormsTest, TheWorkingDistrictAtLoginIsTheSavedOneElseTheUsersOwn)
{
    // An empty saved means that no district is written to the settings; allowed gives the
    // districts offered, in their order.
    struct Case { const char* name; const char* login; const char* role; QString saved; QList<int> allowed; QString expected; };
    const Case cases[] = {
        {"first start: the district user's own", "operator", "Оператор", {}, {1, 2, 3}, "2    Северный район"},
        {"the saved district wins", "operator", "Оператор", "3    Центральный район", {1, 2, 3}, "3    Центральный район"},
        {"a saved district not offered is ignored", "operator", "Оператор", "4    Южный район", {1, 2, 3}, "2    Северный район"},
        {"the user's own although listed second", "operator", "Оператор", {}, {3, 2}, "2    Северный район"},
        {"a user of the region: the region", "analyst", "Аналитик", {}, {1, 2, 3}, "1    Демонстрационная область"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each successful login writes the settings, so the file of the case before would supply a
        // saved district to this one.
        QFile::remove(settingsPath());
        if (!c.saved.isEmpty()) ini::IniFile(settingsPath()).writeString("Options", "Name_Local_Prefix", c.saved);
        // Has to be set before the login, which fills the list of offered districts from it.
        session().installation.allowedLocalPrefixes = c.allowed;
        TfConnect& form = fConnect();
        firstStep(form);
        ASSERT_TRUE(form.onLoginTab());
        // Catches what a refused login would say, so the failed check below can print the reason.
        ScriptedMessages said;
        form.edAppUserName->setText(QString::fromUtf8(c.login));
        // The demo users' passwords are built from their logins: "analyst" gives "analyst-1".
        form.edAppPassword->setText(QString::fromUtf8(c.login) + "-1");
        form.cblpAppRole->setEditText(QString::fromUtf8(c.role));
        form.bOK2Click();
        ASSERT_TRUE(fMain().isVisible()) << said.texts().join("|").toStdString();
        EXPECT_EQ(fOptions().cbAppName_Local_Prefix->currentText(), c.expected);
        EXPECT_EQ(fOptions().cbAppName_Local_Prefix1->currentText(), c.expected);
        EXPECT_EQ(session().work.WorkDistrictText, c.expected);
        fMain().close();
        // The next round starts with the first step again and needs a closed connection.
        if (session().database().connected()) session().database().disconnect();
    }
}

TEST_F(FormsTest, SettingsOkWithoutADistrictStillWritesTheModeAndTheServers)
{
    logInAsOperator();
    ASSERT_TRUE(fMain().isVisible());
    // Written after the login, so it is the value in force when the dialog opens and the one that
    // must survive.
    ini::IniFile(settingsPath()).writeString("Options", "Name_Local_Prefix", "2    Северный район");
    TfOptions& options = fOptions();
    ScriptedMessages said;
    bool stayedOpen = false;
    QTimer::singleShot(0, [&] {
        options.setDistricts({}); // as for a role that cannot read the districts
        options.rbAppManual_Full->setChecked(true);
        options.cbAppServer->addItem("/srv/district.fdb");
        options.bOK->click();
        // Read before reject(), since the question is whether the refused OK left the dialog open.
        stayedOpen = options.isVisible();
        options.reject();
    });
    // False because the dialog was left by reject(), although part of the settings has been
    // written.
    EXPECT_FALSE(ShowOptions());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(said.texts(), QStringList{"Задайте муниципальный район в настройках системы!"});
    const ini::IniFile written(settingsPath());
    // The mode and the server list are saved even though the missing district made OK fail; only
    // the district itself is held back.
    EXPECT_TRUE(written.readBool("Options", "Full", false));
    EXPECT_FALSE(written.readBool("Options", "Partial", true));
    EXPECT_TRUE(written.readString("Options", "AppServers").contains("/srv/district.fdb;"));
    // The district saved before is not replaced by nothing.
    EXPECT_EQ(written.readString("Options", "Name_Local_Prefix"), "2    Северный район");
    fMain().close();
}

TEST_F(FormsTest, RefusedLoginStaysOnTheLoginTab)
{
    struct Case { const char* name; QString login; QString password; QString role; };
    // All three refusals must look alike to the user, so a name that cannot be encoded gives the
    // same message as a wrong password.
    const Case cases[] = {
        {"wrong password", "operator", "wrong", "Оператор"},
        {"a login character the code page lacks", QStringLiteral("opera\u4E2Dtor"), "operator-1", "Оператор"},
        {"a role character the code page lacks", "operator", "operator-1", QStringLiteral("Опер\u4E2Dатор")},
    };
    TfConnect& form = fConnect();
    // One first step serves all the cases, because a refusal leaves the connection open for the
    // next try.
    firstStep(form);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessages said;
        form.edAppUserName->setText(c.login);
        form.edAppPassword->setText(c.password);
        form.cblpAppRole->setEditText(c.role);
        form.bOK2Click();
        EXPECT_EQ(said.texts(), QStringList{"Ошибка в параметрах соединения!"});
        EXPECT_TRUE(form.onLoginTab());
        EXPECT_EQ(form.edAppUserName->text(), c.login); // what was typed stays for the correction
        EXPECT_TRUE(session().database().connected()); // still the administrator's, for the next try
        // The settings are written only after a successful login, so a refusal does not even
        // create the file.
        EXPECT_FALSE(QFile::exists(settingsPath()));
    }
}

TEST_F(FormsTest, AfterARefusalOkWaitsOutTheHoldWhileTheFormKeepsRunning)
{
    TfConnect& form = typeAWrongPassword();
    ScriptedMessages said;
    QElapsedTimer held;
    // Started before the click, so the measured time covers the whole hold.
    held.start();
    form.bOK2->click();
    EXPECT_EQ(said.texts(), QStringList{"Ошибка в параметрах соединения!"});
    EXPECT_FALSE(form.bOK2->isEnabled());
    // The hold of half a second is shown in whole seconds, rounded up, so the user never reads 0.
    EXPECT_EQ(form.lbHold->text(), "Следующая попытка входа возможна через 1 с.");
    form.bOK2->click(); // held back: nothing tried, nothing said
    EXPECT_EQ(said.texts().size(), 1);

    // The event loop runs during the hold: timers fire and the form repaints.
    bool tickedWhileHeld = false;
    // Fires well inside the hold, and sets the flag only if OK is still disabled then; a hold that
    // blocked the thread would leave it false.
    QTimer::singleShot(50, &form, [&] { tickedWhileHeld = !form.bOK2->isEnabled(); });
    form.update();
    // qWaitFor() keeps handling events while it waits, which lets the hold's own timer run; five
    // seconds is only the upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.bOK2->isEnabled(); }, 5000));
    // Somewhat less than the full half second, to allow for timers that fire a little early.
    EXPECT_GE(held.elapsed(), 450);
    EXPECT_TRUE(tickedWhileHeld);
    EXPECT_TRUE(form.lbHold->text().isEmpty());

    // Once the hold is over the right password is accepted at once: the refusal leaves no further
    // block.
    form.edAppPassword->setText("operator-1");
    form.bOK2->click();
    EXPECT_TRUE(fMain().isVisible());
    fMain().close();
}

TEST_F(FormsTest, TheFormClosesDuringAHold)
{
    TfConnect& form = typeAWrongPassword();
    ScriptedMessages said;
    form.bOK2->click();
    ASSERT_FALSE(form.bOK2->isEnabled());
    // Only OK is held back; Cancel works during the hold.
    form.bCancel2->click();
    EXPECT_FALSE(form.isVisible());
    // The hold ends on its own, with nothing shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.bOK2->isEnabled(); }, 5000));
    EXPECT_FALSE(form.isVisible());
    // The one text is the refusal itself; the end of the hold adds nothing.
    EXPECT_EQ(said.texts().size(), 1);
}

TEST_F(FormsTest, FailedFirstStepOffersTheDistrictDatabase)
{
    // The connection fails, or a step after it (the report procedure to alter is missing).
    TestDatabase broken(TestDatabase::Mode::Embedded);
    schema::populate(broken.tx(), true, false);
    broken.tx().commit();
    {
        // The server can be reached and the first connection succeeds, so the failure comes from a
        // later step.
        db::Query drop(broken.tx(), "drop procedure PR_REPORT");
        drop.setParamCheck(false);
        drop.execute();
        broken.tx().commit();
    }
    const QString servers[] = {config_.filePath("missing.fdb"), broken.connectString()};
    for (const QString& server : servers) {
        SCOPED_TRACE(server.toStdString());
        // Written before each round, as this is the address the form has to offer after the
        // failure.
        ini::IniFile(settingsPath()).writeString("Connect", "Server_Loc", "/district/local.fdb");
        TfConnect& form = fConnect();
        // The first round leaves the district title on the form. Without this reset the second
        // round would find that title even if nothing had changed it.
        form.setWindowTitle(TfConnect::kMainTitle);
        form.show();
        ScriptedMessages said;
        form.edAppServer->setText(server);
        form.bOK1Click();
        EXPECT_EQ(said.texts(), QStringList{"Ошибка при установлении соединения с БД!"});
        EXPECT_EQ(form.windowTitle(), TfConnect::kDistrictTitle);
        EXPECT_EQ(form.edAppServer->text(), "/district/local.fdb");
        EXPECT_TRUE(form.onServerTab());
        // Matters most for the second server, where a connection had been made before the failure
        // and has to be closed again.
        EXPECT_FALSE(session().database().connected());
    }
}

TEST_F(FormsTest, SettingsDialogOkWritesAndSetsTheDistrictCancelWritesNothing)
{
    logInAsOperator();
    ASSERT_TRUE(fMain().isVisible());
    // Taken as bytes, so the comparison after Cancel covers the whole file and not only the keys
    // this test changes.
    const QByteArray before = settingsText();

    TfOptions& options = fOptions();
    // ShowOptions() returns only when the dialog closes, so the changes and the closing are queued
    // before it and run in the dialog's event loop.
    QTimer::singleShot(0, [&] {
        options.cbAppName_Local_Prefix->setCurrentIndex(1);
        options.rbAppManual_Full->setChecked(true);
        options.reject();
    });
    EXPECT_FALSE(ShowOptions());
    EXPECT_EQ(settingsText(), before);
    EXPECT_EQ(session().work.guideMode, GuideMode::Full); // in force although not saved

    bool partialAgain = false;
    QTimer::singleShot(0, [&] {
        partialAgain = options.rbApplManual_Partial->isChecked(); // the show reloads the saved mode
        options.cbAppName_Local_Prefix->setCurrentIndex(1);
        options.rbAppManual_Full->setChecked(true);
        options.bOK->click();
    });
    EXPECT_TRUE(ShowOptions());
    EXPECT_TRUE(partialAgain);
    // The entry starts with the district's number followed by blanks, so "2    Северный район"
    // gives 2 as the user's district below.
    const QString chosen = options.cbAppName_Local_Prefix->itemText(1);
    EXPECT_EQ(ini::IniFile(settingsPath()).readString("Options", "Name_Local_Prefix"), chosen);
    EXPECT_TRUE(ini::IniFile(settingsPath()).readBool("Options", "Full", false));
    EXPECT_EQ(session().state.UserLocalPrefix, chosen.section(' ', 0, 0).toInt());
    fMain().close();
}

TEST_F(FormsTest, WrongPasswordThroughTheServerIsRefused)
{
    LAND_REQUIRE_SERVER();
    // Made without the embedded mode the other tests ask for, so the login goes through a real
    // server.
    TestDatabase server;
    schema::populate(server.tx(), true, true);
    server.tx().commit();
    schema::setUpLoginAccount(server.tx(), {"LAND_LOGIN", TestServer::fromEnvironment().loginPassword}, true);
    // Must be the password the account has just been given, otherwise the first step would fail
    // and the user's password would never be tried.
    session().installation.loginAccountPassword = TestServer::fromEnvironment().loginPassword;
    TfConnect& form = fConnect();
    form.show();
    form.edAppServer->setText(server.connectString());
    form.bOK1Click();
    ASSERT_TRUE(form.onLoginTab());
    ScriptedMessages said;
    form.edAppUserName->setText("operator");
    form.edAppPassword->setText("not-the-password");
    form.cblpAppRole->setEditText("Оператор");
    form.bOK2Click();
    // The same message as on the embedded database, so the user sees no difference between the two
    // ways of connecting.
    EXPECT_EQ(said.texts(), QStringList{"Ошибка в параметрах соединения!"});
}

namespace {

// The synchronisation tab between the demo database (logged in to, as the main one) and an
// empty district database holding one new person of the district.
class SyncTabTest : public FormsTest {
protected:
    static constexpr qint64 kNewPerson = 2000000777;
    // A distinctive text, so that a search of the settings file and the log can show whether the
    // password got out.
    static constexpr const char* kSyncSecret = "sync-secret-7";

    void SetUp() override
    {
        FormsTest::SetUp();
        // Both databases need the account, because a run reads from and writes to each of them.
        schema::setUpSyncAccount(db_->tx(), {"LAND_SYNC", {}}, false);
        schema::populate(district_.tx(), false, false);
        schema::setUpSyncAccount(district_.tx(), {"LAND_SYNC", {}}, false);
        // Filed with IDENTIFY 0; the row is expected in the main database with 1.
        db::Query add(district_.tx(), "insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                                      "values (2000000777, 'Новикова', 2, current_date, 0, 0)");
        add.execute();
        district_.tx().commit();
        session().installation.syncAccountName = "LAND_SYNC";
        session().installation.syncAccountPassword = kSyncSecret;
        // Connects directly instead of through the connection form, so these tests do not depend
        // on the login steps.
        db::ConnectParams admin;
        admin.database = db_->connectString();
        admin.user = "SYSDBA";
        session().database().connect(admin);
        logInAs("SYSDBA", "");
        session().state.UserLocalPrefix = 2;
        ini::IniFile(settingsPath()).writeString("Connect", "Server", db_->connectString()); // logged in to the main one
    }
    void TearDown() override
    {
        // The session outlives the test, so the names set by logInAs() are cleared for whichever
        // test comes next.
        session().state.CurDBUser.clear();
        session().state.CurDBRole.clear();
        FormsTest::TearDown();
    }
    static void logInAs(const QString& user, const QString& role)
    {
        // Changes only the names kept in the session; the connection stays the administrator's.
        // The tests of the run right therefore check the program's own decision, not a refusal by
        // the server.
        session().state.CurDBUser = user;
        session().state.CurDBRole = role;
    }
    void run()
    {
        // Prepares what the run reads: the district, the district database's address in the server
        // list and the main database as login server. The handler is called directly, so no dialog
        // is shown and no timer is needed.
        TfOptions& options = fOptions();
        options.setDistricts({"2    Северный район"});
        options.cbAppServer->clear();
        options.cbAppServer->addItem(district_.connectString());
        options.loginServer = [this] { return db_->connectString(); };
        options.sbSynchronizationClick();
    }
    QVariant mainValue(const QString& sql)
    {
        // Uses a connection and transaction of its own, so it sees only what the run has
        // committed. No row gives an invalid QVariant, on which carried() relies.
        db::Database check;
        check.connect(db_->params());
        db::Transaction tx(check);
        db::Query q(tx, sql);
        q.execute();
        return q.eof() ? QVariant() : q.value(0);
    }
    bool carried() { return mainValue("select IDENTIFY from T_PERSON where ID = 2000000777").isValid(); }

    TestDatabase district_{TestDatabase::Mode::Embedded};
};

} // namespace

TEST_F(SyncTabTest, CarriesTheDistrictsNewRowsBothWays)
{
    ScriptedMessages said(ScriptedMessages::Mode::Strict);
    run();
    EXPECT_EQ(mainValue("select FAMILY from T_PERSON where ID = 2000000777").toString(), "Новикова");
    EXPECT_EQ(mainValue("select IDENTIFY from T_PERSON where ID = 2000000777").toInt(), 1);
    // And the main database's rows of the district went the other way.
    db::Transaction dtx(district_.db());
    db::Query back(dtx, "select count(*) from T_PERSON where LOCAL_PREFIX = 2");
    back.execute();
    // The district database began with a single person of district 2, so more than one means that
    // rows came from the main database.
    EXPECT_GT(back.value(0).toInt(), 1);
    EXPECT_FALSE(settingsText().contains(kSyncSecret));
}

// The run right is an access object of its own: a role without it is refused before anything
// is committed or connected; the administrator account holds every right.
TEST_F(SyncTabTest, OnlyARoleGrantedTheRunStartsIt)
{
    struct Case { const char* user; const char* role; bool allowed; };
    const Case cases[] = {
        {"DEMO_OPERATOR", "DB_OPERATOR", false},
        {"DEMO_ANALYST", "DB_ANALYST", false},
        {"DEMO_CONTROLLER", "RDB$CONTROLLER", true},
    };
    // The order of the cases matters: the allowed role comes last, because once its run has
    // carried the person, carried() stays true for whatever follows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        logInAs(c.user, c.role);
        ScriptedMessages said;
        run();
        EXPECT_EQ(said.texts(), c.allowed ? QStringList() : QStringList{"Недостаточно прав для синхронизации данных."});
        EXPECT_EQ(carried(), c.allowed);
    }
}

// Cancel at the save prompt of a form with a typed row stops the run: nothing is committed,
// nothing travels.
TEST_F(SyncTabTest, CancelAtTheSavePromptStopsTheRun)
{
    QObject card;
    int asked = 0;
    // The registration is tied to the local object card and the callback refers to asked, so both
    // last only for this test.
    registerPendingEdits(&card, [&] {
        ++asked;
        // False is the answer for Cancel; the counter shows that the question was really asked,
        // and asked once.
        return false;
    });
    // Opens the shared transaction before the run, so that the check that it is still active has
    // something to find.
    db::Query open(session().transaction(), "select count(*) from T_PERSON");
    open.execute();
    ScriptedMessages said(ScriptedMessages::Mode::Strict);
    run();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(session().transaction().active()) << "the shared transaction is left as it was";
    EXPECT_FALSE(carried());
}

// A failure shows the table, the row and the reason in Russian; the server's own text goes
// to the action log, and no secret goes anywhere.
TEST_F(SyncTabTest, AFailureLogsTheServersTextAndShowsTheRussianMessage)
{
    // Takes away one right of the sync account, so the connection succeeds and the run fails at
    // the new person's row.
    db_->exec("REVOKE INSERT ON T_PERSON FROM USER LAND_SYNC;");
    ScriptedMessages said;
    run();
    ASSERT_EQ(said.texts(ScriptedMessages::Kind::Error).size(), 1);
    const QString shown = said.texts(ScriptedMessages::Kind::Error).front();
    // Table and row are both named, so the user can find the record that stopped the run.
    EXPECT_TRUE(shown.contains("T_PERSON") && shown.contains("2000000777")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Недостаточно прав")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("no permission")) << "the user reads no raw server text";
    EXPECT_FALSE(carried());

    // Read through the separate connection, so the log entry must have been committed although the
    // run itself failed.
    const QString logged = mainValue("select ERROR from T_LOG_L where MODE = 'Синхронизация данных' "
                                     "and ID_RECORD = 2000000777").toString();
    EXPECT_TRUE(logged.contains("no permission for INSERT access to TABLE T_PERSON", Qt::CaseInsensitive))
        << logged.toStdString();
    EXPECT_EQ(mainValue("select o.NAME from T_LOG_L l join T_ACCESS_OBJECT o on o.ID = l.OBJECT "
                        "where l.MODE = 'Синхронизация данных'").toString(), "SYNCHRONIZATION");
    // Searches for the start of the secret, so a text cut short in the log would be found as well.
    EXPECT_FALSE(mainValue("select count(*) from T_LOG_L where ERROR containing 'sync-secret'").toInt() > 0);
    EXPECT_FALSE(settingsText().contains(kSyncSecret));
}

TEST_F(FormsTest, SettingsOkWithAnotherDistrictMakesItTheUsersAndTheWorkingOne)
{
    logInAsOperator();
    ASSERT_TRUE(fMain().isVisible());
    TfOptions& options = fOptions();
    const int own = session().state.UserLocalPrefix;
    // -1 means that no other district was found; the loop stops at the first entry whose leading
    // number differs from the user's own.
    int other = -1;
    for (int i = 0; i < options.cbAppName_Local_Prefix->count() && other < 0; ++i)
        if (options.cbAppName_Local_Prefix->itemText(i).section(' ', 0, 0).toInt() != own) other = i;
    ASSERT_GE(other, 0) << "the login offers only the user's own district";
    const QString chosen = options.cbAppName_Local_Prefix->itemText(other);
    const int district = chosen.section(' ', 0, 0).toInt();

    QTimer::singleShot(0, [&] {
        options.cbAppName_Local_Prefix->setCurrentIndex(other);
        options.bOK->click();
    });
    EXPECT_TRUE(ShowOptions());
    EXPECT_EQ(session().state.UserLocalPrefix, district);
    // The working district is a separate value from the user's, and OK has to move both.
    EXPECT_EQ(session().work.WorkLocalPrefix(), district);
    EXPECT_EQ(ini::IniFile(settingsPath()).readString("Options", "Name_Local_Prefix"), chosen);
    fMain().close();
}

TEST_F(FormsTest, ASettingsFileWithBothModesSetMeansPartial)
{
    // A contradictory file: the two modes exclude each other, yet both are stored as set.
    ini::IniFile(settingsPath()).writeBool("Options", "Full", true);
    ini::IniFile(settingsPath()).writeBool("Options", "Partial", true);
    TfOptions& options = fOptions();
    // Puts the button in the opposite position first, so that partial can be on show only because
    // opening the dialog read the file.
    options.rbAppManual_Full->setChecked(true);
    bool partialShown = false;
    QTimer::singleShot(0, [&] {
        partialShown = options.rbApplManual_Partial->isChecked() && !options.rbAppManual_Full->isChecked();
        options.reject();
    });
    ShowOptions();
    EXPECT_TRUE(partialShown);
    // Checked in the session too, since the mode in force could differ from the button on show.
    EXPECT_EQ(session().work.guideMode, GuideMode::Partial);
}

TEST_F(FormsTest, TheConflictGridsShowEveryColumnTitleWhole)
{
    TfOptions& options = fOptions();
    std::vector<std::pair<int, int>> cut; // grid, column
    // Collects the cut columns and does not stop at the first, then checks after the dialog has
    // closed; the message names the first of them.
    QTimer::singleShot(0, [&] {
        // Measured while the dialog is on show, since the columns get their final widths only
        // then; sectionSizeHint() is the width a title needs.
        for (QTableWidget* g : {options.sg1, options.sg2})
            for (int c = 0; c < g->columnCount(); ++c)
                if (g->columnWidth(c) < g->horizontalHeader()->sectionSizeHint(c)) cut.emplace_back(g == options.sg1 ? 1 : 2, c);
        options.reject();
    });
    ShowOptions();
    EXPECT_TRUE(cut.empty()) << "a title is cut in grid " << (cut.empty() ? 0 : cut[0].first) << ", column "
                             << (cut.empty() ? 0 : cut[0].second);
    // Makes sure that the grids really have titles: with empty ones the width check would pass
    // without proving anything.
    EXPECT_EQ(options.sg1->horizontalHeaderItem(1)->text(), "Название таблицы");
}
