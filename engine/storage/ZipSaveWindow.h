#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace sv::engine {

struct TCopyRun;

// The window shown while the archive is saved at the end of a run (caption
// "Sarvio [Compression]"): a label, a bar for the current entry, a bar for the whole archive and a
// Cancel button that asks before abandoning the copy. The base class shows nothing and only passes
// on the run's cancellation; the Qt window lives in forms/ZipSaveForm.
class ZipSaveWindow
{
public:
    explicit ZipSaveWindow(TCopyRun *run = nullptr) : m_run(run) {}
    virtual ~ZipSaveWindow() = default;

    virtual void setLabel(const QString &richText) { (void)richText; }
    virtual void showWindow() {}
    // Percentages in steps of 5. False when the save must stop: the window's Cancel was confirmed
    // or the run's cancellation was requested.
    virtual bool fileProgress(int percent);
    virtual bool archiveProgress(int percent);

    using Factory = std::function<std::unique_ptr<ZipSaveWindow>(TCopyRun *run)>;
    // The windows of the program: svkernel installs the Qt window, tests their own; without one the
    // base class serves.
    static void setFactory(Factory factory);
    static std::unique_ptr<ZipSaveWindow> create(TCopyRun *run);

protected:
    bool goOn() const;

    TCopyRun *m_run = nullptr;
};

} // namespace sv::engine
