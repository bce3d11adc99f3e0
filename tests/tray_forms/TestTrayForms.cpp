// The scheduler window and the schedule editor, driven offscreen over a real scheduler with its
// real schedule files.

#include "TestFiles.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"
#include "tray/SchedulerBridge.h"
#include "tray/TrayLauncher.h"
#include "tray/forms/EditTriggerForm.h"
#include "tray/forms/PlannerForm.h"
#include "tray/schedule/ScheduleFiles.h"
#include "tray/schedule/Scheduler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolBar>
#include <QTreeWidget>

using namespace sv;
using namespace sv::tray;
using forms::EditTriggerForm;
using forms::PlannerForm;

namespace {

template <class T> T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

// Sets the editor's controls from "name=value" pairs: a line edit gets the text, a combo box the
// item of that text (or the typed text when editable), a check box or radio button "1"/"0", a
// time picker "hh:mm:ss".
void setControls(QWidget *form, const QStringList &settings)
{
    // Splits at the first '=' only: section 0 is the control's name, and section 1 runs to the end
    // of the string. A value may therefore hold further '=' characters.
    for (const QString &setting : settings) {
        const QString name = setting.section(QLatin1Char('='), 0, 0);
        const QString value = setting.section(QLatin1Char('='), 1);
        QWidget *w = form->findChild<QWidget *>(name);
        // QVERIFY2 and QFAIL return from this helper, not from the calling case. The failure is
        // recorded, but the caller goes on with its next step.
        QVERIFY2(w, qPrintable(name));
        // Date pickers are not handled here; cases set them directly on the QDateEdit. QTimeEdit
        // is tested last among the widget kinds, and the check box and radio button branches can
        // come in either order because neither class derives from the other.
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            edit->setText(value);
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // The search is an exact, case-sensitive text match. Typed values such as "5" or "-2"
            // in the data rows match no item and are written as edit text, which only shows on an
            // editable combo box.
            const int index = combo->findText(value);
            if (index >= 0)
                combo->setCurrentIndex(index);
            else
                combo->setEditText(value);
        } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
            box->setChecked(value == QLatin1String("1"));
        } else if (auto *radio = qobject_cast<QRadioButton *>(w)) {
            radio->setChecked(value == QLatin1String("1"));
        } else if (auto *time = qobject_cast<QTimeEdit *>(w)) {
            time->setTime(QTime::fromString(value, QStringLiteral("HH:mm:ss")));
        } else {
            QFAIL(qPrintable(QStringLiteral("unsupported control ") + name));
        }
    }
}

// Reads a control back in the same formats setControls writes, so "name=value" strings can be
// compared both ways. An unknown or unsupported name gives a marker text instead of crashing,
// because qobject_cast of null is null; QCOMPARE then prints that marker.
QString shownControl(QWidget *form, const QString &name)
{
    QWidget *w = form->findChild<QWidget *>(name);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentText();
    if (auto *box = qobject_cast<QCheckBox *>(w))
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto *radio = qobject_cast<QRadioButton *>(w))
        return radio->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto *time = qobject_cast<QTimeEdit *>(w))
        return time->time().toString(QStringLiteral("HH:mm:ss"));
    return QStringLiteral("<no control %1>").arg(name);
}

// The stored fields that the cases compare.
QString fields(const ScheduleRule &r)
{
    // Flattens the stored rule into one line in a fixed field order. Cases look for a substring,
    // so a row names only a run of neighbouring fields it cares about, such as "days=17 weekly=2".
    const MonthRule &m = r.monthRule();
    // Each chained arg() fills the lowest-numbered placeholder still present, so the fifteen calls
    // below must stay in the order %1 to %15.
    return QStringLiteral(
               "type=%1 end=%2 count=%3 weekDay=%4 daily=%5 days=%6 weekly=%7 kind=%8 value=%9 day=%10 "
               "interval=%11 month=%12 start=%13 stop=%14 every=%15")
        .arg(int(r.recurringType()))
        .arg(int(r.endType()))
        .arg(r.endCount())
        .arg(r.everyWeekDay())
        .arg(r.dailyInterval())
        .arg(r.daysOfWeek())
        .arg(r.weeklyInterval())
        .arg(int(m.indexKind))
        .arg(m.indexValue)
        .arg(m.day)
        .arg(m.interval)
        .arg(r.yearlyMonth())
        .arg(r.dayStartTime())
        .arg(r.dayEndTime())
        .arg(r.dayInterval());
}

// Gives the section names of an INI file. The cases use it to see which schedules a schedule file
// holds after each action.
QStringList sectionNames(const QString &path)
{
    return platform::IniFile(path).sections();
}

} // namespace

// QTest runs the private slots in declaration order. It calls init before each case and cleanup
// after it, and calls initTestCase once before all of them.
class TestTrayForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void editorInitialValues();
    void editorStoresAndShowsAgain_data();
    void editorStoresAndShowsAgain();
    void editorRefusals_data();
    void editorRefusals();
    void editorOneShot();
    void editorTriggerCountSelectsNoEnd();

    void plannerLayout();
    void plannerNewModifyDelete();
    void plannerNewCancelledLeavesNothing();
    void plannerNewScheduleFiresOnceADay();
    void plannerAttachedCopies();
    void plannerOrderIsSavedAtOnce();
    void plannerMessages();
    void bridgeShowsWhatLoadedBeforeAnError();
    void oneShotBoxRemovesAfterFiring();

