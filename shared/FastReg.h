#pragma once

#include <QString>

namespace sv::shared {

// Keys of the suite in the current user's hive.
inline const QString kSarvioKey = QStringLiteral("Software\\Oskane\\Sarvio\\4.0");
inline const QString kConfigKey = QStringLiteral("Software\\Oskane\\Sarvio\\4.0\\Config");
inline const QString kSetupKey = QStringLiteral("Software\\Oskane\\Sarvio\\4.0\\Setup");
inline const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
inline const QString kShellFoldersKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders\\");
inline const QString kTrayRunValue = QStringLiteral("Sv4TrayApp");

// The settings store. Every operation opens the hive, works on the current user's root and
// closes it again, so several programs share the values without holding anything open.
//
// Reading a missing boolean or integer stores the default (so the Config key lists every such
// value a program has asked for); reading a missing text stores nothing. Writes only touch the
// hive when the value is missing or different.
QString RegReadString(const QString &key, const QString &name, const QString &def);
bool RegWriteString(const QString &key, const QString &name, const QString &value);
bool RegReadBool(const QString &key, const QString &name, bool def);
bool RegWriteBool(const QString &key, const QString &name, bool value);
int RegReadInteger(const QString &key, const QString &name, int def);
bool RegWriteInteger(const QString &key, const QString &name, int value);
bool RegValueExists(const QString &key, const QString &name);
// Deletes the value when present; true when it is absent afterwards.
bool RegDeleteValue(const QString &key, const QString &name);

// One settings value of the Config key with the default every program uses for it.
struct BoolSetting
{
    const char *name;
    bool def;
};
struct IntSetting
{
    const char *name;
    int def;
};
struct TextSetting
{
    const char *name;
    const char *def; // UTF-8
};

bool readSetting(const BoolSetting &s);
int readSetting(const IntSetting &s);
QString readSetting(const TextSetting &s);
bool writeSetting(const BoolSetting &s, bool value);
bool writeSetting(const IntSetting &s, int value);
bool writeSetting(const TextSetting &s, const QString &value);
// Reads with another default than the usual one (the tray's automation method reads
// SchActive with false).
bool readSetting(const BoolSetting &s, bool def);

namespace Setting {
inline constexpr BoolSetting SchActive{"SchActive", true};
inline constexpr BoolSetting MaskBalloons{"MaskBalloons", true};
inline constexpr BoolSetting ClassicBalloons{"ClassicBalloons", true};
inline constexpr BoolSetting ShowIcons{"ShowIcons", true};
inline constexpr BoolSetting ShowCloseDialog{"ShowCloseDialog", true};
inline constexpr BoolSetting ShowWarnDlgOnCC{"ShowWarnDlgOnCC", true};
inline constexpr TextSetting DefaultOnwer{"DefaultOnwer", ""};
inline constexpr BoolSetting CheckSources{"CheckSources", true};
inline constexpr BoolSetting ShowStartPoints{"ShowStartPoints", true};
inline constexpr BoolSetting AutoShowWarn{"AutoShowWarn", true};
inline constexpr BoolSetting UseSound{"UseSound", true};
inline constexpr TextSetting SndFinishedOK{"SndFinishedOK", ""};
inline constexpr TextSetting SndFinishedErr{"SndFinishedErr", ""};
inline constexpr TextSetting SndPopupMsg{"SndPopupMsg", ""};
inline constexpr BoolSetting HotLinks{"HotLinks", false};
inline constexpr TextSetting LinkFldColor{"LinkFldColor", "$00FF2424"};
inline constexpr TextSetting LinkActColor{"LinkActColor", "$007A5952"};
inline constexpr BoolSetting MaximizeOnStartup{"MaximizeOnStartup", true};
inline constexpr BoolSetting WarnOnDeleteReport{"WarnOnDeleteReport", true};
inline constexpr BoolSetting SystemHourGlassCursor{"SystemHourGlassCursor", true};
inline constexpr IntSetting GroupListHeight{"GroupListHeight", 100};
inline constexpr IntSetting LastGroupExecState{"LastGroupExecState", 0};
inline constexpr IntSetting ReportFontHeight{"ReportFontHeight", 8};
inline constexpr IntSetting MainWinHandle{"MainWinHandle", 0};
inline constexpr IntSetting TrayAppHandle{"TrayAppHandle", 0};
inline constexpr TextSetting SwapData{"SwapData", ""};
inline constexpr TextSetting SwapRptZone{"SwapRptZone", ""};
inline constexpr TextSetting CriticalGroupPath{"CriticalGroupPath", ""};
inline constexpr TextSetting WebDriveAppPath{"WebDriveAppPath", ""};
inline constexpr TextSetting WebDriveCmdAppPath{"WebDriveCmdAppPath", ""};
inline constexpr BoolSetting WebDriveConfigured{"WebDriveConfigured", false};
inline constexpr BoolSetting DynExpand{"DynExpand", false};
inline constexpr BoolSetting ExpandInZipFileName{"ExpandInZipFileName", false};
inline constexpr BoolSetting RstLoadIcons{"RstLoadIcons", false};
inline constexpr BoolSetting RstLoadDescription{"RstLoadDescription", false};
inline constexpr IntSetting CancelFormTmr{"CancelFormTmr", 30};
// A mirror about to delete more than this percentage of the files of a source's backup (or all of
// them) asks first: an unplugged disc or an unmounted share looks like an emptied source.
inline constexpr IntSetting MirrorDeleteGuard{"MirrorDeleteGuard", 90};
inline constexpr TextSetting Q1Cmd{"Q1Cmd", "-h:\"%s\" -f:\"%s\" -t:\"%s\" -pt:\"%d\" -s:\"%s\" -ma:\"%s\""};
inline constexpr TextSetting Q2Cmd{"Q2Cmd", " -lg -usr:\"%s\" -pw:\"%s\" "};
inline constexpr BoolSetting UseProxy{"UseProxy", false};
inline constexpr TextSetting ProxyAddr{"ProxyAddr", ""};
inline constexpr TextSetting PPort{"PPort", "8080"};
inline constexpr TextSetting PUserName{"PUserName", ""};
// Scrambled with the profile key (see Scrambler.h).
inline constexpr TextSetting PPassword{"PPassword", ""};
inline constexpr BoolSetting PUseBasicAuth{"PUseBasicAuth", false};
inline constexpr TextSetting WebSiteAddress{"WebSiteAddress", "https://sarvio.example.org/"};
// The key that scrambles profile and proxy passwords. Every program must use the same value;
// files written with one value cannot be read with another.
inline constexpr TextSetting ProfileKey{
    "ProfileKey", "#Sv4\xc2\xa7k@Prf%\xc3\xa9~Lz&\xc3\xa7*Qm^\xc3\xa0$Rt(\xc3\xbc)Wn+8"};
} // namespace Setting

// The Setup key, written by the installer (or by hand) and only read by the programs.
namespace SetupValue {
inline const QString BinDir = QStringLiteral("BinDir");
inline const QString UserDir = QStringLiteral("UserDir");
inline const QString HelpDir = QStringLiteral("HelpDir");
} // namespace SetupValue

} // namespace sv::shared
