/*
 * Edits the program that a job runs before or after its copy, in a dialog whose layout depends on
 * which side it serves. The constructor builds the widgets, adding the run-type and return-code
 * groups only for the "before" side, then loadFrom fills them from the job's linkBefore or
 * linkAfter record. updateStates enables or disables widgets from the checkboxes and radios after
 * each toggle. "OK" runs checkAll, and edit writes the fields into the job only once the dialog is
 * accepted. The browse hook is one static shared by every form; when set, it replaces the file
 * dialog.
 */
#include "editor/forms/ProgramForm.h"

#include "shared/widgets/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace sv::editor::forms {

using shared::JobFile;

namespace {

// The function-local static is built on first use and shared by every form. It stays set until
// setBrowseHook replaces it, and an empty function brings back the real file dialog.
TProgramForm::BrowseHook &browseHook()
{
    static TProgramForm::BrowseHook hook;
    return hook;
}

// The number typed, when the text is made of digits only and fits the stored integer.
bool digitsValue(const QString &text, int *value)
{
    if (text.isEmpty())
        return false;
    // Only ASCII digits pass, so a sign or a blank (for example "-1" or " 5") is refused even
    // where toInt would read it.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // toInt still fails on overflow: "3000000000" gives ok false and leaves *value untouched. A
    // null value makes this a check only.
    bool ok = false;
    const int v = text.toInt(&ok);
    if (ok && value)
        *value = v;
    return ok;
}

// Shows the error, then puts the focus on the field with its text selected so it can be retyped.
// It always returns false, so callers can write `return fail(...)`.
bool fail(QWidget *parent, QLineEdit *field, const QString &text)
{
    shared::MessageBox::critical(parent, text);
    if (field) {
        field->setFocus();
        field->selectAll();
    }
    return false;
}

} // namespace

// The hook takes effect for every form opened afterwards, not only for the current one.
void TProgramForm::setBrowseHook(BrowseHook hook)
{
    browseHook() = std::move(hook);
}

