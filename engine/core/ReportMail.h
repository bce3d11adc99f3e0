#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sv::engine {

class EngineUi;
struct TReportMailInfo;

// Mailing the copy report through the suite's mailer `qmsv`, which lies in the installation
// folder (BinDir). The command line comes from the templates of the settings Q1Cmd and Q2Cmd.
//
// The templates are split into arguments first and the values put into the pieces afterwards,
// so a value (a subject holding quotes, a server name with blanks) always stays inside its own
// argument and never adds one; no shell is involved.
//
// The password never appears on the command line, where every user of the machine could read it
// in the process list: its placeholder becomes "-" ("-pw:-") and the password is written to the
// mailer's standard input, which qmsv reads when it finds "-pw:-". qmsv still accepts
// "-pw:VALUE" for callers of its own.

// The mailer's file name in BinDir.
inline const QString kMailerProgram = QStringLiteral("qmsv");
// The no-reply sender used when the job's sender is blank.
inline const QString kDefaultMailSender = QStringLiteral("no-reply@sarvio.invalid");
inline const QString kDefaultMailSubject = QStringLiteral("[Sarvio] Rapport de copie");
inline const QString kMailerName = QStringLiteral("Qmail For SV4");
inline const QString kMailerMissing = QStringLiteral(
    "Impossible de trouver l'application d'envoi de mails pour \r\nSarvio.\r\nTentez de réinstaller le "
    "logiciel pour corriger le problème.");
// What the mailer finds on "-pw:" when the password comes on its standard input.
inline const QString kPasswordFromStdin = QStringLiteral("-");

struct MailCommand
{
    QString program;  // BinDir + "qmsv"
    QStringList args; // "-__ISSV_", the template arguments, "-bf:<body file>"
    QByteArray input; // written to the mailer's standard input (the password and a line feed)
};

// Frames the report for mailing: the header naming the report service before it, two line
// breaks, a line of asterisks and the footer after it.
QStringList frameReportForMail(const QStringList &lines);

// The mailer's command for one report. `binDir` ends with "/".
MailCommand buildMailCommand(const TReportMailInfo &mail, const QString &bodyFile, const QString &binDir);

// Replaces every printf-style placeholder (%s, %d) of `templ`, in order, with `values`, after
// splitting the template into arguments as a command line is split (double quotes group).
// "%%" stands for "%".
QStringList formatTemplateArguments(const QString &templ, const QStringList &values);

// Mails the report: frames `lines` (which then hold the framed text, so the report shown
// afterwards is the one mailed), writes them into a temporary file, starts qmsv with the wait
// window up, waits for it while the interface keeps running, then deletes the temporary file in
// every case. A missing qmsv gives its error box and nothing is sent. Returns why the mail was not
// sent (the mailer's own French message when it failed), empty when the mailer took it to the
// server; the mailer's messages also go to the engine's standard error.
[[nodiscard]] QString mailReport(QStringList &lines, const TReportMailInfo &mail, EngineUi &ui);

// Why the mailer failed, from its exit code and what it wrote on its standard error: its own
// message ("qmsv : ..." lines) when there is one.
QString mailerFailure(int exitCode, const QByteArray &errorOutput);

} // namespace sv::engine
