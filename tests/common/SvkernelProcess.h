#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// svkernel started as a separate process where nobody can answer a window: no display and no
// platform chosen (it finds its own way), end actions sent to a harmless command, no restore
// password inherited from the caller.
namespace sv::test {

struct SvkernelRun
{
    bool finished = false; // ended by itself within the time given
    int exitCode = -1;
    QString stderrText;
};

inline SvkernelRun runSvkernel(const QStringList &args, const QMap<QString, QString> &extraEnv = {},
                               int timeoutMs = 180000)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("SV_RESTORE_PASSWORD"));
    env.insert(QStringLiteral("SV_END_ACTION_COMMAND"), QStringLiteral("true"));
    for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(SV_BIN_DIR "/svkernel"), args);
    SvkernelRun result;
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    } else {
        result.finished = process.exitStatus() == QProcess::NormalExit;
        result.exitCode = process.exitCode();
    }
    result.stderrText = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace sv::test
