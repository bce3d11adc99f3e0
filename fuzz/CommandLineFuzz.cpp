// The command lines of the programs: the copy line split and parsed into the job record, and the
// argument lists of the engine, the tray and the editor. The input is text; a NUL byte separates
// the arguments of a list.
#include "FuzzCommon.h"
#include "editor/EditorCall.h"
#include "engine/core/CmdLineParser.h"
#include "engine/core/CommandLine.h"
#include "engine/core/DuvarelRec.h"
#include "tray/TrayArguments.h"

#include <QDateTime>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(sv::fuzz::bytesOf(data, size));
    const QDateTime now(QDate(2025, 3, 14), QTime(10, 0));

    sv::engine::TDuvarelRec rec;
    QString error;
    (void)sv::engine::parseCopyCommandLine(rec, text, now, &error);

    const QStringList arguments = text.split(QChar(0));
    const sv::engine::CommandLine line(arguments);
    (void)line.files();
    (void)line.at(1);
    (void)line.valueOf(QStringLiteral("/restoreto"));
    (void)sv::tray::parseTrayArguments(arguments);
    (void)sv::editor::parseEditorCommandLine(arguments);
    return 0;
}
