#pragma once

#include <QString>

namespace sv::engine {

// Two runs of one job file would write the same targets, listing and job file. A run holds this
// lock for its whole duration. The lock is an flock() on a file in $XDG_RUNTIME_DIR named after
// the job's real path, so the kernel releases it when the process ends in any way (kill -9
// included) and a stale file never blocks the next run. Different jobs lock different files.
class JobLock
{
public:
    explicit JobLock(const QString &jobFile);
    ~JobLock();
    JobLock(const JobLock &) = delete;
    JobLock &operator=(const JobLock &) = delete;

    // False when another process runs the same job now.
    bool acquire();
    bool isHeld() const { return m_fd >= 0; }
    QString lockPath() const { return m_lockPath; }

    static QString lockPathFor(const QString &jobFile);

private:
    QString m_lockPath;
    int m_fd = -1;
};

inline const QString kJobAlreadyRunning = QStringLiteral("Cette copie est déjà en cours d'exécution.");

} // namespace sv::engine
