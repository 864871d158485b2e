#pragma once

#include <QString>

namespace land::core {

// The folder of the executable (not the working directory).
QString programDir();
// "Ini.ini" in the program's folder when that folder is writable, else in the user's
// configuration folder (~/.config/land-register/), so a login never fails on a read-only
// installation folder.
QString settingsFilePath();
// The installation settings file, beside the settings file: "Install.ini".
QString installationFilePath();
// The help file "Help/справка.chm" below the program's folder.
QString helpFilePath();

} // namespace land::core
