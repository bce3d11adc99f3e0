// The restore listing: the file loaded, merged with itself and written back, and each line
// parsed into its root, file and offset.
#include "FuzzCommon.h"
#include "engine/restore/RestoreInfo.h"
#include "engine/restore/RestoreListing.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = sv::fuzz::writeInput(data, size, QStringLiteral("fuzz.rl4"));
    sv::engine::RestoreListing listing;
    if (!listing.load(path))
        return 0;
    sv::engine::StoredPathMap paths;
    const QStringList lines = listing.lines();
    for (const QString &line : lines) {
        const sv::engine::ListingLine parsed = sv::engine::ParseListingLine(line, &paths);
        if (parsed.valid)
            (void)sv::engine::IsSafeOffset(parsed.offset);
        (void)listing.contains(line);
    }
    (void)listing.save(path);
    return 0;
}
