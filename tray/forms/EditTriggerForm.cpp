/*
 * Provides the modal dialog that edits one Schedule's rule. The General tab holds the name, start
 * moment, type and end rule, and the Advanced tab holds one stacked page per type plus the rhythm
 * within the day. The type combo's index, the stacked page index and the RecurringType value are
 * the same number, and onTypeChanged switches the page and enables the rhythm and end groups for
 * every type but OneShot. loadFromSchedule copies the rule into the widgets. accept checks the
 * name and calls storeToSchedule, which writes the widgets back into m_schedule.rule through its
 * validating setters and keeps the dialog open on the first error.
 */
#include "EditTriggerForm.h"

#include "platform/Clock.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace sv::tray::forms {

namespace {

// Integer fields are plain line edits whose text readInt parses only when the dialog is stored, so
// any text can be typed meanwhile; the default text is "1", and the end count passes "0".
QLineEdit *numberField(QWidget *parent, const QString &objectName, const QString &text = QStringLiteral("1"))
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(objectName);
    edit->setMaximumWidth(60);
    return edit;
}

// An editable list accepts typed text beside its items; only the two "which" lists are editable,
// so that an index value with no item can be entered.
QComboBox *listOf(QWidget *parent, const QString &objectName, const QStringList &items, bool editable = false)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(objectName);
    combo->addItems(items);
    combo->setEditable(editable);
    return combo;
}

QTimeEdit *timePicker(QWidget *parent, const QString &objectName)
{
    auto *edit = new QTimeEdit(parent);
    edit->setObjectName(objectName);
    // Seconds are shown but not milliseconds, which joined drops to match.
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return edit;
}

QDateEdit *datePicker(QWidget *parent, const QString &objectName)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(objectName);
    // The date follows the user's locale in its short form.
    edit->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    edit->setCalendarPopup(true);
    return edit;
}

// A line of labels and fields, left-aligned.
QHBoxLayout *row(std::initializer_list<QObject *> items)
{
    // Items that are not widgets are skipped; the layout has no parent and is taken over by the
    // layout it is added to.
    auto *layout = new QHBoxLayout;
    for (QObject *item : items) {
        if (auto *widget = qobject_cast<QWidget *>(item))
            layout->addWidget(widget);
    }
    // The trailing stretch keeps the row's fields at their own width on the left.
    layout->addStretch(1);
    return layout;
}

QLabel *text(QWidget *parent, const QString &caption)
{
    return new QLabel(caption, parent);
}

bool readInt(const QLineEdit *edit, int *value, QString *error)
{
    bool ok = false;
    // Surrounding spaces are allowed: " 12 " gives 12, while "1,5", an empty field or a number
    // beyond int fails and puts the text as typed into the error.
    const int number = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("« %1 » n'est pas une valeur entière valide.").arg(edit->text());
        return false;
    }
    *value = number;
    return true;
}

QDateTime joined(const QDateEdit *date, const QTimeEdit *time)
{
    const QTime t = time->time();
    // Milliseconds are dropped: 10:15:30.250 becomes 10:15:30, the precision the pickers show.
    return QDateTime(date->date(), QTime(t.hour(), t.minute(), t.second()));
}

} // namespace

// The order is the RecurringType order: the combo index is cast to and from the type, and the
// stacked pages are added in the same order.
QStringList EditTriggerForm::typeNames()
{
    return {QStringLiteral("Exceptionelle"), QStringLiteral("Quotidienne"), QStringLiteral("Hebdomadaire"),
            QStringLiteral("Mensuelle"), QStringLiteral("Annuelle")};
}

// Items 0 to 3 stand for index values 1 to 4 and the last item for -1 (see readWhich and
// showWhich).
QStringList EditTriggerForm::whichNames()
{
    return {QStringLiteral("1er"), QStringLiteral("2ème"), QStringLiteral("3ème"), QStringLiteral("4ème"),
            QStringLiteral("Dernier")};
}

// Item i stands for index kind i + 1, kind 0 being the day-number mode: "Jour" is kind 1 and
// "Dimanche" kind 10.
QStringList EditTriggerForm::kindNames()
{
    return {QStringLiteral("Jour"),    QStringLiteral("Jour de semaine"), QStringLiteral("Jour de weekend"),
            QStringLiteral("Lundi"),   QStringLiteral("Mardi"),           QStringLiteral("Mercredi"),
            QStringLiteral("Jeudi"),   QStringLiteral("Vendredi"),        QStringLiteral("Samedi"),
            QStringLiteral("Dimanche")};
}

