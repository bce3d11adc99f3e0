#pragma once

#include "CancellableProgressForm.h"

namespace sv::engine::forms {

// The analysis window of an archive: non-modal, a progress bar and a cancel button that asks
// before abandoning the copy.
class TDiffForm final : public TCancellableProgressForm
{
    Q_OBJECT
public:
    TDiffForm(const QString &name, TCopyRun *run, QWidget *parent = nullptr);

    // Per-entry percentage: the bar moves in steps of 5; the window stays responsive. False when
    // the archive operation must stop.
    bool progress(int percent);

private:
    QProgressBar *m_bar = nullptr;
};

} // namespace sv::engine::forms
