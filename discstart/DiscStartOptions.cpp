/*
 * Parses discstart's arguments: an optional leading cd switch, then the title, then start and
 * delete switches in any order; other arguments are ignored, and an empty list leaves
 * hasParameters false.
 */
#include "DiscStartOptions.h"

namespace sv::discstart {

namespace {

bool isSwitch(const QString &arg, const QString &name)
{
    // Only an exact name after one sign matches: "--start" and "-starting" are not switches.
    return (arg.startsWith(QLatin1Char('-')) || arg.startsWith(QLatin1Char('/'))) &&
           arg.mid(1).compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

DiscStartOptions DiscStartOptions::parse(const QStringList &args)
{
    DiscStartOptions o;
    QStringList rest = args;
    if (!rest.isEmpty() && isSwitch(rest.first(), QStringLiteral("cd")))
        rest.removeFirst();
    if (rest.isEmpty())
        return o;
    o.hasParameters = true;
    // The title is taken as it is, so a lone "-start" becomes the title and leaves start false.
    o.title = rest.takeFirst();
    for (const QString &arg : std::as_const(rest)) {
        if (isSwitch(arg, QStringLiteral("start")))
            o.start = true;
        else if (isSwitch(arg, QStringLiteral("delete")))
            o.deleteAfter = true;
    }
    return o;
}

} // namespace sv::discstart
