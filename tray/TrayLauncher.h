#pragma once

#include <QString>

namespace sv::tray {

// What the tray's menu starts. The tray uses the real one; tests record the requests.
class TrayLauncher
{
public:
    virtual ~TrayLauncher() = default;

    virtual void startConsole();
    virtual void newJob();
    virtual void newGroup();
    virtual void runAndShutDown();
    virtual void openUserFolder();
    virtual void openWebSite();
    virtual void about();
    // A job or group file of the copies folder: the engine runs it (`OpenGroupFile` for a group
    // file, `OpenCopyFile` otherwise).
    virtual void runCopy(const QString &file);
    // The engine's restore wizard for a job file (`RestoreWiz`).
    virtual void restore(const QString &file);
    // The desktop opens a folder (the active folder of a Shift-clicked balloon).
    virtual void openFolder(const QString &folder);
};

// Calls a method of the engine's automation object without waiting for its answer, so that the
// tray stays responsive (and its schedules fire) while the engine runs a job or shows a window.
// When no engine is registered with the bus, svkernel is started in its automation mode first.
void callEngineLater(const QString &method, const QVariantList &args);

} // namespace sv::tray
