// svwebdrive: presents an FTP, FTPS or SFTP site as a drive letter of the suite. svkernel starts
// it around runs whose target is such a site. Exit code 0 on success; 1 on any failure, with a
// French text on standard error.

#include "webdrive/WebDriveArgs.h"
#include "webdrive/WebDriveTool.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>

using namespace sv::webdrive;

namespace {

void fail(const QString &text)
{
    std::fprintf(stderr, "svwebdrive : %s\n", qUtf8Printable(text));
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

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("svwebdrive"));

    WebDriveCommand command;
    QString error = parseCommandLine(app.arguments().mid(1), &command);
    if (!error.isEmpty()) {
        fail(error);
        return 1;
    }
    if (command.passwordFromInput && !readPasswordLine(&command.password)) {
        fail(QStringLiteral("Le mot de passe n'a pas pu être lu sur l'entrée standard."));
        return 1;
    }
    const int code = runCommand(command, &error);
    if (code != 0)
        fail(error);
    return code;
}
