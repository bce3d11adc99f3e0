/*
 * A dialog for writing a destination path with date variables. The menu inserts variable tokens,
 * "Développer" shows the engine's expansion for the current date, and the real-time box re-expands
 * after each edit. The dynamic box means the target is chosen when the run starts. While it is
 * ticked, the dialog's field, the wizard's target field and its browse button are disabled, and
 * the placeholder text replaces the path, which is kept to be restored. Call attachWizardTarget
 * and setDynamicText before showing the dialog. showEvent then resets the state and records the
 * wizard widgets, reject puts them back, accept fills dynamicResult, and done saves the real-time
 * choice.
 */
#include "DynamicDestinationForm.h"

#include "shared/AutomationClient.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace sv::editor::forms {

namespace {

const QString kNoVariable =
    QStringLiteral("Impossible de démarrer le gestionnaire de versions car aucune \r\nvariable Sarvio a été "
                   "trouvé dans le répertoire cible.");
const QString kNotAvailable = QStringLiteral("Cette fonction n'est pas encore disponible.");

// caption is the menu label; text is the token string inserted into the destination.
struct VariableEntry
{
    const char *caption;
    const char *text;
};

// Ready-made combinations shown at the top level of the menu.
constexpr VariableEntry kMainEntries[] = {
    {"Année - Mois - Jour", "%SV_YEAR% %SV_MONTH% %SV_DAYDATE%"},
    {"Mois - Jour - Heure", "%SV_DAYDATE% %SV_MONTH% %SV_HOUR%h"},
    {"Jour - Heure - Minutes", "%SV_DAYDATE% %SV_MONTH% %SV_HOUR%h %SV_MIN%m"},
};

// The single variables, placed in the "Avancés" submenu.
constexpr VariableEntry kAdvancedEntries[] = {
    {"Date du jour (00..31)", "%SV_DAYDATE%"},
    {"Jour littéral (lundi..dimanche)", "%SV_DAY%"},
    {"Jours courts (Lun..Dim)", "%SV_SHDAYNAME%"},
    {"Mois numérique (01..12)", "%SV_MONTHNUM%"},
    {"Mois littéral (janvier..décembre)", "%SV_MONTH%"},
    {"Année sur 2 chiffres (00.99)", "%SV_YEAR2%"},
    {"Année sur 4 chiffres (0000..9999)", "%SV_YEAR%"},
    {"Heure 24 (00..23)", "%SV_HOUR%"},
    {"Heure 12 (00..12)", "%SV_HOUR12%"},
    {"Minutes (00..59)", "%SV_MIN%"},
    {"Secondes (00..59)", "%SV_SEC%"},
};

} // namespace

QString DynamicDestinationForm::placeholderText()
{
    // Also compared, ignoring case, in applyDynamicState so that this text is never restored as if
    // it were a real path.
    return QStringLiteral("Répertoire dynamique choisi par l'utilisateur.");
}

