/*
 * Streams a file's bytes from one descriptor to another and then finishes the copy's metadata.
 * copyFileBlocks moves one block per loop, trying the kernel through copyBlockInKernel first and
 * switching for good to readFull and writeAll once the kernel refuses, or from the start when a
 * write fault or a transform is set. finishOpenCopy then sets the times, the archive stamp and the
 * mode, in that order.
 */
#include "FileCopy.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sv::engine {

ssize_t readFull(int fd, char *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // End of file: the count may be short, and 0 means nothing was left.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

FileCopyResult copyFileBlocks(int in, int out, const FileCopySteps &steps)
{
    using Outcome = FileCopyResult::Outcome;
    // One buffer for every file a thread copies: a million small files cost no allocation each.
    thread_local std::vector<char> buffer;
    const size_t blockSize = static_cast<size_t>(steps.blockSize);
    // A fault or transform must see every block in this process's memory, so the kernel path is
    // off from the start.
    bool kernelCopy = !steps.writeFault && !steps.transform;
    FileCopyResult result;
    const auto fail = [&](Outcome outcome, int error) {
        result.outcome = outcome;
        result.error = error;
        return result;
    };
    for (;;) {
        if (steps.writeFault) {
            const int error = steps.writeFault(result.copied);
            if (error != 0)
                return fail(Outcome::WriteFailed, error);
        }
        ssize_t n = -1;
        if (kernelCopy) {
            n = FileAttributes::copyBlockInKernel(in, out, blockSize, kernelCopy);
            // With kernelCopy still true this is a real write error; once it turned false nothing
            // was copied, and the same block is read and written below.
            if (n < 0 && kernelCopy)
                return fail(Outcome::WriteFailed, errno);
        }
        if (!kernelCopy) {
            if (buffer.size() < blockSize)
                buffer.resize(blockSize);
            // readFull fills the whole block unless the file ends, which keeps transform offsets
            // on block boundaries.
            n = readFull(in, buffer.data(), blockSize);
            if (n < 0)
                return fail(Outcome::ReadFailed, errno);
            // Cleared so that a transform returning false without setting errno reports EIO.
            errno = 0;
            if (n > 0 && steps.transform && !steps.transform(buffer.data(), n, result.copied))
                return fail(Outcome::WriteFailed, errno != 0 ? errno : EIO);
            if (n > 0 && !FileAttributes::writeAll(out, buffer.data(), n))
                return fail(Outcome::WriteFailed, errno);
        }
        // Reached with n == 0 only after the writeFault check, so that check also runs before the
        // block that meets the end.
        if (n == 0)
            return result;
        result.copied += n;
        if (steps.afterBlock && !steps.afterBlock(result.copied))
            return fail(Outcome::Stopped, 0);
    }
}

bool finishOpenCopy(int out, const FileStat &source, bool clearArchiveBit, std::optional<mode_t> mode)
{
    const bool timesSet = FileAttributes::copyTimes(out, source);
    struct stat copied;
    if (clearArchiveBit && ::fstat(out, &copied) == 0)
        FileAttributes::clearArchiveBit(out, FileAttributes::fromStat(copied));
    if (mode)
        FileAttributes::setMode(out, *mode);
    // Only the times decide the result; a failed stamp or mode change does not.
    return timesSet;
}

} // namespace sv::engine
