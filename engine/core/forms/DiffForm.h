#pragma once

#include "engine/core/EngineUi.h"

#include <QDialog>

class QProgressBar;
class QPushButton;

namespace sv::engine::forms {

// The analysis window of an archive: non-modal, a progress bar and a cancel button that asks
// before abandoning the copy.
class TDiffForm final : public QDialog
{
    Q_OBJECT
public:
    TDiffForm(const QString &name, TCopyRun *run, QWidget *parent = nullptr);

    // Per-entry percentage: the bar moves in steps of 5; the window stays responsive. False when
    // the archive operation must stop.
    bool progress(int percent);
    bool cancelConfirmed() const { return m_cancelled; }

public slots:
    void askCancel();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    TCopyRun *m_run = nullptr;
    bool m_cancelled = false;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace sv::engine::forms
