/*
 * Works out which boxes of the cancellation window a job can offer, and applies the ones the user
 * ticked. A box is offered only when the job uses the feature it cancels. applyCancelChoices
 * recomputes that offer itself, so a ticked box that is not offered changes nothing. Some boxes
 * clear an option of the record directly; others only set an internal cancel flag for the run to
 * read.
 */
#include "CancelOptions.h"

#include "DuvarelRec.h"

namespace sv::engine {

namespace {
// Path variables ("%SV_...") or nothing at all: the folder is chosen anew at every run.
bool isDynamic(const QString &path)
{
    // Example: "%sv_year%\Backup" and "   " are dynamic, since the match ignores case; "D:\Backup"
    // is not.
    return path.trimmed().isEmpty() || path.contains(QStringLiteral("%SV_"), Qt::CaseInsensitive);
}
} // namespace

CancelChoices cancelChoicesAvailable(const TDuvarelRec &record)
{
    const TSvData &o = record.options;
    // The target as the job file writes it: the expanded one holds no variables any more.
    const QString target =
        o.internal.rawDestination.isEmpty() ? record.destination : o.internal.rawDestination;
    CancelChoices c;
    c.noRestoreInfo = o.restore.use;
    c.noBurn = o.burn.use;
    c.noProgramAfter = o.programs.after.use;
    // Offered when at least one drive is both used and set to unmount at the end; applying it
    // clears the unmount flag of both drives.
    c.noNetUnmount =
        (o.net.source.use && o.net.source.unmountAtEnd) || (o.net.target.use && o.net.target.unmountAtEnd);
    c.noReport = o.report.use;
    c.noChangeState = o.changeState;
    c.deleteArchive = o.zip.use;
    // The version stamp box is offered when the target, or the archive name of a ZIP job, is
    // dynamic, or when the target was picked interactively.
    c.noVersionStamp = isDynamic(target) || (o.zip.use && isDynamic(o.zip.archiveName)) ||
                       o.internal.destChosenInteractively;
    c.noRegistry = o.registry.use;
    return c;
}

void applyCancelChoices(const CancelChoices &choices, TDuvarelRec &record)
{
    // The offer is recomputed before any option changes, so clearing one option cannot withdraw
    // another box in the middle of the loop.
    const CancelChoices offered = cancelChoicesAvailable(record);
    TSvData &o = record.options;
    if (choices.noRestoreInfo && offered.noRestoreInfo)
        o.internal.cancelNoRestoreInfo = true;
    if (choices.noBurn && offered.noBurn)
        o.burn.use = false;
    if (choices.noProgramAfter && offered.noProgramAfter)
        o.programs.after.use = false;
    if (choices.noNetUnmount && offered.noNetUnmount) {
        o.net.source.unmountAtEnd = false;
        o.net.target.unmountAtEnd = false;
    }
    if (choices.noReport && offered.noReport)
        o.report.use = false;
    if (choices.noChangeState && offered.noChangeState)
        o.changeState = false;
    if (choices.deleteArchive && offered.deleteArchive)
        o.internal.cancelDeleteArchive = true;
    if (choices.noVersionStamp && offered.noVersionStamp)
        o.internal.cancelNoVersionStamp = true;
    if (choices.noRegistry && offered.noRegistry)
        o.internal.cancelNoRegistry = true;
}

} // namespace sv::engine
