/*
 * Carries out the run-and-shut-down sequence. The window's choice (1 to 5) selects the end action;
 * the tray is then asked over D-Bus to run the closing jobs and is waited for. Afterwards the
 * action is armed and executed. Hooks can replace either step; without them, the tray call and the
 * engine-wide TArret are used.
 */
#include "RunAndShutDown.h"

#include "Arret.h"
#include "EngineUi.h"
#include "GroupRun.h"
#include "platform/DBusHelpers.h"

#include <cstdio>

namespace sv::engine {

namespace {

// The tray runs every job of the closing before it answers: the call may take hours.
constexpr int kPlanifyTimeoutMs = 24 * 60 * 60 * 1000;

} // namespace

bool askTrayPlanifyOnClose()
{
    const QString service = QString::fromLatin1(platform::kTrayService);
    // Without a tray on the bus, no call is made.
    if (!platform::isNameOwned(service))
        return false;
    QString error;
    const bool ok = platform::callMethod(
        service, QString::fromLatin1(platform::kTrayPath), QString::fromLatin1(platform::kTrayInterface),
        QStringLiteral("PlanifyOnClose"), {}, kPlanifyTimeoutMs, nullptr, &error);
    if (!ok)
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
    return ok;
}

void runAndShutDown(GroupWindows &windows, const RunAndShutDownHooks &hooks)
{
    const int number = windows.runAndShutDownChoice();
    // Any other choice ends the sequence without asking the tray.
    if (number < 1 || number > 5)
        return;
    if (hooks.planifyOnClose)
        hooks.planifyOnClose();
    else
        askTrayPlanifyOnClose();
    if (hooks.endAction) {
        hooks.endAction(number);
        return;
    }
    TArret &arret = svChangeState();
    arret.arm(number, false);
    const QString error = arret.execute();
    if (!error.isEmpty())
        EngineUi::instance().errorBox(error);
}

} // namespace sv::engine
