#include "JobLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sv::engine {

QString JobLock::lockPathFor(const QString &jobFile)
{
    const QFileInfo info(jobFile);
    QString real = info.canonicalFilePath();
    if (real.isEmpty())
        real = info.absoluteFilePath();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    folder += QStringLiteral("/sarvio-locks");
    const QByteArray digest = QCryptographicHash::hash(real.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".lock");
}

JobLock::JobLock(const QString &jobFile) : m_lockPath(lockPathFor(jobFile)) {}

JobLock::~JobLock()
{
    if (m_fd >= 0) {
        // The file stays: removing it could let a third run lock a new file while a second one
        // still waits on the old one.
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}

bool JobLock::acquire()
{
    if (m_fd >= 0)
        return true;
    QDir().mkpath(QFileInfo(m_lockPath).absolutePath());
    const int fd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true; // no lock folder to write in: run rather than refuse every backup
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

} // namespace sv::engine
