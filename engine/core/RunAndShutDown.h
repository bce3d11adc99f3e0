#pragma once

#include <functional>

namespace sv::engine {

class GroupWindows;

struct RunAndShutDownHooks
{
    // Asks the tray program to run the jobs scheduled for the closing of the session and waits
    // for it; the default calls the tray's PlanifyOnClose when the tray runs, and does nothing
    // otherwise.
    std::function<void()> planifyOnClose;
    // Arms and carries out the end action (1 shut down .. 5 hibernate); the default uses the
    // engine-wide end-action component and shows its error.
    std::function<void(int number)> endAction;
};

// The run-and-shut-down sequence (switch RunShutdown): the window offers the end action; on
// "&Lancer" the jobs scheduled for the closing run through the tray, then the action is carried
// out. "Annuler" does nothing more. The program ends afterwards in both cases.
void runAndShutDown(GroupWindows &windows, const RunAndShutDownHooks &hooks = {});

// The default of RunAndShutDownHooks::planifyOnClose; false when the tray does not run or the
// call failed.
bool askTrayPlanifyOnClose();

} // namespace sv::engine
