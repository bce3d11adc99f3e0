// The REGEDIT4 import, into a fresh hive for every input.
#include "FuzzCommon.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = sv::fuzz::writeInput(data, size, QStringLiteral("fuzz.reg"));
    const QString hive = sv::fuzz::workDir() + QStringLiteral("/hive.sqlite");
    // The hive is deleted before and after each input, so every import starts from an empty store.
    QFile::remove(hive);
    {
        sv::platform::Registry reg(hive);
        QString error;
        (void)sv::platform::importFile(reg, path, &error);
    }
    QFile::remove(hive);
    return 0;
}
