#include "EngineActions.h"

#include "EngineUi.h"

namespace sv::engine {

void EngineActions::notYetAvailable()
{
    EngineUi::instance().errorBox(QStringLiteral("Cette fonction n'est pas encore disponible."));
}

void EngineActions::runJob(const QString &, const QString &)
{
    notYetAvailable();
}
void EngineActions::runGroup(const QString &, bool)
{
    notYetAvailable();
}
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
int EngineActions::serveAutomation()
{
    notYetAvailable();
    return 0;
}

} // namespace sv::engine
