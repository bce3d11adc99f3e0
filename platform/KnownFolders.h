#pragma once

#include <QString>

namespace sv::platform {

// The shell special folders of Windows, by their CSIDL numbers, with their Linux meaning. The
// whole table lives in KnownFolders.cpp. Folders come back without a trailing "/" (as the
// shell gave them without a trailing "\"); an unknown number, or a folder that has no meaning
// on Linux, gives an empty text. Nothing is created.
namespace csidl {
inline constexpr int Desktop = 0x00;  // the desktop
inline constexpr int Programs = 0x02; // start menu programs: the user's .desktop launchers
inline constexpr int Personal = 0x05; // My Documents
inline constexpr int Favorites = 0x06;
inline constexpr int Startup = 0x07; // programs started at log-on: XDG autostart
inline constexpr int Recent = 0x08;
inline constexpr int SendTo = 0x09;
inline constexpr int StartMenu = 0x0B;
inline constexpr int MyMusic = 0x0D;
inline constexpr int MyVideo = 0x0E;
inline constexpr int DesktopDirectory = 0x10;
inline constexpr int Fonts = 0x14;
inline constexpr int Templates = 0x15;
inline constexpr int CommonStartMenu = 0x16;
inline constexpr int CommonPrograms = 0x17;
inline constexpr int CommonStartup = 0x18;
inline constexpr int CommonDesktopDirectory = 0x19;
inline constexpr int AppData = 0x1A;
inline constexpr int LocalAppData = 0x1C;
inline constexpr int CommonFavorites = 0x1F;
inline constexpr int InternetCache = 0x20;
inline constexpr int Cookies = 0x21;
inline constexpr int History = 0x22;
inline constexpr int CommonAppData = 0x23;
inline constexpr int Windows = 0x24;
inline constexpr int System = 0x25;
inline constexpr int ProgramFiles = 0x26;
inline constexpr int MyPictures = 0x27;
inline constexpr int Profile = 0x28;
inline constexpr int CommonDocuments = 0x2E;
inline constexpr int CdBurnArea = 0x3B;
// Flags that callers may add to a number (create, do not verify...) are ignored.
inline constexpr int FlagMask = 0xFF00;
} // namespace csidl

QString specialFolder(int csidl);

// One entry of the XDG user folders ($XDG_CONFIG_HOME/user-dirs.dirs), as `xdg-user-dir NAME`
// gives it: `name` is "DESKTOP", "DOCUMENTS", "MUSIC", "PICTURES", "VIDEOS", "TEMPLATES",
// "DOWNLOAD" or "PUBLICSHARE". An entry that is missing gives `fallback` under $HOME
// (the home folder itself when `fallback` is empty).
QString xdgUserDir(const QString &name, const QString &fallback = QString());

// My Documents: the XDG documents folder.
QString myDocuments();
// The "Windows folder": the folder of the system's own programs and data, "/usr" on Linux.
QString windowsDir();

} // namespace sv::platform
