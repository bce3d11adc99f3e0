#include "GroupRun.h"

#include "Arret.h"
#include "DuvarelRec.h"
#include "EngineUi.h"
#include "ExitCode.h"
#include "TraceConsole.h"
#include "shared/GroupFile.h"
#include "shared/SharedProcs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QThread>

namespace sv::engine {

const QString GroupRunner::kCancelledText = QStringLiteral("La copie a été annulée.");
const QString GroupRunner::kMissingText = QStringLiteral("Le fichier source est introuvable !");

namespace {

GroupWindows *s_windows = nullptr;
bool s_groupStop = false;
TCopyRun *s_runningCopy = nullptr;

// The groups being run, outer ones included: a group that lists itself, directly or through
// another group, would otherwise run until the stack gives out.
QSet<QString> &activeGroups()
{
    static QSet<QString> groups;
    return groups;
}

QString groupKey(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

void defaultPause()
{
    // One second in 100 steps, the interface running in between (the splash's Cancel).
    for (int i = 0; i < 100 && !groupStopRequested(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

} // namespace

bool GroupWindows::confirmGroup(const QString &groupFile)
{
    (void)groupFile;
    return true;
}

std::unique_ptr<GroupSplash> GroupWindows::splash()
{
    return std::make_unique<GroupSplash>();
}

GroupWindows &GroupWindows::instance()
{
    static GroupWindows base;
    return s_windows ? *s_windows : base;
}

void GroupWindows::setInstance(GroupWindows *windows)
{
    s_windows = windows;
}

bool groupStopRequested()
{
    return s_groupStop;
}

void clearGroupStop()
{
    s_groupStop = false;
}

void requestGroupStop()
{
    s_groupStop = true;
    if (s_runningCopy)
        s_runningCopy->cancelRequested = true;
}

void setRunningCopy(TCopyRun *run)
{
    s_runningCopy = run;
}

TCopyRun *runningCopy()
{
    return s_runningCopy;
}

GroupRunner::GroupRunner(GroupRunHooks hooks) : m_hooks(std::move(hooks))
{
    if (!m_hooks.pause)
        m_hooks.pause = defaultPause;
    if (!m_hooks.endAction) {
        EngineUi *ui = m_hooks.ui;
        m_hooks.endAction = [ui](int number) {
            TArret &arret = svChangeState();
            arret.arm(number, false);
            const QString error = arret.execute();
            if (!error.isEmpty())
                (ui ? *ui : EngineUi::instance()).errorBox(error);
        };
    }
}

int GroupRunner::run(const QString &groupFile, bool masked)
{
    GroupWindows &windows = m_hooks.windows ? *m_hooks.windows : GroupWindows::instance();
    EngineUi &ui = m_hooks.ui ? *m_hooks.ui : EngineUi::instance();

    const QString key = groupKey(groupFile);
    if (activeGroups().contains(key)) {
        ui.endWindowError(QStringLiteral("Le groupe \"%1\" se contient lui-même : il n'est pas relancé.")
                              .arg(QFileInfo(groupFile).fileName()));
        return ExitStopped;
    }

    shared::GroupFile group(shared::Defaults::Engine);
    if (!group.load(groupFile, shared::Defaults::Engine)) {
        ui.endWindowError(kMissingText);
        return ExitStopped;
    }
    // The ticks of the window decide this run even when its "always show" box was unticked:
    // the launch mode read before the window is the one that counts.
    const bool ticksApply = group.ShowWin;
    if (ticksApply) {
        if (!windows.confirmGroup(groupFile)) {
            ui.endWindowError(kCancelledText);
            return ExitCancelled;
        }
        // The window has just rewritten the file with the entries as ticked.
        if (!group.load(groupFile, shared::Defaults::Engine)) {
            ui.endWindowError(kMissingText);
            return ExitStopped;
        }
    }

    activeGroups().insert(key);
    const QList<shared::GroupEntry> &entries = group.entries;
    const int count = static_cast<int>(entries.size());
    std::unique_ptr<GroupSplash> splash = windows.splash();
    splash->start(masked ? QString() : QFileInfo(groupFile).fileName(), qMax(count - 1, 0));
    clearGroupStop();

    int exitCode = ExitSuccess;
    try {
        for (int i = 0; i < count; ++i) {
            const shared::GroupEntry &entry = entries.at(i);
            if (!ticksApply || entry.selected) {
                splash->showEntry(shared::LastPathComponent(entry.path), count - 1 - i);
                QCoreApplication::processEvents();
                const QString path = shared::ResolveCopyPath(entry.path);
                if (shared::IsJobFilePath(path)) {
                    if (m_hooks.runJob)
                        exitCode = worseExitCode(exitCode, m_hooks.runJob(path));
                } else if (shared::IsGroupFilePath(path)) {
                    exitCode = worseExitCode(exitCode, run(path, false));
                }
                if (i != count - 1 && !groupStopRequested()) {
                    splash->step();
                    m_hooks.pause();
                }
            }
            if (groupStopRequested())
                break;
        }
    } catch (const std::exception &e) {
        // Nothing escapes from a job run; should anything still do so, the group ends here and
        // its end action follows as for a group that ran to its end.
        traceUnexpected(
            QStringLiteral("Erreur interne du groupe : %1").arg(QString::fromLocal8Bit(e.what())));
        exitCode = worseExitCode(exitCode, ExitStopped);
    } catch (...) {
        traceUnexpected(QStringLiteral("Erreur interne du groupe."));
        exitCode = worseExitCode(exitCode, ExitStopped);
    }

    activeGroups().remove(key);
    if (!groupStopRequested())
        m_hooks.endAction(group.ActionAfter);
    else // the entries after the stop never ran
        exitCode = worseExitCode(exitCode, ExitCancelled);
    splash.reset();
    return exitCode;
}

} // namespace sv::engine
