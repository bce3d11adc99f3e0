#pragma once

#include <QString>
#include <QStringList>

namespace sv::discstart {

inline const QString kNeedsParameters =
    QStringLiteral("L'appel à cette application nécessite des paramètres.");

// The command line svkernel gives: -cd "TITLE" [-start] [-delete]. The leading "-cd" stands
// where the Windows version found its program name, so it is optional here; the first parameter
// after it is the title, even when empty. Switches take "-" or "/" in any case.
struct DiscStartOptions
{
    bool hasParameters = false;
    QString title;
    bool start = false;
    bool deleteAfter = false;

    // `args` without the program name.
    static DiscStartOptions parse(const QStringList &args);
};

} // namespace sv::discstart