// Item i is month i + 1 of the rule.
QStringList EditTriggerForm::monthNames()
{
    return {QStringLiteral("Janvier"), QStringLiteral("Février"),  QStringLiteral("Mars"),
            QStringLiteral("Avril"),   QStringLiteral("Mai"),      QStringLiteral("Juin"),
            QStringLiteral("Juillet"), QStringLiteral("Aout"),     QStringLiteral("Septembre"),
            QStringLiteral("Octobre"), QStringLiteral("Novembre"), QStringLiteral("Décembre")};
}

// The order matches the unit constants that unitMs, unitFor and m_everyUnit use as combo indices.
QStringList EditTriggerForm::unitNames()
{
    return {QStringLiteral("Millisecondes"), QStringLiteral("Secondes"), QStringLiteral("Minutes"),
            QStringLiteral("Heures")};
}

// Any other unit, Milliseconds included, counts as 1 ms; Minutes gives 60000.
int EditTriggerForm::unitMs(int unit)
{
    switch (unit) {
    case Seconds:
        return 1000;
    case Minutes:
        return 60000;
    case Hours:
        return 3600000;
    default:
        return 1;
    }
}

// Picks the largest unit that divides the interval exactly. 7200000 gives Hours (2). 90000 is not
// whole minutes but is whole seconds, so Seconds (90). 1500 gives Milliseconds. Zero divides by
// every unit and gives Hours.
int EditTriggerForm::unitFor(int intervalMs)
{
    if (intervalMs % 3600000 == 0)
        return Hours;
    if (intervalMs % 60000 == 0)
        return Minutes;
    if (intervalMs % 1000 != 0)
        return Milliseconds;
    return Seconds;
}

