#include "editor/EditorCall.h"

#include "platform/DBusHelpers.h"
#include "platform/FileNames.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sv::editor {

namespace {

bool isSwitch(const QString &argument, const char *name)
{
    if (argument.size() < 2 || (argument.at(0) != QLatin1Char('/') && argument.at(0) != QLatin1Char('-')))
        return false;
    return argument.mid(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Paths from the command line may hold any byte: they are tested through their bytes, never
// through Qt's file classes, which would lose the bytes that are not UTF-8.
bool statPath(const QString &path, mode_t type)
{
    if (path.isEmpty())
        return false;
    struct stat info = {};
    return ::stat(platform::encodeFileName(path).constData(), &info) == 0 && (info.st_mode & S_IFMT) == type;
}

bool fileExists(const QString &path)
{
    return statPath(path, S_IFREG);
}

bool folderExists(const QString &path)
{
    return statPath(path, S_IFDIR);
}

// A relative path is taken from the folder the program was started in, so that the wizard
// saves where the caller meant even if something changes the current folder later.
QString absolutePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return path;
    QByteArray cwd(4096, '\0');
    if (!::getcwd(cwd.data(), static_cast<size_t>(cwd.size())))
        return path;
    cwd.truncate(static_cast<int>(qstrlen(cwd.constData())));
    QString folder = platform::decodeFileName(cwd);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + path;
}

QString folderOf(const QString &file)
{
    const int slash = file.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : file.left(slash);
}

// The file a switch names: the copies-folder shorthand resolved, then made absolute.
QString fileArgument(const QString &argument)
{
    return absolutePath(shared::ResolveCopyPath(argument));
}

} // namespace

QStringList argumentsOf(int argc, const char *const *argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << platform::decodeFileName(QByteArray(argv[i]));
    return arguments;
}

EditorCommandLine parseEditorCommandLine(const QStringList &arguments)
{
    EditorCommandLine line;
    const QString first = arguments.value(0);
    const QString second = arguments.value(1);

    if (isSwitch(first, "CreateCopy")) {
        line.job.mode = TJobEditorCall::CreateInFolder;
        line.job.folder = second.isEmpty() ? shared::GetCopiesDir() : absolutePath(second);
    } else if (isSwitch(first, "CreateGroup")) {
        line.kind = EditorCommandLine::Group;
        line.fromNothing = false;
        line.group.folder = second.isEmpty() ? shared::GetCopiesDir() : absolutePath(second);
    } else if (isSwitch(second, "EditCopy")) {
        line.fromNothing = false;
        line.job.mode = TJobEditorCall::EditFile;
        line.job.file = fileArgument(first);
        if (!fileExists(line.job.file))
            line.missingFile = first;
    } else if (isSwitch(second, "CreateFrom")) {
        line.fromNothing = false;
        line.job.mode = TJobEditorCall::CreateInFolder;
        line.templateFile = fileArgument(first);
        line.job.folder = folderOf(line.templateFile);
        if (!fileExists(line.templateFile))
            line.missingFile = first;
    } else if (isSwitch(second, "EditGroup")) {
        line.kind = EditorCommandLine::Group;
        line.fromNothing = false;
        line.group.edit = true;
        line.group.file = fileArgument(first);
        line.group.folder = folderOf(line.group.file);
        if (!fileExists(line.group.file))
            line.missingFile = first;
    }
    // Anything else (no parameter, or parameters that form none of the calls) creates a job and
    // asks for its file name at the end.

    // Creating in a folder that does not exist falls back to asking for the name.
    if (line.kind == EditorCommandLine::Job && line.job.mode == TJobEditorCall::CreateInFolder &&
        !folderExists(line.job.folder)) {
        line.job.mode = TJobEditorCall::AskFileName;
        line.job.folder.clear();
    }
    return line;
}

QString jobFileInFolder(const QString &folder, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('/')) || trimmed.contains(QChar(0)) ||
        trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return QString();
    QString file = trimmed;
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? file.mid(dot) : QString();
    // The typed ".sv4" stays as typed: on a disc that tells cases apart, "copie.sv4" and
    // "copie.SV4" are two files, and the user means the one he named.
    if (extension.compare(QLatin1String(".SV4"), Qt::CaseInsensitive) != 0) {
        if (dot > 0)
            file.truncate(dot);
        file += QStringLiteral(".SV4");
    }
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + file;
}

QStringList takeHandedOverSources()
{
    if (!shared::RegValueExists(shared::kConfigKey, QLatin1String(shared::Setting::SwapData.name)))
        return {};
    QStringList sources = shared::SplitList(shared::readSetting(shared::Setting::SwapData), QLatin1Char('|'));
    shared::RemoveEmptyItems(sources);
    // Taken once: a later editor must not find the same folders again.
    (void)shared::RegDeleteValue(shared::kConfigKey, QLatin1String(shared::Setting::SwapData.name));
    return sources;
}

QString defaultOwner()
{
    return shared::readSetting(shared::Setting::DefaultOnwer);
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
