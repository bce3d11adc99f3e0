/*
 * Builds archive-save progress windows through one replaceable factory kept in a function-local
 * static. Both progress callbacks answer with goOn, which continues unless an attached run has
 * requested cancellation.
 */
#include "ZipSaveWindow.h"

#include "engine/core/DuvarelRec.h"

namespace sv::engine {

namespace {

ZipSaveWindow::Factory &factory()
{
    static ZipSaveWindow::Factory f;
    return f;
}

} // namespace

bool ZipSaveWindow::goOn() const
{
    return !(m_run && m_run->cancelRequested);
}

bool ZipSaveWindow::fileProgress(int)
{
    return goOn();
}

bool ZipSaveWindow::archiveProgress(int)
{
    return goOn();
}

void ZipSaveWindow::setFactory(Factory f)
{
    factory() = std::move(f);
}

std::unique_ptr<ZipSaveWindow> ZipSaveWindow::create(TCopyRun *run)
{
    // A factory that returns null also falls back to the base window, so create never returns
    // null.
    if (factory()) {
        if (auto window = factory()(run))
            return window;
    }
    return std::make_unique<ZipSaveWindow>(run);
}

} // namespace sv::engine
