#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace sv::engine {

class EngineUi;
struct TCopyRun;

// The splash window of a running group, shown without blocking at the top-left corner of the
// screen. The base class shows nothing.
class GroupSplash
{
public:
    virtual ~GroupSplash() = default;
    // "Groupe : %s" (empty when the group's name is masked) and a progress bar from 0 to `maximum`.
    virtual void start(const QString &groupName, int maximum) { (void)groupName, (void)maximum; }
    // "Copie : %s" and "Nombre de copies restantes : %d".
    virtual void showEntry(const QString &copyName, int remaining) { (void)copyName, (void)remaining; }
    // The progress bar advances by one.
    virtual void step() {}
};

// The windows of groups and of the run-and-shut-down sequence, behind one small interface so that
// the group runner runs and is tested without a screen. The Qt windows implement it in forms/
// (WidgetGroupWindows). The base class confirms every group as it stands, shows no splash, and
// cancels the run-and-shut-down window.
class GroupWindows
{
public:
    virtual ~GroupWindows() = default;

    // The confirmation window of a group whose file asks for it. On OK the window has rewritten
    // the group file with the entries as ticked and its "always show" box; true for OK.
    virtual bool confirmGroup(const QString &groupFile);
    virtual std::unique_ptr<GroupSplash> splash();
    // The run-and-shut-down window: the chosen end action (1 shut down .. 5 hibernate), 0 when
    // it was cancelled. The window is gone when this returns.
    virtual int runAndShutDownChoice() { return 0; }

    static GroupWindows &instance();
    // Not owned; nullptr returns to the base class.
    static void setInstance(GroupWindows *windows);
};

// The group stop flag: engine-wide, shared by nested groups, set by the splash window's Cancel
// (after its question) and cleared when a group starts.
bool groupStopRequested();
void clearGroupStop();
// Sets the flag and requests the cancellation of the copy that is running, if any.
void requestGroupStop();

// The copy that a group's Cancel stops: the job run registers its copy's run state while the
// copy engine works, and registers nullptr afterwards.
void setRunningCopy(TCopyRun *run);
TCopyRun *runningCopy();

struct GroupRunHooks
{
    // Runs one job file to its end (the job run, no target override, no question for the
    // target); the result is the run's exit code (ExitCode.h).
    std::function<int(const QString &jobFile)> runJob;
    // The one-second pause between two entries; the default lets the interface run for one
    // second in steps of 10 ms.
    std::function<void()> pause;
    // Carries out the group's end action (1 shut down .. 5 hibernate, 0 none); the default arms
    // the engine-wide end-action component with the number and executes it, showing its error.
    std::function<void(int number)> endAction;
    // Null: GroupWindows::instance() and EngineUi::instance().
    GroupWindows *windows = nullptr;
    EngineUi *ui = nullptr;
};

// Runs group files: the confirmation window when the group asks for it, then every entry in
// file order (jobs through the job run, groups recursively), with the splash window, the pause
// between entries, the stop flag, and the group's end action when it was not stopped.
class GroupRunner
{
public:
    explicit GroupRunner(GroupRunHooks hooks);

    // `masked` hides the group's name in the splash window (the critical group, `maskname`).
    // Returns the group's exit code: the worst of its entries (worseExitCode), a stop when the
    // group file cannot be read, a cancellation when its confirmation or its splash window's
    // Cancel stopped it.
    int run(const QString &groupFile, bool masked);

    // The end-window text of a group whose confirmation was not given.
    static const QString kCancelledText; // "La copie a été annulée."
    static const QString kMissingText;   // "Le fichier source est introuvable !"

private:
    GroupRunHooks m_hooks;
};

} // namespace sv::engine
