/*
 * Reads and writes mail and FTP profile files through platform::IniFile. The type key in section
 * ConfigType separates the two kinds, and every other value goes in section Data. A password is
 * stored twice: scrambled with profileKey() through encodeStoredPassword, and as the MD5 digest of
 * its plain text in PassVfy. Reading first checks that the file exists and has the expected type.
 * It then unscrambles the password and compares it with that digest, so a profile read with a
 * different profile key gets an emptied password rather than a wrong one.
 */
#include "ProfileFile.h"

#include "Scrambler.h"
#include "platform/IniFile.h"

#include <QFileInfo>

namespace sv::shared {

using platform::IniFile;

namespace {
const QString kTypeSection = QStringLiteral("ConfigType");
const QString kTypeKey = QStringLiteral("Type");
const QString kData = QStringLiteral("Data");

// A path that is not a regular file, such as a folder, counts as Missing. The type text is
// compared trimmed and without regard to case.
ProfileLoad checkFile(const IniFile &ini, ProfileType expected)
{
    if (!QFileInfo(ini.path()).isFile())
        return ProfileLoad::Missing;
    if (!CheckConfigType(ini.readString(kTypeSection, kTypeKey), profileTypeName(expected)))
        return ProfileLoad::WrongType;
    return ProfileLoad::Ok;
}

// The digest is taken from the plain text, not the scrambled form, so it still checks the password
// after unscrambling with whatever key is current.
void writePassword(IniFile &ini, const QString &plain)
{
    ini.writeString(kData, QStringLiteral("Password"), encodeStoredPassword(plain, profileKey()));
    ini.writeString(kData, QStringLiteral("PassVfy"), Md5Hex(plain));
}
} // namespace

QString profileTypeName(ProfileType type)
{
    // Any type other than Mail gives "ftpdata".
    return type == ProfileType::Mail ? QStringLiteral("maildata") : QStringLiteral("ftpdata");
}

bool CheckConfigType(const QString &found, const QString &expected)
{
    return found.trimmed().compare(expected.trimmed(), Qt::CaseInsensitive) == 0;
}

bool writeMailProfile(const QString &path, const MailProfile &p, QString *error)
{
    IniFile ini(path);
    ini.writeString(kTypeSection, kTypeKey, profileTypeName(ProfileType::Mail));
    ini.writeString(kData, QStringLiteral("Sender"), p.sender);
    ini.writeString(kData, QStringLiteral("Recipients"), p.recipients);
    ini.writeString(kData, QStringLiteral("Server"), p.server);
    ini.writeString(kData, QStringLiteral("Port"), p.port);
    ini.writeString(kData, QStringLiteral("Subject"), p.subject);
    ini.writeBool(kData, QStringLiteral("UseAuth"), p.useAuth);
    // Without authentication, Login, Password and PassVfy are not written, so values left from an
    // earlier save of the same file stay in it.
    if (p.useAuth) {
        ini.writeString(kData, QStringLiteral("Login"), p.login);
        writePassword(ini, p.password);
    }
    // Nothing reaches the disk until save; a failure is reported only here, through `error`.
    return ini.save(error);
}

bool writeFtpProfile(const QString &path, const FtpProfile &p, QString *error)
{
    IniFile ini(path);
    ini.writeString(kTypeSection, kTypeKey, profileTypeName(ProfileType::Ftp));
    ini.writeString(kData, QStringLiteral("Server"), p.server);
    ini.writeInteger(kData, QStringLiteral("Method"), p.method);
    ini.writeString(kData, QStringLiteral("BackupDir"), p.backupDir);
    ini.writeString(kData, QStringLiteral("DiskName"), p.diskName);
    ini.writeString(kData, QStringLiteral("User"), p.user);
    // FTP profiles have no authentication switch, so the password and its digest are always
    // written, even when empty.
    writePassword(ini, p.password);
    return ini.save(error);
}

ProfileLoadInfo readMailProfile(const QString &path, MailProfile *profile)
{
    const IniFile ini(path);
    ProfileLoadInfo info;
    info.result = checkFile(ini, ProfileType::Mail);
    if (info.result != ProfileLoad::Ok)
        return info;
    // Filled in a local copy and handed out only at the end, so `profile` stays untouched on
    // Missing or WrongType.
    MailProfile p;
    p.sender = ini.readString(kData, QStringLiteral("Sender"));
    p.recipients = ini.readString(kData, QStringLiteral("Recipients"));
    p.server = ini.readString(kData, QStringLiteral("Server"));
    p.subject = ini.readString(kData, QStringLiteral("Subject"));
    // The port is read as an integer with 25 as the default and turned back into text, so the
    // struct always holds digits.
    p.port = QString::number(ini.readInteger(kData, QStringLiteral("Port"), 25));
    p.useAuth = ini.readBool(kData, QStringLiteral("UseAuth"), false);
    if (p.useAuth) {
        p.login = ini.readString(kData, QStringLiteral("Login"));
        // Unscrambled with the current profile key; a file written under another key gives other
        // text, which the digest test below catches.
        p.password = decodeStoredPassword(ini.readString(kData, QStringLiteral("Password")), profileKey());
        // Older files may lack the digest; a digest that is there must match.
        if (ini.valueExists(kData, QStringLiteral("PassVfy")) &&
            ini.readString(kData, QStringLiteral("PassVfy"))
                    .trimmed()
                    .compare(Md5Hex(p.password), Qt::CaseInsensitive) != 0) {
            // A mismatch empties the password but still returns the other settings, with
            // passwordRejected set for the caller.
            p.password.clear();
            info.passwordRejected = true;
        }
    }
    // A null `profile` is allowed, in which case only the result and the rejection flag are
    // reported.
    if (profile)
        *profile = p;
    return info;
}

ProfileLoadInfo readFtpProfile(const QString &path, FtpProfile *profile)
{
    const IniFile ini(path);
    ProfileLoadInfo info;
    info.result = checkFile(ini, ProfileType::Ftp);
    if (info.result != ProfileLoad::Ok)
        return info;
    FtpProfile p;
    p.server = ini.readString(kData, QStringLiteral("Server"));
    p.method = ini.readInteger(kData, QStringLiteral("Method"), 0);
    p.backupDir = ini.readString(kData, QStringLiteral("BackupDir"));
    p.user = ini.readString(kData, QStringLiteral("User"));
    // "X" is used when the file has no DiskName, matching the struct's default.
    p.diskName = ini.readString(kData, QStringLiteral("DiskName"), QStringLiteral("X"));
    p.password = decodeStoredPassword(ini.readString(kData, QStringLiteral("Password")), profileKey());
    // Unlike the mail profile, there is no presence check, so the password must match the PassVfy
    // value as read.
    if (ini.readString(kData, QStringLiteral("PassVfy"))
            .trimmed()
            .compare(Md5Hex(p.password), Qt::CaseInsensitive) != 0) {
        p.password.clear();
        info.passwordRejected = true;
    }
    if (profile)
        *profile = p;
    return info;
}

} // namespace sv::shared
