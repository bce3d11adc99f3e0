// regwriter HIVE PREFIX COUNT: writes COUNT values PREFIX0..PREFIXn-1 under HKCU\Software\Concurrent,
// one call (one open, one transaction) per value, reading each back at once.
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace sv::platform;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return 2;
    Registry reg(args[1]);
    const int count = args[3].toInt();
    const QString key = QStringLiteral("Software\\Concurrent");
    for (int i = 0; i < count; ++i) {
        const QString name = args[2] + QString::number(i);
        if (!reg.writeValue(RegRoot::CurrentUser, key, RegValue::number(name, quint32(i)))) {
            QTextStream(stderr) << name << ": " << reg.errorString() << Qt::endl;
            return 1;
        }
        const std::optional<RegValue> back = reg.readValue(RegRoot::CurrentUser, key, name);
        if (!back || back->dword != quint32(i)) {
            QTextStream(stderr) << name << ": read back failed " << reg.errorString() << Qt::endl;
            return 1;
        }
    }
    return 0;
}
