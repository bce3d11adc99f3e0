#include "ZipInflate.h"

#include <algorithm>
#include <libdeflate.h>
#include <memory>

namespace sv::engine {

namespace {

struct DecompressorFree
{
    void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
};

// One decompressor per thread: it holds its tables between calls and may not be shared.
libdeflate_decompressor *threadDecompressor()
{
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

} // namespace

const char *inflateZipEntry(const ZipRawEntry &raw, std::unique_ptr<char[]> &scratch)
{
    if (raw.size < 0)
        return nullptr;
    const size_t size = static_cast<size_t>(raw.size);
    const char *bytes = nullptr;
    if (raw.method == ZipRawEntry::kStored) {
        if (raw.data.size() != size)
            return nullptr;
        // An empty entry still gets a buffer to name: nullptr means damaged.
        if (size == 0)
            scratch.reset(new char[1]);
        bytes = size == 0 ? scratch.get() : raw.data.data();
    } else if (raw.method == ZipRawEntry::kDeflated) {
        libdeflate_decompressor *decompressor = threadDecompressor();
        if (!decompressor)
            return nullptr;
        // At least one byte, so that an empty entry still has a buffer to name; not cleared, every
        // byte is written by the inflation or the entry is refused.
        scratch.reset(new char[std::max<size_t>(size, 1)]);
        // Without a length to return, anything but exactly `size` bytes is an error.
        if (libdeflate_deflate_decompress(decompressor, raw.data.data(), raw.data.size(), scratch.get(), size,
                                          nullptr) != LIBDEFLATE_SUCCESS)
            return nullptr;
        bytes = scratch.get();
    } else {
        return nullptr;
    }
    if (libdeflate_crc32(0, bytes, size) != raw.crc)
        return nullptr;
    return bytes;
}

} // namespace sv::engine
