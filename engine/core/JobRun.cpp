#include "JobRun.h"

#include "Arret.h"
#include "CopyEngine.h"
#include "CopyReport.h"
#include "DuvarelRec.h"
#include "EngineUi.h"
#include "ExitCode.h"
#include "FileAttributes.h"
#include "FolderOverlap.h"
#include "GroupRun.h"
#include "JobLoader.h"
#include "JobLock.h"
#include "PathVariables.h"
#include "Programs.h"
#include "SourceWalker.h"
#include "Startup.h"
#include "StoragePhases.h"
#include "TraceConsole.h"
#include "TrayMessages.h"
#include "platform/Clock.h"
#include "platform/DriveLetters.h"
#include "platform/FileNames.h"
#include "platform/Process.h"
#include "shared/JobFile.h"
#include "shared/SharedProcs.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace sv::engine {

namespace {

// The report of the run: the lines go to the report writer (or are kept here), the copy engine's
// traces to the run's trace, and the run remembers the last error of the copy for its end window.
class RunReport final : public ReportSink
{
public:
    explicit RunReport(ReportSink *writer) : m_writer(writer ? writer : &m_kept) {}

    // Errors are always seen, for the end window's details; the rest as the writer keeps it.
    bool accepts(const TDuvarelRec &rec, ReportLineKind kind) const override
    {
        return kind == ReportLineKind::Plain || kind == ReportLineKind::Error || m_writer->accepts(rec, kind);
    }
    void addLine(const TDuvarelRec &rec, const QString &text, ReportLineKind kind) override
    {
        if (kind == ReportLineKind::Plain || kind == ReportLineKind::Error)
            lastError = text;
        m_writer->addLine(rec, text, kind);
    }
    void trace(const TDuvarelRec &rec, const QString &text, TraceKind kind) override
    {
        engine::trace(rec, text, kind);
    }
    void finish(TDuvarelRec &rec, const QString &closing) override { m_writer->finish(rec, closing); }
    QStringList lineTexts() const
    {
        QStringList texts;
        texts.reserve(m_writer->lines.size());
        for (const ReportLine &line : std::as_const(m_writer->lines))
            texts.append(line.text);
        return texts;
    }

