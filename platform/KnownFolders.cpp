/*
 * Maps the Windows shell folder numbers and the XDG user folder names to Linux paths. The helpers
 * in the anonymous namespace find the home, configuration, data and cache folders through
 * QStandardPaths, and fall back to the usual dot-folders under the home folder when Qt gives no
 * writable location. xdgUserDir reads user-dirs.dirs from the configuration folder on every call,
 * so nothing is cached and an edit to that file is seen at the next call. specialFolder strips the
 * flag bits from the number and sends it either to one of these lookups or to a fixed machine-wide
 * path.
 */
#include "KnownFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace sv::platform {

namespace {

QString home()
{
    // cleanPath drops a trailing "/" and doubled separators, so callers can append "/name" and get
    // exactly one separator.
    return QDir::cleanPath(QDir::homePath());
}

QString writable(QStandardPaths::StandardLocation location, const QString &fallbackBelowHome)
{
    // An empty location means Qt found none. Example: with home "/home/u" and no config location,
    // configHome() gives "/home/u/.config".
    const QString path = QStandardPaths::writableLocation(location);
    return QDir::cleanPath(path.isEmpty() ? home() + QLatin1Char('/') + fallbackBelowHome : path);
}

QString configHome()
{
    return writable(QStandardPaths::GenericConfigLocation, QStringLiteral(".config"));
}

QString dataHome()
{
    return writable(QStandardPaths::GenericDataLocation, QStringLiteral(".local/share"));
}

QString cacheHome()
{
    return writable(QStandardPaths::GenericCacheLocation, QStringLiteral(".cache"));
}

} // namespace

QString xdgUserDir(const QString &name, const QString &fallback)
{
    // user-dirs.dirs is a shell fragment, but its format is fixed: XDG_<NAME>_DIR="value" where
    // value is "$HOME/relative" or an absolute path; no other expansion is allowed.
    QFile file(configHome() + QStringLiteral("/user-dirs.dirs"));
    // The name is upper-cased before the lookup, so "documents" searches for XDG_DOCUMENTS_DIR.
    const QString wanted = QStringLiteral("XDG_%1_DIR").arg(name.toUpper());
    // Text mode turns CRLF into "\n" before the split. A missing or unreadable file goes straight
    // to the fallback below.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (const QString &raw : lines) {
            const QString line = raw.trimmed();
            if (line.startsWith(QLatin1Char('#')))
                continue;
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // eq <= 0 rejects a line with no "=" and a line that starts with "=". The key is
            // compared exactly after trimming, and the first matching line with a usable value
            // wins.
            if (eq <= 0 || line.left(eq).trimmed() != wanted)
                continue;
            QString value = line.mid(eq + 1).trimmed();
            // Quotes are removed only when both ends carry one; the size check keeps a lone '"'
            // from counting as both the opening and the closing quote.
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
            // "$HOME/Music" becomes the home folder followed by "/Music". A value that is neither
            // under $HOME nor absolute skips this line, and the search goes on with the next one.
            if (value.startsWith(QLatin1String("$HOME")))
                value = home() + value.mid(5);
            else if (!value.startsWith(QLatin1Char('/')))
                continue;
            return QDir::cleanPath(value);
        }
    }
    // Example: with fallback "Documents" and home "/home/u" the result is "/home/u/Documents". An
    // empty fallback gives the home folder itself. No folder is created.
    return fallback.isEmpty() ? home() : QDir::cleanPath(home() + QLatin1Char('/') + fallback);
}

QString myDocuments()
{
    return xdgUserDir(QStringLiteral("DOCUMENTS"), QStringLiteral("Documents"));
}

QString windowsDir()
{
    return QStringLiteral("/usr");
}

QString specialFolder(int id)
{
    // The mask removes the flag bits, so 0x8005 (Personal with a flag added) is looked up as 0x05.
    switch (id & ~csidl::FlagMask) {
    case csidl::Desktop:
    case csidl::DesktopDirectory:
        return xdgUserDir(QStringLiteral("DESKTOP"), QStringLiteral("Desktop"));
    case csidl::Personal:
        return myDocuments();
    case csidl::MyMusic:
        return xdgUserDir(QStringLiteral("MUSIC"), QStringLiteral("Music"));
    case csidl::MyVideo:
        return xdgUserDir(QStringLiteral("VIDEOS"), QStringLiteral("Videos"));
    case csidl::MyPictures:
        return xdgUserDir(QStringLiteral("PICTURES"), QStringLiteral("Pictures"));
    case csidl::Templates:
        return xdgUserDir(QStringLiteral("TEMPLATES"), QStringLiteral("Templates"));
    case csidl::Profile:
        return home();
    // Roaming settings are the configuration folder; machine-local data the data folder.
    case csidl::AppData:
        return configHome();
    case csidl::LocalAppData:
        return dataHome();
    case csidl::InternetCache:
        return cacheHome();
    case csidl::Startup:
        return configHome() + QStringLiteral("/autostart");
    case csidl::StartMenu:
    case csidl::Programs:
        return dataHome() + QStringLiteral("/applications");
    case csidl::Fonts:
        return dataHome() + QStringLiteral("/fonts");
    case csidl::Recent:
        return dataHome() + QStringLiteral("/RecentDocuments");
    // No desktop standard for these: folders of their own under the data folder keep what a
    // job stores there apart from everything else.
    case csidl::Favorites:
        return dataHome() + QStringLiteral("/Favorites");
    case csidl::SendTo:
        return dataHome() + QStringLiteral("/SendTo");
    case csidl::Cookies:
        return dataHome() + QStringLiteral("/Cookies");
    case csidl::History:
        return dataHome() + QStringLiteral("/History");
    case csidl::CdBurnArea:
        return dataHome() + QStringLiteral("/Sarvio/Burn");
    // Machine-wide folders.
    case csidl::CommonStartMenu:
    case csidl::CommonPrograms:
        return QStringLiteral("/usr/share/applications");
    case csidl::CommonStartup:
        return QStringLiteral("/etc/xdg/autostart");
    case csidl::CommonAppData:
        return QStringLiteral("/var/lib");
    case csidl::Windows:
        return windowsDir();
    case csidl::System:
        return QStringLiteral("/usr/bin");
    case csidl::ProgramFiles:
        return QStringLiteral("/opt");
    default:
        // Common desktop, common favourites, common documents and unknown numbers.
        return QString();
    }
}

} // namespace sv::platform
