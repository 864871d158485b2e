/*
 * Checks IniFile against real files, comparing raw bytes as well as the values it returns. Each
 * test works in its own temporary folder, so they share no state and can run in any order.
 * Starting contents are put on disk directly, then read or changed through IniFile, and after a
 * write the file is read back without it. This covers defaults, letter case in names, conversion
 * of values, and what a write keeps or leaves behind when it fails.
 */
#include "platform/ini/IniFile.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using land::ini::IniFile;
using land::ini::IniError;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    // The file is closed when f goes out of scope, so the bytes are on disk before the caller
    // opens an IniFile.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(IniFile, AbsentFileReadsDefaultsAndFirstWriteCreatesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Ini.ini");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("Connect", "User", "x"), "x");
    EXPECT_EQ(ini.readInteger("ReportOptions", "SpinEdit", 30), 30);
    EXPECT_FALSE(ini.hasSection("DIRMAP"));
    ini.writeString("Connect", "User", "Петров");
    // The file is complete while ini is still alive, so a write reaches the disk at once and not
    // on destruction.
    EXPECT_EQ(readAll(path), QByteArray("[Connect]\nUser=Петров\n"));
    EXPECT_TRUE(IniFile(path).hasSection("connect"));
}

TEST(IniFile, NamesIgnoreCaseAndOtherLinesStayAsTheyWere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Ini.ini");
    writeAll(path, "; kept comment\r\n[CONNECT]\r\nuser=old\r\nServer=host:/db.fdb\r\n\r\n[Options]\r\nFull=1\r\nAppServers=a;b;\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("Connect", "USER"), "old");
    EXPECT_TRUE(ini.readBool("options", "full", false));
    ini.writeString("Connect", "User", "new");
    ini.writeString("Connect", "Role", "Оператор");
    ini.writeBool("Options", "Partial", false);
    // The replaced value keeps the key's old spelling, "user". The new Role goes after the
    // section's last key, before the blank line, and added lines end in CRLF like the rest.
    EXPECT_EQ(readAll(path),
              QByteArray("; kept comment\r\n[CONNECT]\r\nuser=new\r\nServer=host:/db.fdb\r\nRole=Оператор\r\n\r\n"
                         "[Options]\r\nFull=1\r\nAppServers=a;b;\r\nPartial=0\r\n"));
}

TEST(IniFile, ValuesAndBooleans)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Ini.ini");
    writeAll(path, "[Options]\nName_Local_Prefix=2    Северный\nFull=2\nPartial=yes\nEmpty=\n[ReportOptions]\nSpinEdit=abc\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("Options", "Name_Local_Prefix"), "2    Северный");
    EXPECT_TRUE(ini.readBool("Options", "Full", false));     // any non-zero integer
    EXPECT_TRUE(ini.readBool("Options", "Partial", true));   // unreadable: the default
    EXPECT_FALSE(ini.readBool("Options", "Partial", false));
    EXPECT_TRUE(ini.hasKey("Options", "Empty"));
    // A key that is present with nothing after the equals sign gives an empty text. The default is
    // for absent keys, or for numbers that cannot be read, such as "abc" below.
    EXPECT_EQ(ini.readString("Options", "Empty", "d"), "");
    EXPECT_EQ(ini.readInteger("ReportOptions", "SpinEdit", 30), 30);
}

TEST(IniFile, FailedWriteLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/Ini.ini"); // its folder does not exist
    IniFile ini(path);
    EXPECT_THROW(ini.writeString("Connect", "User", "x"), IniError);
    // The refused value must not linger in memory either: the same object still answers with the
    // default.
    EXPECT_EQ(ini.readString("Connect", "User", "none"), "none");
    EXPECT_FALSE(QFile::exists(path));
}
