#include "CoreFixture.h"
#include "Schema.h"
#include "core/Session.h"
#include "core/Uni_Connect.h"
#include "core/Uni_DM.h"
#include "core/Uni_Main.h"
#include "core/Uni_Options.h"
#include "forms/CardEntries.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DataSource.h"
#include "support/ScriptedMessages.h"
#include "support/TestDatabase.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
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
        ASSERT_FALSE(entries.has(c.entry));
        EXPECT_FALSE(item->isEnabled());

        // What the item asked of its entry: the record 0, no OK button, no detail identifiers;
        // a classifier item hands over the data module's list and the catalogue's caption.
        int calls = 0;
        QString asked;
        const bool classifier = c.entry == entry::ClassifierEditor;
        if (classifier) {
            entries.registerGuide(c.entry, [&](double& id, ui::DataSource* list, const QString& caption,
                                               const QString&, bool showOK) {
                ++calls;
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
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(asked, classifier ? QStringLiteral("0 %1 %2 0").arg(QString::fromLatin1(c.item),
                                                                       QString::fromUtf8(findClassifier(c.item)->caption))
                                    : QStringLiteral("0 0 0"));

        entries.unregister(c.entry);
        EXPECT_FALSE(item->isEnabled());
        item->trigger(); // a disabled item asks nothing
        EXPECT_EQ(calls, 1);
    }
}

TEST(SettingsDialog, ServerListFormat)
{
    EXPECT_EQ(TfOptions::parseServerList("a;b"), QStringList{"a"}); // what follows the last ";" is dropped
    EXPECT_EQ(TfOptions::parseServerList("a;;b;"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(TfOptions::serverListText({" a ", "  ", "b"}), " a ;b;");
}

namespace {

// The program's forms on an embedded demo database, with settings files in a folder of the
// test's own.
class FormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("LAND_CONFIG_DIR", config_.path().toUtf8());
        db_ = std::make_unique<TestDatabase>(TestDatabase::Mode::Embedded);
        schema::populate(db_->tx(), true, false);
        schema::seedAdministrator(db_->tx(), "SYSDBA", "admin-pw-1");
        db_->tx().commit();
        Installation& in = session().installation;
        in.adminAccountName = "SYSDBA";
        in.adminAccountPassword = "admin-pw-1";
        in.regionLocalPrefix = 1;
        in.allowedLocalPrefixes = {1, 2, 3};
        in.defaultMapProject = "/maps/demo.map";
        createDM(session().transaction());
    }
    void TearDown() override
    {
        if (session().database().connected()) session().database().disconnect();
    }
    QString settingsPath() const { return config_.filePath("Ini.ini"); }
    QByteArray settingsText() const
    {
        QFile f(settingsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void firstStep(TfConnect& form)
    {
        form.show();
        form.edAppServer->setText(db_->connectString());
        form.bOK1Click();
    }
    QTemporaryDir config_;
    std::unique_ptr<TestDatabase> db_;
};

} // namespace

TEST_F(FormsTest, LoginOpensTheMainWindowAndWritesTheSettingsWithoutPasswords)
{
    ini::IniFile(settingsPath()).writeString("CONNECT", "role", "Оператор"); // any case of the names
    ini::IniFile(settingsPath()).writeString("Other", "Kept", "yes");
    TfConnect& form = fConnect();
    firstStep(form);
    ASSERT_TRUE(form.onLoginTab());
    EXPECT_EQ(form.windowTitle(), TfConnect::kMainTitle);
    EXPECT_EQ(form.cblpAppRole->count(), 4);
    EXPECT_EQ(form.cblpAppRole->currentText(), "Оператор");

    form.edAppUserName->setText("operator");
    form.edAppPassword->setText("operator-1");
    form.bOK2Click();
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
    EXPECT_FALSE(settingsText().contains("operator-1"));
    EXPECT_FALSE(settingsText().contains("admin-pw-1"));
    EXPECT_TRUE(form.edAppPassword->text().isEmpty());

    // The operator's installation offers its districts, the operator's own first.
    EXPECT_EQ(fOptions().cbAppName_Local_Prefix->count(), 3);
    EXPECT_EQ(session().work.WorkLocalPrefix(), 1);
    main.close();
}

TEST_F(FormsTest, RefusedLoginStaysOnTheLoginTab)
{
    TfConnect& form = fConnect();
    firstStep(form);
    ScriptedMessages said;
    form.edAppUserName->setText("operator");
    form.edAppPassword->setText("wrong");
    form.cblpAppRole->setEditText("Оператор");
    form.bOK2Click();
    EXPECT_EQ(said.texts(), QStringList{"Ошибка в параметрах соединения!"});
    EXPECT_TRUE(form.onLoginTab());
    EXPECT_TRUE(session().database().connected()); // still the administrator's, for the next try
    EXPECT_FALSE(QFile::exists(settingsPath()));
}

TEST_F(FormsTest, FailedFirstStepOffersTheDistrictDatabase)
{
    ini::IniFile(settingsPath()).writeString("Connect", "Server_Loc", "/district/local.fdb");
    TfConnect& form = fConnect();
    form.show();
    ScriptedMessages said;
    form.edAppServer->setText(config_.filePath("missing.fdb"));
    form.bOK1Click();
    EXPECT_EQ(said.texts(), QStringList{"Ошибка при установлении соединения с БД!"});
    EXPECT_EQ(form.windowTitle(), TfConnect::kDistrictTitle);
    EXPECT_EQ(form.edAppServer->text(), "/district/local.fdb");
    EXPECT_TRUE(form.onServerTab());
}

TEST_F(FormsTest, SettingsDialogOkWritesAndSetsTheDistrictCancelWritesNothing)
{
    TfConnect& form = fConnect();
    firstStep(form);
    form.edAppUserName->setText("operator");
    form.edAppPassword->setText("operator-1");
    form.cblpAppRole->setEditText("Оператор");
    form.bOK2Click();
    ASSERT_TRUE(fMain().isVisible());
    const QByteArray before = settingsText();

    TfOptions& options = fOptions();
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
    const QString chosen = options.cbAppName_Local_Prefix->itemText(1);
    EXPECT_EQ(ini::IniFile(settingsPath()).readString("Options", "Name_Local_Prefix"), chosen);
    EXPECT_TRUE(ini::IniFile(settingsPath()).readBool("Options", "Full", false));
    EXPECT_EQ(session().state.UserLocalPrefix, chosen.section(' ', 0, 0).toInt());
    fMain().close();
}

TEST_F(FormsTest, WrongPasswordThroughTheServerIsRefused)
{
    LAND_REQUIRE_SERVER();
    TestDatabase server;
    schema::populate(server.tx(), true, true);
    server.tx().commit();
    session().installation.adminAccountPassword = TestServer::fromEnvironment().password;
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
    EXPECT_EQ(said.texts(), QStringList{"Ошибка в параметрах соединения!"});
}

TEST_F(FormsTest, SynchronisationTabCarriesTheDistrictsNewRows)
{
    TestDatabase district(TestDatabase::Mode::Embedded);
    schema::populate(district.tx(), false, false); // a district database set up empty
    {
        db::Query add(district.tx(), "insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                                     "values (2000000777, 'Новикова', 2, current_date, 0, 0)");
        add.execute();
        district.tx().commit();
    }
    db::ConnectParams admin;
    admin.database = db_->connectString();
    admin.user = "SYSDBA";
    session().database().connect(admin);
    session().state.CurDBUser = "SYSDBA";
    session().state.UserLocalPrefix = 2;
    ini::IniFile(settingsPath()).writeString("Connect", "Server", db_->connectString()); // logged in to the main one

    TfOptions& options = fOptions();
    options.setDistricts({"2    Северный район"});
    options.cbAppServer->clear();
    options.cbAppServer->addItem(district.connectString());
    options.loginServer = [this] { return db_->connectString(); };
    options.sbSynchronizationClick();

    db::Database check;
    check.connect(db_->params());
    db::Transaction tx(check);
    db::Query q(tx, "select FAMILY, IDENTIFY from T_PERSON where ID = 2000000777");
    q.execute();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.value(0).toString(), "Новикова");
    EXPECT_EQ(q.value(1).toInt(), 1);
    // And the main database's rows of the district went the other way.
    db::Transaction dtx(district.db());
    db::Query back(dtx, "select count(*) from T_PERSON where LOCAL_PREFIX = 2");
    back.execute();
    EXPECT_GT(back.value(0).toInt(), 1);
}