DynamicDestinationForm::DynamicDestinationForm(QWidget *parent)
    : QDialog(parent),
      m_expander([](const QString &text, QString *error) { return shared::ExpandPathVariables(text, error); })
{
    setObjectName(QStringLiteral("DynamicDestinationForm"));
    setWindowTitle(QStringLiteral("Répertoires dynamiques"));

    auto *heading = new QLabel(
        QStringLiteral("Cette fenêtre permet d'insérer des variables pour créer des répertoires dynamiques"),
        this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setWordWrap(true);
    // A bold copy of the label's own font, so the size and family are kept.
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);

    auto *destinationLabel = new QLabel(QStringLiteral("Destination"), this);
    m_destination = new QLineEdit(this);
    m_destination->setObjectName(QStringLiteral("destination"));
    destinationLabel->setBuddy(m_destination);

    m_variables = new QPushButton(QStringLiteral(" Variables temporelles SV..."), this);
    m_variables->setObjectName(QStringLiteral("variablesButton"));
    m_expand = new QPushButton(QStringLiteral("Développer"), this);
    m_expand->setObjectName(QStringLiteral("expandButton"));
    m_realTime = new QCheckBox(QStringLiteral("Développer en temps réel"), this);
    m_realTime->setObjectName(QStringLiteral("realTime"));

    auto *previewLabel = new QLabel(
        QStringLiteral(
            "Apercu (le dossier est développé avec des références temporelles sur la date en cours) :"),
        this);
    previewLabel->setWordWrap(true);
    m_preview = new QLineEdit(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    // Read-only: the preview is only ever written by expandNow.
    m_preview->setReadOnly(true);
    previewLabel->setBuddy(m_preview);

    m_dynamic = new QCheckBox(
        QStringLiteral("Le répertoire cible est choisi dynamiquement lors de la sauvegarde"), this);
    m_dynamic->setObjectName(QStringLiteral("dynamicBox"));
    m_versions = new QPushButton(QStringLiteral("Gestionnaire de  versions"), this);
    m_versions->setObjectName(QStringLiteral("versionsButton"));
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    // The default button, so Enter in the dialog triggers OK.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("&Annuler"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("variableMenu"));
    // The menu is filled once, here; variableMenu exposes it.
    buildMenu();

    // The menu opens where the mouse pointer is, not under the button.
    connect(m_variables, &QPushButton::clicked, this, [this] { m_menu->popup(QCursor::pos()); });
    connect(m_expand, &QPushButton::clicked, this, [this] {
        // An explicit expansion clears the pause, so an engine that failed before is tried again.
        m_realTimePaused = false;
        expandNow();
    });
    // textChanged also fires for programmatic changes, such as setDynamicText and the placeholder;
    // onDestinationEdited filters these by the field's enabled state.
    connect(m_destination, &QLineEdit::textChanged, this, &DynamicDestinationForm::onDestinationEdited);
    connect(m_realTime, &QCheckBox::toggled, this, [this](bool on) {
        // Ticking resumes real-time expansion and expands at once; unticking leaves the last
        // preview in place.
        if (on) {
            m_realTimePaused = false;
            onDestinationEdited();
        }
    });
    connect(m_dynamic, &QCheckBox::toggled, this, &DynamicDestinationForm::onDynamicToggled);
    connect(m_versions, &QPushButton::clicked, this, &DynamicDestinationForm::openVersionManager);
    connect(m_ok, &QPushButton::clicked, this, &DynamicDestinationForm::accept);
    connect(m_cancel, &QPushButton::clicked, this, &DynamicDestinationForm::reject);

    auto *tools = new QHBoxLayout;
    tools->addWidget(m_variables);
    tools->addWidget(m_expand);
    tools->addWidget(m_realTime);
    tools->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_versions);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addSpacing(6);
    layout->addWidget(destinationLabel);
    layout->addWidget(m_destination);
    layout->addLayout(tools);
    layout->addSpacing(6);
    layout->addWidget(previewLabel);
    layout->addWidget(m_preview);
    layout->addSpacing(6);
    layout->addWidget(m_dynamic);
    layout->addStretch();
    layout->addLayout(buttons);
    setMinimumWidth(560);
}

void DynamicDestinationForm::buildMenu()
{
    // Each action captures its token by value for the trigger; setData keeps the same token on the
    // action for anyone who reads the menu.
    auto add = [this](QMenu *menu, const VariableEntry &entry) {
        const QString text = QString::fromUtf8(entry.text);
        QAction *action = menu->addAction(QString::fromUtf8(entry.caption));
        action->setData(text);
        connect(action, &QAction::triggered, this, [this, text] { insertVariable(text); });
    };
    for (const VariableEntry &entry : kMainEntries)
        add(m_menu, entry);
    QMenu *advanced = m_menu->addMenu(QStringLiteral("Avancés"));
    advanced->setObjectName(QStringLiteral("advancedMenu"));
    for (const VariableEntry &entry : kAdvancedEntries)
        add(advanced, entry);
}

void DynamicDestinationForm::attachWizardTarget(QLineEdit *target, QAbstractButton *browse)
{
    // The pointers are not owned and may be null; every use checks them first.
    m_wizardTarget = target;
    m_wizardBrowse = browse;
}

void DynamicDestinationForm::setDynamicText(const QString &text)
{
    // m_given decides in showEvent whether the dynamic box starts ticked: blank given text means
    // dynamic.
    m_given = text;
    m_destination->setText(text);
}

void DynamicDestinationForm::insertVariable(const QString &text)
{
    m_destination->insert(text + QLatin1Char(' '));
}

void DynamicDestinationForm::expandNow()
{
    QString error;
    const QString expanded = m_expander(m_destination->text(), &error);
    // A non-empty error marks a failure, whatever text the expander returned.
    if (!error.isEmpty()) {
        // The engine could not be reached: the preview says so rather than passing the text as
        // it was for its expansion, and typing no longer waits for the engine at every key.
        m_preview->setText(error);
        m_realTimePaused = true;
        return;
    }
    m_preview->setText(expanded);
}

void DynamicDestinationForm::onDestinationEdited()
{
    // All three conditions must hold: real time ticked, not paused after a failure, and the field
    // enabled, which it is not while it shows the placeholder.
    if (m_realTime->isChecked() && !m_realTimePaused && m_destination->isEnabled())
        expandNow();
}

void DynamicDestinationForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. They skip the reset so that only an explicit show starts the dialog afresh.
    if (event->spontaneous())
        return;
    m_cancelled = false;
    m_result.clear();
    if (m_wizardTarget) {
        // Recorded so that reject can put the wizard's field and button back as they are now.
        m_wizardTargetText = m_wizardTarget->text();
        m_wizardTargetEnabled = m_wizardTarget->isEnabled();
    }
    if (m_wizardBrowse)
        m_wizardBrowseEnabled = m_wizardBrowse->isEnabled();
    // Enabled before applyDynamicState, so its non-dynamic branch keeps the text from
    // setDynamicText instead of restoring m_remembered.
    m_destination->setEnabled(true);
    // Moves the cursor to the end without selecting, so an inserted variable goes after the text.
    m_destination->end(false);
    {
        // The blockers keep the toggled handlers quiet. Otherwise the real-time box would expand
        // at once, and the dynamic box would clear the destination before its state is applied.
        const QSignalBlocker blockRealTime(m_realTime);
        m_realTime->setChecked(shared::readSetting(shared::Setting::DynExpand));
    }
    {
        const QSignalBlocker blockDynamic(m_dynamic);
        m_dynamic->setChecked(m_given.trimmed().isEmpty());
    }
    applyDynamicState();
}

void DynamicDestinationForm::onDynamicToggled()
{
    if (!m_dynamic->isChecked())
        m_destination->clear();
    applyDynamicState();
}

void DynamicDestinationForm::applyDynamicState()
{
    const bool dynamic = m_dynamic->isChecked();
    if (dynamic) {
        // Saved before the placeholder overwrites the field. It may itself be the placeholder,
        // which the case-insensitive check below guards against.
        m_remembered = m_destination->text();
        if (m_wizardTarget) {
            m_wizardTarget->clear();
            m_wizardTarget->setEnabled(false);
        }
        if (m_wizardBrowse)
            m_wizardBrowse->setEnabled(false);
        // Disabled before setText, so the placeholder's textChanged does not trigger an expansion.
        m_destination->setEnabled(false);
        m_destination->setText(placeholderText());
    } else {
        if (m_wizardTarget)
            m_wizardTarget->setEnabled(true);
        if (m_wizardBrowse)
            m_wizardBrowse->setEnabled(true);
        // Only when leaving the dynamic state, when the field still shows the placeholder.
        if (!m_destination->isEnabled()) {
            m_destination->clear();
            if (m_remembered.compare(placeholderText(), Qt::CaseInsensitive) != 0)
                m_destination->setText(m_remembered);
            if (m_wizardTarget)
                m_wizardTarget->clear();
        }
        m_destination->setEnabled(true);
    }
    // Variables, expansion and preview are only useful for a path written in the dialog, so they
    // are disabled in dynamic mode.
    m_variables->setEnabled(!dynamic);
    m_expand->setEnabled(!dynamic);
    m_preview->setEnabled(!dynamic);
}

void DynamicDestinationForm::openVersionManager()
{
    if (!shared::IsDynamicPath(m_destination->text())) {
        shared::MessageBox::critical(this, kNoVariable);
        return;
    }
    // Without an opener the button only reports that the function is not available.
    if (m_openVersions)
        m_openVersions(this);
    else
        shared::MessageBox::information(this, kNotAvailable);
}

void DynamicDestinationForm::accept()
{
    // A dynamic choice gives an empty result; wasCancelled distinguishes this from a cancel.
    m_result = m_dynamic->isChecked() ? QString() : m_destination->text();
    m_cancelled = false;
    QDialog::accept();
}

void DynamicDestinationForm::reject()
{
    // The field and button states are restored only from what showEvent recorded.
    m_cancelled = true;
    m_result.clear();
    // Cancelling changes nothing: the wizard's target comes back as it was.
    if (m_wizardTarget) {
        m_wizardTarget->setText(m_wizardTargetText);
        m_wizardTarget->setEnabled(m_wizardTargetEnabled);
    }
    if (m_wizardBrowse)
        m_wizardBrowse->setEnabled(m_wizardBrowseEnabled);
    QDialog::reject();
}

void DynamicDestinationForm::done(int result)
{
    // QDialog::accept and reject both end here, so the preview is cleared and the real-time choice
    // is saved however the dialog closes, Escape and the window's close button included.
    m_preview->clear();
    shared::writeSetting(shared::Setting::DynExpand, m_realTime->isChecked());
    QDialog::done(result);
}

} // namespace sv::editor::forms
