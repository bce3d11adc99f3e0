// qmsv: sends a copy report by mail. svkernel starts it with the report written into a body file;
// the exit code is 0 when the server took the message, otherwise a French message goes to
// standard error and the code is 1 (command line), 2 (body file or password) or 3 (sending).

#include "mailer/MailMessage.h"
#include "mailer/MailerArgs.h"
#include "mailer/SmtpSender.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <cstdio>
#include <curl/curl.h>
#include <string>

using namespace sv::mailer;

namespace {

void fail(const QString &text)
{
    std::fprintf(stderr, "qmsv : %s\n", qUtf8Printable(text));
}

// The first line of standard input, without its line break.
bool readPasswordLine(QString *password)
{
    std::string line;
    int ch;
    while ((ch = std::fgetc(stdin)) != EOF && ch != '\n')
        line.push_back(static_cast<char>(ch));
    if (ch == EOF && line.empty() && std::ferror(stdin))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    *password = QString::fromStdString(line);
    std::fill(line.begin(), line.end(), '\0');
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MailerArgs args;
    const QString error = parseArguments(QCoreApplication::arguments().mid(1), &args);
    if (!error.isEmpty()) {
        fail(error);
        std::fprintf(stderr, "%s\n", qUtf8Printable(usageText()));
        return 1;
    }
    if (args.passwordFromStdin && !readPasswordLine(&args.password)) {
        fail(QStringLiteral("Impossible de lire le mot de passe sur l'entrée standard."));
        return 2;
    }

    QFile bodyFile(args.bodyFile);
    if (!bodyFile.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Impossible de lire le fichier du message \"%1\" : %2")
                 .arg(args.bodyFile, bodyFile.errorString()));
        return 2;
    }
    const QString body = decodeBody(bodyFile.readAll());
    bodyFile.close();

    curl_global_init(CURL_GLOBAL_DEFAULT);
    const QString sendError = sendMessage(args, buildMessage(args, body, QDateTime::currentDateTime()));
    curl_global_cleanup();
    if (!sendError.isEmpty()) {
        fail(sendError);
        return 3;
    }
    return 0;
}
