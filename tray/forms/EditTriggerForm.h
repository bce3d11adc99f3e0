#pragma once

#include "tray/schedule/Schedule.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTimeEdit;

namespace sv::tray::forms {

// "Editeur de planifications": one schedule's name and recurrence. It works on the live
// schedule, not on a copy: a refused value stops the OK with its message, and the fields stored
// before it stay stored, as they are in the schedule already.
class EditTriggerForm : public QDialog
{
    Q_OBJECT

public:
    // Rhythm units, in the order of the list.
    enum Unit
    {
        Milliseconds,
        Seconds,
        Minutes,
        Hours
    };
    static int unitMs(int unit);
    // The unit a stored day interval is shown in, and the count in that unit.
    static int unitFor(int intervalMs);

    EditTriggerForm(Schedule &schedule, const QString &name, QWidget *parent = nullptr);

    // The controls from the schedule. False with "Invalid schedule settings found." when the
    // schedule cannot be shown (a day kind outside the list).
    bool loadFromSchedule(QString *error = nullptr);
    // The controls into the schedule, in the stored order; false with the first refusal (or the
    // text that is not a number) in `error`.
    bool storeToSchedule(QString *error = nullptr);

    QString scheduleName() const;
    // The one-shot page's box "Supprimer cette planification une fois qu'elle a été exécuté.".
    bool deleteAfterFiring() const;
    void setDeleteAfterFiring(bool on);

    static QStringList typeNames();
    static QStringList whichNames();
    static QStringList kindNames();
    static QStringList monthNames();
    static QStringList unitNames();

public Q_SLOTS:
    void accept() override;

private:
    void buildGeneralTab(QTabWidget *tabs);
    void buildAdvancedTab(QTabWidget *tabs);
    QWidget *buildOneShotPage();
    QWidget *buildDailyPage();
    QWidget *buildWeeklyPage();
    QWidget *buildMonthlyPage();
    QWidget *buildYearlyPage();
    void onTypeChanged(int index);

    static void showWhich(QComboBox *combo, int value);
    static bool readWhich(const QComboBox *combo, int *value, QString *error);

    Schedule &m_schedule;

    QLineEdit *m_name;
    QDateEdit *m_startDate;
    QTimeEdit *m_startTime;
    QComboBox *m_type;
    QGroupBox *m_endGroup;
    QRadioButton *m_endNever;
    QRadioButton *m_endAfter;
    QLineEdit *m_endCount;
    QRadioButton *m_endOn;
    QDateEdit *m_endDate;
    QTimeEdit *m_endTime;

    QStackedWidget *m_pages;
    QCheckBox *m_deleteAfter;
    QRadioButton *m_dailyWeekDays;
    QRadioButton *m_dailyEvery;
    QLineEdit *m_dailyInterval;
    QLineEdit *m_weeklyInterval;
    QList<QCheckBox *> m_weekDays;
    QRadioButton *m_monthlyDayMode;
    QLineEdit *m_monthlyDay;
    QLineEdit *m_monthlyInterval1;
    QRadioButton *m_monthlyIndexMode;
    QComboBox *m_monthlyWhich;
    QComboBox *m_monthlyKind;
    QLineEdit *m_monthlyInterval2;
    QRadioButton *m_yearlyDayMode;
    QLineEdit *m_yearlyDay;
    QComboBox *m_yearlyMonth1;
    QLineEdit *m_yearlyInterval1;
    QRadioButton *m_yearlyIndexMode;
    QComboBox *m_yearlyWhich;
    QComboBox *m_yearlyKind;
    QComboBox *m_yearlyMonth2;
    QLineEdit *m_yearlyInterval2;

    QGroupBox *m_rhythmGroup;
    QRadioButton *m_once;
    QTimeEdit *m_onceTime;
    QRadioButton *m_every;
    QLineEdit *m_everyCount;
    QComboBox *m_everyUnit;
    QTimeEdit *m_everyFrom;
    QTimeEdit *m_everyTo;

    QPushButton *m_ok;
    QPushButton *m_cancel;
    QPushButton *m_help;
};

} // namespace sv::tray::forms
