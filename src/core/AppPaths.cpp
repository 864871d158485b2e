/*
 * Builds file paths from two roots: a configuration folder for the ini files and the executable's
 * folder for the help. The configuration folder is chosen anew on each call.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace land::core {
namespace {

QString configDir()
{
    // LAND_CONFIG_DIR lets a test or a second workstation profile keep its own files.
    const QString fromEnv = qEnvironmentVariable("LAND_CONFIG_DIR");
    // The variable wins over both other choices, and its folder is neither created nor tested for
    // writing here.
    if (!fromEnv.isEmpty()) return fromEnv;
    const QString program = programDir();
    if (QFileInfo(program).isWritable()) return program;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/land-register");
    // Creates missing parents too; an existing folder is no error.
    QDir().mkpath(dir);
    return dir;
}

} // namespace

QString programDir()
{
    return QCoreApplication::applicationDirPath();
}

QString settingsFilePath()
{
    return QDir(configDir()).filePath(QStringLiteral("Ini.ini"));
}

QString installationFilePath()
{
    return QDir(configDir()).filePath(QStringLiteral("Install.ini"));
}

QString helpFilePath()
{
    return QDir(programDir()).filePath(QStringLiteral("Help/справка.chm"));
}

} // namespace land::core
