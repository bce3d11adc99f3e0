// The job loader into the job record, with the engine's and the editor's defaults, and the save
// of what was read.
#include "FuzzCommon.h"
#include "shared/JobFile.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = sv::fuzz::writeInput(data, size, QStringLiteral("fuzz.sv4"));
    sv::shared::JobFile engine;
    (void)engine.load(path, sv::shared::Defaults::Engine);
    sv::shared::JobFile editor;
    if (editor.load(path, sv::shared::Defaults::Editor))
        (void)editor.save(path);
    return 0;
}
