// The restore settings file read into the restore's token.
#include "FuzzCommon.h"
#include "engine/restore/RestoreEngine.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = sv::fuzz::writeInput(data, size, QStringLiteral("fuzz.rg4"));
    sv::engine::TRestoreToken token;
    (void)sv::engine::ReadRestoreToken(path, token);
    return 0;
}
