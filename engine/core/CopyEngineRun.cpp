// The run of a copy: every source walked in turn, followed by its mirror clean-up or its
// synchronisation pass, then the end of the run and its report.
#include "CancelOptions.h"
#include "CopyEngine.h"
#include "DuvarelRec.h"
#include "SourceWalker.h"
#include "platform/Clock.h"
#include "shared/SharedProcs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <unistd.h>

namespace sv::engine {

// For a ZIP job the shown target is the destination with trailing slashes cut, joined to the
// archive name, so "/mnt/b//" with "x.zip" becomes "/mnt/b/x.zip". The name comes from the archive
// hooks when they exist, else from the job's zip options.
QString CopyEngine::displayTarget() const
{
    if (!m_rec.isZip())
        return m_rec.destination;
    QString folder = m_rec.destination;
    // The size test keeps a lone "/" rather than chopping it to an empty string.
    while (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
        folder.chop(1);
    const QString archive = m_hooks.archive ? m_hooks.archive->archiveName() : m_rec.options.zip.archiveName;
    return folder + QLatin1Char('/') + archive;
}

// Walks each source into the destination and then runs its mirror clean-up or its synchronisation
// pass. The loop goes on only while the run is running; a stop reason raised for one source is
// reported once and marks the run StoppedInWalk.
CopyRunState CopyEngine::runSources()
{
    TDuvarelRec &r = m_rec;
    const QStringList sources = sourceFolders(r);
    // Surrounding spaces and trailing "/" or "\" are removed but one character is kept: " /backup/
    // " becomes "/backup", while "/" stays "/".
    QString dest = r.destination.trimmed();
    while (dest.size() > 1 && (dest.endsWith(QLatin1Char('/')) || dest.endsWith(QLatin1Char('\\'))))
        dest.chop(1);
    for (const QString &source : sources) {
        if (!r.run.isRunning())
            break;
        // Cleared for each source so that hasStopReason below reflects only this source's walk.
        m_stopReason.clear();
        if (r.isZip() && m_hooks.archive)
            m_hooks.archive->announceSource(source);
        // The walker returns how many files it handled; that count feeds the processed total used
        // in the summary and the success rate.
        r.run.filesProcessed += m_walker->walkFolder(source, dest, QString(), true);
        drainCopies(); // the clean-up, the synchronisation and the next source see whole copies
        if (!hasStopReason() && r.run.isRunning()) {
            // The mirror's target is the destination plus the source's last component: source
            // "/home/a/docs" into "/backup" cleans "/backup/docs". Synchronisation walks the other
            // way, destination into source, and is skipped for archives and the NUL target.
            if (r.method == CopyMethod::Mirror && !r.isNulTarget())
                mirrorCleanup(dest + QLatin1Char('/') + shared::LastPathComponent(source), source);
            else if (r.method == CopyMethod::Synchronize && !r.isZip() && !r.isNulTarget())
                r.run.filesProcessed += m_walker->walkFolder(dest, source, QString(), true);
            // The reverse synchronisation walk may have handed copies to the workers, so they are
            // collected before the next source.
            drainCopies();
        }
        // finishRun treats StoppedInWalk like a cancellation and shows the cancel window.
        if (hasStopReason()) {
            report(m_stopReason, ReportLineKind::Plain);
            r.run.state = CopyRunState::StoppedInWalk;
        }
    }
    return r.run.state;
}

// Sets up the counters and the start line, runs every source with the copy workers, closes the
// archive, then writes the end of the run. A Running state that survives to the end becomes
// Succeeded, or FatalError when any error was counted.
CopyRunState CopyEngine::runCopy()
{
    TDuvarelRec &r = m_rec;
    r.run.errors = 0;
    if (!r.silent && m_callbacks.copyStart)
        m_callbacks.copyStart(0);
    r.run.pendingDeletions.clear();
    if (r.waitBeforeStart && m_callbacks.prompt)
        m_callbacks.prompt(PromptBeforeStart, QString());

    const QString sourcesText = shared::ListToSentence(r.source);
    report(QStringLiteral("Début de copie : \"%1\" -> \"%2\" (Dossier courant : \"%3\").")
               .arg(sourcesText, displayTarget(), QDir::currentPath()),
           ReportLineKind::Begin);
    if (!r.silent && m_callbacks.copyStart)
        m_callbacks.copyStart(1);
    r.run.state = CopyRunState::Running;
    r.run.filesCopied = 0;
    r.run.errors = 0;
    r.run.filesProcessed = 0;
    // The scope guard puts the old limit back on every return, the early ZipOpenFailed one
    // included.
    m_previousFileLimit = FileAttributes::raiseOpenFileLimit();
    const auto restoreLimit =
        qScopeGuard([this] { FileAttributes::restoreOpenFileLimit(m_previousFileLimit); });

    if (r.isZip()) {
        // The archive module rebuilds the archive from nothing when the target is to be emptied,
        // and the new archive replaces the old one only once it is saved: deleting it here would
        // leave no backup at all if this run fails.
        trace(QStringLiteral("Suppression de l'archive ZIP source si nécessaire"), TraceKind::Phase);
        trace(QStringLiteral("Initialisation du gestionnaire ZIP"), TraceKind::Phase);
        const QString error = m_hooks.archive ? m_hooks.archive->open(r)
                                              : QStringLiteral("Le module ZIP n'est pas disponible.");
        // This return skips finishRun, so no end line is written and the report is not finished.
        if (!error.isEmpty()) {
            r.run.state = CopyRunState::ZipOpenFailed;
            return CopyRunState::ZipOpenFailed;
        }
    }

    startWorkers();
    runSources();
    // Stopping the workers collects every copy still in flight before the archive is closed.
    stopWorkers();

    if (r.isZip() && m_hooks.archive) {
        trace(QStringLiteral("Arret du gestionnaire ZIP"), TraceKind::Phase);
        // A save that failed is an error of the run, not a cancellation by the user.
        m_archiveSaved = m_hooks.archive->close();
        // An empty closeError means the user cancelled the save, so the run counts as Cancelled;
        // any other text makes it FatalError.
        if (!m_archiveSaved)
            r.run.state =
                m_hooks.archive->closeError().isEmpty() ? CopyRunState::Cancelled : CopyRunState::FatalError;
    }

    finishRun();

    if (r.run.state == CopyRunState::Running)
        return r.run.errors > 0 ? CopyRunState::FatalError : CopyRunState::Succeeded;
    return r.run.state;
}

void CopyEngine::finishRun()
{
    TDuvarelRec &r = m_rec;
    TSvData &o = r.options;
    if (r.run.state == CopyRunState::Cancelled || r.run.state == CopyRunState::StoppedInWalk) {
        trace(QStringLiteral("Affichage de la fenêtre d'annulation"), TraceKind::Phase);
        applyCancelChoices(m_ui.cancelWindow(r), r);
        if (o.internal.cancelDeleteArchive && !o.zip.finalArchivePath.isEmpty() &&
            QFileInfo(o.zip.finalArchivePath).isFile())
            QFile::remove(o.zip.finalArchivePath);
    } else if (r.isZip() && r.deleteSources && m_archiveSaved) {
        // The archive is closed and saved: the moved sources may go now, never before.
        for (const QString &file : std::as_const(r.run.pendingDeletions))
            ::unlink(FileAttributes::nativePath(file).constData());
    }
    // Cleared on every path, so a cancelled run drops the list of moved sources without deleting
    // them.
    r.run.pendingDeletions.clear();

    if (m_hooks.registry)
        m_hooks.registry->run(r);
    trace(QStringLiteral("Déchargement du module de restauration"), TraceKind::Phase);
    m_hooks.restoreInfo->close(r, *m_report);
    if (m_callbacks.endNotification)
        m_callbacks.endNotification(r.run.filesProcessed);

    trace(QStringLiteral("Préparation du rapport"), TraceKind::Phase);
    TCopySummary &summary = o.summary;
    summary.description = o.info.description;
    summary.jobFileName = o.internal.jobFileName;
    summary.target = displayTarget();
    summary.sources = r.source;
    summary.currentFolder = QDir::currentPath();
    summary.filesCopied = r.run.filesCopied;
    summary.errors = r.run.errors;
    summary.filesProcessed = r.run.filesProcessed;

    report(QStringLiteral("Fin de copie : %1 -> %2.  %3 fichiers copiés. %4 erreurs. %5 fichiers traités. %6")
               .arg(shared::ListToSentence(r.source), displayTarget())
               .arg(r.run.filesCopied)
               .arg(r.run.errors)
               .arg(r.run.filesProcessed)
               .arg(shared::FormatDuration(o.internal.startTime, Clock::now())),
           ReportLineKind::End);

    // For example, 45 copied of 50 processed gives 90. A run that processed nothing counts as 100,
    // and the result is capped at 100.
    double rate = 100.0;
    if (r.run.filesProcessed != 0)
        rate = static_cast<double>(r.run.filesCopied) / r.run.filesProcessed * 100.0;
    summary.successRate = qMin(rate, 100.0);

    trace(QStringLiteral("Génération du rapport"), TraceKind::Phase);
    QString closing;
    // A Running state here means the run was not cancelled; any other state that reaches this
    // point, such as a FatalError from the archive save, gets the last text.
    if (r.run.state == CopyRunState::Running)
        closing = r.run.errors > 0 ? QStringLiteral("Il y a eu des erreurs.")
                                   : QStringLiteral("Aucune erreur n'est survenue durant la copie.");
    else if (r.run.state == CopyRunState::Cancelled || r.run.state == CopyRunState::StoppedInWalk)
        closing = QStringLiteral("L'utilisateur a annulé la copie.");
    else
        closing = QStringLiteral("Des erreurs sont survenues devant la copie.");
    m_report->finish(r, closing);
}

} // namespace sv::engine