private:
    // Each detached launch the code under test asks for, recorded as "program-file-name arguments"
    // by the hook set in initTestCase. No process is started.
    QStringList m_started;
    // The copies folder path, read once; init empties and recreates it before every case.
    QString m_copies;
};

void TestTrayForms::initTestCase()
{
    // Every later default QLocale is French. This is what makes the compared labels and formats
    // come out in French, for example "mars" in the message dates and "« deux »" in the refusal
    // text.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // The hook answers true, so callers see a successful start. It captures this, which outlives
    // every case.
    platform::setStartDetachedHook([this](const QString &program, const QStringList &args, const QString &) {
        m_started << QFileInfo(program).fileName() + QLatin1Char(' ') + args.join(QLatin1Char(' '));
        return true;
    });
    m_copies = shared::GetCopiesDir();
}

// Each case starts from no schedule table, copies list, state file or launch log, and from an
// empty copies folder. That way one case's saved schedules cannot show up in the next.
void TestTrayForms::init()
{
    m_started.clear();
    shared::MessageBox::clearShown();
    shared::MessageBox::clearNextAnswers();
    QFile::remove(scheduleTablePath());
    QFile::remove(scheduleCopiesPath());
    QFile::remove(scheduleStatePath());
    QFile::remove(LaunchLog::defaultPath());
    QDir(m_copies).removeRecursively();
    QDir().mkpath(m_copies);
    // Clears any editor hook left by an earlier case, so a case that sets none does not get
    // another case's scripted answers.
    PlannerForm::setEditorHook({});
}

void TestTrayForms::cleanup()
{
    // Every answer queued with setNextAnswer must have been used up. A leftover means a message
    // box the case expected never appeared.
    QCOMPARE(shared::MessageBox::pendingAnswers(), 0);
    PlannerForm::setEditorHook({});
}

void TestTrayForms::editorInitialValues()
{
    // The pinned clock gives the editor its defaults: both dates 2025-03-14 and the start time
    // 09:30:15, seconds included.
    platform::TestClock clock(QDateTime(QDate(2025, 3, 14), QTime(9, 30, 15)));
    Schedule schedule = Schedule::makeNew();
    EditTriggerForm form(schedule, QString());
    QCOMPARE(form.windowTitle(), QStringLiteral("Editeur de planifications"));
    QCOMPARE(child<QDateEdit>(&form, "dtStartDate")->date(), QDate(2025, 3, 14));
    QCOMPARE(child<QDateEdit>(&form, "dtEndDate")->date(), QDate(2025, 3, 14));
    QCOMPARE(shownControl(&form, "tmStartTime"), QStringLiteral("09:30:15"));
    // The one-shot type's label is compared exactly as the form spells it.
    QCOMPARE(shownControl(&form, "cmbType"), QStringLiteral("Exceptionelle"));
    for (const char *which : {"cmbMonthlyWhich", "cmbYearlyWhich"})
        QCOMPARE(shownControl(&form, which), QStringLiteral("1er"));
    for (const char *kind : {"cmbMonthlyKind", "cmbYearlyKind"})
        QCOMPARE(shownControl(&form, kind), QStringLiteral("Jour de semaine"));
    for (const char *month : {"cmbYearlyMonth1", "cmbYearlyMonth2"})
        QCOMPARE(shownControl(&form, month), QStringLiteral("Janvier"));
    QCOMPARE(shownControl(&form, "cmbEveryUnit"), QStringLiteral("Minutes"));
    QCOMPARE(shownControl(&form, "edEndCount"), QStringLiteral("0"));
    QCOMPARE(shownControl(&form, "cbDeleteAfter"), QStringLiteral("1"));
    // A one-shot schedule has neither a day rhythm nor an end rule.
    QVERIFY(!child<QGroupBox>(&form, "grpRhythm")->isEnabled());
    QVERIFY(!child<QGroupBox>(&form, "grpEnd")->isEnabled());
    // Only the type changes, and that alone enables both groups that the one-shot type disabled.
    setControls(&form, {"cmbType=Quotidienne"});
    QVERIFY(child<QGroupBox>(&form, "grpRhythm")->isEnabled());
    QVERIFY(child<QGroupBox>(&form, "grpEnd")->isEnabled());
    QCOMPARE(child<QComboBox>(&form, "cmbMonthlyKind")->count(), 10);
    // Index 7 is the eighth month; its label has no accent, while "Décembre" in the data rows
    // below does. Labels are compared exactly.
    QCOMPARE(child<QComboBox>(&form, "cmbYearlyMonth1")->itemText(7), QStringLiteral("Aout"));
}

