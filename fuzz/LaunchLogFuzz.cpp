// The tray's binary launch log.
#include "FuzzCommon.h"
#include "tray/schedule/LaunchLog.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    bool damaged = false;
    // Whatever rows the decoder returns, damaged or not, are encoded again, so the encoder also
    // meets the odd rows that a broken log yields.
    const auto rows = sv::tray::LaunchLog::decode(sv::fuzz::bytesOf(data, size), &damaged);
    (void)sv::tray::LaunchLog::encode(rows);
    return 0;
}
