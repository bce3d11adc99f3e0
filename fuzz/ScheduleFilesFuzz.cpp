// The tray's schedule table, its attached copies and its memory, all read from one file.
#include "FuzzCommon.h"
#include "tray/schedule/ScheduleFiles.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = sv::fuzz::writeInput(data, size, QStringLiteral("fuzz.sch"));
    QList<sv::tray::LoadedSchedule> schedules;
    (void)sv::tray::loadScheduleTable(path, &schedules);
    for (const auto &loaded : schedules) {
        (void)sv::tray::readAttachedCopies(path, loaded.name);
        (void)sv::tray::readScheduleMemory(path, loaded.name);
    }
    return 0;
}
