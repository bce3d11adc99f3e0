/*
 * Reads and deletes WebDrive site entries under the current user's connections key, finds the
 * WebDrive programs to run, and builds their command-line argument lists. A program path comes
 * from its trimmed setting when one is set. Otherwise the stored default is resolved through the
 * drive-letter table and used only if it is an existing file. The GUI program finally falls back
 * to the suite's own program in BinDir. Temporary site names come from the job GUID, so one job
 * always maps to one name.
 */
#include "WebDrive.h"

#include "FastReg.h"
#include "Scrambler.h"
#include "SharedProcs.h"
#include "platform/DriveLetters.h"
#include "platform/Registry.h"

#include <QFileInfo>

namespace sv::shared {

using platform::Registry;
using platform::RegRoot;
using platform::RegType;

namespace {
QString siteKey(const QString &site)
{
    return kWebDriveConnectionsKey + QLatin1Char('\\') + site;
}

// The default paths are stored texts on a drive letter ("C" is "/" unless the drive table says
// otherwise), so they name a file of this system once resolved.
QString resolveStoredPath(const QString &path)
{
    return platform::DriveLetters().resolveDrivePath(path);
}

QString programPath(const TextSetting &setting, const QString &def)
{
    // A configured path is returned without checking that it exists; only the default has to name
    // an existing file.
    const QString configured = readSetting(setting).trimmed();
    if (!configured.isEmpty())
        return configured;
    const QString resolved = resolveStoredPath(def);
    return QFileInfo(resolved).isFile() ? resolved : QString();
}
} // namespace

QStringList WebDriveSites()
{
    return Registry().subKeys(RegRoot::CurrentUser, kWebDriveConnectionsKey);
}

QChar GetWebDriveLetter(const QString &connection, QChar def)
{
    const auto v = Registry().readValue(RegRoot::CurrentUser, siteKey(connection), kWebDriveDriveNameValue);
    // Only string values count. A missing value, a value of another type or an empty one gives
    // `def`, and otherwise only the first character is kept, so "W:" gives 'W'.
    if (!v || (v->type != RegType::Sz && v->type != RegType::ExpandSz) || v->text.isEmpty())
        return def;
    return v->text.at(0);
}

bool DeleteWebDriveSite(const QString &site)
{
    if (site.isEmpty())
        return true; // never the whole connections key
    Registry reg;
    // A site that has no key counts as already deleted, so the result is true.
    if (!reg.keyExists(RegRoot::CurrentUser, siteKey(site)))
        return true;
    return reg.deleteKey(RegRoot::CurrentUser, siteKey(site));
}

QString WebDriveAppPath()
{
    const QString program = programPath(Setting::WebDriveAppPath, kWebDriveDefaultApp);
    if (!program.isEmpty())
        return program;
    const QString own = GetBinDir() + kOwnWebDriveProgram;
    return QFileInfo(own).isFile() ? own : QString();
}

QString WebDriveCmdAppPath()
{
    return programPath(Setting::WebDriveCmdAppPath, kWebDriveDefaultCmdApp);
}

QString WebDriveTempSiteName(const QString &jobGuid)
{
    // The name is "SVTempSite_" plus at most five characters of the digest, so the same GUID
    // always gives the same site name.
    return QStringLiteral("SVTempSite_") + Md5Hex(jobGuid).left(5);
}

QStringList WebDriveMountSiteArgs(const QString &site, QChar letter)
{
    return {QStringLiteral("/s:") + site, QStringLiteral("/d:") + letter};
}

QStringList WebDriveMountTempSiteArgs(const QString &site, const QString &user, const QString &password,
                                      const QString &server, QChar letter)
{
    return {QStringLiteral("/s:") + site,     QStringLiteral("/u:") + user,
            QStringLiteral("/p:") + password, QStringLiteral("/pr:0"),
            QStringLiteral("/url:") + server, QStringLiteral("/d:") + letter,
            QStringLiteral("/nosaveuserinfo")};
}

QStringList WebDriveUnmountArgs(QChar letter)
{
    // The letter 'W' gives the two arguments "W:" and "/d".
    return {QString(letter) + QLatin1Char(':'), QStringLiteral("/d")};
}

} // namespace sv::shared
