#include "SchedulerBridge.h"

#include "forms/PlannerForm.h"
#include "shared/widgets/MessageBox.h"
#include "tray/schedule/Scheduler.h"

#include <cstdio>

namespace sv::tray {

SchedulerBridge::SchedulerBridge(TrayApp &tray, Scheduler *scheduler, QObject *parent)
    : QObject(parent), m_tray(tray)
{
    if (!scheduler) {
        // The engine's default caller waits for the group of a session trigger to have run,
        // events flowing meanwhile: svkernel's run-and-shut-down waits for PlanifyOnClose's
        // answer before it switches the machine off.
        m_owned = std::make_unique<Scheduler>();
        scheduler = m_owned.get();
    }
    m_scheduler = scheduler;
    connect(m_scheduler, &Scheduler::balloonRequested, this,
            [this](int kind, const QString &text) { m_tray.showBalloon(kind, text); });
    connect(m_scheduler, &Scheduler::firingError, this,
            [](const QString &text) { shared::MessageBox::critical(nullptr, text); });
    m_planner = new forms::PlannerForm(*m_scheduler);
}

SchedulerBridge::~SchedulerBridge()
{
    delete m_planner;
}

QString SchedulerBridge::loadAll()
{
    QString error;
    m_scheduler->loadAll(&error);
    // Whatever stopped the load, the schedules that did load run: the window shows them so that
    // they can be seen, changed or removed.
    m_planner->loadAll();
    return error;
}

void SchedulerBridge::saveAndStop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    QString error;
    if (!m_scheduler->saveAndStop(&error))
        std::fprintf(stderr, "svtray : %s\n", qUtf8Printable(error));
}

void SchedulerBridge::runSessionTrigger(bool atClose)
{
    m_scheduler->runSessionTrigger(atClose ? SessionTrigger::Close : SessionTrigger::Start);
}

void SchedulerBridge::showScheduler(bool modal)
{
    if (m_planner->isVisible()) {
        m_planner->raise();
        m_planner->activateWindow();
        return;
    }
    if (modal) {
        m_planner->exec();
        return;
    }
    m_planner->show();
    m_planner->raise();
    m_planner->activateWindow();
}

} // namespace sv::tray
