// The group file reader and the list of jobs it runs.
#include "FuzzCommon.h"
#include "shared/GroupFile.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = sv::fuzz::writeInput(data, size, QStringLiteral("fuzz.sg4"));
    sv::shared::GroupFile group;
    if (group.load(path, sv::shared::Defaults::Engine))
        (void)group.entriesToRun();
    return 0;
}
