#pragma once

#include <QList>
#include <QString>

namespace land::core {

// Settings of the installation, kept apart from the workstation's settings file because they
// carry passwords: "Install.ini" beside it, mode 0600. The login's first step connects with the
// login account; the administrator's password is needed only by the synchronisation.
//   [Installation]
//   AdminAccountName=SYSDBA
//   AdminAccountPassword=...     (synchronisation only)
//   LoginAccountName=LAND_LOGIN  (the default)
//   LoginAccountPassword=...
//   RegionLocalPrefix=1
//   RegionRootLandID=1000000001
//   AllowedLocalPrefixes=1;2;3
//   DefaultMapProject=/srv/maps/region.map
struct Installation {
    QString adminAccountName;
    QString adminAccountPassword;
    QString loginAccountName = QStringLiteral("LAND_LOGIN");
    QString loginAccountPassword;
    int regionLocalPrefix = 0;
    qint64 regionRootLandId = 0;
    QList<int> allowedLocalPrefixes; // one to three, the installation's own first
    QString defaultMapProject;       // written to the settings file when it names no map yet

    // Throws std::runtime_error with a message for the user when the file is missing, wrong,
    // or readable by anyone but its owner (it holds the administrator's password).
    static Installation load(const QString& path);
    // Writes the file with mode 0600 (tools and tests).
    void save(const QString& path) const;
};

} // namespace land::core
