// Closing the main window ends the program, whatever is open.
#include "app/Startup.h"
#include "core/CoreFixture.h"
#include "core_forms/Uni_Main.h"
#include "maplink/Uni_Load_Quillon.h"
#include "platform/gis/MapProject.h"
#include "platform/ini/IniFile.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace land;
using land::test::ScriptedMessages;

TEST(ProgramEnd, ClosingTheMainWindowEndsTheRunWithTheMapOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString project = dir.filePath(QStringLiteral("район.map"));
    gis::MapProject p;
    p.name = QStringLiteral("Проба");
    p.layers.push_back({QStringLiteral("Участки"), {}});
    gis::writeMapProject(project, p);
    const QString settings = dir.filePath(QStringLiteral("Ini.ini"));
    ini::IniFile(settings).writeString(QStringLiteral("DIRMAP"), QStringLiteral("DIRMAP"), project);

    // The map as the land card leaves it: the application's window on screen, the program's
    // callback advised, the watchdog running.
    maplink::MapLink& map = maplink::mapLink();
    map.useStandIn(true);
    map.setSettingsFile(settings);
    map.setRenameWait(0);
    ASSERT_TRUE(map.OpenMap(QString()));
    map.RenameMapWindow(QString::fromUtf8(maplink::MapWindowTitle));
    map.ConnectMapEvents(map.MapEventSink);
    map.Timer_Karta->start();
    ASSERT_TRUE(map.mapWindowExists());

    ScriptedMessages said;
    app::connectProgramEnd();
    core::TfMain& main = core::fMain();
    main.show();
    QTimer::singleShot(0, &main, [&main] { main.close(); });
    bool hung = false;
    QTimer::singleShot(5000, [&hung] {
        hung = true;
        QCoreApplication::exit(1);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(hung);
    QTest::qWait(1200); // two of the watchdog's ticks, had it gone on
    EXPECT_FALSE(map.isOpen());
    EXPECT_FALSE(map.Timer_Karta->isActive());
    EXPECT_TRUE(said.empty()) << said.texts().join("|").toStdString();
    map.setSettingsFile(QString());
}