// The form reads the job in its constructor and writes it back only on Accepted, so "Annuler" or
// closing the window leaves the job unchanged.
bool TProgramForm::edit(QWidget *parent, JobFile &job, bool before)
{
    TProgramForm form(job, before, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.storeInto(job);
    return true;
}

// `before` picks the title, the checkbox text and whether the run-type and advanced widgets exist
// at all. Every method that touches those widgets first returns when m_before is false.
TProgramForm::TProgramForm(const JobFile &job, bool before, QWidget *parent)
    : QDialog(parent), m_before(before)
{
    setObjectName(QStringLiteral("TProgramForm"));
    setWindowTitle(before ? QStringLiteral("Programme pré-copie") : QStringLiteral("Programme post-copie"));

    auto *layout = new QVBoxLayout(this);
    m_use = new QCheckBox(before ? QStringLiteral("Lancer un programme avant la copie")
                                 : QStringLiteral("Lancer un programme après la copie"));
    m_use->setObjectName(QStringLiteral("useCheck"));
    layout->addWidget(m_use);

    auto *grid = new QGridLayout;
    auto *pathLabel = new QLabel(QStringLiteral("Chemin :"));
    m_path = new QLineEdit;
    m_path->setObjectName(QStringLiteral("pathEdit"));
    m_path->setMinimumWidth(320);
    m_browse = new QPushButton(QStringLiteral("..."));
    m_browse->setObjectName(QStringLiteral("browseButton"));
    // Four dots' width plus a margin keeps the "..." button narrow while leaving room for its
    // text.
    m_browse->setFixedWidth(m_browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    auto *parametersLabel = new QLabel(QStringLiteral("Paramètres :"));
    m_parameters = new QLineEdit;
    m_parameters->setObjectName(QStringLiteral("parametersEdit"));
    auto *showLabel = new QLabel(QStringLiteral("Mode de lancement :"));
    m_showMode = new QComboBox;
    m_showMode->setObjectName(QStringLiteral("showModeCombo"));
    m_showMode->addItems({QStringLiteral("Normal (Taille d'origine)"), QStringLiteral("Minimisé"),
                          QStringLiteral("Maximisé"), QStringLiteral("Caché")});
    grid->addWidget(pathLabel, 0, 0);
    grid->addWidget(m_path, 0, 1);
    grid->addWidget(m_browse, 0, 2);
    grid->addWidget(parametersLabel, 1, 0);
    grid->addWidget(m_parameters, 1, 1, 1, 2);
    grid->addWidget(showLabel, 2, 0);
    grid->addWidget(m_showMode, 2, 1, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    // Widgets that are enabled exactly when the main checkbox is ticked; updateStates walks this
    // list.
    m_followUse = {pathLabel, m_path, m_browse, parametersLabel, m_parameters, showLabel, m_showMode};

    if (before) {
        auto *typeBox = new QGroupBox(QStringLiteral("Type de lancement :"));
        typeBox->setObjectName(QStringLiteral("runModeBox"));
        auto *typeGrid = new QGridLayout(typeBox);
        m_parallel = new QRadioButton(QStringLiteral("Lancer en parallèle"));
        m_parallel->setObjectName(QStringLiteral("parallelRadio"));
        m_waitTime = new QRadioButton(QStringLiteral("Lancer et attendre x secondes :"));
        m_waitTime->setObjectName(QStringLiteral("waitTimeRadio"));
        m_waitEnd = new QRadioButton(QStringLiteral("Lancer et attendre la fin "));
        m_waitEnd->setObjectName(QStringLiteral("waitEndRadio"));
        auto *secondsLabel = new QLabel(QStringLiteral("Secondes : "));
        m_seconds = new QLineEdit;
        m_seconds->setObjectName(QStringLiteral("secondsEdit"));
        m_seconds->setMaximumWidth(80);
        auto *secondsRow = new QHBoxLayout;
        secondsRow->addWidget(secondsLabel);
        secondsRow->addWidget(m_seconds);
        secondsRow->addStretch();
        typeGrid->addWidget(m_parallel, 0, 0);
        typeGrid->addWidget(m_waitTime, 1, 0);
        typeGrid->addLayout(secondsRow, 1, 1);
        typeGrid->addWidget(m_waitEnd, 2, 0);
        layout->addWidget(typeBox);

        m_advanced = new QGroupBox(QStringLiteral("Propriétés avancées pour ce mode"));
        m_advanced->setObjectName(QStringLiteral("advancedBox"));
        auto *advanced = new QGridLayout(m_advanced);
        m_useCode = new QCheckBox(QStringLiteral("Tenir compte du code de retour de l'application"));
        m_useCode->setObjectName(QStringLiteral("useCodeCheck"));
        m_abortEqual = new QRadioButton(QStringLiteral("Abandonner si égal"));
        m_abortEqual->setObjectName(QStringLiteral("abortEqualRadio"));
        m_abortLower = new QRadioButton(QStringLiteral("Abandonner si inférieur"));
        m_abortLower->setObjectName(QStringLiteral("abortLowerRadio"));
        m_abortGreater = new QRadioButton(QStringLiteral("Abandonner si supérieur"));
        m_abortGreater->setObjectName(QStringLiteral("abortGreaterRadio"));
        auto *codeLabel = new QLabel(QStringLiteral("Code de retour attendu : "));
        m_code = new QLineEdit;
        m_code->setObjectName(QStringLiteral("codeEdit"));
        m_code->setMaximumWidth(80);
        advanced->addWidget(m_useCode, 0, 0, 1, 3);
        advanced->addWidget(m_abortEqual, 1, 0);
        advanced->addWidget(m_abortLower, 1, 1);
        advanced->addWidget(m_abortGreater, 1, 2);
        auto *codeRow = new QHBoxLayout;
        codeRow->addWidget(codeLabel);
        codeRow->addWidget(m_code);
        codeRow->addStretch();
        advanced->addLayout(codeRow, 2, 0, 1, 3);
        layout->addWidget(m_advanced);

        // Each group decides alone: the run type and the comparison are separate choices.
        auto *runGroup = new QButtonGroup(this);
        // Both boxes get explicit button groups so each trio stays exclusive within itself.
        for (QRadioButton *r : {m_parallel, m_waitTime, m_waitEnd})
            runGroup->addButton(r);
        auto *codeGroup = new QButtonGroup(this);
        for (QRadioButton *r : {m_abortEqual, m_abortLower, m_abortGreater})
            codeGroup->addButton(r);

        // The run-type box follows the main checkbox. The advanced box is left out of this list
        // because updateStates sets it from the wait-for-end choice instead.
        m_followUse << typeBox;
        // Any change of run type re-runs updateStates, so the seconds field and the advanced box
        // follow the radio that is selected.
        for (QRadioButton *r : {m_parallel, m_waitTime, m_waitEnd})
            connect(r, &QRadioButton::toggled, this, &TProgramForm::updateStates);
        connect(m_useCode, &QCheckBox::toggled, this, &TProgramForm::updateStates);
        // Kept so updateStates can grey the label together with its field.
        m_secondsLabel = secondsLabel;
        secondsLabel->setBuddy(m_seconds);
        codeLabel->setBuddy(m_code);
    }

    auto *buttons = new QDialogButtonBox;
    auto *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto *cancel = buttons->addButton(QStringLiteral("&Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Routed to the overridden accept, so checkAll runs before the dialog can close as accepted.
    connect(buttons, &QDialogButtonBox::accepted, this, &TProgramForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TProgramForm::reject);
    layout->addStretch();
    layout->addWidget(buttons);

    connect(m_use, &QCheckBox::toggled, this, &TProgramForm::updateStates);
    connect(m_browse, &QPushButton::clicked, this, &TProgramForm::browse);

    // Called last, once every widget and connection exists, because the setChecked calls emit
    // toggled, which runs updateStates.
    loadFrom(job);
}

// The states cascade: the seconds field needs "use" plus the wait-time radio, and the advanced box
// needs "use" plus wait-for-end. The comparison radios and the code field also need the
// return-code box. For example, with use on, wait-for-end selected and the code box off, the
// advanced box is enabled but its three radios and the code field are not.
void TProgramForm::updateStates()
{
    const bool on = m_use->isChecked();
    for (QWidget *w : std::as_const(m_followUse))
        w->setEnabled(on);
    if (!m_before)
        return;
    m_seconds->setEnabled(on && m_waitTime->isChecked());
    m_secondsLabel->setEnabled(m_seconds->isEnabled());
    const bool waitEnd = on && m_waitEnd->isChecked();
    m_advanced->setEnabled(waitEnd);
    m_useCode->setEnabled(waitEnd);
    const bool code = waitEnd && m_useCode->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{m_abortEqual, m_abortLower, m_abortGreater, m_code})
        w->setEnabled(code);
}

void TProgramForm::loadFrom(const JobFile &job)
{
    if (!m_before) {
        const shared::LinkAfter &a = job.linkAfter;
        m_use->setChecked(a.Use);
        m_path->setText(a.Path);
        m_parameters->setText(a.Parameters);
        // Clamped to 0..3, the four combo items, so an unknown show mode still lands on a valid
        // entry.
        m_showMode->setCurrentIndex(qBound(0, shared::listIndexFromShowMode(a.ShowMode), 3));
        // Called explicitly because setChecked emits nothing when the state does not change, so no
        // toggle would refresh the widgets.
        updateStates();
        return;
    }
    const shared::LinkBefore &b = job.linkBefore;
    m_use->setChecked(b.Use);
    m_path->setText(b.Path);
    m_parameters->setText(b.Parameters);
    m_showMode->setCurrentIndex(qBound(0, shared::listIndexFromShowMode(b.ShowMode), 3));
    // Any run mode other than the two waiting ones selects "parallel", so exactly one run radio is
    // always checked.
    switch (b.RunMode) {
    case shared::RunWaitTime:
        m_waitTime->setChecked(true);
        break;
    case shared::RunWaitEnd:
        m_waitEnd->setChecked(true);
        break;
    default:
        m_parallel->setChecked(true);
        break;
    }
    m_seconds->setText(b.TimerValue);
    m_useCode->setChecked(b.UseCodeOpt);
    // A comparison no button offers (the engine's fourth) stays selected by no button and is
    // kept on the store.
    m_abortEqual->setChecked(b.CodeAction == shared::AbortIfEqual);
    m_abortLower->setChecked(b.CodeAction == shared::AbortIfLower);
    m_abortGreater->setChecked(b.CodeAction == shared::AbortIfGreater);
    // With the return code unused, the field starts empty instead of showing the stored number.
    m_code->setText(b.UseCodeOpt ? QString::number(b.RetCode) : QString());
    updateStates();
}

void TProgramForm::storeInto(JobFile &job) const
{
    if (!m_before) {
        shared::LinkAfter &a = job.linkAfter;
        a.Use = m_use->isChecked();
        a.Path = m_path->text();
        a.Parameters = m_parameters->text();
        a.ShowMode = shared::showModeFromListIndex(m_showMode->currentIndex());
        return;
    }
    shared::LinkBefore &b = job.linkBefore;
    b.Use = m_use->isChecked();
    b.Path = m_path->text();
    b.Parameters = m_parameters->text();
    b.ShowMode = shared::showModeFromListIndex(m_showMode->currentIndex());
    // When no wait radio is checked, the stored mode is parallel.
    b.RunMode = m_waitTime->isChecked()  ? shared::RunWaitTime
                : m_waitEnd->isChecked() ? shared::RunWaitEnd
                                         : shared::RunParallel;
    // Stored as typed; checkAll verifies it only when wait-time is chosen.
    b.TimerValue = m_seconds->text();
    // The box is enabled only when "use" is on and wait-for-end is chosen, so a box left ticked
    // under another run mode is stored as false.
    b.UseCodeOpt = m_useCode->isChecked() && m_useCode->isEnabled();
    // With no comparison radio checked, CodeAction keeps the record's value.
    if (m_abortEqual->isChecked())
        b.CodeAction = shared::AbortIfEqual;
    else if (m_abortLower->isChecked())
        b.CodeAction = shared::AbortIfLower;
    else if (m_abortGreater->isChecked())
        b.CodeAction = shared::AbortIfGreater;
    // RetCode changes only when the field holds digits that fit an int. An empty field, for
    // example when the code was unused at load time, keeps the previous code.
    int code = 0;
    if (digitsValue(m_code->text(), &code))
        b.RetCode = code;
}

// Returns at the first failure. With "use" off nothing is checked, and the "after" side checks
// only for an empty path.
bool TProgramForm::checkAll()
{
    if (!m_use->isChecked())
        return true;
    if (!m_before) {
        // Only an empty path is refused here: the program after the copy takes blanks as typed.
        if (m_path->text().isEmpty())
            return fail(this, m_path, QStringLiteral("Un chemin de programme doit être donné !"));
        return true;
    }
    if (m_path->text().trimmed().isEmpty())
        return fail(this, m_path, QStringLiteral("Une adresse de programme est requise."));
    // digitsValue also refuses an empty text, so a blank seconds field fails here.
    if (m_waitTime->isChecked() && !digitsValue(m_seconds->text(), nullptr))
        return fail(this, m_seconds, QStringLiteral("Le nombre de secondes entré est invalide."));
    // The code is required only when it is actually used, that is with wait-for-end and the
    // return-code box both ticked.
    if (m_waitEnd->isChecked() && m_useCode->isChecked() && !digitsValue(m_code->text(), nullptr))
        return fail(this, m_code, QStringLiteral("Le code de retour entré est invalide."));
    return true;
}

// When a check fails the dialog stays open with every field as typed.
void TProgramForm::accept()
{
    if (checkAll())
        QDialog::accept();
}

void TProgramForm::browse()
{
    // Starts in the folder of the current path, resolved to an absolute path. An empty path leaves
    // the start empty, so the dialog picks its own folder.
    const QString start = m_path->text().isEmpty() ? QString() : QFileInfo(m_path->text()).absolutePath();
    QString chosen;
    // The hook answers with the chosen path instead of showing a dialog.
    if (browseHook()) {
        chosen = browseHook()(start);
    } else {
        // Programs of this system mostly have no extension: "Tous" matches every name, and the
        // dialog wants its patterns apart by blanks.
        const QString filter = QStringLiteral("Exécutables (*.exe *.com *.bat);;Tous (*)");
        QFileDialog dialog(this, QString(), start, filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    // An empty answer, meaning cancelled, leaves the typed path in place.
    if (!chosen.isEmpty())
        m_path->setText(chosen);
}

} // namespace sv::editor::forms
