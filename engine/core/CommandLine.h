#pragma once

#include <QString>
#include <QStringList>

namespace sv::engine {

// svkernel's command line: switches begin with "-" or "/" and match a whole argument without
// regard to case ("init" never matches "initialize"); every other argument is a file.
class CommandLine
{
public:
    explicit CommandLine(const QStringList &arguments = {}); // without the program name

    const QStringList &arguments() const { return m_args; }
    bool isEmpty() const { return m_args.isEmpty(); }
    bool has(const QString &name) const;
    // The argument at a position (1 = first), whatever it holds; empty when there is none.
    // Some switches read "the first argument" or "the second argument" this way.
    QString at(int position) const;
    QStringList files() const;

    static bool isSwitch(const QString &argument);

private:
    QStringList m_args;
};

// Lower-case extension with its dot (".sv4"), as file arguments are recognised by it.
QString fileKind(const QString &path);

} // namespace sv::engine
