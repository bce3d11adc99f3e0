#include "tray/schedule/Scheduler.h"

#include <QtTest>

class TestTraySchedule : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(TestTraySchedule)
#include "TestTraySchedule.moc"
