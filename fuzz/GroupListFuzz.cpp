// The group list reader.
#include "FuzzCommon.h"
#include "shared/ListFiles.h"

#include <QStringList>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each input replaces the same file, then is read as a group list.
    const QString path = sv::fuzz::writeInput(data, size, QStringLiteral("fuzz.lst"));
    QStringList list = sv::shared::LoadGroupList(path);
    // Adding a path also exercises whatever list the reader returned.
    sv::shared::AddToGroupList(list, QStringLiteral("/tmp/x.sv4"));
    return 0;
}