// Each row sets controls, presses OK, checks a substring of fields(), then reopens an editor on
// the same schedule and checks the listed controls.
void TestTrayForms::editorStoresAndShowsAgain_data()
{
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<QString>("stored");    // the substring of fields() expected
    QTest::addColumn<QStringList>("shown"); // name=value expected after reopening

    // Times are stored in milliseconds since midnight: 08:00 is 8 × 3 600 000 = 28 800 000, 20:00
    // is 72 000 000, and 90 minutes is 90 × 60 000 = 5 400 000. Shown again, this stays 90
    // minutes, since 5 400 000 is not a whole number of hours.
    QTest::newRow("every 90 minutes")
        << QStringList{"cmbType=Quotidienne",  "rbEvery=1",         "edEveryCount=90", "cmbEveryUnit=Minutes",
                       "tmEveryFrom=08:00:00", "tmEveryTo=20:00:00"}
        << "start=28800000 stop=72000000 every=5400000"
        << QStringList{"rbEvery=1", "edEveryCount=90", "cmbEveryUnit=Minutes", "tmEveryFrom=08:00:00",
                       "tmEveryTo=20:00:00"};
    // 2 hours is 7 200 000 ms and is shown again in hours.
    QTest::newRow("every 2 hours") << QStringList{"cmbType=Quotidienne",  "rbEvery=1",
                                                  "edEveryCount=2",       "cmbEveryUnit=Heures",
                                                  "tmEveryFrom=00:00:00", "tmEveryTo=23:00:00"}
                                   << "every=7200000" << QStringList{"edEveryCount=2", "cmbEveryUnit=Heures"};
    // 1 500 ms is not a whole number of seconds, so it stays in milliseconds.
    QTest::newRow("every 1500 ms") << QStringList{"cmbType=Quotidienne", "rbEvery=1", "edEveryCount=1500",
                                                  "cmbEveryUnit=Millisecondes", "tmEveryTo=01:00:00"}
                                   << "every=1500"
                                   << QStringList{"edEveryCount=1500", "cmbEveryUnit=Millisecondes"};
    // 120 s is stored as 120 000 ms. The editor reopens it as 2 minutes, while 45 000 ms, not a
    // whole number of minutes, stays 45 seconds. Together these rows expect the largest unit that
    // divides the stored value evenly.
    QTest::newRow("every 120 seconds is 2 minutes")
        << QStringList{"cmbType=Quotidienne", "rbEvery=1", "edEveryCount=120", "cmbEveryUnit=Secondes",
                       "tmEveryTo=01:00:00"}
        << "every=120000" << QStringList{"edEveryCount=2", "cmbEveryUnit=Minutes"};
    QTest::newRow("every 45 seconds")
        << QStringList{"cmbType=Quotidienne", "rbEvery=1", "edEveryCount=45", "cmbEveryUnit=Secondes",
                       "tmEveryTo=01:00:00"}
        << "every=45000" << QStringList{"edEveryCount=45", "cmbEveryUnit=Secondes"};
    // Once at 07:15 stores the start and stop as the same time, 7 × 3 600 000 + 15 × 60 000 = 26
    // 100 000, with a step of 1.
    QTest::newRow("once at 07:15") << QStringList{"cmbType=Quotidienne", "rbOnce=1", "tmOnce=07:15:00"}
                                   << "start=26100000 stop=26100000 every=1"
                                   << QStringList{"rbOnce=1", "tmOnce=07:15:00"};
    QTest::newRow("end after 5 days")
        << QStringList{"cmbType=Quotidienne", "rbEndAfter=1", "edEndCount=5"} << "type=1 end=3 count=5"
        << QStringList{"rbEndAfter=1", "edEndCount=5"};
    QTest::newRow("daily every 3 days")
        << QStringList{"cmbType=Quotidienne", "rbDailyEvery=1", "edDailyInterval=3"} << "weekDay=0 daily=3"
        << QStringList{"rbDailyEvery=1", "edDailyInterval=3"};
    QTest::newRow("working days") << QStringList{"cmbType=Quotidienne", "rbDailyWeekDays=1"} << "weekDay=1"
                                  << QStringList{"rbDailyWeekDays=1"};
    // The expected days=17 is 1 + 16 for cbDay1 and cbDay5. Unticked cbDay2 must read back as 0.
    QTest::newRow("Mondays and Fridays every 2 weeks")
        << QStringList{"cmbType=Hebdomadaire", "edWeeklyInterval=2", "cbDay1=1", "cbDay5=1"}
        << "days=17 weekly=2" << QStringList{"cbDay1=1", "cbDay2=0", "cbDay5=1", "edWeeklyInterval=2"};
    // Day 31 is accepted with an interval of 2 months; only 32 is refused, as the refusal rows
    // show.
    QTest::newRow("monthly on day 31 every 2 months")
        << QStringList{"cmbType=Mensuelle", "rbMonthlyDay=1", "edMonthlyDay=31", "edMonthlyInterval1=2"}
        << "kind=0 value=1 day=31 interval=2"
        << QStringList{"rbMonthlyDay=1", "edMonthlyDay=31", "edMonthlyInterval1=2"};
    // "Dernier" is stored as value -1. The typed "5" and "-2" in the next rows are stored as
    // entered.
    QTest::newRow("last Sunday") << QStringList{"cmbType=Mensuelle", "rbMonthlyIndex=1",
                                                "cmbMonthlyWhich=Dernier", "cmbMonthlyKind=Dimanche",
                                                "edMonthlyInterval2=1"}
                                 << "kind=10 value=-1"
                                 << QStringList{"rbMonthlyIndex=1", "cmbMonthlyWhich=Dernier",
                                                "cmbMonthlyKind=Dimanche"};
    QTest::newRow("typed 5th working day")
        << QStringList{"cmbType=Mensuelle", "rbMonthlyIndex=1", "cmbMonthlyWhich=5",
                       "cmbMonthlyKind=Jour de semaine"}
        << "kind=2 value=5" << QStringList{"cmbMonthlyWhich=5", "cmbMonthlyKind=Jour de semaine"};
    QTest::newRow("second-to-last day")
        << QStringList{"cmbType=Mensuelle", "rbMonthlyIndex=1", "cmbMonthlyWhich=-2", "cmbMonthlyKind=Jour"}
        << "kind=1 value=-2" << QStringList{"cmbMonthlyWhich=-2", "cmbMonthlyKind=Jour"};
    QTest::newRow("yearly 14 July") << QStringList{"cmbType=Annuelle", "rbYearlyDay=1", "edYearlyDay=14",
                                                   "cmbYearlyMonth1=Juillet", "edYearlyInterval1=1"}
                                    << "kind=0 value=1 day=14 interval=1 month=7"
                                    << QStringList{"rbYearlyDay=1", "edYearlyDay=14",
                                                   "cmbYearlyMonth1=Juillet"};
    QTest::newRow("yearly 3rd Monday of December every 2 years")
        << QStringList{"cmbType=Annuelle",    "rbYearlyIndex=1",          "cmbYearlyWhich=3ème",
                       "cmbYearlyKind=Lundi", "cmbYearlyMonth2=Décembre", "edYearlyInterval2=2"}
        << "kind=4 value=3 day=1 interval=2 month=12"
        << QStringList{"rbYearlyIndex=1", "cmbYearlyWhich=3ème", "cmbYearlyKind=Lundi",
                       "cmbYearlyMonth2=Décembre", "edYearlyInterval2=2"};
}

