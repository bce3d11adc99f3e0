#pragma once

#include "FileAttributes.h"

#include <QtGlobal>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace sv::engine {

// Files are streamed in blocks of 256 KiB rather than the historical 32 KB: a tenth of the system
// calls on large files, while progress, a pause and a cancellation are still looked at after
// every block (a few milliseconds of work even on slow media).
inline constexpr qint64 kFileCopyBlockSize = 256 * 1024;

// What the caller of copyFileBlocks() looks at while the bytes go.
struct FileCopySteps
{
    qint64 blockSize = kFileCopyBlockSize;
    // Before every block, the one that meets the end of the file included: an error number to
    // fail the write with (a write failure acted out), 0 to go on.
    std::function<int(qint64 copied)> writeFault;
    // Each block read, before it is written, with its offset in the file: may rewrite its bytes in
    // place (their number stays); false fails the write. Every block but the last holds
    // `blockSize` bytes whatever the reads return, so a transform that works in fixed-size units
    // (a cipher) sees them where they are in the file.
    std::function<bool(char *data, qint64 size, qint64 offset)> transform;
    // After every block written, with the bytes copied so far: progress, events, a pause. False
    // stops the copy there.
    std::function<bool(qint64 copied)> afterBlock;
};

struct FileCopyResult
{
    enum class Outcome
    {
        Complete, // the source's whole content, up to its end as it was met, is in the target
        Stopped,  // afterBlock said to stop
        ReadFailed,
        WriteFailed,
    };
    Outcome outcome = Outcome::Complete;
    int error = 0; // the system error number of a failure
    qint64 copied = 0;
};

// Copies what is left of the file open as `in` into the file open as `out` (both at their
// present offsets), block by block. The kernel copies the blocks itself (reflinks where the file
// system has them) unless a write fault or a transform is asked for, or it cannot copy between
// these two files: then the blocks are read and written here.
[[nodiscard]] FileCopyResult copyFileBlocks(int in, int out, const FileCopySteps &steps);

// Reads until `size` bytes are in or the file ends, retrying interrupted and short reads: the
// bytes read, or -1 with errno set.
ssize_t readFull(int fd, char *data, size_t size);

// Finishes a complete copy still open as `out`: the source's times, then its archive stamp when
// `clearArchiveBit` (it records the final size and time), then the permission bits `mode` when
// given (a read-only copy could no longer be stamped). False when the times could not be set.
bool finishOpenCopy(int out, const FileStat &source, bool clearArchiveBit, std::optional<mode_t> mode);

} // namespace sv::engine
