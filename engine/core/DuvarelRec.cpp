/*
 * Resets a record's options before a run: the report, its mail, the programs run before and after,
 * the removable-drive checks, burning, zip, encryption and auto-delete are switched off, and the
 * start message gets its default text.
 */
#include "DuvarelRec.h"

namespace sv::engine {

void initialiseForRun(TDuvarelRec &rec, const QDateTime &now)
{
    TSvData &o = rec.options;
    o.report.use = false;
    o.report.successThreshold = 100;
    o.report.mail.send = false;

    o.startMessage = TMessageOpt();
    o.startMessage.text = QStringLiteral("Lancer la sauvegarde ?");

    o.programs.before.use = false;
    o.programs.before.useExitCode = false;
    o.programs.after.use = false;
    o.programs.after.useExitCode = false;

    o.removable.presenceCheck = false;
    o.removable.byName.check = false;
    o.removable.bySerial.check = false;

    o.showFilesAtEnd = false;
    o.deleteDestBeforeCopy = false;

    o.burn.use = false;
    o.autoDelete.use = false;
    o.zip.use = false;
    o.encrypt.use = false;

    o.internal.cancelDeleteArchive = false;
    o.internal.cancelNoRestoreInfo = false;
    o.internal.cancelNoRegistry = false;
    o.internal.cancelNoVersionStamp = false;
    o.cacheReg.webDriveAppPath.clear();
    // CopyReport::finish() uses this time for the report's start line and the run's duration.
    o.internal.startTime = now;
    o.internal.display = TDisplayFlags{true, true, true};
}

} // namespace sv::engine
