#include "FuzzCommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

namespace sv::fuzz {

namespace {
std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<QCoreApplication> g_app;
QCoreApplication *g_keptApp = nullptr;
bool g_ownApp = false;
int g_argc = 1;
char g_name[] = "fuzz";
char *g_argv[] = {g_name, nullptr};
} // namespace

void setUp(int *, char ***, const AppMaker &makeApp)
{
    if (g_dir)
        return;
    g_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/svfuzz-XXXXXX"));
    const QString root = g_dir->path();
    const auto point = [&root](const char *variable, const QString &sub) {
        QDir().mkpath(root + sub);
        qputenv(variable, QFile::encodeName(root + sub));
    };
    point("HOME", QStringLiteral("/home"));
    point("XDG_CONFIG_HOME", QStringLiteral("/config"));
    point("XDG_DATA_HOME", QStringLiteral("/data"));
    point("XDG_CACHE_HOME", QStringLiteral("/cache"));
    point("XDG_RUNTIME_DIR", QStringLiteral("/runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(root + QStringLiteral("/in"));
    qputenv("TZ", "Europe/Paris");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A fuzz run must never reach another program over the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    g_app = makeApp ? makeApp(g_argc, g_argv) : std::make_unique<QCoreApplication>(g_argc, g_argv);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    g_ownApp = bool(makeApp);
    std::atexit([] {
        // A widget application cannot be taken down this late (the GUI library's own objects are
        // gone already): it stays, reachable, until the process ends.
        if (g_ownApp)
            g_keptApp = g_app.release();
        g_app.reset();
        g_dir.reset();
    });
}

QString workDir()
{
    return g_dir->path() + QStringLiteral("/in");
}

QString writeInput(const uint8_t *data, size_t size, const QString &name)
{
    const QString path = workDir() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort(); // the fuzzer's own folder must be writable
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    return path;
}

} // namespace sv::fuzz
