// The INI reader: its UTF-8 or cp1252 decision, sections, keys and values, then a write and save
// into the same text.
#include "FuzzCommon.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = sv::fuzz::writeInput(data, size, QStringLiteral("fuzz.ini"));
    sv::platform::IniFile ini(path);
    QString first;
    for (const QString &section : ini.sections()) {
        for (const QString &key : ini.keys(section)) {
            (void)ini.readString(section, key);
            (void)ini.readInteger(section, key, 0);
            (void)ini.readBool(section, key, false);
        }
        if (first.isEmpty())
            first = section;
    }
    ini.writeString(first.isEmpty() ? QStringLiteral("Fuzz") : first, QStringLiteral("Key"),
                    QStringLiteral("valeur é"));
    (void)ini.save();
    ini.reload();
    return 0;
}
