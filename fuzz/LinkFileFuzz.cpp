// The link file reader.
#include "FuzzCommon.h"
#include "shared/LinkFile.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reader takes a path, not bytes, so the raw input is first written to a file with the
    // link extension.
    const QString path = sv::fuzz::writeInput(data, size, QStringLiteral("fuzz.sl4"));
    (void)sv::shared::ReadLinkTarget(path);
    return 0;
}