// The block destroys the first dialog before the rule is checked, so the check sees only what OK
// wrote into schedule. The second editor then rebuilds its controls from that stored rule alone.
void TestTrayForms::editorStoresAndShowsAgain()
{
    QFETCH(QStringList, controls);
    QFETCH(QString, stored);
    QFETCH(QStringList, shown);

    Schedule schedule = Schedule::makeNew();
    {
        EditTriggerForm form(schedule, QStringLiteral("Nuit"));
        QVERIFY(form.loadFromSchedule());
        setControls(&form, controls);
        child<QPushButton>(&form, "btnOk")->click();
        // No message box means every field passed validation.
        QCOMPARE(shared::MessageBox::shown().size(), 0);
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }
    QVERIFY2(fields(schedule.rule).contains(stored), qPrintable(fields(schedule.rule)));

    EditTriggerForm again(schedule, QStringLiteral("Nuit"));
    QVERIFY(again.loadFromSchedule());
    // Comparing whole "name=value" strings makes a failure name the control.
    for (const QString &expected : shown) {
        const QString name = expected.section(QLatin1Char('='), 0, 0);
        QCOMPARE(name + QLatin1Char('=') + shownControl(&again, name), expected);
    }
}

// The rows pair Quotidienne with type 1, Hebdomadaire with 2 and Mensuelle with 3. The unnamed row
// expects 0, so the name is refused before the type is written.
void TestTrayForms::editorRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("storedType"); // the type is stored before the faulty field

    QTest::newRow("no name") << "   " << QStringList{"cmbType=Quotidienne"}
                             << "Vous devez entrer un nom valide pour la copie." << 0;
    QTest::newRow("no week day") << "Nuit" << QStringList{"cmbType=Hebdomadaire"}
                                 << "At least one day of the week should be specified" << 2;
    QTest::newRow("end before start")
        << "Nuit"
        << QStringList{"cmbType=Quotidienne", "rbEvery=1", "tmEveryFrom=10:00:00", "tmEveryTo=09:00:00"}
        << "End time can not be before start time" << 1;
    QTest::newRow("not a number") << "Nuit"
                                  << QStringList{"cmbType=Quotidienne", "rbDailyEvery=1",
                                                 "edDailyInterval=deux"}
                                  << "« deux » n'est pas une valeur entière valide." << 1;
    QTest::newRow("interval 0") << "Nuit"
                                << QStringList{"cmbType=Hebdomadaire", "edWeeklyInterval=0", "cbDay1=1"}
                                << "Interval should be larger than 0" << 2;
    QTest::newRow("day 32") << "Nuit" << QStringList{"cmbType=Mensuelle", "rbMonthlyDay=1", "edMonthlyDay=32"}
                            << "Day values should fall in the range 1 .. 31" << 3;
    QTest::newRow("n-th 0") << "Nuit"
                            << QStringList{"cmbType=Mensuelle", "rbMonthlyIndex=1", "cmbMonthlyWhich=0"}
                            << "IndexValue can not be 0" << 3;
    // An every-24-hours rhythm between 00:00 and 23:00 is refused as a time specification, not as
    // an interval.
    QTest::newRow("rhythm of a day") << "Nuit"
                                     << QStringList{"cmbType=Quotidienne", "rbEvery=1", "edEveryCount=24",
                                                    "cmbEveryUnit=Heures", "tmEveryTo=23:00:00"}
                                     << "Invalid time specification" << 1;
}

