#pragma once

#include "TrayApp.h"
#include "forms/PlannerForm.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace sv::tray {

class Scheduler;

// The tray's schedules: the scheduler of the schedule library with the scheduler window over it.
// Balloons the scheduler asks for go through the tray's icon.
class SchedulerBridge : public QObject, public TrayScheduling
{
    Q_OBJECT

public:
    // The scheduler may be one a test prepared (paths, engine); otherwise one is made here.
    SchedulerBridge(TrayApp &tray, Scheduler *scheduler = nullptr, QObject *parent = nullptr);
    ~SchedulerBridge() override;

    Scheduler &scheduler() const { return *m_scheduler; }
    forms::PlannerForm *planner() const { return m_planner; }

    QString loadAll() override;
    void saveAndStop() override;
    void runSessionTrigger(bool atClose) override;
    void showScheduler(bool modal) override;

private:
    TrayApp &m_tray;
    std::unique_ptr<Scheduler> m_owned;
    Scheduler *m_scheduler;
    QPointer<forms::PlannerForm> m_planner;
    bool m_stopped = false;
};

} // namespace sv::tray
