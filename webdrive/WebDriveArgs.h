#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// The command lines svwebdrive accepts:
//   mount a defined site:   /s:<site> /d:<letter>
//   mount a temporary site: /s:<site> /u:<user> /p:<password> /pr:0 /url:<address> /d:<letter>
//                           [/nosaveuserinfo]
//   unmount:                <letter>: /d
// Switch names are read without regard to case; a value may come wrapped in double quotes, as a
// Windows-style command line leaves it. The password "-" means: read it from standard input, so
// that it never shows in the process list.
namespace sv::webdrive {

enum class CommandKind
{
    MountDefinedSite,
    MountTemporarySite,
    Unmount
};

struct WebDriveCommand
{
    CommandKind kind = CommandKind::MountDefinedSite;
    QString site;
    QString user;
    QString password;
    bool passwordFromInput = false;
    QString address;
    QChar letter; // upper case
    bool saveUserInfo = true;
};

// Empty on success, else a French text saying what is wrong with the command line.
[[nodiscard]] QString parseCommandLine(const QStringList &args, WebDriveCommand *command);

} // namespace sv::webdrive