void TestTrayForms::editorRefusals()
{
    QFETCH(QString, name);
    QFETCH(QStringList, controls);
    QFETCH(QString, message);
    QFETCH(int, storedType);

    Schedule schedule = Schedule::makeNew();
    EditTriggerForm form(schedule, name);
    QVERIFY(form.loadFromSchedule());
    setControls(&form, controls);
    // The dialog is shown so that isVisible can prove it stayed open after the refusal. The queued
    // Ok answers the error box without blocking, and cleanup checks that it was used.
    form.show();
    shared::MessageBox::setNextAnswer(QMessageBox::Ok);
    child<QPushButton>(&form, "btnOk")->click();
    QCOMPARE(shared::MessageBox::shown().size(), 1);
    QCOMPARE(shared::MessageBox::shown().first().kind, shared::MessageBox::Kind::Error);
    QCOMPARE(shared::MessageBox::shown().first().text, message);
    // The dialog stays open; what was stored before the faulty field stays stored.
    QVERIFY(form.isVisible());
    QCOMPARE(int(schedule.rule.recurringType()), storedType);
}

void TestTrayForms::editorOneShot()
{
    // Type 1 is the daily type here, so a daily rhythm and end are already in the rule.
    Schedule schedule = Schedule::makeNew();
    // A daily rhythm and end left in the schedule do not apply to a one-shot schedule.
    QVERIFY(schedule.rule.setRecurringType(1));
    EditTriggerForm form(schedule, QStringLiteral("Une fois"));
    QVERIFY(form.loadFromSchedule());
    setControls(&form, {"cmbType=Exceptionelle", "tmStartTime=22:45:30", "rbEndAfter=1", "edEndCount=4"});
    // The date is set straight on the picker, since setControls has no date branch.
    child<QDateEdit>(&form, "dtStartDate")->setDate(QDate(2026, 1, 2));
    child<QPushButton>(&form, "btnOk")->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    const ScheduleRule &r = schedule.rule;
    QCOMPARE(r.recurringType(), RecurringType::OneShot);
    // The end-after-4 choice is replaced: the end type becomes a date equal to the start. The day
    // window is 22:45:30 to 22:45:30, which is 81 930 000 ms at both ends, with a step of 1, so
    // the rule allows a single firing.
    QCOMPARE(r.startDate(), QDateTime(QDate(2026, 1, 2), QTime(22, 45, 30)));
    QCOMPARE(r.endType(), EndType::Date);
    QCOMPARE(r.endDate(), r.startDate());
    QCOMPARE(r.dayStartTime(), QTime(22, 45, 30).msecsSinceStartOfDay());
    QCOMPARE(r.dayEndTime(), r.dayStartTime());
    QCOMPARE(r.dayInterval(), 1);
}

void TestTrayForms::editorTriggerCountSelectsNoEnd()
{
    Schedule schedule = Schedule::makeNew();
    QVERIFY(schedule.rule.setRecurringType(1));
    // End type 2 with a count of 3 matches none of the three end buttons, so the editor leaves all
    // of them unchecked rather than picking one.
    QVERIFY(schedule.rule.setEndType(2));
    QVERIFY(schedule.rule.setEndCount(3));
    EditTriggerForm form(schedule, QStringLiteral("Compte"));
    QVERIFY(form.loadFromSchedule());
    for (const char *end : {"rbEndNever", "rbEndAfter", "rbEndOn"})
        QCOMPARE(shownControl(&form, end), QStringLiteral("0"));
    // A type outside the list cannot be shown.
    Schedule broken = Schedule::makeNew();
    QVERIFY(broken.rule.setRecurringType(3));
    EditTriggerForm other(broken, QStringLiteral("x"));
    // Loading still reports success for this schedule.
    QVERIFY(other.loadFromSchedule());
}

void TestTrayForms::plannerLayout()
{
    Scheduler scheduler;
    PlannerForm planner(scheduler);
    planner.show();
    // Waiting for exposure lets the tool bar lay itself out. Only then does the visibility of each
    // action's widget reflect whether it fits.
    QVERIFY(QTest::qWaitForWindowExposed(&planner));
    QCOMPARE(planner.windowTitle(), QStringLiteral("Planificateur"));
    // At its first size every command of the tool bar is in sight.
    auto *toolBar = planner.findChild<QToolBar *>();
    for (QAction *action : toolBar->actions()) {
        if (!action->isSeparator())
            QVERIFY2(toolBar->widgetForAction(action)->isVisible(), qPrintable(action->text()));
    }
    QCOMPARE(planner.tabs()->tabText(0), QStringLiteral("Planifications"));
    QCOMPARE(planner.tabs()->tabText(1), QStringLiteral("Messages"));
    QStringList commands;
    for (const char *name :
         {"acNewPlan", "acModifyThisPlan", "acDeleteThisPlan", "acRefresh", "acDeleteMessages"})
        commands << planner.findChild<QAction *>(QLatin1String(name))->text();
    QCOMPARE(commands, (QStringList{"Nouvelle planification", "Modifier planification",
                                    "Supprimer planification", "Rafraîchir", "Effacer messages"}));
    QTreeWidget *messages = planner.messageList();
    QCOMPARE(messages->headerItem()->text(0), QStringLiteral("Date :"));
    QCOMPARE(messages->headerItem()->text(1), QStringLiteral("Heure :"));
    QCOMPARE(messages->headerItem()->text(2), QStringLiteral("Copie(s) lancée(s) :"));
    // Only the date and time columns have a fixed width of 150; the copies column is not checked.
    QCOMPARE(messages->columnWidth(0), 150);
    QCOMPARE(messages->columnWidth(1), 150);
}

