/*
 * Plays a WAV file in a detached player process or, when a recorder function has been installed,
 * passes the file's absolute path to that function instead. The recorder is a function-local
 * static guarded by its own mutex. playSoundAsync copies the recorder under the lock and calls the
 * copy after releasing it, so a recorder may itself call setSoundRecorder without blocking on the
 * mutex.
 */
#include "Sound.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>

namespace sv::platform {

namespace {

QMutex &recorderMutex()
{
    static QMutex mutex;
    return mutex;
}

SoundRecorder &soundRecorder()
{
    static SoundRecorder recorder;
    return recorder;
}

} // namespace

void setSoundRecorder(SoundRecorder recorder)
{
    QMutexLocker lock(&recorderMutex());
    soundRecorder() = std::move(recorder);
}

void playSoundAsync(const QString &wavPath)
{
    if (wavPath.isEmpty())
        return;
    const QFileInfo info(wavPath);
    if (!info.isFile())
        return;
    const QString path = info.absoluteFilePath();

    SoundRecorder recorder;
    {
        QMutexLocker lock(&recorderMutex());
        recorder = soundRecorder();
    }
    if (recorder) {
        recorder(path);
        return;
    }

    // paplay is tried first. aplay is used only when paplay is not found on the PATH, and it gets
    // -q so it prints no progress text.
    QString program = QStandardPaths::findExecutable(QStringLiteral("paplay"));
    QStringList args{path};
    if (program.isEmpty()) {
        program = QStandardPaths::findExecutable(QStringLiteral("aplay"));
        args = QStringList{QStringLiteral("-q"), path};
    }
    if (program.isEmpty())
        return;
    QProcess player;
    player.setProgram(program);
    player.setArguments(args);
    player.setStandardInputFile(QProcess::nullDevice());
    player.setStandardOutputFile(QProcess::nullDevice());
    player.setStandardErrorFile(QProcess::nullDevice());
    // The player runs independently of the QProcess object, which is destroyed on return; its exit
    // status is never collected.
    player.startDetached();
}

} // namespace sv::platform
