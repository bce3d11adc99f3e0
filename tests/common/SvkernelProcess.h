#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

// svkernel started as a separate process where nobody can answer a window: no display and no
// platform chosen (it finds its own way), end actions sent to a harmless command, no restore
// password inherited from the caller. A test that needs otherwise (a platform, its own recorder
// of end actions) says so through `extraEnv`, which wins over these.
namespace sv::test {

struct SvkernelRun
{
    bool finished = false; // ended by itself within the time given
    int exitCode = -1;
    QString stderrText;
};

inline QProcessEnvironment headlessEnvironment(const QMap<QString, QString> &extraEnv = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("SV_RESTORE_PASSWORD"));
    env.insert(QStringLiteral("SV_END_ACTION_COMMAND"), QStringLiteral("true"));
    for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

// Starts svkernel and leaves it running, for tests that act while it runs.
inline void startSvkernel(QProcess &process, const QStringList &args,
                          const QMap<QString, QString> &extraEnv = {}, const QString &workingDir = QString())
{
    process.setProcessEnvironment(headlessEnvironment(extraEnv));
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(QStringLiteral(SV_BIN_DIR "/svkernel"), args);
    QVERIFY(process.waitForStarted());
}

// Waits for a started svkernel to end; one that does not end in time is killed and reported
// as not finished.
inline SvkernelRun finishSvkernel(QProcess &process, int timeoutMs = 180000)
{
    SvkernelRun result;
    if (process.state() == QProcess::NotRunning || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    } else {
        result.finished = process.exitStatus() == QProcess::NormalExit;
        result.exitCode = process.exitCode();
    }
    result.stderrText = QString::fromUtf8(process.readAllStandardError());
    return result;
}

inline SvkernelRun runSvkernel(const QStringList &args, const QMap<QString, QString> &extraEnv = {},
                               int timeoutMs = 180000, const QString &workingDir = QString())
{
    QProcess process;
    startSvkernel(process, args, extraEnv, workingDir);
    return finishSvkernel(process, timeoutMs);
}

} // namespace sv::test
