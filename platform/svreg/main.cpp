// svreg: the settings hive from the command line (platform/svreg/SvRegCommand.h).
#include "platform/svreg/SvRegCommand.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Reads one line from standard input, at most 63 bytes. An answer beginning with o or y, in
    // any case, is yes; end of input or anything else is no.
    const sv::platform::SvRegIo io{out, err, [] {
                                       char buf[64] = {};
                                       if (!std::fgets(buf, sizeof buf, stdin))
                                           return false;
                                       const QString answer = QString::fromLocal8Bit(buf).trimmed().toLower();
                                       return answer.startsWith(QLatin1Char('o')) ||
                                              answer.startsWith(QLatin1Char('y'));
                                   }};
    // mid(1) drops the program name. The hive path is left empty, which selects the user's hive.
    return sv::platform::runSvReg(QCoreApplication::arguments().mid(1), io);
}
