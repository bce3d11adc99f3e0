#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

namespace sv::platform {

// svreg: the settings hive from the command line, with the command forms of the Windows tool.
//   svreg query KEY [/v NAME | /ve] [/s]
//   svreg add KEY [/v NAME | /ve] [/t TYPE] [/s SEP] [/d DATA] [/f]
//   svreg delete KEY [/v NAME | /ve | /va] [/f]
//   svreg import FILE
//   svreg export KEY FILE [/y]

// Where a command writes, and how it asks "Oui/Non" before replacing or deleting (the question
// itself is already written to `out`; true for yes).
struct SvRegIo
{
    QTextStream &out;
    QTextStream &err;
    std::function<bool()> confirm;
};

// Carries out one command line (without the program name) on the hive at `hivePath` (empty: the
// user's hive), which is opened only once the line is understood. Returns the exit code: 0 on
// success, 1 with a French text on `err` otherwise.
int runSvReg(const QStringList &args, const SvRegIo &io, const QString &hivePath = QString());

} // namespace sv::platform
