#include "CommandLine.h"

#include <QFileInfo>

namespace sv::engine {

CommandLine::CommandLine(const QStringList &arguments) : m_args(arguments) {}

bool CommandLine::isSwitch(const QString &argument)
{
    if (argument.startsWith(QLatin1Char('-')))
        return true;
    // On Linux an absolute path also begins with "/": switch names are single words, so an
    // argument holding another "/" or a "." after its first character is a path.
    if (argument.startsWith(QLatin1Char('/'))) {
        const QString rest = argument.mid(1);
        return !rest.isEmpty() && !rest.contains(QLatin1Char('/')) && !rest.contains(QLatin1Char('.'));
    }
    return false;
}

bool CommandLine::has(const QString &name) const
{
    for (const QString &a : m_args) {
        if (isSwitch(a) && a.mid(1).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString CommandLine::at(int position) const
{
    if (position < 1 || position > m_args.size())
        return {};
    return m_args.at(position - 1);
}

QStringList CommandLine::files() const
{
    QStringList out;
    for (const QString &a : m_args) {
        if (!isSwitch(a))
            out << a;
    }
    return out;
}

QString fileKind(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
}

} // namespace sv::engine
