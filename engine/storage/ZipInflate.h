#pragma once

#include <QtGlobal>
#include <memory>
#include <vector>

namespace sv::engine {

// The bytes of one ZIP entry as they lie in the archive (compressed, never encrypted), with what
// is needed to turn them into the file and to check them. Read from the archive by
// ZipArchive::readRawEntry(); inflated by inflateZipEntry() on any thread, away from libzip, whose
// archive handle may only be used by one thread.
struct ZipRawEntry
{
    static constexpr int kStored = 0;
    static constexpr int kDeflated = 8;

    int method = kStored;
    quint32 crc = 0;
    qint64 size = 0; // uncompressed
    std::vector<char> data;
};

// Entries up to this size (uncompressed) are inflated in memory in one piece; larger ones are
// streamed by libzip, so memory stays bounded whatever the archive holds.
inline constexpr qint64 kZipInflateLimit = 16 * 1024 * 1024;

// The entry's content: `raw.data` itself for a stored entry, else the inflated bytes in
// `scratch`. nullptr when the stream is damaged, its length is not the recorded size or the CRC
// does not match: the entry is then refused exactly like one libzip finds damaged.
[[nodiscard]] const char *inflateZipEntry(const ZipRawEntry &raw, std::unique_ptr<char[]> &scratch);

} // namespace sv::engine