    QString lastError;

private:
    ReportSink m_kept;
    ReportSink *m_writer;
};

// Lets window events run for `ms` milliseconds.
void processEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString withoutTrailingSeparators(QString path)
{
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

// A path that names a place whatever folder svkernel was started in.
bool isAbsolute(const QString &path)
{
    return path.trimmed().startsWith(QLatin1Char('/'));
}

// The bytes copied, for a run whose copy window is not on screen (the window counts them when it
// is): each file is announced with its size before its copy, and the engine's copied-files
// counter tells afterwards whether the copy completed.
class ByteCounter
{
public:
    explicit ByteCounter(const TCopyRun &run) : m_run(run) {}
    void fileAnnounced(qint64 size)
    {
        settle();
        m_pendingSize = size;
    }
    double total()
    {
        settle();
        return m_total;
    }

private:
    void settle()
    {
        if (m_run.filesCopied > m_copiedBefore)
            m_total += static_cast<double>(m_pendingSize);
        m_copiedBefore = m_run.filesCopied;
        m_pendingSize = 0;
    }

    const TCopyRun &m_run;
    int m_copiedBefore = 0;
    qint64 m_pendingSize = 0;
    double m_total = 0;
};

class JobRun
{
public:
    explicit JobRun(const JobRunEnv &env);
    bool run(const QString &jobFile, bool askForTarget, const QString &destinationOverride);
    // The outcome for the exit code: the worst one recorded, a stop when none was.
    int exitCode() const { return m_exitCode < 0 ? ExitStopped : m_exitCode; }

private:
    bool prepare(const QString &jobFile, bool askForTarget, const QString &destinationOverride);
    bool runPhases();
    bool runCopyPhases();
    bool postCopyPhases();
    void finishRun(bool outcome);
    void endAction();
    // An exception that escaped a phase: a trace line and a report line, which the end window's
    // details then show.
    void traceInternalError(const std::exception &e);

    QString settlePaths(bool final);
    bool overlapsSource();
    bool stop(const QString &text, int exitCode = ExitStopped);
    void noteExit(int code) { m_exitCode = worseExitCode(m_exitCode, code); }
    void phase(const QString &text) { engine::trace(m_rec, text, TraceKind::Phase); }
    void tray(int kind, const QString &text) { m_env.trayMessage(kind, text); }
    void clearTargetContents();

    JobRunEnv m_env;
    EngineUi &m_ui;
    StoragePhases &m_phases;
    TDuvarelRec m_rec;
    std::unique_ptr<CopyReport> m_ownWriter; // the report writer when the caller brings none
    RunReport m_report;
    bool m_loaded = false;
    bool m_waitShown = false;
    int m_exitCode = -1;
};

JobRun::JobRun(const JobRunEnv &env)
    : m_env(env), m_ui(env.ui ? *env.ui : EngineUi::instance()),
      m_phases(env.phases ? *env.phases : StoragePhases::engineDefaults()),
      m_ownWriter(env.report ? nullptr : std::make_unique<CopyReport>(&m_ui)),
      m_report(env.report ? env.report : m_ownWriter.get())
{
    m_env.ui = &m_ui;
    m_env.phases = &m_phases;
    if (!m_env.trayMessage)
        m_env.trayMessage = [](int kind, const QString &text) { sendTrayMessage(kind, text, true); };
    if (!m_env.trayActiveDir)
        m_env.trayActiveDir = [](const QString &folder) { setTrayActiveDir(folder); };
    if (!m_env.shiftKeyDown)
        m_env.shiftKeyDown = [] { return shared::ShiftKeyDown(); };
    if (!m_env.openFolder)
        m_env.openFolder = [](const QString &folder) { platform::openWithDesktop(folder); };
    if (!m_env.executeEndAction) {
        EngineUi *ui = &m_ui;
        m_env.executeEndAction = [ui] {
            const QString error = svChangeState().execute();
            if (!error.isEmpty())
                ui->errorBox(error);
        };
    }
}

bool JobRun::stop(const QString &text, int exitCode)
{
    noteExit(exitCode);
    if (m_waitShown) {
        m_ui.hideWait();
        m_waitShown = false;
    }
    showEndWindow(false, text, &m_rec, m_env, m_report.lastError);
    return false;
}

bool JobRun::run(const QString &jobFile, bool askForTarget, const QString &destinationOverride)
{
    // A second run of a job that runs now would write the same targets and the same job file: it
    // ends at once and touches nothing, not even the end action, which the running one carries out.
    JobLock lock(jobFile);
    if (!lock.acquire()) {
        noteExit(ExitAlreadyRunning);
        showEndWindow(false, kJobAlreadyRunning, nullptr, m_env);
        return false;
    }
    bool outcome = false;
    bool prepared = false;
    try {
        prepared = prepare(jobFile, askForTarget, destinationOverride);
    } catch (const std::exception &e) {
        traceInternalError(e);
        noteExit(ExitStopped);
        showEndWindow(false, kJobReadError, m_loaded ? &m_rec : nullptr, m_env, m_report.lastError);
    }
    if (prepared) {
        m_rec.options.internal.startTime = Clock::now();
        // An error escaping from a phase stops the run like any other stop: the person learns of
        // it from the end window and the report, and the run still ends with its end action.
        try {
            outcome = runPhases();
        } catch (const std::exception &e) {
            traceInternalError(e);
            outcome = stop(kInternalError);
        }
        finishRun(outcome);
    }
    endAction();
    return outcome;
}

void JobRun::traceInternalError(const std::exception &e)
{
    const QString text = QStringLiteral("Erreur interne : %1").arg(QString::fromLocal8Bit(e.what()));
    engine::trace(m_rec, text, TraceKind::Error);
    m_report.addLine(m_rec, text, ReportLineKind::Error);
}

// Steps up to the start of the phases: false when the run ended (its end window shown).
bool JobRun::prepare(const QString &jobFile, bool askForTarget, const QString &destinationOverride)
{
    TSvData &o = m_rec.options;
    JobLoadHooks hooks;
    EngineUi *ui = &m_ui;
    hooks.warning = [ui](const QString &text) {
        ui->messageBox(QStringLiteral("Sarvio"), text, MsgIcon::Warning, MsgButtons::Ok);
    };
    if (!loadJobForRun(jobFile, m_rec, hooks).isEmpty()) {
        showEndWindow(false, kJobReadError, nullptr, m_env);
        return false;
    }
    m_loaded = true;
    // The end action the job asks for is armed now and carried out when the run ends, whatever
    // ends it.
    if (o.changeState)
        svChangeState().arm(o.newState, false);
    m_ui.setDisplayFlags(o.internal.display.copyWindow, o.internal.display.waitWindow,
                         o.internal.display.endWindow);

    if (!destinationOverride.isEmpty()) {
        m_rec.destination = destinationOverride;
    } else if (m_rec.destination.trimmed().isEmpty() || askForTarget) {
        const QString chosen = m_ui.chooseFolder(kChooseTargetTitle, o.internal.lastDestPath);
        if (chosen.isEmpty()) {
            noteExit(ExitCancelled);
            showEndWindow(false, kRunCancelled, &m_rec, m_env);
            return false;
        }
        m_rec.destination = chosen;
        o.internal.destChosenInteractively = true;
    }

    if (o.trace) {
        o.traceConsole = std::make_shared<TraceConsole>();
        o.traceConsole->open();
        processEventsFor(100);
    }

    phase(QStringLiteral("Les répertoires sont étendus"));
    expandRecordPaths(m_rec);
    // The remembered target only proposes a folder to the next run that asks for one: a run goes
    // on without it.
    QString destError;
    if (!shared::JobFile::writeLastDestPath(jobFile, m_rec.destination, &destError))
        engine::trace(m_rec, destError, TraceKind::Error);

    // An option whose module this engine does not have yet ends the run before anything is done,
    // rather than make a backup without it.
    StorageOption missing;
    if (m_phases.firstUnavailable(m_rec, &missing)) {
        engine::trace(m_rec, QStringLiteral("Option non disponible : %1").arg(optionName(missing)),
                      TraceKind::Error);
        return stop(kNotYetAvailable);
    }

    phase(QStringLiteral("Vérification des paramètres d'encryptage"));
    if (o.encrypt.use) {
        const QString message = m_phases.encryption->checkParameters(m_rec, m_ui);
        if (!message.isEmpty())
            return stop(message);
    }

    m_rec.continueOnError = true;
    m_rec.fullNames = true;

    const QString source = m_rec.source.trimmed();
    const QString destination = m_rec.destination.trimmed();
    if (source == kNoSourcePlaceholder || destination == kNoDestPlaceholder ||
        source.compare(destination, Qt::CaseInsensitive) == 0)
        return stop(kInvalidFolders);
    // What can be told now is told before anything is mounted or deleted; paths on a letter that
    // a later phase maps are checked again just before the copy.
    const QString refused = settlePaths(false);
    if (!refused.isEmpty())
        return stop(refused);
    if (overlapsSource())
        return stop(kInvalidFolders);

    if (m_env.shiftKeyDown()) {
        m_rec.force = true;
        m_rec.compareContents = false;
    }

    if (o.webDrive.use) {
        const QString message = m_phases.webDrive->mount(m_rec);
        if (!message.isEmpty())
            return stop(message);
        // The site's drive letter is mapped now.
        resolveRecordDrives(m_rec);
    }

    // Errors of the version bookkeeping never stop a run.
    try {
        if (o.autoDelete.use)
            m_phases.versions->deleteOldVersions(m_rec, true);
    } catch (const std::exception &e) {
        engine::trace(
            m_rec,
            QStringLiteral("Suppression des anciennes versions : %1").arg(QString::fromLocal8Bit(e.what())),
            TraceKind::Error);
    }
    return true;
}

bool JobRun::runPhases()
{
    TSvData &o = m_rec.options;
    m_rec.run.pauseRequested = false;
    m_rec.run.cancelRequested = false;

    phase(QStringLiteral("Vérification des paramètres de gravure"));
    if (o.burn.use) {
        const QString message = m_phases.burn->prepare(m_rec);
        if (!message.isEmpty())
            return stop(message);
    }

    phase(QStringLiteral("Exécution des options réseau"));
    if (usesOption(m_rec, StorageOption::NetworkDrives)) {
        const QString message = m_phases.network->connectDrives(m_rec);
        if (!message.isEmpty())
            return stop(message);
    }

    phase(QStringLiteral("Exécution des options périphériques amovibles"));
    if (usesOption(m_rec, StorageOption::RemovableMedia)) {
        const QString message = m_phases.removable->checkMedia(m_rec);
        if (!message.isEmpty())
            return stop(message);
    }

    phase(QStringLiteral("Affichage du message de démarrage"));
    if (!m_ui.startMessage(o.startMessage))
        return stop(kRunCancelled, ExitCancelled);

    phase(QStringLiteral("Lancement des programmes pré-copie"));
    if (!programBefore(m_rec, m_ui))
        return stop(kProgramBeforeRefused);

    bool copied = false;
    try {
        copied = runCopyPhases();
    } catch (const std::exception &e) {
        traceInternalError(e);
        m_ui.copyWindow().closeWindow();
        return stop(kInternalError);
    }
    if (!copied)
        return false;
    return postCopyPhases();
}

// Paths that name no place of this system stop the run: a drive letter that is not mapped, once
// the phases that map letters have run (`final`), and a relative path, which would be taken from
// whatever folder svkernel was started in. Returns the stop text, empty when the run may go on.
QString JobRun::settlePaths(bool final)
{
    if (final) {
        // Network drives, the WebDrive site and the removable-media check map their letters
        // during the run; a volume plugged in since the table was last brought up to date gets
        // its letter here.
        resolveRecordDrives(m_rec);
        if (!unresolvedDrivePaths(m_rec).isEmpty()) {
            platform::DriveLetters().discoverRemovableVolumes();
            resolveRecordDrives(m_rec);
        }
    }
    auto unusable = [final](const QString &path) {
        return isDriveLetterPath(path) ? final : !isAbsolute(path);
    };
    auto refuse = [this](const QString &path, const QString &text) {
        engine::trace(m_rec,
                      isDriveLetterPath(path)
                          ? QStringLiteral("Aucun dossier n'est attribué au lecteur de \"%1\".").arg(path)
                          : QStringLiteral("\"%1\" n'est pas un chemin complet.").arg(path),
                      TraceKind::Error);
        return text;
    };
    const QStringList sources = sourceFolders(m_rec);
    for (const QString &source : sources) {
        if (unusable(source))
            return refuse(source, kSourcesMissing);
    }
    TSvData &o = m_rec.options;
    if (!m_rec.isNulTarget() && unusable(m_rec.destination))
        return refuse(m_rec.destination.trimmed(), kTargetUnreachable);
    // The working folder holds the archive being built.
    if (m_rec.isZip() && !o.zip.inPlace && !o.zip.workFolder.trimmed().isEmpty() &&
        unusable(o.zip.workFolder))
        return refuse(o.zip.workFolder.trimmed(), kTargetUnreachable);
    // A report path that names no place is written under its file name in the reports folder,
    // where the console finds it, rather than lost or written beside the current folder.
    const QString report = o.report.fileName.trimmed();
    const bool hasFolder = report.contains(QLatin1Char('/')) || report.contains(QLatin1Char('\\'));
    if (final && hasFolder && unusable(report)) {
        engine::trace(m_rec,
                      QStringLiteral("Le rapport \"%1\" est écrit dans le dossier des rapports.").arg(report),
                      TraceKind::Error);
        o.report.fileName = shared::LastPathComponent(report);
    }
    return {};
}

// The run would write, clean or delete one of its own sources (FolderOverlap.h).
bool JobRun::overlapsSource()
{
    const SourceOverlap overlap = findSourceOverlap(m_rec);
    if (!overlap.found())
        return false;
    engine::trace(m_rec,
                  QStringLiteral("\"%1\" recouvre la source \"%2\".").arg(overlap.written, overlap.source),
                  TraceKind::Error);
    return true;
}

// Deletes what the target holds before the copy (DeleteDestDirectory), except what holds one of
// the job's own sources: a target chosen around its sources must never lose them. Entries are
// compared by their real paths, so a link in the target that leads to a source, or a source
// named through a link into the target, keeps what it leads to.
void JobRun::clearTargetContents()
{
    const QString target = withoutTrailingSeparators(m_rec.destination.trimmed());
    const QStringList sources = sourceFolders(m_rec);
    // Listed and removed by their bytes: a name that is not UTF-8 goes like any other, and a
    // folder is emptied through descriptors, never through a link.
    const int folder =
        ::open(FileAttributes::nativePath(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    QList<QByteArray> names;
    FileAttributes::listFolder(folder, names);
    const QString base = target == QLatin1String("/") ? target : target + QLatin1Char('/');
    for (const QByteArray &name : std::as_const(names)) {
        const QString path = base + platform::decodeFileName(name);
        bool holdsSource = false;
        for (const QString &source : sources)
            holdsSource = holdsSource || pathsOverlap(path, source);
        if (holdsSource) {
            engine::trace(m_rec,
                          QStringLiteral("\"%1\" contient une source de la copie : il est conservé.")
                              .arg(platform::displayFileName(path)),
                          TraceKind::Error);
            continue;
        }
        FileAttributes::removeTreeAt(folder, name);
    }
    ::close(folder);
}

// Phases from the source check to the end of the copy: false when the run stopped.
bool JobRun::runCopyPhases()
{
    TSvData &o = m_rec.options;
    // After the network drives, the removable media and the program before: every letter that
    // this run can map is mapped by now, and every folder it can reach is there.
    const QString refused = settlePaths(true);
    if (!refused.isEmpty())
        return stop(refused);
    if (overlapsSource())
        return stop(kInvalidFolders);
    if (!checkSources(m_rec, m_ui))
        return stop(kSourcesMissing);

    const QString target = withoutTrailingSeparators(m_rec.destination.trimmed());
    if (!m_rec.isNulTarget() && !QFileInfo(target).isDir()) {
        if (!QDir().mkpath(target) || !QFileInfo(target).isDir())
            return stop(kTargetUnreachable);
    }

    if (o.internal.display.waitWindow) {
        m_ui.showWait(WaitKind::RunStart);
        m_waitShown = true;
    }

    phase(QStringLiteral("Initialisation du module de restauration"));
    CopyHooks hooks;
    hooks.report = &m_report;
    if (o.restore.use)
        hooks.restoreInfo = m_phases.restoreInfo->prepare(m_rec);
    if (m_rec.isZip()) {
        hooks.archive = m_phases.archive->archive(m_rec, &m_report);
        if (hooks.archive)
            hooks.archive->setRestoreInfo(hooks.restoreInfo);
    }
    if (o.encrypt.use)
        hooks.encryption = m_phases.encryption->encryption(m_rec);
    if (o.registry.use)
        hooks.registry = m_phases.registry->registryBackup(m_rec);
    ErrorCommand errorCommand;
    hooks.errorCommand = &errorCommand;
    hooks.writeFault = m_env.writeFault;

    phase(QStringLiteral("Création de la fenêtre de copie"));
    CopyWindow &window = m_ui.copyWindow();
    window.setByteTotal(0);
    window.setFileCount(0);

    phase(QStringLiteral("Affichage des répertoires dans le module de lancement rapide"));
    m_env.trayActiveDir(QString());
    tray(TrayInformation, QStringLiteral("Lancement de la copie \"%1\"...").arg(o.internal.jobFileName));

    phase(QStringLiteral("Efface si besoin le dossier de sauvegarde"));
    if (o.deleteDestBeforeCopy && !m_rec.isZip() && !m_rec.isNulTarget()) {
        if (o.internal.display.waitWindow)
            m_ui.showWait(WaitKind::DeletingFiles);
        clearTargetContents();
        if (o.internal.display.waitWindow)
            m_ui.showWait(WaitKind::RunStart);
    }

    bool windowShown = false;
    if (o.internal.display.copyWindow) {
        window.showWindow(&m_rec.run);
        if (m_rec.isZip())
            window.setArchiveLayout(hooks.archive ? hooks.archive->archiveName() : o.zip.archiveName);
        windowShown = window.isShown();
    }

    if (m_waitShown) {
        m_ui.hideWait();
        m_waitShown = false;
    }
    phase(QStringLiteral("Exécution de la copie"));
    CopyCallbacks callbacks;
    ByteCounter bytes(m_rec.run);
    callbacks.perFileDisplay = [&window, &bytes](const QString &text, qint64 size) {
        bytes.fileAnnounced(size);
        window.perFileDisplay(text, size);
    };
    CopyRunState result = CopyRunState::Succeeded;
    {
        CopyEngine engine(m_rec, m_ui, hooks, callbacks);
        // The group's splash window may cancel the copy that runs now.
        setRunningCopy(&m_rec.run);
        result = engine.runCopy();
        setRunningCopy(nullptr);
    }
    // An archive that could not be saved leaves no new backup: that is a stop, not a few missing
    // files. Read before the phase lets the archive go.
    const bool archiveFailed = hooks.archive && !hooks.archive->closeError().isEmpty();
    if (hooks.archive)
        m_phases.archive->release();
    if (o.report.lines.isEmpty())
        o.report.lines = m_report.lineTexts();

    phase(QStringLiteral("Fermeture de la fenêtre principale"));
    const double byteTotal = windowShown ? window.byteTotal() : bytes.total();
    window.closeWindow();
    o.internal.copyFinished = true;
    m_env.trayActiveDir(m_rec.destination);

    phase(QStringLiteral("Finalisation de la copie"));
    const QString sourceName = shared::LastPathComponent(m_rec.source);
    switch (result) {
    case CopyRunState::Succeeded:
        noteExit(ExitSuccess);
        showEndWindow(true,
                      QStringLiteral("%1 nouveau(x) fichier(s) copié(s), soit un total de %2")
                          .arg(m_rec.run.filesCopied)
                          .arg(shared::FormatSize(static_cast<qint64>(byteTotal))),
                      &m_rec, m_env, m_report.lastError);
        tray(TrayInformation, QStringLiteral("%1 nouveaux fichier(s) copié(s) avec succès à partir de \"%2\"")
                                  .arg(m_rec.run.filesCopied)
                                  .arg(sourceName));
        break;
    case CopyRunState::Cancelled:
    case CopyRunState::StoppedInWalk:
        noteExit(ExitCancelled);
        showEndWindow(false, QStringLiteral("L'utilisateur a annulé la copie."), &m_rec, m_env,
                      m_report.lastError);
        tray(TrayCritical, QStringLiteral("La sauvegarde à partir de \"%1\" a été annulée.").arg(sourceName));
        break;
    case CopyRunState::FatalError:
        noteExit(archiveFailed ? ExitStopped : ExitFileErrors);
        showEndWindow(false,
                      QStringLiteral("La copie est terminée mais des erreurs se sont produites durant son "
                                     "exécution."),
                      &m_rec, m_env, m_report.lastError);
        tray(TrayWarning, QStringLiteral("%1 fichiers copiés avec erreurs à partir de \"%2\"")
                              .arg(m_rec.run.filesCopied)
                              .arg(sourceName));
        break;
    case CopyRunState::ZipOpenFailed:
        noteExit(ExitStopped);
        showEndWindow(false,
                      QStringLiteral("Impossible d'accèder à l'archive de sauvegarde, ou d'initialiser les "
                                     "options ZIP."),
                      &m_rec, m_env, m_report.lastError);
        tray(TrayCritical, QStringLiteral("La sauvegarde à partir de \"%1\" a été annulée.").arg(sourceName));
        break;
    default:
        noteExit(ExitStopped);
        break;
    }
    return true;
}

bool JobRun::postCopyPhases()
{
    TSvData &o = m_rec.options;
    phase(QStringLiteral("Gestion des options de gravure"));
    if (o.burn.use) {
        const QString message = m_phases.burn->burn(m_rec);
        if (!message.isEmpty())
            return stop(message);
    }

    phase(QStringLiteral("Gestion de programmes post-copie"));
    const QString programError = programAfter(m_rec);
    if (!programError.isEmpty())
        showEndWindow(false, programError, &m_rec, m_env);

    phase(QStringLiteral("Gestion des options diverses"));
    if (o.showFilesAtEnd) {
        // With burning, the target is the staging folder the burn phase made it.
        m_env.openFolder(withoutTrailingSeparators(m_rec.destination.trimmed()));
    }

    phase(QStringLiteral("Gestions des options réseau"));
    if (usesOption(m_rec, StorageOption::NetworkDrives))
        m_phases.network->disconnectDrives(m_rec);

    phase(QStringLiteral("Affichage des rapports"));
    offerReport(m_rec, m_ui);
    return true;
}

// After phases that reached the post-copy work: the job's last run, its version list and the
// deletion of old versions. Errors here do not change the run's outcome (the backup is made), but
// a last run that is not recorded makes the job look as if it never ran, so the trace and the
// tray say so.
void JobRun::finishRun(bool outcome)
{
    if (!outcome)
        return;
    TSvData &o = m_rec.options;
    try {
        QString error;
        if (!shared::JobFile::writeLastRun(o.internal.jobFilePath, Clock::now(), &error)) {
            const QString text =
                QStringLiteral("La date de la dernière copie n'a pu être enregistrée. %1").arg(error);
            engine::trace(m_rec, text, TraceKind::Error);
            tray(TrayWarning, text);
        }
        m_phases.versions->recordRunVersion(m_rec);
        if (o.autoDelete.use)
            m_phases.versions->deleteOldVersions(m_rec, false);
    } catch (const std::exception &e) {
        engine::trace(m_rec,
                      QStringLiteral("Gestion des versions : %1").arg(QString::fromLocal8Bit(e.what())),
                      TraceKind::Error);
    }
}

void JobRun::endAction()
{
    engine::trace(m_rec, QStringLiteral("Changement du status de l'ordinateur"), TraceKind::Phase);
    if (m_loaded && m_rec.options.changeState)
        m_env.executeEndAction();
    if (m_rec.options.traceConsole)
        m_rec.options.traceConsole->close();
    m_ui.setDisplayFlags(true, true, true);
}

} // namespace

void showEndWindow(bool success, const QString &text, TDuvarelRec *rec, const JobRunEnv &env,
                   const QString &details)
{
    EngineUi &ui = env.ui ? *env.ui : EngineUi::instance();
    EndWindowCall call;
    call.success = success;
    call.text = text;
    call.details = details;
    if (rec) {
        TSvData &o = rec->options;
        if (o.webDrive.use) {
            StoragePhases &phases = env.phases ? *env.phases : StoragePhases::engineDefaults();
            phases.webDrive->unmount(*rec);
        }
        if (success)
            trace(*rec, QStringLiteral("La copie est terminée"), TraceKind::Done);
        else
            trace(*rec,
                  QStringLiteral(
                      "La copie est terminée mais des erreurs se sont produites durant son exécution"),
                  TraceKind::Error);
        if (o.noEndWin || !o.internal.display.endWindow)
            return;
        call.autoClose = success ? !o.noAutoClose : !o.errors.keepEndWindowOnError;
        call.start = o.internal.startTime;
        call.copyFinished = o.internal.copyFinished;
    }
    ui.endWindow(call);
}

bool runJob(const QString &jobFile, bool askForTarget, const QString &destinationOverride,
            const JobRunEnv &env, int *exitCode)
{
    JobRun run(env);
    const bool outcome = run.run(jobFile, askForTarget, destinationOverride);
    if (exitCode)
        *exitCode = run.exitCode();
    return outcome;
}

} // namespace sv::engine
