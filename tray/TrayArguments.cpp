/*
 * Turns svtray's arguments into switch flags: an argument of two or more characters that starts
 * with "/" or "-" loses that character and is compared in lower case with the known names, so
 * "-Automation" and "/EMBEDDING" both set automation.
 */
#include "TrayArguments.h"

namespace sv::tray {

TrayArguments parseTrayArguments(const QStringList &arguments)
{
    TrayArguments result;
    for (const QString &argument : arguments) {
        // A lone "/" or "-", any other argument and any unknown switch are skipped; a repeated
        // switch only sets its flag again.
        if (argument.size() < 2 ||
            (argument.front() != QLatin1Char('/') && argument.front() != QLatin1Char('-')))
            continue;
        const QString name = argument.mid(1).toLower();
        if (name == QLatin1String("start"))
            result.start = true;
        else if (name == QLatin1String("install"))
            result.install = true;
        else if (name == QLatin1String("automation") || name == QLatin1String("embedding"))
            result.automation = true;
        else if (name == QLatin1String("regserver"))
            result.regServer = true;
        else if (name == QLatin1String("unregserver"))
            result.unregServer = true;
    }
    return result;
}

} // namespace sv::tray
