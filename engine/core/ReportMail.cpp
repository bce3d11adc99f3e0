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
    framed.reserve(lines.size() + 8);
    framed << CopyReport::kStars << kMailHeader << CopyReport::kStars << QString();
    framed << lines;
    framed << QString() << QString() << CopyReport::kStars << kMailFooter;
    return framed;
}

QStringList formatTemplateArguments(const QString &templ, const QStringList &values)
{
    QStringList args = QProcess::splitCommand(templ);
    qsizetype next = 0;
    for (QString &arg : args) {
        QString out;
        out.reserve(arg.size());
        for (qsizetype i = 0; i < arg.size(); ++i) {
            const QChar c = arg.at(i);
            if (c == QLatin1Char('%') && i + 1 < arg.size()) {
                const QChar f = arg.at(i + 1);
                if (f == QLatin1Char('%')) {
                    out += QLatin1Char('%');
                    ++i;
                    continue;
                }
                if (f == QLatin1Char('s') || f == QLatin1Char('d')) {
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
    const QString sender = mail.sender.trimmed().isEmpty() ? kDefaultMailSender : mail.sender.trimmed();
    const QString subject = mail.subject.trimmed().isEmpty() ? kDefaultMailSubject : mail.subject;
    command.args << QStringLiteral("-__ISSV_");
    command.args << formatTemplateArguments(
        shared::readSetting(shared::Setting::Q1Cmd),
        {mail.server, sender, mail.recipient, QString::number(mail.port), subject, kMailerName});
    if (mail.useAuth) {
        command.args << formatTemplateArguments(shared::readSetting(shared::Setting::Q2Cmd),
                                                {mail.user, kPasswordFromStdin});
        command.input = mail.password.toUtf8() + '\n';
    }
    command.args << QStringLiteral("-bf:") + bodyFile;
    return command;
}

void mailReport(QStringList &lines, const TReportMailInfo &mail, EngineUi &ui)
{
    const QString binDir = shared::GetBinDir();
    const QFileInfo mailer(binDir + kMailerProgram);
    if (!mailer.isFile() || !mailer.isExecutable()) {
        ui.errorBox(kMailerMissing);
        return;
    }

    lines = frameReportForMail(lines);

    // The body file is removed when this object goes, whatever happens below.
    QTemporaryFile body(QDir::tempPath() + QStringLiteral("/SarXXXXXX.txt"));
    if (!body.open())
        return;
    bool written = true;
    for (const QString &line : std::as_const(lines)) {
        const QByteArray bytes = line.toUtf8() + "\r\n";
        if (body.write(bytes) != bytes.size()) {
            written = false;
            break;
        }
    }
    if (!written || !body.flush())
        return;
    body.close();

    const MailCommand command = buildMailCommand(mail, body.fileName(), binDir);
    ui.showWait(WaitKind::MailReport);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(command.program, command.args);
    if (process.waitForStarted()) {
        if (!command.input.isEmpty())
            process.write(command.input);
        process.closeWriteChannel();
        while (process.state() != QProcess::NotRunning && !process.waitForFinished(kPollMs))
            QCoreApplication::processEvents();
    } else {
        std::fprintf(stderr, "%s\n", qUtf8Printable(process.errorString()));
    }
    ui.hideWait();
}

} // namespace sv::engine
