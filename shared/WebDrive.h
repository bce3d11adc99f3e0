#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// WebDrive, an outside program that presents an FTP site as a drive letter. The suite knows only
// its command lines, its exit code and its connections key in the settings hive; this file holds
// that contract. Running the commands belongs to the engine's network module.
namespace sv::shared {

// Current user's key: one subkey per site defined in WebDrive, its value `DriveName` holding the
// drive letter as its first character.
inline const QString kWebDriveConnectionsKey = QStringLiteral("Software\\RiverFront\\WebDrive\\Connections");
inline const QString kWebDriveDriveNameValue = QStringLiteral("DriveName");

// The names of the sites defined in WebDrive.
QStringList WebDriveSites();
// `DriveName` of the connection, its first character; `def` when the connection or the value is
// missing or empty.
QChar GetWebDriveLetter(const QString &connection, QChar def);
// Removes a site's subkey (the temporary sites after a run); true when it is absent afterwards.
bool DeleteWebDriveSite(const QString &site);

// Default program paths, used when the settings are empty and the files exist. They are stored
// texts on a drive letter and resolve through the drive table.
inline const QString kWebDriveDefaultApp = QStringLiteral("C:\\Program Files\\WebDrive\\webdrive.exe");
inline const QString kWebDriveDefaultCmdApp = QStringLiteral("C:\\Program Files\\WebDrive\\wdcmd.exe");
// The suite's own replacement, in BinDir: it mounts sites with GIO and reads the temporary site's
// password from its standard input when given "/p:-".
inline const QString kOwnWebDriveProgram = QStringLiteral("svwebdrive");
// The program from the `WebDriveAppPath` setting, else the default when it exists, else the
// suite's own svwebdrive when it is in BinDir; empty when none is found (FTP operations then do
// nothing).
QString WebDriveAppPath();
// The same for the command-line tool (`WebDriveCmdAppPath`); kept, never run.
QString WebDriveCmdAppPath();

// "SVTempSite_" followed by the first five hexadecimal digits of the MD5 digest of the job's
// GUID text.
QString WebDriveTempSiteName(const QString &jobGuid);

// Arguments of the program (the program itself is WebDriveAppPath()); each quoted part of the
// Windows command lines is one argument.
// Mount a site defined in WebDrive: /s:<site> /d:<letter>.
QStringList WebDriveMountSiteArgs(const QString &site, QChar letter);
// Mount a temporary site: /s:<site> /u:<user> /p:<password> /pr:0 /url:<server> /d:<letter>
// /nosaveuserinfo. The password is part of the command line, the way WebDrive takes it.
QStringList WebDriveMountTempSiteArgs(const QString &site, const QString &user, const QString &password,
                                      const QString &server, QChar letter);
// Unmount: <letter>: /d.
QStringList WebDriveUnmountArgs(QChar letter);

// Exit code 1 means the mount failed; every other code is success.
inline bool WebDriveMountFailed(int exitCode)
{
    return exitCode == 1;
}

} // namespace sv::shared
