// The console's paged reading of one run of a report file: the block read in slices of a few
// lines, as the report window reads it between two repaints, must be the block read at once; and
// a run whose offset is stale (the file changed since it was listed) must still end. The input's
// first byte chooses the slice (1 to 16 lines), the next two a shift of the offsets; the rest is
// the report file.
#include "FuzzCommon.h"
#include "console/ReportIndex.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const int slice = 1 + data[0] % 16;
    const int shift = int(data[1] | (data[2] << 8)) - 32768;
    const QString path = sv::fuzz::writeInput(data + 3, size - 3, QStringLiteral("fuzz.rp4"));
    using sv::console::ReportIndex;
    using sv::console::RunBlockReader;

    QList<sv::console::ReportRun> runs = ReportIndex::runsOf(path);
    // A run that is no longer where it was listed, and one listed without its offset.
    if (!runs.isEmpty()) {
        sv::console::ReportRun moved = runs.constFirst();
        moved.offset += shift;
        runs.append(moved);
        moved.offset = -1;
        runs.append(moved);
    }
    for (const sv::console::ReportRun &run : std::as_const(runs)) {
        const QStringList whole = RunBlockReader::readBlock(path, run);
        RunBlockReader reader(path, run);
        if (!reader.open())
            continue;
        QStringList paged;
        // Each slice reads at least one line or ends the reading, so this ends.
        while (reader.readSome(&paged, slice)) {
        }
        if (paged != whole) {
            std::fprintf(stderr, "report paging: %d-line slices read another block\n", slice);
            std::abort();
        }
    }
    return 0;
}
