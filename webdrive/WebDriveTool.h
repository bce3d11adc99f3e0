#pragma once

#include "WebDriveArgs.h"

#include <QString>
#include <QUrl>

// svwebdrive's work: the sites kept under the connections key, mounting them with GIO (gvfs) and
// giving the mounted folder a drive letter in the suite's drive table.
namespace sv::webdrive {

// A site as kept under the connections key: `DriveName` (the letter), `Url`, `UserName` and
// `Password` (scrambled with the profile key).
struct SiteDefinition
{
    QChar letter;
    QString address;
    QString user;
    QString password;
};

[[nodiscard]] bool readSite(const QString &site, SiteDefinition *definition, QString *error);
// Writes the site's values; without `withUserInfo` the user and password are left out (and any
// stored ones removed).
[[nodiscard]] bool writeSite(const QString &site, const SiteDefinition &definition, bool withUserInfo,
                             QString *error);

// The address as GIO takes it: "ftp://" when no scheme is given; only ftp, ftps and sftp are
// taken. The user, when given, becomes part of the address. Invalid URL and a French text on
// refusal.
QUrl siteUrl(const QString &address, const QString &user, QString *error);

// Seconds a GIO call may take before it is given up (a server that accepts the connection and
// never answers): SVWEBDRIVE_TIMEOUT from the environment when it is a positive number, else 30.
int mountTimeoutSeconds();

// Mounts the site (the root of its server, the password answered on GIO's standard input) and
// maps `letter` to the site's folder. Empty on success, else a French text.
QString mountSite(const SiteDefinition &site, QChar letter);
// Unmounts the gvfs mount behind `letter` and takes the letter out of the drive table.
QString unmountLetter(QChar letter);

// Carries out a parsed command line; the exit code (1 on failure, with a French text in `error`).
int runCommand(const WebDriveCommand &command, QString *error);

} // namespace sv::webdrive
