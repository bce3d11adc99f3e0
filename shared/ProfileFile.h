#pragma once

#include <QString>

// Mail and FTP profiles (".svc"): the settings of the editor's mail and FTP dialogs saved to a
// file and loaded back. Passwords are scrambled with the profile key and accompanied by the
// digest of the plain password (`PassVfy`).
namespace sv::shared {

enum class ProfileType
{
    Mail,
    Ftp
};

// "maildata", "ftpdata": `ConfigType`/`Type` of the file.
QString profileTypeName(ProfileType type);

// True when the type read from a file equals the expected one (both trimmed, without regard to
// case). The dialogs show Txt::ConfigTypeMismatch when it is false (widgets/SharedWidgets.h
// shows it for them).
bool CheckConfigType(const QString &found, const QString &expected);

struct MailProfile
{
    QString sender;
    QString recipients;
    QString server;
    QString port = QStringLiteral("25"); // as typed; read back as an integer
    QString subject;
    bool useAuth = false;
    QString login;    // kept only with useAuth
    QString password; // plain; kept only with useAuth
};

struct FtpProfile
{
    QString server;
    int method = 0; // index of the method list (0, WebDrive); the dialog does not load it back
    QString backupDir;
    QString diskName = QStringLiteral("X");
    QString user;
    QString password; // plain
};

enum class ProfileLoad
{
    Ok,
    Missing,   // no such file
    WrongType, // a profile of the other kind, or not a profile
};

struct ProfileLoadInfo
{
    ProfileLoad result = ProfileLoad::Ok;
    // The stored digest did not match the unscrambled password, which was emptied (another
    // profile key, or a file changed by hand).
    bool passwordRejected = false;
};

// Writes into the file (existing keys that this save does not write keep their values). False
// with a French text in `error` when the file cannot be written.
[[nodiscard]] bool writeMailProfile(const QString &path, const MailProfile &profile,
                                    QString *error = nullptr);
[[nodiscard]] bool writeFtpProfile(const QString &path, const FtpProfile &profile, QString *error = nullptr);

// Loads a profile when its type is the expected one; otherwise `profile` is left untouched.
// A mail profile's password is checked against `PassVfy` when the file holds one; an FTP
// profile's always is.
ProfileLoadInfo readMailProfile(const QString &path, MailProfile *profile);
ProfileLoadInfo readFtpProfile(const QString &path, FtpProfile *profile);

} // namespace sv::shared
