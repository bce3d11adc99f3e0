/*
 * Mails a copy report through the qmsv program in BinDir. mailReport frames the lines and writes
 * them to a temporary file. It then builds the command with buildMailCommand, which fills the
 * setting templates through formatTemplateArguments, and runs the mailer while polling the event
 * loop. The mailer's standard error is read in pieces as it arrives, echoed to the engine's own
 * standard error, and kept so mailerFailure can pull out the mailer's own message.
 */
#include "ReportMail.h"

#include "CopyReport.h"
#include "DuvarelRec.h"
#include "EngineUi.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <cstdio>

namespace sv::engine {

namespace {

const QString kMailHeader =
    QStringLiteral("Ce message est envoyé par le service de gestion des rapports d'Sarvio");
const QString kMailFooter = QStringLiteral("Sarvio 4, logiciel de sauvegarde d'Oskane");

// How often the engine looks whether the mailer has ended; the interface runs in between.
constexpr int kPollMs = 200;

} // namespace

QStringList frameReportForMail(const QStringList &lines)
{
    QStringList framed;
    // Four lines come before the report and four after it.
    framed.reserve(lines.size() + 8);
    framed << CopyReport::kStars << kMailHeader << CopyReport::kStars << QString();
    framed << lines;
    framed << QString() << QString() << CopyReport::kStars << kMailFooter;
    return framed;
}

QStringList formatTemplateArguments(const QString &templ, const QStringList &values)
{
    // Splitting comes before substitution, so a value holding blanks or quotes stays inside one
    // argument.
    QStringList args = QProcess::splitCommand(templ);
    qsizetype next = 0;
    for (QString &arg : args) {
        QString out;
        out.reserve(arg.size());
        for (qsizetype i = 0; i < arg.size(); ++i) {
            const QChar c = arg.at(i);
            // A '%' at the end of an argument, or followed by any other character, is copied as it
            // is.
            if (c == QLatin1Char('%') && i + 1 < arg.size()) {
                const QChar f = arg.at(i + 1);
                if (f == QLatin1Char('%')) {
                    out += QLatin1Char('%');
                    ++i;
                    continue;
                }
                if (f == QLatin1Char('s') || f == QLatin1Char('d')) {
                    // The count runs across arguments: '-s:%s -f:%s' with {A, B} gives '-s:A' and
                    // '-f:B'. Placeholders beyond the values become empty.
                    if (next < values.size())
                        out += values.at(next);
                    ++next;
                    ++i;
                    continue;
                }
            }
            out += c;
        }
        arg = out;
    }
    return args;
}

MailCommand buildMailCommand(const TReportMailInfo &mail, const QString &bodyFile, const QString &binDir)
{
    MailCommand command;
    command.program = binDir + kMailerProgram;
    // A blank sender or subject takes its default; a subject that is not blank is kept untrimmed.
    const QString sender = mail.sender.trimmed().isEmpty() ? kDefaultMailSender : mail.sender.trimmed();
    const QString subject = mail.subject.trimmed().isEmpty() ? kDefaultMailSubject : mail.subject;
    command.args << QStringLiteral("-__ISSV_");
    command.args << formatTemplateArguments(
        shared::readSetting(shared::Setting::Q1Cmd),
        {mail.server, sender, mail.recipient, QString::number(mail.port), subject, kMailerName});
    if (mail.useAuth) {
        command.args << formatTemplateArguments(shared::readSetting(shared::Setting::Q2Cmd),
                                                {mail.user, kPasswordFromStdin});
        // The line feed ends the line that the mailer reads from standard input.
        command.input = mail.password.toUtf8() + '\n';
    }
    command.args << QStringLiteral("-bf:") + bodyFile;
    return command;
}

QString mailerFailure(int exitCode, const QByteArray &errorOutput)
{
    const QString prefix = kMailerProgram + QStringLiteral(" : ");
    QStringList messages;
    // Example: the line "qmsv : Auth failed\r" gives "Auth failed"; the trim also removes a
    // trailing carriage return.
    for (const QString &line : QString::fromUtf8(errorOutput).split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            messages << line.mid(prefix.size()).trimmed();
    }
    if (!messages.isEmpty())
        return messages.join(QLatin1Char(' '));
    return QStringLiteral("le programme d'envoi a échoué (code %1).").arg(exitCode);
}

QString mailReport(QStringList &lines, const TReportMailInfo &mail, EngineUi &ui)
{
    const QString binDir = shared::GetBinDir();
    const QFileInfo mailer(binDir + kMailerProgram);
    // This returns before framing, so `lines` stay as they were and no wait window is shown.
    if (!mailer.isFile() || !mailer.isExecutable()) {
        ui.errorBox(kMailerMissing);
        return QStringLiteral("l'application d'envoi de mails est introuvable.");
    }

    // `lines` hold the framed text from here on, even when sending fails below.
    lines = frameReportForMail(lines);

    // The body file is removed when this object goes, whatever happens below.
    const QString noBody = QStringLiteral("impossible d'écrire le message dans le dossier temporaire.");
    // QTemporaryFile replaces the XXXXXX with unique characters.
    QTemporaryFile body(QDir::tempPath() + QStringLiteral("/SarXXXXXX.txt"));
    if (!body.open())
        return noBody;
    bool written = true;
    for (const QString &line : std::as_const(lines)) {
        const QByteArray bytes = line.toUtf8() + "\r\n";
        if (body.write(bytes) != bytes.size()) {
            written = false;
            break;
        }
    }
    // The flush is checked so that a full disk is reported here rather than by the mailer.
    if (!written || !body.flush())
        return noBody;
    // Closing does not delete the file: it stays for the mailer until `body` is destroyed.
    body.close();

    const MailCommand command = buildMailCommand(mail, body.fileName(), binDir);
    ui.showWait(WaitKind::MailReport);
    QProcess process;
    // Its messages are kept to tell why a mail failed, and still shown on the engine's own
    // standard error as they come.
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    QByteArray errorOutput;
    const auto drain = [&process, &errorOutput] {
        const QByteArray chunk = process.readAllStandardError();
        std::fwrite(chunk.constData(), 1, static_cast<size_t>(chunk.size()), stderr);
        // Only the mailer's few lines of messages matter; a runaway output is not kept whole.
        if (errorOutput.size() < 64 * 1024)
            errorOutput += chunk;
    };
    // Using the process as the context ends the connection together with the process.
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, drain);
    QString failure;
    process.start(command.program, command.args);
    if (process.waitForStarted()) {
        if (!command.input.isEmpty())
            process.write(command.input);
        // Closing the input lets the mailer see the end of its standard input, with or without a
        // password.
        process.closeWriteChannel();
        // waitForFinished returns false on each timeout; events are handled in between until the
        // process is no longer running.
        while (process.state() != QProcess::NotRunning && !process.waitForFinished(kPollMs))
            QCoreApplication::processEvents();
        // This picks up whatever was written after the last readyRead signal.
        drain();
        if (process.exitStatus() != QProcess::NormalExit)
            failure = QStringLiteral("le programme d'envoi s'est arrêté brutalement.");
        else if (process.exitCode() != 0)
            failure = mailerFailure(process.exitCode(), errorOutput);
    } else {
        failure = process.errorString();
        std::fprintf(stderr, "%s\n", qUtf8Printable(failure));
    }
    // Every path after showWait reaches this line.
    ui.hideWait();
    return failure;
}

} // namespace sv::engine
