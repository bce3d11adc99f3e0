/*
 * Edits a job's automatic deletion of old backup versions in a modal dialog. `edit` builds the
 * form from the record, runs it, and writes back only when it was accepted. The constructor builds
 * three exclusive rules (none, by count, by age), two digit-only fields and a before/after choice,
 * then `loadFrom` fills them. Every toggle of a rule runs `updateStates`, which enables only the
 * field of the checked rule and the moment box unless "none" is checked. `refillBlanks` puts a
 * default into any enabled field left blank. `storeInto` maps the checked rule to the record's
 * mode and parameter.
 */
#include "editor/forms/VersionsForm.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace sv::editor::forms {

using shared::JobFile;

namespace {

// Defaults used when an enabled field is left blank and when the record has no parameter for its
// mode: 5 copies or 72 hours.
const QString kDefaultCount = QStringLiteral("5");
const QString kDefaultHours = QStringLiteral("72");

} // namespace

bool TVersionsForm::edit(QWidget *parent, JobFile &job)
{
    // The widgets only hold copies of the record's values, so rejecting the dialog with Escape or
    // the window's close button leaves `job` untouched.
    TVersionsForm form(job, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.storeInto(job);
    return true;
}

TVersionsForm::TVersionsForm(const JobFile &job, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TVersionsForm"));
    setWindowTitle(QStringLiteral("Gestion des anciennes versions"));

    auto *layout = new QVBoxLayout(this);
    auto *heading =
        new QLabel(QStringLiteral("<b>Supprimez automatiquement les anciennes versions des sauvegardes</b>"));
    heading->setWordWrap(true);
    layout->addWidget(heading);
    auto *note = new QLabel(
        QStringLiteral("Lorsque vous utilisez les variables Sarvio, des adresses cibles différentes "
                       "multiplient les versions "
                       "de vos fichiers. Vous pouvez les supprimer automatiquement grâce à cette fenêtre."));
    note->setWordWrap(true);
    layout->addWidget(note);

    // The numbers are read as integers by the run: only digits are typed.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this);

    // The box has no title and only frames the grid: each radio spans all three columns, and its
    // label and field sit beneath it in columns 1 and 2.
    auto *rules = new QGroupBox;
    auto *grid = new QGridLayout(rules);
    m_none = new QRadioButton(QStringLiteral("Ne pas supprimer les anciens fichiers"));
    m_none->setObjectName(QStringLiteral("noneRadio"));
    m_byCount = new QRadioButton(QStringLiteral("Supprimer la plus ancienne sauvegarde"));
    m_byCount->setObjectName(QStringLiteral("byCountRadio"));
    m_byAge = new QRadioButton(
        QStringLiteral("Supprimer la plus ancienne sauvegarde si elle date de X heures ou plus :"));
    m_byAge->setObjectName(QStringLiteral("byAgeRadio"));
    m_count = new QLineEdit;
    m_count->setObjectName(QStringLiteral("countEdit"));
    m_count->setValidator(digits);
    m_count->setMaximumWidth(80);
    m_hours = new QLineEdit;
    m_hours->setObjectName(QStringLiteral("hoursEdit"));
    m_hours->setValidator(digits);
    m_hours->setMaximumWidth(80);
    auto *countLabel = new QLabel(QStringLiteral("Nombre de copies à conserver :"));
    countLabel->setBuddy(m_count);
    auto *hoursLabel = new QLabel(QStringLiteral("Nombre d'heures :"));
    hoursLabel->setBuddy(m_hours);
    m_countLabel = countLabel;
    m_hoursLabel = hoursLabel;
    grid->addWidget(m_none, 0, 0, 1, 3);
    grid->addWidget(m_byCount, 1, 0, 1, 3);
    grid->addWidget(countLabel, 2, 1);
    grid->addWidget(m_count, 2, 2);
    grid->addWidget(m_byAge, 3, 0, 1, 3);
    grid->addWidget(hoursLabel, 4, 1);
    grid->addWidget(m_hours, 4, 2);
    // Column 0 stays empty under the labels, so its minimum width indents each label and field
    // under its radio; column 2 takes the spare width.
    grid->setColumnMinimumWidth(0, 16);
    grid->setColumnStretch(2, 1);
    layout->addWidget(rules);
    // The explicit group makes the three rules one exclusive set; before/after live in `m_moment`,
    // another parent, so they form their own set.
    auto *ruleGroup = new QButtonGroup(this);
    for (QRadioButton *r : {m_none, m_byCount, m_byAge})
        ruleGroup->addButton(r);

    m_moment = new QGroupBox(QStringLiteral("Moment de suppression"));
    m_moment->setObjectName(QStringLiteral("momentBox"));
    auto *momentLayout = new QVBoxLayout(m_moment);
    m_before = new QRadioButton(QStringLiteral("Supprimer avant la sauvegarde"));
    m_before->setObjectName(QStringLiteral("beforeRadio"));
    m_after = new QRadioButton(QStringLiteral("Supprimer après la sauvegarde"));
    m_after->setObjectName(QStringLiteral("afterRadio"));
    momentLayout->addWidget(m_before);
    momentLayout->addWidget(m_after);
    layout->addWidget(m_moment);

    auto *buttons = new QDialogButtonBox;
    // The only button carries AcceptRole, so closing with it always stores, and as the default
    // button Enter does the same.
    auto *close = buttons->addButton(QStringLiteral("Fermer"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &TVersionsForm::accept);
    layout->addWidget(buttons);

    // `toggled` fires for the button turned off as well as the one turned on, so `updateStates`
    // may run twice per change; it only sets states, so repeating it changes nothing.
    for (QRadioButton *r : {m_none, m_byCount, m_byAge})
        connect(r, &QRadioButton::toggled, this, &TVersionsForm::updateStates);
    // The validator accepts zero digits, so an emptied field still emits `editingFinished` when it
    // loses focus and gets its default back.
    for (QLineEdit *e : {m_count, m_hours})
        connect(e, &QLineEdit::editingFinished, this, &TVersionsForm::refillBlanks);

    loadFrom(job);
}

void TVersionsForm::updateStates()
{
    // Each field is editable only under its own rule, and each label follows its field so a
    // disabled field's caption greys with it.
    m_count->setEnabled(m_byCount->isChecked());
    m_hours->setEnabled(m_byAge->isChecked());
    m_countLabel->setEnabled(m_count->isEnabled());
    m_hoursLabel->setEnabled(m_hours->isEnabled());
    m_moment->setEnabled(!m_none->isChecked());
    // A field just enabled while blank gets its default at once.
    refillBlanks();
}

void TVersionsForm::refillBlanks()
{
    if (m_count->isEnabled() && m_count->text().trimmed().isEmpty())
        m_count->setText(kDefaultCount);
    if (m_hours->isEnabled() && m_hours->text().trimmed().isEmpty())
        m_hours->setText(kDefaultHours);
}

void TVersionsForm::loadFrom(const JobFile &job)
{
    const shared::AutoDelete &a = job.autoDelete;
    // A job that does not delete shows no rule, whatever mode a former choice left behind.
    const int mode = a.Use ? a.Mode : shared::AutoDeleteNone;
    // One `Param` serves both modes, so it is shown only in the field of the active mode. With
    // mode by age and Param "48", hours shows 48 and count shows 5.
    m_count->setText(mode == shared::AutoDeleteByCount && !a.Param.trimmed().isEmpty() ? a.Param.trimmed()
                                                                                       : kDefaultCount);
    m_hours->setText(mode == shared::AutoDeleteByAge && !a.Param.trimmed().isEmpty() ? a.Param.trimmed()
                                                                                     : kDefaultHours);
    // Any mode other than the two known ones checks "none".
    m_none->setChecked(mode != shared::AutoDeleteByCount && mode != shared::AutoDeleteByAge);
    m_byCount->setChecked(mode == shared::AutoDeleteByCount);
    m_byAge->setChecked(mode == shared::AutoDeleteByAge);
    m_before->setChecked(a.BeforeCopy);
    m_after->setChecked(!a.BeforeCopy);
    // `setChecked` signals only on a change of state, so the enabling is brought in line
    // explicitly.
    updateStates();
}

void TVersionsForm::storeInto(JobFile &job) const
{
    shared::AutoDelete &a = job.autoDelete;
    // `storeInto` is public and may be reached without `accept`'s refill, so a blank field is
    // still stored as its default.
    if (m_byCount->isChecked()) {
        a.Mode = shared::AutoDeleteByCount;
        a.Param = m_count->text().trimmed().isEmpty() ? kDefaultCount : m_count->text().trimmed();
    } else if (m_byAge->isChecked()) {
        a.Mode = shared::AutoDeleteByAge;
        a.Param = m_hours->text().trimmed().isEmpty() ? kDefaultHours : m_hours->text().trimmed();
    } else {
        a.Mode = shared::AutoDeleteNone;
        a.Param.clear();
    }
    // The save keeps the rule off for a fixed target.
    a.Use = a.Mode != shared::AutoDeleteNone;
    // Stored even when no rule is chosen, so the moment picked earlier is shown again next time.
    a.BeforeCopy = m_before->isChecked();
}

void TVersionsForm::accept()
{
    // A field emptied and still focused when "Fermer" is pressed gets its default before closing.
    refillBlanks();
    QDialog::accept();
}

} // namespace sv::editor::forms