void TestTrayForms::plannerNewModifyDelete()
{
    test::writeJob(m_copies + "/Documents.sv4", test::copyJob("/tmp/a", "/tmp/b"));
    Scheduler scheduler;
    QVERIFY(scheduler.loadAll());
    PlannerForm planner(scheduler);
    planner.loadAll();

    // New: named and typed in the editor.
    PlannerForm::setEditorHook([](QDialog &editor) {
        setControls(&editor, {"edName=Nuit", "cmbType=Quotidienne", "rbOnce=1", "tmOnce=02:00:00"});
        editor.accept();
        return editor.result();
    });
    planner.newPlan();
    QCOMPARE(scheduler.names(), QStringList{"Nuit"});
    QCOMPARE(planner.planList()->currentText(), QStringLiteral("Nuit"));
    QCOMPARE(scheduler.at(0).state, RunState::Waiting);
    // The new schedule is already in the table file, with no separate save step.
    QCOMPARE(sectionNames(scheduleTablePath()), QStringList{"Nuit"});

    planner.copiesTree()->setCurrentItem(planner.copiesTree()->topLevelItem(0));
    planner.addSelected();
    QCOMPARE(readAttachedCopies(scheduleCopiesPath(), "Nuit"), QStringList{"Documents.sv4"});

    // Modify with a new name: the copies follow it, nothing stays under the old name.
    PlannerForm::setEditorHook([](QDialog &editor) {
        setControls(&editor, {"edName=Soir"});
        editor.accept();
        return editor.result();
    });
    // Renaming moves the schedule's section in both the table file and the copies file, and the
    // attached list shown in the window stays the same.
    planner.modifyThisPlan();
    QCOMPARE(scheduler.names(), QStringList{"Soir"});
    QCOMPARE(planner.planList()->itemText(0), QStringLiteral("Soir"));
    QCOMPARE(sectionNames(scheduleTablePath()), QStringList{"Soir"});
    QCOMPARE(sectionNames(scheduleCopiesPath()), QStringList{"Soir"});
    QCOMPARE(readAttachedCopies(scheduleCopiesPath(), "Soir"), QStringList{"Documents.sv4"});
    QCOMPARE(planner.attachedList(), QStringList{"Documents.sv4"});
    QCOMPARE(scheduler.at(0).state, RunState::Waiting);

    // Modify cancelled: the schedule runs on unchanged.
    const ScheduleRule before = scheduler.at(0).rule;
    PlannerForm::setEditorHook([](QDialog &editor) {
        setControls(&editor, {"edName=Autre", "cmbType=Annuelle"});
        editor.reject();
        return editor.result();
    });
    planner.modifyThisPlan();
    QCOMPARE(scheduler.names(), QStringList{"Soir"});
    QVERIFY(scheduler.at(0).rule == before);
    QCOMPARE(scheduler.at(0).state, RunState::Waiting);

    // A second schedule, then the first deleted: its sections go, the other is shown.
    PlannerForm::setEditorHook([](QDialog &editor) {
        setControls(&editor, {"edName=Midi", "cmbType=Quotidienne"});
        editor.accept();
        return editor.result();
    });
    planner.newPlan();
    // Index 0 is "Soir", the older schedule; the list follows the scheduler's order.
    planner.planList()->setCurrentIndex(0);
    planner.deleteThisPlan();
    QCOMPARE(scheduler.names(), QStringList{"Midi"});
    QCOMPARE(planner.planList()->currentText(), QStringLiteral("Midi"));
    QCOMPARE(sectionNames(scheduleTablePath()), QStringList{"Midi"});
    // Only the absence of "Soir" is checked, since "Midi" has no attached copies to write.
    QVERIFY(!sectionNames(scheduleCopiesPath()).contains(QStringLiteral("Soir")));
}

void TestTrayForms::plannerNewCancelledLeavesNothing()
{
    Scheduler scheduler;
    QVERIFY(scheduler.loadAll());
    PlannerForm planner(scheduler);
    planner.loadAll();
    PlannerForm::setEditorHook([](QDialog &editor) {
        setControls(&editor, {"edName=Jamais"});
        editor.reject();
        return editor.result();
    });
    planner.newPlan();
    QCOMPARE(scheduler.count(), 0);
    QCOMPARE(planner.planList()->count(), 0);
    // A cancelled new schedule may leave no table file at all, or one with no sections; both pass.
    QVERIFY(!QFileInfo::exists(scheduleTablePath()) || sectionNames(scheduleTablePath()).isEmpty());
}

