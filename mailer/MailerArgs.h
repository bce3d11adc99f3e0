#pragma once

#include <QString>
#include <QStringList>

namespace sv::mailer {

// The command line of qmsv, as svkernel builds it:
//   -__ISSV_ -h:<server> -f:<sender> -t:<recipients> -pt:<port> -s:<subject> -ma:<mailer name>
//   [-lg -usr:<user> -pw:<password>] -bf:<body file>
// Each value follows its switch in the same argument. A value still wrapped in double quotes
// (a caller that quoted it for a Windows command line) loses one pair of them. "-pw:-" means
// that the password comes as the first line of standard input, so that it never shows in the
// process list.
struct MailerArgs
{
    bool fromSarvio = false; // -__ISSV_
    QString host;            // -h:
    QString from;            // -f:
    QString to;              // -t: one or several addresses separated by "," or ";"
    int port = 25;           // -pt:
    QString subject;         // -s:
    QString mailerName;      // -ma:
    bool login = false;      // -lg
    QString user;            // -usr:
    QString password;        // -pw:
    bool passwordFromStdin = false;
    QString bodyFile; // -bf:
};

// Reads the arguments (without the program name). An error text in French when an argument is
// unknown or a required value (server, recipient, body file) is missing; empty on success.
[[nodiscard]] QString parseArguments(const QStringList &args, MailerArgs *out);

// The usage text shown with an argument error.
QString usageText();

} // namespace sv::mailer
