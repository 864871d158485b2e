/*
 * Checks that installation settings survive saving and loading, that load answers unusable files
 * with std::runtime_error, and how a district's number is taken from its display text. The file
 * tests write into a temporary directory that disappears with its QTemporaryDir object.
 * Permissions count as much as content here, so files written by hand get theirs set before load
 * is called.
 */
#include "core/Installation.h"
#include "core/Session.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace land::core;

TEST(Installation, SavesOwnerOnlyAndReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Install.ini");
    Installation in;
    in.adminAccountName = "SYSDBA";
    in.loginAccountName = "REGION_LOGIN";
    in.loginAccountPassword = "throwaway-2";
    in.syncAccountName = "REGION_SYNC";
    in.syncAccountPassword = "throwaway-3";
    in.regionLocalPrefix = 1;
    in.regionRootLandId = 1000000001;
    in.allowedLocalPrefixes = {1, 2, 3};
    in.save(path);
    // Masks out the owner's bits and requires the four read and write bits of group and others to
    // be clear.
    EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    const Installation out = Installation::load(path);
    EXPECT_EQ(out.adminAccountName, "SYSDBA");
    EXPECT_EQ(out.loginAccountName, "REGION_LOGIN");
    EXPECT_EQ(out.loginAccountPassword, "throwaway-2");
    EXPECT_EQ(out.syncAccountName, "REGION_SYNC");
    EXPECT_EQ(out.syncAccountPassword, "throwaway-3");
    // The server administrator's password has no place in the file.
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_FALSE(saved.readAll().contains("AdminAccountPassword"));
    EXPECT_EQ(out.regionRootLandId, 1000000001);
    EXPECT_EQ(out.allowedLocalPrefixes, (QList<int>{1, 2, 3}));
}

TEST(Installation, RefusesMissingOrWrongSettings)
{
    QTemporaryDir dir;
    // A missing file is an error too; load does not fall back to defaults.
    EXPECT_THROW(Installation::load(dir.filePath("none.ini")), std::runtime_error);
    {
        // Readable by the group: refused, the password would be open to others.
        const QString open = dir.filePath("open.ini");
        QFile f(open);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Installation]\nAdminAccountName=A\nRegionLocalPrefix=1\nAllowedLocalPrefixes=1\n");
        // Closing flushes the text to disk, so load sees the complete file.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        // The same content loads a few lines below once the group's read bit is gone, so the
        // permission alone causes this refusal.
        EXPECT_THROW(Installation::load(open), std::runtime_error);
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A file without the login account's keys names the default account, with no password
        // (enough for an embedded database).
        const Installation old = Installation::load(open);
        EXPECT_EQ(old.loginAccountName, "LAND_LOGIN");
        EXPECT_TRUE(old.loginAccountPassword.isEmpty());
        EXPECT_EQ(old.syncAccountName, "LAND_SYNC");
        EXPECT_TRUE(old.syncAccountPassword.isEmpty());
    }
    // Each text spoils one thing in the minimal file that loads above: a key is left out, the list
    // has four districts, or a list entry is not a number.
    const char* bad[] = {
        "[Installation]\nRegionLocalPrefix=1\nAllowedLocalPrefixes=1\n",                         // no account
        "[Installation]\nAdminAccountName=A\nAllowedLocalPrefixes=1\n",                           // no region
        "[Installation]\nAdminAccountName=A\nRegionLocalPrefix=1\nAllowedLocalPrefixes=1;2;3;4\n", // four districts
        "[Installation]\nAdminAccountName=A\nRegionLocalPrefix=1\nAllowedLocalPrefixes=x\n",
    };
    for (const char* text : bad) {
        const QString path = dir.filePath("bad.ini");
        QFile f(path);
        // The path is reused, and truncating keeps the tail of a longer earlier text out of the
        // next case.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        // Owner-only access, so the refusal below comes from the content and not from the
        // permissions.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_THROW(Installation::load(path), std::runtime_error) << text;
    }
}

TEST(WorkSettings, WorkLocalPrefixIsTheNumberBeforeTheFirstBlank)
{
    WorkSettings w;
    // "2" before the blanks gives 2, and "12" has no blank and is taken whole. An empty text or
    // one that starts with a word gives 0.
    const std::pair<const char*, int> cases[] = {{"2    Северный район", 2}, {"12", 12}, {"", 0}, {"Северный", 0}};
    for (const auto& [text, code] : cases) {
        w.WorkDistrictText = QString::fromUtf8(text);
        EXPECT_EQ(w.WorkLocalPrefix(), code) << text;
    }
}
