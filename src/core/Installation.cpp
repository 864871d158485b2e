/*
 * Reads the installation settings into a struct and writes them back under the same section and
 * keys. Loading checks existence and permissions before it reads any value, then tests the
 * required values once everything is read; each failure leaves through one throwing helper. Saving
 * does no such checks, so it can write a file that loading would refuse.
 */
#include "Installation.h"

#include "platform/ini/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <stdexcept>

namespace land::core {
namespace {

const QString kSection = QStringLiteral("Installation");

[[noreturn]] void bad(const QString& path, const QString& what)
{
    // Both arguments go in with one arg() call, so a percent sign in the path is not taken for a
    // placeholder.
    throw std::runtime_error(QStringLiteral("Файл настроек установки %1: %2").arg(path, what).toStdString());
}

} // namespace

Installation Installation::load(const QString& path)
{
    if (!QFileInfo::exists(path)) bad(path, QStringLiteral("не найден"));
    // Mode 0644 is refused for its group and other read bits, while 0600 passes. Execute bits are
    // not looked at.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (QFile::permissions(path) & others)
        bad(path, QStringLiteral("доступен не только владельцу; выполните chmod 600 %1").arg(path));
    const ini::IniFile file(path);
    Installation s;
    s.adminAccountName = file.readString(kSection, QStringLiteral("AdminAccountName")).trimmed();
    const QString loginName = file.readString(kSection, QStringLiteral("LoginAccountName")).trimmed();
    // A missing or blank name keeps the struct's default; the synchronisation account below works
    // the same way.
    if (!loginName.isEmpty()) s.loginAccountName = loginName;
    // Passwords are not trimmed here, unlike the names.
    s.loginAccountPassword = file.readString(kSection, QStringLiteral("LoginAccountPassword"));
    const QString syncName = file.readString(kSection, QStringLiteral("SyncAccountName")).trimmed();
    if (!syncName.isEmpty()) s.syncAccountName = syncName;
    s.syncAccountPassword = file.readString(kSection, QStringLiteral("SyncAccountPassword"));
    s.regionLocalPrefix = file.readInteger(kSection, QStringLiteral("RegionLocalPrefix"), 0);
    bool ok = false;
    s.regionRootLandId = file.readString(kSection, QStringLiteral("RegionRootLandID")).trimmed().toLongLong(&ok);
    // A missing or non-numeric root id becomes 0 and is accepted, while a bad district code below
    // stops the load.
    if (!ok) s.regionRootLandId = 0;
    s.defaultMapProject = file.readString(kSection, QStringLiteral("DefaultMapProject")).trimmed();
    // "1; 2;;3" gives 1, 2, 3: blank parts are skipped and the order is kept, which matters
    // because the login uses the first code as the default district. Repeated codes are kept and
    // count towards the limit of three.
    for (const QString& part : file.readString(kSection, QStringLiteral("AllowedLocalPrefixes")).split(QLatin1Char(';'))) {
        if (part.trimmed().isEmpty()) continue;
        const int code = part.trimmed().toInt(&ok);
        if (!ok || code <= 0) bad(path, QStringLiteral("неверный код района \"%1\"").arg(part));
        s.allowedLocalPrefixes << code;
    }
    if (s.adminAccountName.isEmpty()) bad(path, QStringLiteral("не задан AdminAccountName"));
    if (s.regionLocalPrefix <= 0) bad(path, QStringLiteral("не задан RegionLocalPrefix"));
    if (s.allowedLocalPrefixes.isEmpty() || s.allowedLocalPrefixes.size() > 3)
        bad(path, QStringLiteral("AllowedLocalPrefixes должен содержать от одного до трёх кодов"));
    return s;
}

void Installation::save(const QString& path) const
{
    {
        // The enclosing block closes this handle before IniFile opens the same path. Truncating
        // drops whatever the file held before.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) bad(path, f.errorString());
        // Owner only, before anything secret is written.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    ini::IniFile file(path);
    QStringList codes;
    for (int c : allowedLocalPrefixes) codes << QString::number(c);
    file.writeString(kSection, QStringLiteral("AdminAccountName"), adminAccountName);
    file.writeString(kSection, QStringLiteral("LoginAccountName"), loginAccountName);
    file.writeString(kSection, QStringLiteral("LoginAccountPassword"), loginAccountPassword);
    file.writeString(kSection, QStringLiteral("SyncAccountName"), syncAccountName);
    file.writeString(kSection, QStringLiteral("SyncAccountPassword"), syncAccountPassword);
    file.writeInteger(kSection, QStringLiteral("RegionLocalPrefix"), regionLocalPrefix);
    file.writeString(kSection, QStringLiteral("RegionRootLandID"), QString::number(regionRootLandId));
    file.writeString(kSection, QStringLiteral("AllowedLocalPrefixes"), codes.join(QLatin1Char(';')));
    file.writeString(kSection, QStringLiteral("DefaultMapProject"), defaultMapProject);
}

} // namespace land::core
