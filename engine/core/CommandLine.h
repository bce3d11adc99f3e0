#pragma once

#include <QString>
#include <QStringList>

namespace sv::engine {

// svkernel's command line: switches begin with "-" or "/" and match a whole argument without
// regard to case ("init" never matches "initialize"); every other argument is a file, except the
// argument that follows a switch taking a value (`/restoreto FOLDER`, `/passwordfile FILE`): that
// one is the switch's value whatever it looks like, so a folder such as "/srv" is not read as a
// switch nor a folder as a file to run.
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
    // The argument after the switch, empty when the switch is absent or last.
    QString valueOf(const QString &name) const;

    static bool takesValue(const QString &switchArgument);

    static bool isSwitch(const QString &argument);

private:
    // True for the arguments that are the values of a preceding switch.
    bool isValueAt(qsizetype index) const;

    QStringList m_args;
};

// Lower-case extension with its dot (".sv4"), as file arguments are recognised by it.
QString fileKind(const QString &path);

} // namespace sv::engine
