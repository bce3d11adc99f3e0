/*
 * Keeps the console's process-wide state in one lazily created instance, a scope guard over its
 * busy flag, and the command-line parsing, whose parameters are kept only when stat finds a
 * regular file.
 */
#include "console/ConsoleState.h"

#include "platform/FileNames.h"

#include <sys/stat.h>

namespace sv::console {

ConsoleState &ConsoleState::instance()
{
    static ConsoleState state;
    return state;
}

// Saving the flag before setting it lets marks nest: the outer mark sees false, the inner sees
// true, and only the outer destructor puts false back.
BusyMark::BusyMark() : m_wasBusy(ConsoleState::instance().busy)
{
    ConsoleState::instance().busy = true;
}

BusyMark::~BusyMark()
{
    ConsoleState::instance().busy = m_wasBusy;
}

namespace {

// An empty path is refused without a system call; stat follows links, so a link to a file counts
// as a file.
bool statPath(const QString &path, struct stat *st)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = platform::encodeFileName(path);
    return ::stat(native.constData(), st) == 0;
}

} // namespace

bool isExistingFile(const QString &path)
{
    struct stat st = {};
    return statPath(path, &st) && S_ISREG(st.st_mode);
}

bool isExistingFolder(const QString &path)
{
    struct stat st = {};
    return statPath(path, &st) && S_ISDIR(st.st_mode);
}

ConsoleArguments parseConsoleArguments(const QStringList &args)
{
    ConsoleArguments result;
    for (const QString &arg : args) {
        // A lone "/" or "-" is no switch; an absolute path, or an unknown switch, falls through to
        // the file test below.
        if (arg.size() > 1 && (arg.startsWith(QLatin1Char('/')) || arg.startsWith(QLatin1Char('-')))) {
            const QString name = arg.mid(1);
            if (name.compare(QLatin1String("ConfigWd"), Qt::CaseInsensitive) == 0) {
                result.configWd = true;
                continue;
            }
            if (name.compare(QLatin1String("ConfigCritical"), Qt::CaseInsensitive) == 0) {
                result.configCritical = true;
                continue;
            }
            if (name.compare(QLatin1String("LoadReport"), Qt::CaseInsensitive) == 0) {
                result.loadReport = true;
                continue;
            }
        }
        if (isExistingFile(arg))
            result.files << arg;
    }
    return result;
}

} // namespace sv::console
