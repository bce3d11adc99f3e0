/*
 * Default bodies of EngineActions' virtual entry points: each one shows the same error box through
 * the current EngineUi instance and does nothing else. A subclass that overrides an entry replaces
 * this behaviour. The run entry points return ExitStopped and serveAutomation returns 0.
 */
#include "EngineActions.h"

#include "EngineUi.h"
#include "ExitCode.h"

namespace sv::engine {

// Goes through EngineUi::instance(), so with no instance set the text becomes one line on standard
// error from the console form.
void EngineActions::notYetAvailable()
{
    EngineUi::instance().errorBox(QStringLiteral("Cette fonction n'est pas encore disponible."));
}

// ExitStopped rather than a success code, so a caller of any run entry point sees that nothing
// ran.
int EngineActions::runJob(const QString &, const QString &)
{
    notYetAvailable();
    return ExitStopped;
}
int EngineActions::runGroup(const QString &, bool)
{
    notYetAvailable();
    return ExitStopped;
}
int EngineActions::restoreTo(const QString &, const QString &, bool, const QString &)
{
    notYetAvailable();
    return ExitStopped;
}
// The returned text is neither empty nor "#", so by the header's rule the job reads as not
// restorable and this text is the error.
QString EngineActions::jobRestoreCheck(const QString &)
{
    notYetAvailable();
    return QStringLiteral("Cette fonction n'est pas encore disponible.");
}
void EngineActions::restoreWizard(const QString &)
{
    notYetAvailable();
}
void EngineActions::cantRestoreWindow(const QString &)
{
    notYetAvailable();
}
void EngineActions::reinitJob(const QString &, int)
{
    notYetAvailable();
}
void EngineActions::exportPrefs(const QString &)
{
    notYetAvailable();
}
void EngineActions::runShutdownWindow()
{
    notYetAvailable();
}
void EngineActions::aboutWindow()
{
    notYetAvailable();
}
void EngineActions::decryptWindow()
{
    notYetAvailable();
}
void EngineActions::excludeListWindow()
{
    notYetAvailable();
}
void EngineActions::relinkDialog(const QString &)
{
    notYetAvailable();
}
void EngineActions::openLink(const QString &)
{
    notYetAvailable();
}
// Returns 0 right after the box instead of serving until the process ends.
int EngineActions::serveAutomation()
{
    notYetAvailable();
    return 0;
}

} // namespace sv::engine
