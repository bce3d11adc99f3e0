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

bool CommandLine::takesValue(const QString &argument)
{
    if (!isSwitch(argument))
        return false;
    const QString name = argument.mid(1);
    return name.compare(QLatin1String("restoreto"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("passwordfile"), Qt::CaseInsensitive) == 0;
}

bool CommandLine::isValueAt(qsizetype index) const
{
    // Values never chain: "/restoreto /passwordfile" makes "/passwordfile" the folder, and the
    // argument after it is read as itself again.
    return index > 0 && takesValue(m_args.at(index - 1)) && !isValueAt(index - 1);
}

bool CommandLine::has(const QString &name) const
{
    for (qsizetype i = 0; i < m_args.size(); ++i) {
        const QString &a = m_args.at(i);
        if (isSwitch(a) && !isValueAt(i) && a.mid(1).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString CommandLine::valueOf(const QString &name) const
{
    for (qsizetype i = 0; i + 1 < m_args.size(); ++i) {
        const QString &a = m_args.at(i);
        if (isSwitch(a) && !isValueAt(i) && a.mid(1).compare(name, Qt::CaseInsensitive) == 0)
            return m_args.at(i + 1);
    }
    return {};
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
    for (qsizetype i = 0; i < m_args.size(); ++i) {
        if (!isSwitch(m_args.at(i)) && !isValueAt(i))
            out << m_args.at(i);
    }
    return out;
}

QString fileKind(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
}

} // namespace sv::engine