void TestTrayForms::plannerNewScheduleFiresOnceADay()
{
    platform::TestClock clock(QDateTime(QDate(2025, 3, 14), QTime(9, 30, 0)));
    Scheduler scheduler;
    QVERIFY(scheduler.loadAll());
    PlannerForm planner(scheduler);
    planner.loadAll();
    QStringList shown;
    // The hook runs inside newPlan, so the captured list is filled before the comparison below.
    PlannerForm::setEditorHook([&shown](QDialog &editor) {
        for (const char *name : {"edName", "cmbType", "rbOnce", "tmOnce", "cmbEveryUnit"})
            shown << shownControl(&editor, QLatin1String(name));
        setControls(&editor, {"edName=Quotidienne", "cmbType=Quotidienne"});
        editor.accept();
        return editor.result();
    });
    planner.newPlan();
    // An empty name, once a day at the start time, the unit list at "Minutes".
    QCOMPARE(shown, (QStringList{"", "Exceptionelle", "1", "09:30:00", "Minutes"}));
    // Kept as it is shown: not every 500 ms all day long.
    const ScheduleRule &rule = scheduler.at(0).rule;
    QVERIFY(rule.oncePerDay());
    // 09:30 is 9 × 3 600 000 + 30 × 60 000 = 34 200 000 ms since midnight.
    QCOMPARE(rule.dayStartTime(), QTime(9, 30).msecsSinceStartOfDay());
}

void TestTrayForms::plannerAttachedCopies()
{
    test::writeJob(m_copies + "/b.sv4", test::copyJob("/tmp/a", "/tmp/b"));
    test::writeJob(m_copies + "/A/c.sv4", test::copyJob("/tmp/a", "/tmp/b"));
    test::writeFile(m_copies + "/z.sg4", "[GroupFiles]\n");
    Scheduler scheduler;
    QVERIFY(scheduler.loadAll());
    PlannerForm planner(scheduler);
    planner.loadAll();
    QTreeWidget *tree = planner.copiesTree();
    // Sorted by text, folders walked.
    QCOMPARE(tree->topLevelItemCount(), 3);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("A"));
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("c.sv4"));

    // Without a schedule, ">" and ">>" add nothing.
    tree->setCurrentItem(tree->topLevelItem(1));
    planner.addSelected();
    planner.addAll();
    QCOMPARE(planner.copiesList()->count(), 0);

    scheduler.addSchedule(Schedule::makeNew(QStringLiteral("Nuit")));
    // A schedule added to the scheduler appears in the list only after loadPlanifs refreshes it.
    planner.loadPlanifs();
    planner.planList()->setCurrentIndex(0);
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    planner.addSelected();
    // The node path joins the folder and file names with '/', and that path is what gets stored.
    QCOMPARE(PlannerForm::getNodePath(tree->currentItem()), QStringLiteral("A/c.sv4"));
    QCOMPARE(readAttachedCopies(scheduleCopiesPath(), "Nuit"), QStringList{"A/c.sv4"});
    planner.addAll();
    // Adding all replaces the list with the top-level entries, so the folder "A" takes the place
    // of "A/c.sv4" instead of sitting beside it.
    QCOMPARE(readAttachedCopies(scheduleCopiesPath(), "Nuit"), (QStringList{"A", "b.sv4", "z.sg4"}));
    // The Delete key removes the selected entries.
    planner.copiesList()->item(1)->setSelected(true);
    QTest::keyClick(planner.copiesList(), Qt::Key_Delete);
    QCOMPARE(readAttachedCopies(scheduleCopiesPath(), "Nuit"), (QStringList{"A", "z.sg4"}));
    planner.copiesList()->item(0)->setSelected(true);
    planner.removeSelected();
    QCOMPARE(readAttachedCopies(scheduleCopiesPath(), "Nuit"), QStringList{"z.sg4"});
    planner.removeAll();
    QCOMPARE(readAttachedCopies(scheduleCopiesPath(), "Nuit"), QStringList());

    // Another schedule chosen in the list shows its own copies.
    scheduler.addSchedule(Schedule::makeNew(QStringLiteral("Midi")));
    QVERIFY(scheduler.setAttachedCopies(QStringLiteral("Midi"), {QStringLiteral("b.sv4")}));
    planner.loadPlanifs();
    planner.planList()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which comes only from a user's choice. The case
    // emits it itself so that the planner loads the chosen schedule's copies.
    Q_EMIT planner.planList()->activated(1);
    QCOMPARE(planner.attachedList(), QStringList{"b.sv4"});
}

void TestTrayForms::plannerOrderIsSavedAtOnce()
{
    Scheduler scheduler;
    QVERIFY(scheduler.loadAll());
    scheduler.addSchedule(Schedule::makeNew(QStringLiteral("Nuit")));
    QVERIFY(scheduler.setAttachedCopies(QStringLiteral("Nuit"), {"a", "b", "c", "d"}));
    {
        PlannerForm planner(scheduler);
        planner.loadAll();
        QListWidget *list = planner.copiesList();
        list->item(1)->setSelected(true);
        list->item(2)->setSelected(true);
        // With b and c selected, a,b,c,d becomes b,c,a,d: the block moves up by one place as a
        // unit.
        planner.moveUp();
        QCOMPARE(planner.attachedList(), (QStringList{"b", "c", "a", "d"}));
        // A selected block moves as one; at the edge it stays.
        planner.moveUp();
        QCOMPARE(planner.attachedList(), (QStringList{"b", "c", "a", "d"}));
        planner.moveDown();
        // The first move down gives a,b,c,d, and the second gives a,d,b,c.
        planner.moveDown();
        QCOMPARE(planner.attachedList(), (QStringList{"a", "d", "b", "c"}));
        // The window closes without any other edit: the order is in the file already.
    }
    // The planner was destroyed at the end of the block, so the file holds the order saved by each
    // move, with no save on closing.
    QCOMPARE(readAttachedCopies(scheduleCopiesPath(), "Nuit"), (QStringList{"a", "d", "b", "c"}));
}

