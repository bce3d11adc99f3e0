#pragma once

#include "RestoreEngine.h"
#include "RestoreEngineWorkers.h"
#include "engine/storage/ZipInflate.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

// What the parts of the restore engine (RestoreEngine*.cpp) share.
namespace sv::engine::restoreparts {

// Lets the progress window's buttons work, at most every 50 ms.
void pumpEvents();

// A progress window that shows nothing: the restore does not even build its texts.
class SilentRestoreProgress final : public RestoreProgress
{
public:
    bool showsText() const override { return false; }
};

// The data of one decided file, written by a worker under a hidden temporary name in the target's
// folder: a plain copy of the backed-up file, or the content of an archive entry whose bytes the
// main thread read. The worker leaves a complete temporary file (with its times and mode) or
// nothing; the main thread gives it the target's name, in listing order, or removes it when the
// restore stops first.
class RestoreFileTask final : public WorkerTask
{
public:
    ~RestoreFileTask() override;
    void run(const std::atomic<bool> &stop) override;

    // Gives the complete temporary file the target's name: false (and the temporary file gone)
    // when the rename fails.
    bool commit();
    // Removes the temporary file, complete or not.
    void discard();

    int dirFd = -1;   // the target's folder (a duplicate owned by the task)
    QByteArray name;  // the target's name in it
    QString target;   // names the target for `writeFault`
    QString backedUp; // a plain copy: the backed-up file
    int inFd = -1;    // it open for reading (owned by the task), or -1 to open it by `backedUp`
    bool keepMode = false;
    bool zip = false; // else a plain copy
    ZipRawEntry raw;  // an archive entry's bytes
    qint64 mtimeSec = 0;
    const std::function<bool(const QString &, qint64)> *writeFault = nullptr;

    bool ok = false;             // the temporary file is complete
    QByteArray temp;             // its name
    std::atomic<qint64> size{0}; // the bytes to write
    std::atomic<qint64> done{0}; // the bytes written so far
};

} // namespace sv::engine::restoreparts
