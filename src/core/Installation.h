#pragma once

#include <QList>
#include <QString>

namespace land::core {

// Settings of the installation, kept apart from the workstation's settings file because they
// carry passwords: "Install.ini" beside it, mode 0600. The login's first step connects with the
// login account, the synchronisation with its own account; the server administrator's password
// is kept on no workstation (the administrator types it to log in).
//   [Installation]
//   AdminAccountName=SYSDBA
//   LoginAccountName=LAND_LOGIN  (the default)
//   LoginAccountPassword=...
//   SyncAccountName=LAND_SYNC    (the default)
//   SyncAccountPassword=...
//   RegionLocalPrefix=1
//   RegionRootLandID=1000000001
//   AllowedLocalPrefixes=1;2;3
//   DefaultMapProject=/srv/maps/region.map
struct Installation {
    QString adminAccountName;
    QString loginAccountName = QStringLiteral("LAND_LOGIN");
    QString loginAccountPassword;
    QString syncAccountName = QStringLiteral("LAND_SYNC");
    QString syncAccountPassword;
    int regionLocalPrefix = 0;
    qint64 regionRootLandId = 0;
    QList<int> allowedLocalPrefixes; // one to three, the installation's own first
    QString defaultMapProject;       // written to the settings file when it names no map yet

    // Throws std::runtime_error with a message for the user when the file is missing, wrong,
    // or readable by anyone but its owner (it holds the accounts' passwords).
    static Installation load(const QString& path);
    // Writes the file with mode 0600 (tools and tests).
    void save(const QString& path) const;
};

} // namespace land::core
