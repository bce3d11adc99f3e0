#include "editor/EditorCall.h"

#include "platform/DBusHelpers.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"

#include <QDir>
#include <QFileInfo>
#include <pwd.h>
#include <unistd.h>

namespace sv::editor {

namespace {

bool isSwitch(const QString &argument, const char *name)
{
    if (argument.size() < 2 || (argument.at(0) != QLatin1Char('/') && argument.at(0) != QLatin1Char('-')))
        return false;
    return argument.mid(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

EditorCommandLine parseEditorCommandLine(const QStringList &arguments)
{
    EditorCommandLine line;
    const QString first = arguments.value(0);
    const QString second = arguments.value(1);

    if (isSwitch(first, "CreateCopy")) {
        line.job.mode = TJobEditorCall::CreateInFolder;
        line.job.folder = second.isEmpty() ? shared::GetCopiesDir() : second;
    } else if (isSwitch(first, "CreateGroup")) {
        line.kind = EditorCommandLine::Group;
        line.fromNothing = false;
        line.group.folder = second.isEmpty() ? shared::GetCopiesDir() : second;
    } else if (isSwitch(second, "EditCopy")) {
        line.fromNothing = false;
        line.job.mode = TJobEditorCall::EditFile;
        line.job.file = shared::ResolveCopyPath(first);
        if (!fileExists(line.job.file))
            line.missingFile = first;
    } else if (isSwitch(second, "CreateFrom")) {
        line.fromNothing = false;
        line.job.mode = TJobEditorCall::CreateInFolder;
        line.templateFile = shared::ResolveCopyPath(first);
        line.job.folder = QFileInfo(line.templateFile).absolutePath();
        if (!fileExists(line.templateFile))
            line.missingFile = first;
    } else if (isSwitch(second, "EditGroup")) {
        line.kind = EditorCommandLine::Group;
        line.fromNothing = false;
        line.group.edit = true;
        line.group.file = shared::ResolveCopyPath(first);
        line.group.folder = QFileInfo(line.group.file).absolutePath();
        if (!fileExists(line.group.file))
            line.missingFile = first;
    }
    // Anything else (no parameter, or parameters that form none of the calls) creates a job and
    // asks for its file name at the end.

    // Creating in a folder that does not exist falls back to asking for the name.
    if (line.kind == EditorCommandLine::Job && line.job.mode == TJobEditorCall::CreateInFolder &&
        !QFileInfo(line.job.folder).isDir()) {
        line.job.mode = TJobEditorCall::AskFileName;
        line.job.folder.clear();
    }
    return line;
}

QString jobFileInFolder(const QString &folder, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QString();
    QString base = name;
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        base.truncate(dot);
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + base + QStringLiteral(".SV4");
}

void notifyConsoleOfSave()
{
    if (shared::readSetting(shared::Setting::MainWinHandle) == 0)
        return;
    platform::sendMessage(QLatin1String(platform::kConsoleInstanceName),
                          QLatin1String(platform::kConsoleInstancePath),
                          QLatin1String(platform::kMessageInterface), 10, 0);
}

QString currentUserName()
{
    if (const passwd *entry = getpwuid(getuid())) {
        // The comment field holds the full name first, then office and telephone after commas.
        const QString gecos =
            QString::fromLocal8Bit(entry->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
        if (!gecos.isEmpty())
            return gecos;
        const QString login = QString::fromLocal8Bit(entry->pw_name);
        if (!login.isEmpty())
            return login;
    }
    return qEnvironmentVariable("USER");
}

} // namespace sv::editor