void TestTrayForms::plannerMessages()
{
    test::writeJob(m_copies + "/Documents.sv4", test::copyJob("/tmp/a", "/tmp/b"));
    platform::TestClock clock(QDateTime(QDate(2025, 3, 14), QTime(14, 5, 0)));
    // The scheduler-active setting is written before the scheduler is built, and both firings
    // below reach the launch hook.
    shared::writeSetting(shared::Setting::SchActive, true);
    Scheduler scheduler;
    QVERIFY(scheduler.loadAll());
    scheduler.addSchedule(Schedule::makeNew(QStringLiteral("Nuit")));
    QVERIFY(scheduler.setAttachedCopies(QStringLiteral("Nuit"), {"Documents.sv4"}));
    PlannerForm planner(scheduler);
    planner.loadAll();
    // Each firing adds one log row and one recorded launch.
    scheduler.fire(0);
    scheduler.fire(0);
    QTreeWidget *messages = planner.messageList();
    QCOMPARE(messages->topLevelItemCount(), 2);
    // The date has a leading space and the time reads "A 14 : 05 : 00"; both come from the clock
    // pinned at 14:05:00 and are compared exactly.
    QCOMPARE(messages->topLevelItem(0)->text(0), QStringLiteral(" 14 mars 2025"));
    QCOMPARE(messages->topLevelItem(0)->text(1), QStringLiteral("A 14 : 05 : 00"));
    QCOMPARE(messages->topLevelItem(0)->text(2), QStringLiteral("Planification <Nuit> : Documents.sv4."));
    QCOMPARE(m_started.size(), 2);

    // The Delete key removes the selected rows from the list and from the log.
    messages->topLevelItem(0)->setSelected(true);
    QTest::keyClick(messages, Qt::Key_Delete);
    QCOMPARE(messages->topLevelItemCount(), 1);
    QCOMPARE(scheduler.launchLog().count(), 1);
    // The remaining row is cleared from both the window and the log.
    planner.deleteMessages();
    QCOMPARE(messages->topLevelItemCount(), 0);
    QCOMPARE(scheduler.launchLog().count(), 0);
}

void TestTrayForms::bridgeShowsWhatLoadedBeforeAnError()
{
    // Schedule A is readable; B has an unreadable start date. The lines end in CR LF.
    test::writeFile(scheduleTablePath(), "[A]\r\nStartDate=2030-03-03T08:00:00\r\nRecurringType=0\r\n"
                                         "[B]\r\nStartDate=illisible\r\nRecurringType=0\r\n");
    test::writeJob(m_copies + "/Documents.sv4", test::copyJob("/tmp/a", "/tmp/b"));
    // The launcher and tray are needed to build the bridge, whose planner window is checked below.
    TrayLauncher launcher;
    TrayApp tray(TrayArguments{}, launcher);
    SchedulerBridge bridge(tray);
    const QString error = bridge.loadAll();
    // The error text carries the unreadable value, while the schedule loaded before it stays
    // loaded.
    QVERIFY(error.contains(QStringLiteral("illisible")));
    // The schedule that loaded runs, and the window shows it with the copies tree.
    QCOMPARE(bridge.planner()->planList()->count(), 1);
    QCOMPARE(bridge.planner()->planList()->currentText(), QStringLiteral("A"));
    QCOMPARE(bridge.planner()->copiesTree()->topLevelItemCount(), 1);
}

void TestTrayForms::oneShotBoxRemovesAfterFiring()
{
    platform::TestClock clock(QDateTime(QDate(2025, 3, 14), QTime(14, 0, 0)));
    shared::writeSetting(shared::Setting::SchActive, true);
    Scheduler scheduler;
    QVERIFY(scheduler.loadAll());
    PlannerForm planner(scheduler);
    planner.loadAll();
    PlannerForm::setEditorHook([](QDialog &editor) {
        // The start is 5 seconds after the pinned 14:00:00, with deletion after firing ticked.
        setControls(&editor, {"edName=Ponctuelle", "cmbType=Exceptionelle", "tmStartTime=14:00:05",
                              "cbDeleteAfter=1"});
        editor.accept();
        return editor.result();
    });
    planner.newPlan();
    QVERIFY(scheduler.deleteAfterFiring(QStringLiteral("Ponctuelle")));
    // Moving the clock 6 000 ms forward puts it at 14:00:06, past the start, so the next poll
    // fires the schedule and then removes it.
    clock.advanceMs(6000);
    scheduler.poll();
    // Gone from the scheduler, its files and the window once it has run.
    QCOMPARE(scheduler.count(), 0);
    // QTRY_COMPARE keeps the event loop running until the list empties or the timeout passes, so
    // the window may update after poll returns.
    QTRY_COMPARE(planner.planList()->count(), 0);
    QVERIFY(!sectionNames(scheduleTablePath()).contains(QStringLiteral("Ponctuelle")));
    QCOMPARE(scheduler.launchLog().count(), 1);
}

// QTEST_MAIN builds the application object the widgets need. The moc include is required because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestTrayForms)
#include "TestTrayForms.moc"