EditTriggerForm::EditTriggerForm(Schedule &schedule, const QString &name, QWidget *parent)
    : QDialog(parent), m_schedule(schedule)
{
    setObjectName(QStringLiteral("EditTriggerForm"));
    setWindowTitle(QStringLiteral("Editeur de planifications"));
    setModal(true);

    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    buildGeneralTab(tabs);
    buildAdvancedTab(tabs);

    m_ok = new QPushButton(QStringLiteral("&Ok"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("&Annuler"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_help = new QPushButton(QStringLiteral("A&ide"), this);
    m_help->setObjectName(QStringLiteral("btnHelp"));
    // Ok goes through the overridden accept, which validates and stores before closing; Cancel
    // closes without calling storeToSchedule.
    connect(m_ok, &QPushButton::clicked, this, &EditTriggerForm::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { shared::ShowHelp(this); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);

    // Initial values before the schedule's own.
    const QDateTime now = platform::Clock::now();
    // The end pickers start at now too, so choosing "Le" without touching them ends the schedule
    // at the moment the dialog opened.
    m_startDate->setDate(now.date());
    m_startTime->setTime(now.time());
    m_endDate->setDate(now.date());
    m_endTime->setTime(now.time());
    for (QComboBox *which : {m_monthlyWhich, m_yearlyWhich})
        which->setCurrentIndex(0);
    // Index 1 is "Jour de semaine".
    for (QComboBox *kind : {m_monthlyKind, m_yearlyKind})
        kind->setCurrentIndex(1);
    for (QComboBox *month : {m_yearlyMonth1, m_yearlyMonth2})
        month->setCurrentIndex(0);
    // The rhythm unit starts at minutes.
    m_everyUnit->setCurrentIndex(Minutes);
    // Called by hand: the combo already shows index 0 (OneShot) and no change signal has run, so
    // the pages and the rhythm and end groups would otherwise keep their default state.
    onTypeChanged(m_type->currentIndex());

    m_name->setText(name);
}

void EditTriggerForm::buildGeneralTab(QTabWidget *tabs)
{
    auto *page = new QWidget(tabs);
    m_name = new QLineEdit(page);
    m_name->setObjectName(QStringLiteral("edName"));

    auto *startGroup = new QGroupBox(QStringLiteral("Activation de la planification"), page);
    m_startDate = datePicker(startGroup, QStringLiteral("dtStartDate"));
    m_startTime = timePicker(startGroup, QStringLiteral("tmStartTime"));
    auto *startLayout = new QVBoxLayout(startGroup);
    startLayout->addLayout(row({m_startDate, m_startTime}));

    auto *typeGroup = new QGroupBox(QStringLiteral("Type de planification"), page);
    m_type = listOf(typeGroup, QStringLiteral("cmbType"), typeNames());
    auto *typeLayout = new QVBoxLayout(typeGroup);
    typeLayout->addLayout(row({m_type}));

    m_endGroup = new QGroupBox(QStringLiteral("Désactivation de la planification"), page);
    m_endGroup->setObjectName(QStringLiteral("grpEnd"));
    m_endNever = new QRadioButton(QStringLiteral("Jamais"), m_endGroup);
    m_endNever->setObjectName(QStringLiteral("rbEndNever"));
    // Never is the default choice; the three end buttons share m_endGroup as parent and so exclude
    // each other.
    m_endNever->setChecked(true);
    m_endAfter = new QRadioButton(QStringLiteral("Après"), m_endGroup);
    m_endAfter->setObjectName(QStringLiteral("rbEndAfter"));
    // The day count starts at 0 rather than the usual 1.
    m_endCount = numberField(m_endGroup, QStringLiteral("edEndCount"), QStringLiteral("0"));
    m_endOn = new QRadioButton(QStringLiteral("Le"), m_endGroup);
    m_endOn->setObjectName(QStringLiteral("rbEndOn"));
    m_endDate = datePicker(m_endGroup, QStringLiteral("dtEndDate"));
    m_endTime = timePicker(m_endGroup, QStringLiteral("tmEndTime"));
    auto *endLayout = new QVBoxLayout(m_endGroup);
    endLayout->addLayout(row({m_endNever}));
    endLayout->addLayout(row({m_endAfter, m_endCount, text(m_endGroup, QStringLiteral("jours"))}));
    endLayout->addLayout(row({m_endOn, m_endDate, m_endTime}));

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(text(page, QStringLiteral("Nom de la planification")));
    layout->addWidget(m_name);
    layout->addWidget(startGroup);
    layout->addWidget(typeGroup);
    layout->addWidget(m_endGroup);
    layout->addStretch(1);
    tabs->addTab(page, QStringLiteral("Général"));
    // Connected after listOf filled the combo, so filling never reached onTypeChanged while
    // m_pages, built by the advanced tab, was still unset.
    connect(m_type, &QComboBox::currentIndexChanged, this, &EditTriggerForm::onTypeChanged);
}

QWidget *EditTriggerForm::buildOneShotPage()
{
    auto *page = new QWidget;
    m_deleteAfter =
        new QCheckBox(QStringLiteral("Supprimer cette planification une fois qu'elle a été exécuté."), page);
    m_deleteAfter->setObjectName(QStringLiteral("cbDeleteAfter"));
    // Checked by default; deleteAfterFiring reads it and setDeleteAfterFiring sets it.
    m_deleteAfter->setChecked(true);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(text(page, QStringLiteral("Le backup ne sera exécuté qu'une seule fois.")));
    layout->addWidget(m_deleteAfter);
    layout->addStretch(1);
    return page;
}

QWidget *EditTriggerForm::buildDailyPage()
{
    auto *page = new QWidget;
    m_dailyWeekDays = new QRadioButton(QStringLiteral("Exécuter la copie tous les jours de semaine"), page);
    m_dailyWeekDays->setObjectName(QStringLiteral("rbDailyWeekDays"));
    // The week-days choice is the default; the interval field is read only when the other choice
    // is checked.
    m_dailyWeekDays->setChecked(true);
    m_dailyEvery = new QRadioButton(QStringLiteral("Exécuter la copie tous les"), page);
    m_dailyEvery->setObjectName(QStringLiteral("rbDailyEvery"));
    m_dailyInterval = numberField(page, QStringLiteral("edDailyInterval"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(text(page, QStringLiteral("Le backup sera exécuté tous les jours.")));
    layout->addLayout(row({m_dailyWeekDays}));
    layout->addLayout(row({m_dailyEvery, m_dailyInterval, text(page, QStringLiteral("jours"))}));
    layout->addStretch(1);
    return page;
}

QWidget *EditTriggerForm::buildWeeklyPage()
{
    auto *page = new QWidget;
    m_weeklyInterval = numberField(page, QStringLiteral("edWeeklyInterval"));
    auto *days = new QGridLayout;
    const QStringList names{QStringLiteral("Lundis"),    QStringLiteral("Mardis"),
                            QStringLiteral("Mercredis"), QStringLiteral("Jeudis"),
                            QStringLiteral("Vendredis"), QStringLiteral("Samedis"),
                            QStringLiteral("Dimanches")};
    for (int i = 0; i < names.size(); ++i) {
        auto *box = new QCheckBox(names[i], page);
        // Names run from cbDay1 to cbDay7. Box i, Monday being 0, is bit i of the days mask in
        // both loadFromSchedule and storeToSchedule.
        box->setObjectName(QStringLiteral("cbDay%1").arg(i + 1));
        m_weekDays << box;
        // Four boxes per row: Monday to Thursday, then Friday to Sunday.
        days->addWidget(box, i / 4, i % 4);
    }
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(
        text(page, QStringLiteral("Le backup sera exécuté une ou plusieurs fois dans la semaine.")));
    layout->addLayout(row({text(page, QStringLiteral("Copier les fichiers toutes les")), m_weeklyInterval,
                           text(page, QStringLiteral("semaines, les :"))}));
    layout->addLayout(days);
    layout->addStretch(1);
    return page;
}

QWidget *EditTriggerForm::buildMonthlyPage()
{
    auto *page = new QWidget;
    m_monthlyDayMode = new QRadioButton(QStringLiteral("Le"), page);
    m_monthlyDayMode->setObjectName(QStringLiteral("rbMonthlyDay"));
    // The day-number line is the default; both lines start with a radio button captioned "Le", and
    // they exclude each other as children of the same page.
    m_monthlyDayMode->setChecked(true);
    m_monthlyDay = numberField(page, QStringLiteral("edMonthlyDay"));
    m_monthlyInterval1 = numberField(page, QStringLiteral("edMonthlyInterval1"));
    m_monthlyIndexMode = new QRadioButton(QStringLiteral("Le"), page);
    m_monthlyIndexMode->setObjectName(QStringLiteral("rbMonthlyIndex"));
    // Editable, so an index value with no item, typed as a number, reaches readWhich.
    m_monthlyWhich = listOf(page, QStringLiteral("cmbMonthlyWhich"), whichNames(), true);
    m_monthlyKind = listOf(page, QStringLiteral("cmbMonthlyKind"), kindNames());
    m_monthlyInterval2 = numberField(page, QStringLiteral("edMonthlyInterval2"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(
        text(page, QStringLiteral("Le backup sera exécuté une ou plusieurs fois tous les mois.")));
    layout->addLayout(row({m_monthlyDayMode, m_monthlyDay, text(page, QStringLiteral("du mois, tous les")),
                           m_monthlyInterval1, text(page, QStringLiteral("mois"))}));
    layout->addLayout(row({m_monthlyIndexMode, m_monthlyWhich, m_monthlyKind,
                           text(page, QStringLiteral("du mois, tous les")), m_monthlyInterval2,
                           text(page, QStringLiteral("mois"))}));
    layout->addStretch(1);
    return page;
}

QWidget *EditTriggerForm::buildYearlyPage()
{
    auto *page = new QWidget;
    m_yearlyDayMode = new QRadioButton(QStringLiteral("Le"), page);
    m_yearlyDayMode->setObjectName(QStringLiteral("rbYearlyDay"));
    m_yearlyDayMode->setChecked(true);
    m_yearlyDay = numberField(page, QStringLiteral("edYearlyDay"));
    m_yearlyMonth1 = listOf(page, QStringLiteral("cmbYearlyMonth1"), monthNames());
    m_yearlyInterval1 = numberField(page, QStringLiteral("edYearlyInterval1"));
    m_yearlyIndexMode = new QRadioButton(QStringLiteral("Le"), page);
    m_yearlyIndexMode->setObjectName(QStringLiteral("rbYearlyIndex"));
    m_yearlyWhich = listOf(page, QStringLiteral("cmbYearlyWhich"), whichNames(), true);
    m_yearlyKind = listOf(page, QStringLiteral("cmbYearlyKind"), kindNames());
    m_yearlyMonth2 = listOf(page, QStringLiteral("cmbYearlyMonth2"), monthNames());
    m_yearlyInterval2 = numberField(page, QStringLiteral("edYearlyInterval2"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(text(page, QStringLiteral("Le backup sera exécuté une ou plusieurs fois par an.")));
    layout->addLayout(row({m_yearlyDayMode, m_yearlyDay, text(page, QStringLiteral("du mois de")),
                           m_yearlyMonth1, text(page, QStringLiteral("toutes les")), m_yearlyInterval1,
                           text(page, QStringLiteral("années"))}));
    layout->addLayout(
        row({m_yearlyIndexMode, m_yearlyWhich, m_yearlyKind, text(page, QStringLiteral("du mois de")),
             m_yearlyMonth2, text(page, QStringLiteral("toutes les")), m_yearlyInterval2,
             text(page, QStringLiteral("année(s)"))}));
    layout->addStretch(1);
    return page;
}

void EditTriggerForm::buildAdvancedTab(QTabWidget *tabs)
{
    auto *page = new QWidget(tabs);
    auto *config = new QGroupBox(QStringLiteral("Configuration de la planification"), page);
    m_pages = new QStackedWidget(config);
    m_pages->setObjectName(QStringLiteral("pages"));
    // Added in typeNames order, so the type index selects its page directly.
    m_pages->addWidget(buildOneShotPage());
    m_pages->addWidget(buildDailyPage());
    m_pages->addWidget(buildWeeklyPage());
    m_pages->addWidget(buildMonthlyPage());
    m_pages->addWidget(buildYearlyPage());
    auto *configLayout = new QVBoxLayout(config);
    configLayout->addWidget(m_pages);

    m_rhythmGroup = new QGroupBox(QStringLiteral("Fréquence de Backup :"), page);
    m_rhythmGroup->setObjectName(QStringLiteral("grpRhythm"));
    m_once = new QRadioButton(QStringLiteral("Une seule fois à"), m_rhythmGroup);
    m_once->setObjectName(QStringLiteral("rbOnce"));
    // Once a day is the default rhythm.
    m_once->setChecked(true);
    m_onceTime = timePicker(m_rhythmGroup, QStringLiteral("tmOnce"));
    m_every = new QRadioButton(QStringLiteral("Toutes les"), m_rhythmGroup);
    m_every->setObjectName(QStringLiteral("rbEvery"));
    m_everyCount = numberField(m_rhythmGroup, QStringLiteral("edEveryCount"));
    m_everyUnit = listOf(m_rhythmGroup, QStringLiteral("cmbEveryUnit"), unitNames());
    m_everyFrom = timePicker(m_rhythmGroup, QStringLiteral("tmEveryFrom"));
    m_everyTo = timePicker(m_rhythmGroup, QStringLiteral("tmEveryTo"));
    auto *rhythmLayout = new QVBoxLayout(m_rhythmGroup);
    rhythmLayout->addLayout(row({m_once, m_onceTime}));
    rhythmLayout->addLayout(row({m_every, m_everyCount, m_everyUnit}));
    rhythmLayout->addLayout(row({text(m_rhythmGroup, QStringLiteral("entre")), m_everyFrom,
                                 text(m_rhythmGroup, QStringLiteral("et")), m_everyTo}));

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(config);
    layout->addWidget(m_rhythmGroup);
    layout->addStretch(1);
    tabs->addTab(page, QStringLiteral("Avancé"));
}

void EditTriggerForm::onTypeChanged(int index)
{
    m_pages->setCurrentIndex(index);
    // Only OneShot disables the rhythm and end groups, as a single run has no repeat within the
    // day and storeToSchedule ends it at its own start.
    const bool repeating = index != static_cast<int>(RecurringType::OneShot);
    m_rhythmGroup->setEnabled(repeating);
    m_endGroup->setEnabled(repeating);
}

void EditTriggerForm::showWhich(QComboBox *combo, int value)
{
    // Index values 1 to 4 and -1 select an item; any other number, such as 5 or 0, is shown as
    // typed text in the editable combo.
    if (value >= 1 && value <= 4)
        combo->setCurrentIndex(value - 1);
    else if (value == -1)
        combo->setCurrentIndex(4);
    else
        combo->setEditText(QString::number(value));
}

bool EditTriggerForm::readWhich(const QComboBox *combo, int *value, QString *error)
{
    const QString shown = combo->currentText().trimmed();
    // The trimmed text is first matched exactly against the item names: "2ème" gives 2 and
    // "Dernier" gives -1.
    const int item = whichNames().indexOf(shown);
    if (item >= 0) {
        *value = item == 4 ? -1 : item + 1;
        return true;
    }
    bool ok = false;
    // Otherwise the text must be an integer, which is passed on as it is, its range left to
    // setIndexValue.
    const int number = shown.toInt(&ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("« %1 » n'est pas une valeur entière valide.").arg(combo->currentText());
        return false;
    }
    *value = number;
    return true;
}

QString EditTriggerForm::scheduleName() const
{
    // Trimmed, so a name of blanks counts as empty in accept.
    return m_name->text().trimmed();
}

bool EditTriggerForm::deleteAfterFiring() const
{
    return m_deleteAfter->isChecked();
}

void EditTriggerForm::setDeleteAfterFiring(bool on)
{
    m_deleteAfter->setChecked(on);
}

bool EditTriggerForm::loadFromSchedule(QString *error)
{
    const ScheduleRule &rule = m_schedule.rule;
    const int type = static_cast<int>(rule.recurringType());
    const MonthRule &month = rule.monthRule();
    const int kind = static_cast<int>(month.indexKind);
    // Only Monthly (3) and Yearly (4) use the index kind; a kind outside 0 to 10 has no item in
    // the kind lists and stops the load with the schedule's invalid-settings text before any
    // widget changes.
    if ((type == 3 || type == 4) && (kind < 0 || kind > 10)) {
        if (error)
            *error = ScheduleError::InvalidSettings;
        return false;
    }

    // Setting the index raises the change signal only when it differs, so the direct call covers a
    // type already shown.
    m_type->setCurrentIndex(type);
    onTypeChanged(type);
    m_startDate->setDate(rule.startDate().date());
    m_startTime->setTime(rule.startDate().time());

    switch (rule.recurringType()) {
    // The choice not taken keeps its default; the daily interval is shown either way.
    case RecurringType::Daily:
        (rule.everyWeekDay() ? m_dailyWeekDays : m_dailyEvery)->setChecked(true);
        m_dailyInterval->setText(QString::number(rule.dailyInterval()));
        break;
    case RecurringType::Weekly:
        m_weeklyInterval->setText(QString::number(rule.weeklyInterval()));
        // Bit i of daysOfWeek checks box i: a mask of 17 (bits 0 and 4) checks Monday and Friday.
        for (int i = 0; i < m_weekDays.size(); ++i)
            m_weekDays[i]->setChecked(rule.daysOfWeek() & (1 << i));
        break;
    case RecurringType::Monthly:
        // IndexKind::None selects the day-number line; any other kind k selects the second line
        // with kind item k - 1.
        if (month.indexKind == IndexKind::None) {
            m_monthlyDayMode->setChecked(true);
            m_monthlyDay->setText(QString::number(month.day));
            m_monthlyInterval1->setText(QString::number(month.interval));
        } else {
            m_monthlyIndexMode->setChecked(true);
            showWhich(m_monthlyWhich, month.indexValue);
            m_monthlyKind->setCurrentIndex(kind - 1);
            m_monthlyInterval2->setText(QString::number(month.interval));
        }
        break;
    case RecurringType::Yearly:
        if (month.indexKind == IndexKind::None) {
            m_yearlyDayMode->setChecked(true);
            m_yearlyDay->setText(QString::number(month.day));
            // Months are 1-based in the rule and 0-based in the list.
            m_yearlyMonth1->setCurrentIndex(rule.yearlyMonth() - 1);
            m_yearlyInterval1->setText(QString::number(month.interval));
        } else {
            m_yearlyIndexMode->setChecked(true);
            showWhich(m_yearlyWhich, month.indexValue);
            m_yearlyKind->setCurrentIndex(kind - 1);
            m_yearlyMonth2->setCurrentIndex(rule.yearlyMonth() - 1);
            m_yearlyInterval2->setText(QString::number(month.interval));
        }
        break;
    case RecurringType::OneShot:
        break;
    }

    // Times of day are kept in the rule as milliseconds since midnight.
    const QTime dayStart = QTime::fromMSecsSinceStartOfDay(rule.dayStartTime());
    if (rule.oncePerDay()) {
        m_once->setChecked(true);
        m_onceTime->setTime(dayStart);
    } else {
        m_every->setChecked(true);
        // The interval is shown in its largest exact unit: 5400000 ms is not whole hours but is
        // whole minutes, so it shows as 90 Minutes.
        const int unit = unitFor(rule.dayInterval());
        m_everyUnit->setCurrentIndex(unit);
        m_everyCount->setText(QString::number(rule.dayInterval() / unitMs(unit)));
        m_everyFrom->setTime(dayStart);
        m_everyTo->setTime(QTime::fromMSecsSinceStartOfDay(rule.dayEndTime()));
    }

    // The end rule; a trigger count, which the editor cannot set, selects no choice.
    const QList<QRadioButton *> ends{m_endNever, m_endOn, m_endAfter};
    // While auto-exclusive, Qt refuses to uncheck the checked button of the group, so exclusivity
    // is lifted to clear all three and restored once one is set.
    for (QRadioButton *end : ends)
        end->setAutoExclusive(false);
    for (QRadioButton *end : ends)
        end->setChecked(false);
    switch (rule.endType()) {
    case EndType::None:
        m_endNever->setChecked(true);
        break;
    case EndType::Date:
        m_endOn->setChecked(true);
        break;
    case EndType::DayCount:
        m_endAfter->setChecked(true);
        break;
    case EndType::TriggerCount:
        break;
    }
    for (QRadioButton *end : ends)
        end->setAutoExclusive(true);
    // An invalid end date leaves the pickers at the moment the dialog was built.
    if (rule.endDate().isValid()) {
        m_endDate->setDate(rule.endDate().date());
        m_endTime->setTime(rule.endDate().time());
    }
    // The count field shows both kinds of count, though only DayCount has a radio button.
    if (rule.endType() == EndType::DayCount || rule.endType() == EndType::TriggerCount)
        m_endCount->setText(QString::number(rule.endCount()));
    if (error)
        error->clear();
    return true;
}

bool EditTriggerForm::storeToSchedule(QString *error)
{
    ScheduleRule &rule = m_schedule.rule;
    const int type = m_type->currentIndex();
    // The rule is changed in place field by field; when a later check fails the dialog stays open
    // with that error, and the fields set before it stay set.
    if (!rule.setRecurringType(type, error))
        return false;
    rule.setStartDate(joined(m_startDate, m_startTime));

    // OneShot returns here, so the disabled rhythm and end fields are never parsed and text in
    // them cannot block the store; start and end are one moment and the day window is that single
    // time with an interval of 1.
    if (rule.recurringType() == RecurringType::OneShot) {
        // Once, at the start moment.
        rule.setEndType(EndType::Date);
        rule.setEndDate(rule.startDate());
        const int at = rule.startDate().time().msecsSinceStartOfDay();
        return rule.setDayStartTime(at, error) && rule.setDayEndTime(at, error) &&
               rule.setDayInterval(1, error);
    }

    // "Le" is tested before "Après"; with neither checked, as after loading a trigger-count rule,
    // the end becomes None.
    const EndType end = m_endOn->isChecked()      ? EndType::Date
                        : m_endAfter->isChecked() ? EndType::DayCount
                                                  : EndType::None;
    rule.setEndType(end);

    int n = 0;
    int value = 0;
    switch (rule.recurringType()) {
    case RecurringType::Daily:
        // The week-days choice leaves the daily interval as it was.
        if (m_dailyWeekDays->isChecked()) {
            rule.setEveryWeekDay(true);
        } else {
            if (!readInt(m_dailyInterval, &n, error) || !rule.setDailyInterval(n, error))
                return false;
        }
        break;
    case RecurringType::Weekly: {
        if (!readInt(m_weeklyInterval, &n, error) || !rule.setWeeklyInterval(n, error))
            return false;
        // Box i sets bit i, so Monday and Friday give 17; whether an empty mask is accepted is
        // left to setDaysOfWeek.
        int mask = 0;
        for (int i = 0; i < m_weekDays.size(); ++i) {
            if (m_weekDays[i]->isChecked())
                mask |= 1 << i;
        }
        if (!rule.setDaysOfWeek(mask, error))
            return false;
        break;
    }
    case RecurringType::Monthly:
        if (m_monthlyDayMode->isChecked()) {
            // Day mode stores index kind 0, then the day and the interval; index mode stores the
            // kind item + 1, so "Jour" is stored as 1.
            if (!rule.setIndexKind(0, error) || !readInt(m_monthlyDay, &value, error) ||
                !rule.setDay(value, error) || !readInt(m_monthlyInterval1, &n, error) ||
                !rule.setInterval(n, error))
                return false;
        } else {
            if (!rule.setIndexKind(m_monthlyKind->currentIndex() + 1, error) ||
                !readWhich(m_monthlyWhich, &value, error) || !rule.setIndexValue(value, error) ||
                !readInt(m_monthlyInterval2, &n, error) || !rule.setInterval(n, error))
                return false;
        }
        break;
    case RecurringType::Yearly:
        if (m_yearlyDayMode->isChecked()) {
            // As for Monthly, plus the month item + 1, so "Janvier" is stored as 1.
            if (!rule.setIndexKind(0, error) || !readInt(m_yearlyDay, &value, error) ||
                !rule.setDay(value, error) || !rule.setMonth(m_yearlyMonth1->currentIndex() + 1, error) ||
                !readInt(m_yearlyInterval1, &n, error) || !rule.setInterval(n, error))
                return false;
        } else {
            if (!rule.setIndexKind(m_yearlyKind->currentIndex() + 1, error) ||
                !readWhich(m_yearlyWhich, &value, error) || !rule.setIndexValue(value, error) ||
                !rule.setMonth(m_yearlyMonth2->currentIndex() + 1, error) ||
                !readInt(m_yearlyInterval2, &n, error) || !rule.setInterval(n, error))
                return false;
        }
        break;
    case RecurringType::OneShot:
        break;
    }

    // Once a day: the day window starts and ends at the same time with an interval of 1.
    if (m_once->isChecked()) {
        const int at = m_onceTime->time().msecsSinceStartOfDay();
        if (!rule.setDayStartTime(at, error) || !rule.setDayEndTime(at, error) ||
            !rule.setDayInterval(1, error))
            return false;
    } else {
        if (!readInt(m_everyCount, &n, error))
            return false;
        // Taken in 64 bits so that a large count cannot overflow int: 30 Minutes gives 1800000,
        // while 1000 Hours gives 3600000000, beyond int, and is clamped to -1 below.
        const qint64 interval = qint64(n) * unitMs(m_everyUnit->currentIndex());
        if (!rule.setDayStartTime(m_everyFrom->time().msecsSinceStartOfDay(), error) ||
            !rule.setDayEndTime(m_everyTo->time().msecsSinceStartOfDay(), error))
            return false;
        // An interval of a day or more, or a negative one, is refused by the schedule as a
        // time it cannot hold.
        const int clamped = interval < 0 || interval >= kMsPerDay ? -1 : static_cast<int>(interval);
        if (!rule.setDayInterval(clamped, error))
            return false;
    }

    // Only the chosen end kind writes its value; with None the stored end date and count are left
    // as they were.
    if (end == EndType::Date)
        rule.setEndDate(joined(m_endDate, m_endTime));
    else if (end == EndType::DayCount) {
        if (!readInt(m_endCount, &n, error) || !rule.setEndCount(n, error))
            return false;
    }
    return true;
}

void EditTriggerForm::accept()
{
    // The name is checked before anything is stored.
    if (scheduleName().isEmpty()) {
        shared::MessageBox::critical(this, QStringLiteral("Vous devez entrer un nom valide pour la copie."));
        return;
    }
    QString error;
    if (!storeToSchedule(&error)) {
        shared::MessageBox::critical(this, error);
        return;
    }
    // Only a complete store closes the dialog as accepted.
    QDialog::accept();
}

} // namespace sv::tray::forms
