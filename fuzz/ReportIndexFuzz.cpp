// The report file: its summary lines, the runs they give and the block of each run.
#include "FuzzCommon.h"
#include "console/ReportIndex.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = sv::fuzz::writeInput(data, size, QStringLiteral("fuzz.rp4"));
    const QList<sv::console::ReportRun> runs = sv::console::ReportIndex::runsOf(path);
    for (const sv::console::ReportRun &run : runs) {
        (void)sv::console::ReportIndex::summaryHtml(run);
        (void)sv::console::ReportIndex::rebuildSummaryLine(run);
        (void)sv::console::RunBlockReader::readBlock(path, run);
    }
    return 0;
}
