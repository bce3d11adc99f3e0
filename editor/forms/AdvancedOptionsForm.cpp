/*
 * A modal dialog that edits the advanced options of a JobFile held by reference, spread over
 * eleven tabs built in the constructor. loadFrom copies the job into the widgets, and updateStates
 * then enables each widget from the boxes and radios that govern it; it is re-run on every
 * relevant toggle and on each show. Close runs checkAll, which stops at the first bad field, shows
 * its tab and tells the user; only when it passes does storeInto write the widgets back into the
 * job. Side dialogs (filters, mail, serial reader, programs) come from the EditorDialogs given to
 * setDialogs, and a missing one shows a not-available message instead.
 */
#include "editor/forms/AdvancedOptionsForm.h"

#include "platform/Registry.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sv::editor::forms {

using shared::JobFile;
using shared::MessageBox;

namespace {

// The report name used for a new job, shown in the path field when a job has no report file, and
// inserted by the path's "Valeur par défaut" menu entry; this form keeps the %SV_RELPATHNAME%
// placeholder as written and never expands it.
const QString kDefaultReportPath = QStringLiteral("%SV_RELPATHNAME%.RP4");
// Both roles are stored on column 0 of the registry tree items; a hive and every key below it
// carry the same RegRoot index.
constexpr int kRootRole = Qt::UserRole + 1;   // the hive of a node (-1 for the caption)
constexpr int kLoadedRole = Qt::UserRole + 2; // children read

// Turns the UTF-8 literals of this file, which hold accented letters, into QString; no translation
// lookup is made.
QString tr8(const char *text)
{
    return QString::fromUtf8(text);
}

// A list of three choices that can each be ticked (lower, equal, higher).
QListWidget *choiceList(const char *name, const QStringList &texts)
{
    auto *list = new QListWidget;
    list->setObjectName(QString::fromLatin1(name));
    for (const QString &text : texts) {
        auto *item = new QListWidgetItem(text, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The height fits exactly three rows plus the frame on both sides and six spare pixels, so all
    // three choices show without a scroll bar.
    list->setMaximumHeight(list->sizeHintForRow(0) * 3 + 2 * list->frameWidth() + 6);
    return list;
}

// Rows 0, 1 and 2 stand for lower, equal and higher, in the order the texts were given to
// choiceList; callers only ever pass those three rows.
bool ticked(const QListWidget *list, int row)
{
    return list->item(row)->checkState() == Qt::Checked;
}

void setTicked(QListWidget *list, int row, bool on)
{
    list->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

bool anyTicked(const QListWidget *list)
{
    // Used by checkAll: a date, age or size filter with none of its three rows ticked would select
    // no file at all.
    return ticked(list, 0) || ticked(list, 1) || ticked(list, 2);
}

// Sets the object name and hands the same widget back, so a widget can be created and named in one
// expression.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QCheckBox *check(const char *text, const char *name)
{
    return named(new QCheckBox(tr8(text)), name);
}

QRadioButton *radio(const char *text, const char *name)
{
    return named(new QRadioButton(tr8(text)), name);
}

QLineEdit *edit(const char *name)
{
    return named(new QLineEdit, name);
}

// Integer conversion of a field the check has accepted (digits only); 0 for anything else.
int digitsValue(const QString &text, int fallback = 0)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// The drive letter is the first character of the combo text; an empty combo gives a null QChar,
// which selectDrive in turn treats as no drive.
QChar driveOf(const QComboBox *combo)
{
    const QString text = combo->currentText();
    return text.isEmpty() ? QChar() : text.at(0);
}

void selectDrive(QComboBox *combo, QChar letter)
{
    // A null letter is looked up as an empty text; otherwise the letter is formatted with
    // JobFile::formatDrive before SelectComboText matches it against the combo's entries.
    shared::SelectComboText(combo, letter.isNull() ? QString() : JobFile::formatDrive(letter));
}

// Drive lists take a typed letter as the choice of that drive.
class DriveKeyFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    // Only key presses on a combo box are looked at; when SelectDriveByKey takes the key,
    // returning true consumes the event so it never reaches the combo itself. Every other event
    // goes on to the default handling.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *combo = qobject_cast<QComboBox *>(watched);
            if (combo && shared::SelectDriveByKey(combo, static_cast<QKeyEvent *>(event)->key()))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The combo is filled with drives once, when it is built, and gets the key filter passed in; the
// removable tab shares one filter among its three combos.
QComboBox *driveCombo(const char *name, QObject *filter)
{
    auto *combo = named(new QComboBox, name);
    shared::FillDriveCombo(combo);
    combo->installEventFilter(filter);
    return combo;
}

} // namespace

QString TAdvancedOptionsForm::notAvailableText()
{
    return tr8("Cette fonction n'est pas encore disponible.");
}

// Presets the option fields a newly made job starts with: an unfiltered copy, a report that is
// kept but never shown, a question on each error with Ignore as the default answer, a ten-second
// delay and three retries. Fields not named here keep whatever value the job already holds.
void TAdvancedOptionsForm::applyNewJobDefaults(JobFile &job)
{
    job.copy.IncludeExcludeMode = shared::FilterNone;
    job.copy.FullInEx = false;
    job.copy.ArchAttrReset = true;
    job.reportOpt.Use = true;
    job.reportOpt.setShowing(shared::ReportShowing::Never);
    job.reportOpt.FileName = kDefaultReportPath;
    job.reportOpt.Percent = 100;
    job.reportOpt.LogDates = true;
    job.reportOpt.FullLog = shared::ReportMinimal;
    job.errorOpt.Mode = shared::ErrorAsk;
    job.errorOpt.Default = shared::ErrorIgnore;
    job.errorOpt.AutoDelay = 10;
    job.errorOpt.RetryNumber = 3;
    job.errorOpt.AutoRegenerate = true;
    job.startMessage.AutoTimer = 10;
    job.startMessage.AutoDefault = shared::AnswerYes;
    job.registryOpt.FileName = QStringLiteral("Registry.reg");
    job.miscOpt.NewState = shared::StateNone;
    job.smartRelink.Use = true;
    // A new job protects its archive, when it does, with the strong cipher.
    job.zipOpt.ZEncryption = shared::ZipEncryptionAes256;
    job.encryptOpt.Method = shared::EncryptMethodStrong;
}

// An empty hivePath falls back to the platform's default hive path, which the registry tab reads
// when a hive is opened.
TAdvancedOptionsForm::TAdvancedOptionsForm(JobFile &job, QWidget *parent, const QString &hivePath)
    : QDialog(parent), m_job(job),
      m_hivePath(hivePath.isEmpty() ? platform::Registry::defaultHivePath() : hivePath)
{
    setObjectName(QStringLiteral("AdvancedOptionsForm"));
    setWindowTitle(tr8("Paramètres avancés"));
    setModal(true);

    // Every tab must exist before loadFrom runs at the end, because loadFrom and updateStates
    // touch widgets of all tabs; the build order is also the order the tabs appear in.
    m_tabs = named(new QTabWidget, "tabs");
    buildFilterTab();
    buildReportTab();
    buildErrorTab();
    buildDateTab();
    buildSizeTab();
    buildRemovableTab();
    buildProgramTab();
    buildRegistryTab();
    buildMessageTab();
    buildMiscTab();
    buildArchiveTab();

    auto *buttons = new QDialogButtonBox;
    auto *close = named(buttons->addButton(tr8("Fermer"), QDialogButtonBox::AcceptRole), "closeButton");
    auto *cancel = named(buttons->addButton(tr8("Annuler"), QDialogButtonBox::RejectRole), "cancelButton");
    // Neither button is a default or auto-default button, so pressing Enter in a line edit does
    // not close the dialog.
    close->setDefault(false);
    close->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // A failed check has already switched to the faulty tab and shown a message; the dialog
        // stays open and nothing is written into the job.
        if (!checkAll())
            return;
        // Widgets are written into the job only after every check has passed, and before accept
        // closes the dialog.
        storeInto(m_job);
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);

    // Run last so every widget it sets exists; it ends with updateStates, which settles the
    // enabled states.
    loadFrom(job);
}

TAdvancedOptionsForm::~TAdvancedOptionsForm() = default;

// Installed on m_registryKeys by buildRegistryTab. Deleting a QListWidgetItem also removes it from
// its list; the key press is then consumed so the list does not see it. Any other object or key
// goes to the default filter.
bool TAdvancedOptionsForm::eventFilter(QObject *watched, QEvent *event)
{
    // Delete in the key list removes the selected keys.
    if (watched == m_registryKeys && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        qDeleteAll(m_registryKeys->selectedItems());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAdvancedOptionsForm::showEvent(QShowEvent *event)
{
    // A dialog that is shown again opens on the first tab, and its enabled states are derived
    // afresh from the current checks.
    m_tabs->setCurrentIndex(0);
    updateStates();
    QDialog::showEvent(event);
}

// --- tabs --------------------------------------------------------------------------------------

void TAdvancedOptionsForm::buildFilterTab()
{
    // The three filter radios are tied by a QButtonGroup parented to the tab, so only one of none,
    // include and exclude can be on; the name-or-path pair sits in its own group box, which makes
    // those two exclusive of each other only.
    m_filterTab = named(new QWidget, "filterTab");
    m_filterNone = radio("Ne pas exclure / inclure de fichiers par nom", "filterNone");
    m_filterInclude =
        radio("Inclure les fichiers comportant le masque suivant (1 ligne par masque)", "filterInclude");
    m_filterExclude =
        radio("Exclure les fichiers comportant le masque suivant (1 ligne par masque)", "filterExclude");
    m_includeMemo = named(new QPlainTextEdit, "includeMemo");
    m_excludeMemo = named(new QPlainTextEdit, "excludeMemo");
    m_includeFilters = named(new QPushButton(tr8("Filtres...")), "includeFilters");
    m_excludeFilters = named(new QPushButton(tr8("Filtres...")), "excludeFilters");
    auto *group = new QButtonGroup(m_filterTab);
    group->addButton(m_filterNone);
    group->addButton(m_filterInclude);
    group->addButton(m_filterExclude);

    auto *mode = named(new QGroupBox(tr8("Mode d'exclusion")), "filterModeBox");
    m_filterModeBox = mode;
    m_filterByName = radio("Baser l'exclusion sur les noms de fichiers", "filterByName");
    m_filterByPath = radio("Etendre l'exclusion aux chemins complets des fichiers", "filterByPath");
    auto *modeLayout = new QVBoxLayout(mode);
    modeLayout->addWidget(m_filterByName);
    modeLayout->addWidget(m_filterByPath);

    auto *layout = new QGridLayout(m_filterTab);
    layout->addWidget(m_filterNone, 0, 0, 1, 2);
    layout->addWidget(m_filterInclude, 1, 0, 1, 2);
    layout->addWidget(m_includeMemo, 2, 0);
    layout->addWidget(m_includeFilters, 2, 1, Qt::AlignTop);
    layout->addWidget(m_filterExclude, 3, 0, 1, 2);
    layout->addWidget(m_excludeMemo, 4, 0);
    layout->addWidget(m_excludeFilters, 4, 1, Qt::AlignTop);
    layout->addWidget(mode, 5, 0, 1, 2);

    // toggled fires both for the radio turned on and for the one turned off, so updateStates runs
    // for each change whichever radio the user clicks.
    for (QRadioButton *button : {m_filterNone, m_filterInclude, m_filterExclude})
        connect(button, &QRadioButton::toggled, this, &TAdvancedOptionsForm::updateStates);
    // The filter library is a dialog of its own, not there yet.
    connect(m_includeFilters, &QPushButton::clicked, this, [this] { openFilters(m_includeMemo); });
    connect(m_excludeFilters, &QPushButton::clicked, this, [this] { openFilters(m_excludeMemo); });
    m_tabs->addTab(m_filterTab, tr8("Inclusions / Exclusions"));
}

// Everything except the master check goes into m_reportBody, so updateStates can enable or disable
// the whole body with one call.
void TAdvancedOptionsForm::buildReportTab()
{
    m_reportTab = named(new QWidget, "reportTab");
    m_reportUse = check("Générer un rapport pour cette copie", "reportUse");
    m_reportBody = new QWidget;

    auto *modeBox = new QGroupBox(tr8("Mode"));
    m_reportNever = radio("Ne pas afficher en fin de copie", "reportNever");
    m_reportAsk = radio("Demander", "reportAsk");
    m_reportAlways = radio("Toujours afficher en fin de copie", "reportAlways");
    m_reportAutoValid = check("Auto-valider le dialogue de rapport au bout de 30 s.", "reportAutoValid");
    auto *modeLayout = new QVBoxLayout(modeBox);
    modeLayout->addWidget(m_reportNever);
    modeLayout->addWidget(m_reportAsk);
    modeLayout->addWidget(m_reportAlways);
    modeLayout->addWidget(m_reportAutoValid);

    auto *fileBox = new QGroupBox;
    m_reportSave = check("Sauvegarder ce fichier :", "reportSave");
    m_reportPath = edit("reportPath");
    m_reportBrowse = named(new QPushButton(tr8("...")), "reportBrowse");
    // The browse button is just wide enough for four dots plus 16 pixels of padding.
    m_reportBrowse->setMaximumWidth(m_reportBrowse->fontMetrics().horizontalAdvance(QStringLiteral("....")) +
                                    16);
    m_reportAppend = check("Ecrire à la suite (Multi-rapports)", "reportAppend");
    auto *note =
        new QLabel(tr8("Entrez juste un nom de fichier pour le sauvegarder dans le dossier Rapports."));
    note->setWordWrap(true);
    auto *percentText =
        new QLabel(tr8("Ne sauvegarder que les rapport dont le taux de succès est inférieur à :"));
    percentText->setWordWrap(true);
    m_reportPercent = named(new QSlider(Qt::Horizontal), "reportPercent");
    // The slider counts in tenths: storeInto saves its value times ten as Percent, so position 7
    // is stored as 70 and shown as "70 %".
    m_reportPercent->setRange(0, 10);
    m_reportPercent->setPageStep(1);
    m_reportPercent->setTickPosition(QSlider::TicksBelow);
    m_reportPercentLabel = named(new QLabel, "reportPercentLabel");
    // The label is wide enough for its longest text, "100 %", so it does not resize while the
    // slider moves.
    m_reportPercentLabel->setMinimumWidth(
        m_reportPercentLabel->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 4);
    auto *fileLayout = new QGridLayout(fileBox);
    fileLayout->addWidget(m_reportSave, 0, 0, 1, 3);
    fileLayout->addWidget(new QLabel(tr8("Chemin :")), 1, 0);
    fileLayout->addWidget(m_reportPath, 1, 1);
    fileLayout->addWidget(m_reportBrowse, 1, 2);
    fileLayout->addWidget(m_reportAppend, 2, 0, 1, 3);
    fileLayout->addWidget(note, 3, 0, 1, 3);
    fileLayout->addWidget(percentText, 4, 0, 1, 3);
    auto *sliderRow = new QHBoxLayout;
    sliderRow->addWidget(m_reportPercent);
    sliderRow->addWidget(m_reportPercentLabel);
    fileLayout->addLayout(sliderRow, 5, 0, 1, 3);

    m_reportLogDates = check("Logger les dates dans les rapports", "reportLogDates");
    auto *levelBox = new QGroupBox;
    m_levelMinimal = radio("Minimal", "levelMinimal");
    m_levelStandard = radio("Standard", "levelStandard");
    m_levelMaximal = radio("Maximal", "levelMaximal");
    auto *levelLayout = new QHBoxLayout(levelBox);
    levelLayout->addWidget(m_levelMinimal);
    levelLayout->addWidget(m_levelStandard);
    levelLayout->addWidget(m_levelMaximal);
    m_mailButton = named(new QPushButton(tr8("Paramètres mail")), "mailButton");

    auto *bodyLayout = new QVBoxLayout(m_reportBody);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(modeBox);
    bodyLayout->addWidget(fileBox);
    bodyLayout->addWidget(m_reportLogDates);
    bodyLayout->addWidget(levelBox);
    bodyLayout->addWidget(m_mailButton, 0, Qt::AlignLeft);
    auto *layout = new QVBoxLayout(m_reportTab);
    layout->addWidget(m_reportUse);
    layout->addWidget(m_reportBody);
    layout->addStretch();

    // The auto-validate box depends on m_reportAlways, which the other two mode radios switch off;
    // all three are listed so any mode change reaches updateStates.
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
             m_reportUse, m_reportSave, m_reportNever, m_reportAsk, m_reportAlways})
        connect(button, &QAbstractButton::toggled, this, &TAdvancedOptionsForm::updateStates);
    connect(m_reportPercent, &QSlider::valueChanged, this, &TAdvancedOptionsForm::updatePercentLabel);
    connect(m_reportBrowse, &QPushButton::clicked, this, &TAdvancedOptionsForm::browseReportFile);
    connect(m_mailButton, &QPushButton::clicked, this, &TAdvancedOptionsForm::openMail);

    // "Valeur par défaut" in the path's menu puts the default name in place of the selection.
    m_reportPath->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_reportPath, &QLineEdit::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(m_reportPath);
        QAction *action = menu.addAction(tr8("Valeur par défaut"));
        // insert replaces the current selection, or inserts at the cursor when nothing is
        // selected; the rest of the path text stays.
        if (menu.exec(m_reportPath->mapToGlobal(pos)) == action)
            m_reportPath->insert(kDefaultReportPath);
    });
    m_tabs->addTab(m_reportTab, tr8("Rapports"));
}

// The three default actions sit in one group box and the three message modes in another, so each
// box forms its own exclusive set of radios.
void TAdvancedOptionsForm::buildErrorTab()
{
    m_errorTab = named(new QWidget, "errorTab");
    auto *actionBox = new QGroupBox(tr8("Action par défaut"));
    m_errorIgnore = radio("Ignorer", "errorIgnore");
    m_errorRetry = radio("Réessayer", "errorRetry");
    m_errorCancel = radio("Annuler la copie", "errorCancel");
    auto *actionLayout = new QHBoxLayout(actionBox);
    actionLayout->addWidget(m_errorIgnore);
    actionLayout->addWidget(m_errorRetry);
    actionLayout->addWidget(m_errorCancel);

    auto *messageBox = new QGroupBox(tr8("Message"));
    m_errorNoMessage = radio("Pas de message, utilisation de l'action par défaut", "errorNoMessage");
    m_errorAsk = radio("Message Ignorer, Réessayer, Annuler", "errorAsk");
    m_errorAuto = radio("Message avec choix automatique (utilisation du choix ci-dessous)", "errorAuto");
    m_errorDelay = edit("errorDelay");
    auto *messageLayout = new QGridLayout(messageBox);
    messageLayout->addWidget(m_errorNoMessage, 0, 0, 1, 2);
    messageLayout->addWidget(m_errorAsk, 1, 0, 1, 2);
    messageLayout->addWidget(m_errorAuto, 2, 0, 1, 2);
    messageLayout->addWidget(new QLabel(tr8("Délai avant le choix (secondes): ")), 3, 0);
    messageLayout->addWidget(m_errorDelay, 3, 1);

    auto *commandBox = new QGroupBox(tr8("Commandes"));
    m_errorExec = check("Exécuter une commande lorsque l'erreur survient", "errorExec");
    m_errorCmd = edit("errorCmd");
    auto *commandLayout = new QGridLayout(commandBox);
    commandLayout->addWidget(m_errorExec, 0, 0, 1, 2);
    commandLayout->addWidget(new QLabel(tr8("Ligne de commande :")), 1, 0);
    commandLayout->addWidget(m_errorCmd, 1, 1);

    auto *triesBox = new QGroupBox(tr8("Tentatives maximum"));
    m_errorRetries = edit("errorRetries");
    auto *triesLayout = new QHBoxLayout(triesBox);
    triesLayout->addWidget(new QLabel(tr8("Nombre maximum de tentatives de copie :")));
    triesLayout->addWidget(m_errorRetries);

    m_errorRegenerate = check("Regénérer l'archive ZIP sans message", "errorRegenerate");
    m_errorDontClose = check("Ne pas fermer la fenêtre finale en cas d'erreur", "errorDontClose");

    auto *layout = new QVBoxLayout(m_errorTab);
    layout->addWidget(actionBox);
    layout->addWidget(messageBox);
    layout->addWidget(commandBox);
    layout->addWidget(triesBox);
    layout->addWidget(m_errorRegenerate);
    layout->addWidget(m_errorDontClose);
    layout->addStretch();

    // Only the command check and the automatic-choice radio change enabled states here; choosing
    // another message mode turns m_errorAuto off, which emits toggled too.
    connect(m_errorExec, &QCheckBox::toggled, this, &TAdvancedOptionsForm::updateStates);
    connect(m_errorAuto, &QRadioButton::toggled, this, &TAdvancedOptionsForm::updateStates);
    m_tabs->addTab(m_errorTab, tr8("Gestion des erreurs de copie"));
}

// The three date radios are siblings in the tab and so exclusive of each other; each mode has its
// own value field and its own list of three choices.
void TAdvancedOptionsForm::buildDateTab()
{
    m_dateTab = named(new QWidget, "dateTab");
    m_dateNone = radio("Ne pas tenir compte de la date des fichiers.", "dateNone");
    m_dateFixed = radio("Par rapport à une date fixe :", "dateFixed");
    m_dateAge = radio("Par rapport à l'âge du fichier (En jours) :", "dateAge");
    m_dateValue = named(new QDateEdit, "dateValue");
    m_dateValue->setCalendarPopup(true);
    // Both lists map onto the same three job flags; loadFrom and storeInto use only the list of
    // the selected mode.
    m_dateChoices =
        choiceList("dateChoices", {tr8("Antérieure à la date spécifiée."), tr8("Egale à la date spécifiée."),
                                   tr8("Ultérieure à la date spécifiée.")});
    m_ageValue = edit("ageValue");
    m_ageChoices =
        choiceList("ageChoices", {tr8("Inférieur à l'âge spécifié."), tr8("Egal à l'âge spécifié."),
                                  tr8("Supérieur à l'âge spécifié.")});

    auto *layout = new QGridLayout(m_dateTab);
    layout->addWidget(m_dateNone, 0, 0, 1, 2);
    layout->addWidget(m_dateFixed, 1, 0, 1, 2);
    layout->addWidget(new QLabel(tr8("Date de référence :")), 2, 0);
    layout->addWidget(m_dateValue, 2, 1);
    layout->addWidget(new QLabel(tr8("Copier les fichiers dont la date est :")), 3, 0, Qt::AlignTop);
    layout->addWidget(m_dateChoices, 3, 1);
    layout->addWidget(m_dateAge, 4, 0, 1, 2);
    layout->addWidget(new QLabel(tr8("Âge de référence :")), 5, 0);
    layout->addWidget(m_ageValue, 5, 1);
    layout->addWidget(new QLabel(tr8("Copier les fichiers dont l'âge est :")), 6, 0, Qt::AlignTop);
    layout->addWidget(m_ageChoices, 6, 1);
    // The stretch on the empty row below keeps the rows packed at the top of the tab.
    layout->setRowStretch(7, 1);

    for (QRadioButton *button : {m_dateNone, m_dateFixed, m_dateAge})
        connect(button, &QRadioButton::toggled, this, &TAdvancedOptionsForm::updateStates);
    m_tabs->addTab(m_dateTab, tr8("Gestion des dates"));
}

void TAdvancedOptionsForm::buildSizeTab()
{
    m_sizeTab = named(new QWidget, "sizeTab");
    m_sizeNone = radio("Ne pas tenir compte de la taille des fichiers.", "sizeNone");
    m_sizeUse = radio("Tenir compte de la taille des fichiers :", "sizeUse");
    // The same three texts serve both size limits, each limit with a list of its own.
    const QStringList texts{tr8("Inférieure à la taille spécifiée."), tr8("Egale à la taille spécifiée."),
                            tr8("Supérieure à la taille spécifiée.")};
    m_size1 = edit("size1");
    m_size1Choices = choiceList("size1Choices", texts);
    m_sizeUse2 = check("Utiliser une seconde limite de taille", "sizeUse2");
    m_size2 = edit("size2");
    m_size2Choices = choiceList("size2Choices", texts);

    auto *layout = new QGridLayout(m_sizeTab);
    layout->addWidget(m_sizeNone, 0, 0, 1, 2);
    layout->addWidget(m_sizeUse, 1, 0, 1, 2);
    layout->addWidget(new QLabel(tr8("Taille de référence (En octets) :")), 2, 0);
    layout->addWidget(m_size1, 2, 1);
    layout->addWidget(new QLabel(tr8("Copier les fichiers dont la taille est :")), 3, 0, Qt::AlignTop);
    layout->addWidget(m_size1Choices, 3, 1);
    layout->addWidget(m_sizeUse2, 4, 0, 1, 2);
    layout->addWidget(new QLabel(tr8("Taille de référence (En octets) :")), 5, 0);
    layout->addWidget(m_size2, 5, 1);
    layout->addWidget(new QLabel(tr8("Copier les fichiers dont la taille est :")), 6, 0, Qt::AlignTop);
    layout->addWidget(m_size2Choices, 6, 1);
    layout->setRowStretch(7, 1);

    // m_sizeNone needs no connection: choosing it turns m_sizeUse off, whose toggled signal reruns
    // updateStates.
    connect(m_sizeUse, &QRadioButton::toggled, this, &TAdvancedOptionsForm::updateStates);
    connect(m_sizeUse2, &QCheckBox::toggled, this, &TAdvancedOptionsForm::updateStates);
    m_tabs->addTab(m_sizeTab, tr8("Taille des fichiers"));
}

void TAdvancedOptionsForm::buildRemovableTab()
{
    m_removableTab = named(new QWidget, "removableTab");
    // One filter object for the three drive combos; it is parented to the form, so it lives as
    // long as they do.
    auto *filter = new DriveKeyFilter(this);
    const char *insertText = "Si disque non trouvé, demander l'insertion";

    m_presenceCheck = check("Contrôler qu'un disque est présent sur un lecteur", "presenceCheck");
    m_presenceDrive = driveCombo("presenceDrive", filter);
    m_presenceInsert = check(insertText, "presenceInsert");
    auto *presenceBox = new QGroupBox;
    auto *presenceLayout = new QGridLayout(presenceBox);
    presenceLayout->addWidget(m_presenceCheck, 0, 0, 1, 3);
    presenceLayout->addWidget(m_presenceDrive, 1, 0);
    presenceLayout->addWidget(m_presenceInsert, 1, 1, 1, 2);

    m_nameCheck = check("Contrôler qu'un disque au nom donné est présent sur un lecteur", "nameCheck");
    m_nameDrive = driveCombo("nameDrive", filter);
    m_nameValue = edit("nameValue");
    m_nameInsert = check(insertText, "nameInsert");
    auto *nameBox = new QGroupBox;
    auto *nameLayout = new QGridLayout(nameBox);
    nameLayout->addWidget(m_nameCheck, 0, 0, 1, 3);
    nameLayout->addWidget(m_nameDrive, 1, 0);
    nameLayout->addWidget(m_nameInsert, 1, 1, 1, 2);
    nameLayout->addWidget(new QLabel(tr8("Nom exact du disque :")), 2, 0);
    nameLayout->addWidget(m_nameValue, 2, 1, 1, 2);

    m_serialCheck =
        check("Contrôler qu'un disque au numéro de série donné est présent sur un lecteur", "serialCheck");
    m_serialDrive = driveCombo("serialDrive", filter);
    m_serialValue = edit("serialValue");
    m_serialInsert = check(insertText, "serialInsert");
    m_serialRead = named(new QPushButton(tr8("Obtenir n° série...")), "serialRead");
    auto *serialBox = new QGroupBox;
    auto *serialLayout = new QGridLayout(serialBox);
    serialLayout->addWidget(m_serialCheck, 0, 0, 1, 3);
    serialLayout->addWidget(m_serialDrive, 1, 0);
    serialLayout->addWidget(m_serialInsert, 1, 1, 1, 2);
    serialLayout->addWidget(new QLabel(tr8("Numéro de série exact du disque :")), 2, 0);
    serialLayout->addWidget(m_serialValue, 2, 1);
    serialLayout->addWidget(m_serialRead, 2, 2);

    auto *layout = new QVBoxLayout(m_removableTab);
    layout->addWidget(presenceBox);
    layout->addWidget(nameBox);
    layout->addWidget(serialBox);
    layout->addStretch();

    for (QCheckBox *box : {m_presenceCheck, m_nameCheck, m_serialCheck})
        connect(box, &QCheckBox::toggled, this, &TAdvancedOptionsForm::updateStates);
    connect(m_serialRead, &QPushButton::clicked, this, &TAdvancedOptionsForm::openSerialReader);
    // Tab moves from each insert check to the value field on the row below, then from the serial
    // field to its read button, following the rows as laid out.
    setTabOrder(m_nameInsert, m_nameValue);
    setTabOrder(m_serialInsert, m_serialValue);
    setTabOrder(m_serialValue, m_serialRead);
    m_tabs->addTab(m_removableTab, tr8("Périph. Amovibles"));
}

void TAdvancedOptionsForm::buildProgramTab()
{
    auto *tab = named(new QWidget, "programTab");
    m_programBefore = named(new QPushButton(tr8("Configurer programme pré-copie")), "programBefore");
    m_programAfter = named(new QPushButton(tr8("Configurer programme post-copie")), "programAfter");
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(m_programBefore);
    layout->addWidget(m_programAfter);
    layout->addStretch();
    // The lambdas read m_dialogs when clicked, not when built, so dialogs given later through
    // setDialogs are the ones that open.
    connect(m_programBefore, &QPushButton::clicked, this, [this] { openProgram(m_dialogs.programBefore); });
    connect(m_programAfter, &QPushButton::clicked, this, [this] { openProgram(m_dialogs.programAfter); });
    m_tabs->addTab(tab, tr8("Programmes"));
}

void TAdvancedOptionsForm::buildRegistryTab()
{
    m_registryTab = named(new QWidget, "registryTab");
    m_registryUse = check("Sauvegarder certaines clés du registre", "registryUse");
    m_registryTree = named(new QTreeWidget, "registryTree");
    m_registryTree->setHeaderHidden(true);
    m_registryAdd = named(new QPushButton(tr8("Ajouter la clé sélectionnée ")), "registryAdd");
    m_registryKeys = named(new QListWidget, "registryKeys");
    m_registryKeys->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_registryFile = edit("registryFile");

    // The root is a caption only; the hives under it and their keys are read when opened, so a
    // large hive costs nothing until the user goes into it.
    auto *root = new QTreeWidgetItem(m_registryTree, {tr8("Registre Windows")});
    // -1 marks the caption; each hive node stores its RegRoot index, which loadRegistryChildren
    // and addSelectedRegistryKey read.
    root->setData(0, kRootRole, -1);
    // One hive node for each RegRoot value from 0 through CurrentConfig, named by regRootName.
    for (int r = 0; r <= static_cast<int>(platform::RegRoot::CurrentConfig); ++r) {
        auto *hive = new QTreeWidgetItem(root, {platform::regRootName(static_cast<platform::RegRoot>(r))});
        hive->setData(0, kRootRole, r);
        // ShowIndicator draws the expand arrow before any subkey is known, so the user can open a
        // hive and so trigger loadRegistryChildren.
        hive->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    // The caption's children are already in place; marking it loaded makes loadRegistryChildren
    // return at once for it.
    root->setData(0, kLoadedRole, true);
    root->setExpanded(true);
    connect(m_registryTree, &QTreeWidget::itemExpanded, this, &TAdvancedOptionsForm::loadRegistryChildren);
    connect(m_registryAdd, &QPushButton::clicked, this, &TAdvancedOptionsForm::addSelectedRegistryKey);
    // The form itself filters this list so Delete can remove the selected keys, see eventFilter.
    m_registryKeys->installEventFilter(this);

    auto *layout = new QGridLayout(m_registryTab);
    layout->addWidget(m_registryUse, 0, 0, 1, 2);
    layout->addWidget(m_registryTree, 1, 0, 2, 1);
    layout->addWidget(m_registryAdd, 1, 1);
    auto *keysLayout = new QVBoxLayout;
    keysLayout->addWidget(new QLabel(tr8("Clés :")));
    keysLayout->addWidget(m_registryKeys);
    layout->addLayout(keysLayout, 2, 1);
    auto *fileLayout = new QHBoxLayout;
    fileLayout->addWidget(new QLabel(tr8("Fichier de sauvegarde du registre (*.reg) : ")));
    fileLayout->addWidget(m_registryFile);
    layout->addLayout(fileLayout, 3, 0, 1, 2);

    connect(m_registryUse, &QCheckBox::toggled, this, &TAdvancedOptionsForm::updateStates);
    m_tabs->addTab(m_registryTab, tr8("Registre"));
}

void TAdvancedOptionsForm::buildMessageTab()
{
    m_messageTab = named(new QWidget, "messageTab");
    m_messageShow = check("Afficher un message avant la copie", "messageShow");
    m_messageText = edit("messageText");
    m_messageAuto = check("Activer choix par défaut ", "messageAuto");
    m_messageDelay = edit("messageDelay");
    m_messageChooseLabel = new QLabel(tr8("Choisir :"));
    m_messageYes = radio("Oui", "messageYes");
    m_messageNo = radio("Non", "messageNo");

    auto *layout = new QGridLayout(m_messageTab);
    layout->addWidget(m_messageShow, 0, 0, 1, 4);
    layout->addWidget(new QLabel(tr8("Message :")), 1, 0);
    layout->addWidget(m_messageText, 1, 1, 1, 3);
    layout->addWidget(m_messageAuto, 2, 0, 1, 4);
    layout->addWidget(new QLabel(tr8("Délai (en secondes) :")), 3, 0);
    layout->addWidget(m_messageDelay, 3, 1, 1, 3);
    layout->addWidget(m_messageChooseLabel, 4, 0);
    layout->addWidget(m_messageYes, 4, 1);
    layout->addWidget(m_messageNo, 4, 2);
    layout->setColumnStretch(3, 1);
    layout->setRowStretch(5, 1);

    // Turning the message on with an empty text fills in a default question; checkAll still asks
    // for confirmation if the text is blanked afterwards.
    connect(m_messageShow, &QCheckBox::toggled, this, [this](bool on) {
        if (on && m_messageText->text().isEmpty())
            m_messageText->setText(tr8("Lancer la copie ?"));
        updateStates();
    });
    connect(m_messageAuto, &QCheckBox::toggled, this, &TAdvancedOptionsForm::updateStates);
    m_tabs->addTab(m_messageTab, tr8("Messages"));
}

void TAdvancedOptionsForm::buildMiscTab()
{
    auto *tab = named(new QWidget, "miscTab");
    m_miscNoAutoClose = check("Ne pas fermer automatiquement la fenêtre finale", "miscNoAutoClose");
    m_miscNewState = named(new QComboBox, "miscNewState");
    // The item order is the NewState value: storeInto stores currentIndex as it is, and loadFrom
    // clamps the stored value into the range of these six items.
    m_miscNewState->addItems({tr8("Aucun"), tr8("Eteindre"), tr8("Redémarrer"), tr8("Déconnexion"),
                              tr8("Veille"), tr8("Veille prolongée")});
    m_miscNoEndWin = check("Masquer la fenêtre finale", "miscNoEndWin");
    m_miscTrace = check("Afficher la console de trace", "miscTrace");
    m_miscSmartRelink = check("SmartRelink", "miscSmartRelink");

    auto *stateBox = new QGroupBox(tr8("Changement de l'état du PC "));
    auto *stateLayout = new QHBoxLayout(stateBox);
    stateLayout->addWidget(m_miscNewState);
    stateLayout->addStretch();
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(m_miscNoAutoClose);
    layout->addWidget(stateBox);
    layout->addWidget(m_miscNoEndWin);
    layout->addWidget(m_miscTrace);
    layout->addWidget(m_miscSmartRelink);
    layout->addStretch();

    // Hiding the final window clears and, through updateStates, disables the no-auto-close box, as
    // loadFrom and storeInto never keep NoAutoClose together with NoEndWin.
    connect(m_miscNoEndWin, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_miscNoAutoClose->setChecked(false);
        updateStates();
    });
    m_tabs->addTab(tab, tr8("Divers"));
}

void TAdvancedOptionsForm::buildArchiveTab()
{
    auto *tab = named(new QWidget, "archiveTab");
    m_archReset = check("Effacer bit d'archive des fichiers sources sauvegardés", "archReset");
    m_archUse = check("Tenir compte du bit d'archive dans le sauvegarde", "archUse");
    m_archList = named(new QComboBox, "archList");
    // Item 0 keeps files whose bit is set and item 1 those whose bit is clear; loadFrom selects
    // item 1 only for ArchAttrOnlyClear.
    m_archList->addItems({tr8("Ne sauvegarder que les fichiers dont le bit est à 1"),
                          tr8("Ne sauvegarder que les fichiers dont le bit est à 0")});
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(m_archReset);
    layout->addWidget(m_archUse);
    layout->addWidget(m_archList, 0, Qt::AlignLeft);
    layout->addStretch();
    connect(m_archUse, &QCheckBox::toggled, this, &TAdvancedOptionsForm::updateStates);
    m_tabs->addTab(tab, tr8("Bit d'archive"));
}

// --- behaviour ---------------------------------------------------------------------------------

void TAdvancedOptionsForm::updateStates()
{
    // Every enabled state is derived from the current checks alone and no check is changed here,
    // so the method can run any number of times, in any order with the toggles.
    const bool include = m_filterInclude->isChecked();
    const bool exclude = m_filterExclude->isChecked();
    m_includeMemo->setEnabled(include);
    m_includeFilters->setEnabled(include);
    m_excludeMemo->setEnabled(exclude);
    m_excludeFilters->setEnabled(exclude);
    // Basing the filter on names or on full paths only matters while include or exclude is chosen.
    m_filterModeBox->setEnabled(!m_filterNone->isChecked());

    const bool report = m_reportUse->isChecked();
    m_reportBody->setEnabled(report);
    // Auto-validation is offered only when a report is made and always shown at the end of the
    // copy.
    m_reportAutoValid->setEnabled(report && m_reportAlways->isChecked());
    // The path, browse button and append box need both the report and the save box on.
    const bool save = report && m_reportSave->isChecked();
    m_reportPath->setEnabled(save);
    m_reportBrowse->setEnabled(save);
    m_reportAppend->setEnabled(save);

    m_errorCmd->setEnabled(m_errorExec->isChecked());
    m_errorDelay->setEnabled(m_errorAuto->isChecked());

    m_dateValue->setEnabled(m_dateFixed->isChecked());
    m_dateChoices->setEnabled(m_dateFixed->isChecked());
    m_ageValue->setEnabled(m_dateAge->isChecked());
    m_ageChoices->setEnabled(m_dateAge->isChecked());

    const bool size = m_sizeUse->isChecked();
    m_size1->setEnabled(size);
    m_size1Choices->setEnabled(size);
    m_sizeUse2->setEnabled(size);
    // The second limit needs both the size filter and its own check box.
    m_size2->setEnabled(size && m_sizeUse2->isChecked());
    m_size2Choices->setEnabled(size && m_sizeUse2->isChecked());

    m_presenceDrive->setEnabled(m_presenceCheck->isChecked());
    m_presenceInsert->setEnabled(m_presenceCheck->isChecked());
    m_nameDrive->setEnabled(m_nameCheck->isChecked());
    m_nameValue->setEnabled(m_nameCheck->isChecked());
    m_nameInsert->setEnabled(m_nameCheck->isChecked());
    m_serialDrive->setEnabled(m_serialCheck->isChecked());
    m_serialValue->setEnabled(m_serialCheck->isChecked());
    m_serialInsert->setEnabled(m_serialCheck->isChecked());
    m_serialRead->setEnabled(m_serialCheck->isChecked());

    const bool message = m_messageShow->isChecked();
    m_messageText->setEnabled(message);
    m_messageAuto->setEnabled(message);
    // Delay and the yes or no default need both the start message and its automatic choice.
    const bool automatic = message && m_messageAuto->isChecked();
    m_messageDelay->setEnabled(automatic);
    m_messageChooseLabel->setEnabled(automatic);
    m_messageYes->setEnabled(automatic);
    m_messageNo->setEnabled(automatic);

    // While the final window is hidden, keeping it open has no effect to offer, and the box stays
    // unticked and disabled.
    m_miscNoAutoClose->setEnabled(!m_miscNoEndWin->isChecked());
    m_archList->setEnabled(m_archUse->isChecked());

    const bool registry = m_registryUse->isChecked();
    m_registryTree->setEnabled(registry);
    m_registryAdd->setEnabled(registry);
    m_registryKeys->setEnabled(registry);
    m_registryFile->setEnabled(registry);
}

void TAdvancedOptionsForm::updatePercentLabel()
{
    // The slider's tenths become a percentage, e.g. 7 gives "70 %"; %% prints a literal percent
    // sign.
    m_reportPercentLabel->setText(QString::asprintf("%d %%", m_reportPercent->value() * 10));
}

void TAdvancedOptionsForm::notAvailable()
{
    MessageBox::information(this, notAvailableText());
}

void TAdvancedOptionsForm::setDialogs(const EditorDialogs &dialogs)
{
    // The whole set is copied in; the buttons look each handler up at click time, so a later call
    // replaces them all.
    m_dialogs = dialogs;
}

void TAdvancedOptionsForm::openFilters(QPlainTextEdit *memo)
{
    // An empty handler means no filter dialog was supplied; otherwise the dialog gets the memo
    // itself and edits its text in place.
    if (!m_dialogs.filters)
        return notAvailable();
    m_dialogs.filters(this, memo);
}

void TAdvancedOptionsForm::openMail()
{
    // The mail dialog is handed m_job itself, and its result is not used here.
    if (!m_dialogs.mail)
        return notAvailable();
    (void)m_dialogs.mail(this, m_job);
    // The mail settings may change what the report tab offers.
    updateStates();
}

void TAdvancedOptionsForm::openSerialReader()
{
    // The drive is passed as the text shown in the combo; the serial field changes only when the
    // reader returns true, so a cancelled read keeps the old serial.
    if (!m_dialogs.serial)
        return notAvailable();
    QString serial;
    if (m_dialogs.serial(this, m_serialDrive->currentText(), &serial))
        m_serialValue->setText(serial);
}

void TAdvancedOptionsForm::openProgram(const EditorDialogs::JobDialog &dialog)
{
    // The program dialog is handed m_job itself, and its result is not used here.
    if (!dialog)
        return notAvailable();
    (void)dialog(this, m_job);
}

void TAdvancedOptionsForm::browseReportFile()
{
    const QString current = m_reportPath->text();
    // A path with a folder starts there; a bare name belongs in the reports folder.
    const int slash = std::max(current.lastIndexOf(QLatin1Char('\\')), current.lastIndexOf(QLatin1Char('/')));
    const QString folder = slash >= 0 ? current.left(slash) : shared::GetReportsDir();
    QFileDialog dialog(this, tr8("Sauvegarder ce fichier"), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({tr8("Rapports SV (*.rp4)"), tr8("Fichiers textes (*.txt)"), tr8("Tous (*)")});
    // A name typed without an extension gets ".rp4" added.
    dialog.setDefaultSuffix(QStringLiteral("rp4"));
    // The chosen file comes back as a full path, so after browsing the field holds a full path
    // even if it held a bare name before.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_reportPath->setText(dialog.selectedFiles().constFirst());
}

void TAdvancedOptionsForm::loadRegistryChildren(QTreeWidgetItem *item)
{
    // Called on every expansion; the loaded flag limits reading to the first time a node is
    // opened. It is set before the read, so an empty or failed read is not tried again.
    if (item->data(0, kLoadedRole).toBool())
        return;
    item->setData(0, kLoadedRole, true);
    const int root = item->data(0, kRootRole).toInt();
    // The caption has no hive, so nothing is read for it.
    if (root < 0)
        return;
    // The walk gathers the names from the opened node up to, but not including, the hive, whose
    // parent is the caption. Example: opening Foo under SOFTWARE under hive H gives
    // "SOFTWARE\Foo"; opening H itself gives an empty path, the top of the hive.
    QStringList parts;
    for (QTreeWidgetItem *node = item; node && node->data(0, kRootRole).toInt() >= 0 && node->parent() &&
                                       node->parent()->data(0, kRootRole).toInt() >= 0;
         node = node->parent())
        parts.prepend(node->text(0));
    // A Registry on m_hivePath is made for each read and lists the subkeys of that path under the
    // node's root.
    const platform::Registry registry(m_hivePath);
    const QStringList children =
        registry.subKeys(static_cast<platform::RegRoot>(root), parts.join(QLatin1Char('\\')));
    for (const QString &name : children) {
        auto *child = new QTreeWidgetItem(item, {name});
        // Each child keeps the hive index, so expanding it later reads the same root.
        child->setData(0, kRootRole, root);
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    // A node found to have no subkeys loses the arrow that ShowIndicator forced on it.
    if (children.isEmpty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TAdvancedOptionsForm::addSelectedRegistryKey()
{
    QTreeWidgetItem *item = m_registryTree->currentItem();
    if (!item)
        return;
    QStringList paths;
    // With the caption selected, the name of each hive under it is added.
    if (item->data(0, kRootRole).toInt() < 0) {
        for (int i = 0; i < item->childCount(); ++i)
            paths << item->child(i)->text(0);
    } else {
        QString path;
        // The walk prepends each name with a trailing backslash up to and including the hive.
        // Example: SOFTWARE selected under hive H gives "H\SOFTWARE\"; H alone gives "H\".
        for (QTreeWidgetItem *node = item; node && node->data(0, kRootRole).toInt() >= 0;
             node = node->parent())
            path.prepend(node->text(0) + QLatin1Char('\\'));
        paths << path;
    }
    for (const QString &path : std::as_const(paths)) {
        // The match is exact and case-sensitive, so a path already listed is not added twice.
        if (m_registryKeys->findItems(path, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
            m_registryKeys->addItem(path);
    }
}

// The tab holding the faulty field is shown before the message, and false is always returned so
// callers can write return fail(...).
bool TAdvancedOptionsForm::fail(QWidget *tab, const QString &text)
{
    m_tabs->setCurrentWidget(tab);
    MessageBox::critical(this, text);
    return false;
}

// Checks run in a fixed order and stop at the first error: fail refuses the close, while
// askContinue lets the user accept the warning and go on to the following checks. A field is
// checked only under the option that uses it.
bool TAdvancedOptionsForm::checkAll()
{
    using shared::IsAllDigits;
    // Both helpers trim first: blank means only spaces, and digits means non-blank with nothing
    // but digits, so a sign or decimal point is refused.
    auto blank = [](const QLineEdit *e) { return e->text().trimmed().isEmpty(); };
    auto digits = [&](const QLineEdit *e) { return !blank(e) && IsAllDigits(e->text().trimmed()); };
    // A field stored as an integer must also fit one: a longer run of digits would otherwise be
    // accepted here and lost when the job is saved.
    auto number = [&](const QLineEdit *e) {
        bool ok = false;
        e->text().trimmed().toInt(&ok);
        // Example: "99999999999" is all digits but toInt fails, so the field is refused.
        return digits(e) && ok;
    };
    // Switches to the tab, then returns true only when the user answers Yes.
    auto askContinue = [this](QWidget *tab, const QString &text) {
        m_tabs->setCurrentWidget(tab);
        return MessageBox::warning(this, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };

    if (m_nameCheck->isChecked() && blank(m_nameValue))
        return fail(m_removableTab,
                    tr8("Vous avez coché que Sarvio doit contrôler la présence d'un disque nommé sur le "
                        "lecteur, mais "
                        "aucun nom n'a été entrée.\r\nRenseignez le champ correspondant dans l'onglet "
                        "\"Périphériques Amovibles\" puis recommencez."));
    // The serial must be made of digits, not just be filled in.
    if (m_serialCheck->isChecked() && !digits(m_serialValue))
        return fail(m_removableTab, tr8("Vous avez coché que Sarvio doit contrôler la présence d'un disque "
                                        "au numéro de série donné sur "
                                        "le lecteur, mais aucun numéro de série n'a été entrée. Renseignez "
                                        "le champ correspondant dans "
                                        "l'onglet \r\n\"Périphériques Amovibles\" puis recommencez."));
    if (m_registryUse->isChecked()) {
        if (blank(m_registryFile))
            return fail(m_registryTab,
                        tr8("Vous avez coché que Sarvio doit sauvegarder le registre \r\nmais vous n'avez "
                            "entré aucun nom pour le fichier REG à créer.\r\nDécochez cette case ou "
                            "entrez un nom de fichier, puis \r\nrecommencez."));
        if (m_registryKeys->count() == 0)
            return fail(m_registryTab,
                        tr8("Vous avez coché que Sarvio doit sauvegarder le registre \r\nmais vous n'avez "
                            "sélectionné aucune clé.\r\nSélectionnez une clé ou décochez cette case, "
                            "puis \r\nrecommencez."));
    }
    if (m_sizeUse->isChecked()) {
        if (!number(m_size1))
            return fail(m_sizeTab,
                        tr8("Vous avez coché la case \"Tenir compte de la taille des \r\nfichiers\" mais la "
                            "valeur renseignée dans le champ \"Taille de \r\nréférence\" est mal renseignée. "
                            "Décochez cette case ou entrez \r\nune valeur numérique correcte, puis "
                            "recommencez."));
        // Without a ticked row the size filter would copy nothing.
        if (!anyTicked(m_size1Choices))
            return fail(
                m_sizeTab,
                tr8("Vous avez coché la case \"Tenir compte de la taille des \r\nfichiers\" mais n'avez "
                    "choisi aucune option de copie pour la taille \r\nqui y correspond - rien ne sera "
                    "copié. Corrigez, puis recommencez."));
    }
    if (m_dateFixed->isChecked() && !anyTicked(m_dateChoices))
        return fail(m_dateTab,
                    tr8("Vous avez coché la case \"Tenir compte de la date des \r\nfichiers\" (par rapport à "
                        "une date fixe) mais n'avez choisi aucune \r\noption de copie pour la date qui y "
                        "correspond - rien ne sera \r\ncopié. Corrigez, puis recommencez."));
    if (m_dateAge->isChecked()) {
        if (!anyTicked(m_ageChoices))
            return fail(
                m_dateTab,
                tr8("Vous avez coché la case \"Tenir compte de la date des \r\nfichiers\" (par rapport "
                    "à l'age du fichier) mais n'avez choisi aucune \r\noption de copie pour la date "
                    "qui y correspond - rien ne sera \r\ncopié. Corrigez, puis recommencez."));
        if (!number(m_ageValue))
            return fail(
                m_dateTab,
                tr8("L'âge du fichier dans les options de copie sélective par date est \r\ninvalide."));
        // number has already passed, so the fallback of -1 cannot be hit and only an age of
        // exactly 0 asks for confirmation.
        if (digitsValue(m_ageValue->text(), -1) == 0 &&
            !askContinue(m_dateTab,
                         tr8("L'âge du fichier dans les options de copie sélective est un \r\nminimum pour "
                             "ce champ. \r\nContinuer ?")))
            return false;
    }
    if (m_messageShow->isChecked()) {
        if (blank(m_messageText) &&
            !askContinue(m_messageTab,
                         tr8("Vous avez choisi \"Afficher un message avant la copie\" (Onglet \r\n"
                             "Messages) mais vous n'avez entré aucun message.\r\nContinuer ?")))
            return false;
        // The delay must be a valid number above zero; "0" is refused.
        if (m_messageAuto->isChecked() &&
            (!number(m_messageDelay) || digitsValue(m_messageDelay->text()) <= 0))
            return fail(
                m_messageTab,
                tr8("Vous avez choisi d''afficher un message avant la copie \r\n(Onglet \"Messages\") avec "
                    "un "
                    "délai en secondes configurables. \r\nCe délai est invalide. Modifiez-le ou décocher la "
                    "case \"Afficher \r\nun message...\" puis recommencez."));
    }
    if (m_errorAuto->isChecked() && !number(m_errorDelay))
        return fail(
            m_errorTab,
            tr8("Vous avez choisi d'utiliser un message avec choix automatique (Panneau \"Gestion des "
                "erreurs...\".\r\nLe délai entré est invalide. Corrigez-le ou n'utilisez plus ce "
                "mode, puis recommencez."));
    // The retry count is checked whenever its field is enabled, whatever the message mode.
    if (m_errorRetries->isEnabled() && !number(m_errorRetries))
        return fail(
            m_errorTab,
            tr8("Dans le panneau \"Gestion des erreurs de copie\", la valeur \r\nentrée pour \"Nombre "
                "maximum de tentatives de copie\" est \r\nincorrecte."));
    if (m_errorExec->isChecked() && blank(m_errorCmd) &&
        !askContinue(m_errorTab,
                     tr8("Vous avez choisi d'exécuter une commande quand une erreur \r\nsurvenait (panneau "
                         "\"Gestion des erreurs de copie\" et n'avez \r\nentré aucune ligne de commande. "
                         "Rien ne sera exécuté.\r\nContinuer ?")))
        return false;
    // Only the memo of the chosen filter mode must hold text; with no filter there is nothing to
    // check.
    const QPlainTextEdit *memo = m_filterInclude->isChecked()   ? m_includeMemo
                                 : m_filterExclude->isChecked() ? m_excludeMemo
                                                                : nullptr;
    if (memo && memo->toPlainText().trimmed().isEmpty())
        return fail(m_filterTab,
                    tr8("Vous avez choisi d'inclure ou d'exclure certains types de \r\nfichiers, mais n'avez "
                        "entré aucun filtre.\r\nChoisissez un filtre, puis recommencez."));
    // A report path is needed only when a report is made and saved.
    if (m_reportUse->isChecked() && m_reportSave->isChecked() && blank(m_reportPath))
        return fail(
            m_reportTab,
            tr8("Vous avez choisi de sauvegarder un rapport de copie \r\n(Panneau \"Rapports\" ) mais "
                "n'avez rentré aucun nom pour le \r\nfichier. Entrez un nom ou décochez la case "
                "\"Sauvegarder ce \r\nfichier\" puis recommencez."));
    return true;
}

// --- record ------------------------------------------------------------------------------------

void TAdvancedOptionsForm::loadFrom(const JobFile &job)
{
    // Every widget is overwritten from the job. Toggles fired along the way run updateStates on a
    // half-loaded form, which is why the method ends with one more call.
    const shared::Copy &c = job.copy;
    m_filterNone->setChecked(c.IncludeExcludeMode == shared::FilterNone);
    m_filterInclude->setChecked(c.IncludeExcludeMode == shared::FilterInclude);
    m_filterExclude->setChecked(c.IncludeExcludeMode == shared::FilterExclude);
    // A filter mode that matches neither include nor exclude shows as no filter.
    if (!m_filterInclude->isChecked() && !m_filterExclude->isChecked())
        m_filterNone->setChecked(true);
    // The stored masks appear only in the memo of the stored mode; the other memo is left empty.
    const QString masks = c.IncludeExcludeParams.join(QLatin1Char('\n'));
    m_includeMemo->setPlainText(c.IncludeExcludeMode == shared::FilterInclude ? masks : QString());
    m_excludeMemo->setPlainText(c.IncludeExcludeMode == shared::FilterExclude ? masks : QString());
    m_filterByPath->setChecked(c.FullInEx);
    m_filterByName->setChecked(!c.FullInEx);

    const shared::ReportOpt &r = job.reportOpt;
    m_reportUse->setChecked(r.Use);
    m_reportNever->setChecked(r.showing() == shared::ReportShowing::Never);
    m_reportAsk->setChecked(r.showing() == shared::ReportShowing::Ask);
    m_reportAlways->setChecked(r.showing() == shared::ReportShowing::Always);
    m_reportAutoValid->setChecked(r.RptAutoValidForm);
    // A blank file name leaves the save box unticked, but the path field still shows the default
    // name, so ticking save later has a name ready.
    const bool hasFile = !r.FileName.trimmed().isEmpty();
    m_reportSave->setChecked(hasFile);
    m_reportPath->setText(hasFile ? r.FileName : kDefaultReportPath);
    m_reportAppend->setChecked(r.Mode == shared::ReportAppend);
    // Percent is shown in tenths and clamped into the slider range: 75 shows as 7 and is stored
    // back as 70; 150 shows as 10.
    m_reportPercent->setValue(qBound(0, r.Percent / 10, 10));
    // Called directly because setValue emits valueChanged only when the value changes, e.g. a
    // stored 0 on a slider already at 0.
    updatePercentLabel();
    m_reportLogDates->setChecked(r.LogDates);
    // Any level other than standard or maximal shows as minimal.
    m_levelMinimal->setChecked(r.FullLog != shared::ReportStandard && r.FullLog != shared::ReportMaximal);
    m_levelStandard->setChecked(r.FullLog == shared::ReportStandard);
    m_levelMaximal->setChecked(r.FullLog == shared::ReportMaximal);

    const shared::ErrorOpt &e = job.errorOpt;
    // An unknown default action shows as Ignore, and on the next line an unknown message mode
    // shows as Ask.
    m_errorIgnore->setChecked(e.Default != shared::ErrorRetry && e.Default != shared::ErrorCancel);
    m_errorRetry->setChecked(e.Default == shared::ErrorRetry);
    m_errorCancel->setChecked(e.Default == shared::ErrorCancel);
    m_errorAsk->setChecked(e.Mode != shared::ErrorDefaultAction && e.Mode != shared::ErrorAutoChoice);
    m_errorNoMessage->setChecked(e.Mode == shared::ErrorDefaultAction);
    m_errorAuto->setChecked(e.Mode == shared::ErrorAutoChoice);
    m_errorDelay->setText(QString::number(e.AutoDelay));
    m_errorExec->setChecked(e.ExecCmdOnError);
    m_errorCmd->setText(e.CmdLine);
    m_errorRetries->setText(QString::number(e.RetryNumber));
    m_errorRegenerate->setChecked(e.AutoRegenerate);
    m_errorDontClose->setChecked(e.DontCloseWinOnError);

    // When both date flags are set the age mode wins: DateUse, AbsoluteDateUse and DateRelativeUse
    // all true give age.
    const bool fixed = c.DateUse && c.AbsoluteDateUse && !c.DateRelativeUse;
    const bool age = c.DateUse && c.DateRelativeUse;
    m_dateNone->setChecked(!fixed && !age);
    m_dateFixed->setChecked(fixed);
    m_dateAge->setChecked(age);
    // A missing or unparsable date, or any mode other than fixed, puts today's date in the field.
    const QDate date = fixed ? JobFile::parseDate(c.DateValue) : QDate();
    m_dateValue->setDate(date.isValid() ? date : QDate::currentDate());
    // In age mode DateValue holds the age in days as text; otherwise the field starts at "0".
    m_ageValue->setText(age ? c.DateValue : QStringLiteral("0"));
    // The three date flags are shared by both modes; they tick only the list of the stored mode,
    // and the other list is cleared.
    for (QListWidget *list : {m_dateChoices, m_ageChoices}) {
        const bool mine = list == m_dateChoices ? fixed : age;
        setTicked(list, 0, mine && c.DateL);
        setTicked(list, 1, mine && c.DateE);
        setTicked(list, 2, mine && c.DateH);
    }

    m_sizeUse->setChecked(c.SizeUse1);
    m_sizeNone->setChecked(!c.SizeUse1);
    m_size1->setText(QString::number(c.KeySize1));
    setTicked(m_size1Choices, 0, c.SizeLw1);
    setTicked(m_size1Choices, 1, c.SizeEq1);
    setTicked(m_size1Choices, 2, c.SizeHg1);
    m_sizeUse2->setChecked(c.SizeUse2);
    m_size2->setText(QString::number(c.KeySize2));
    setTicked(m_size2Choices, 0, c.SizeLw2);
    setTicked(m_size2Choices, 1, c.SizeEq2);
    setTicked(m_size2Choices, 2, c.SizeHg2);

    const shared::RmvbOpt &m = job.rmvbOpt;
    m_presenceCheck->setChecked(m.DiskPresenceCheck);
    selectDrive(m_presenceDrive, m.DiskPresenceLetter);
    m_presenceInsert->setChecked(m.DiskPresenceRequestInsert);
    m_nameCheck->setChecked(m.DiskNameCheck);
    selectDrive(m_nameDrive, m.DiskNameLetter);
    m_nameValue->setText(m.DiskNameName);
    m_nameInsert->setChecked(m.DiskNameRequestInsert);
    m_serialCheck->setChecked(m.DiskSerialCheck);
    selectDrive(m_serialDrive, m.DiskSerialLetter);
    m_serialValue->setText(m.DiskSerialSerial);
    m_serialInsert->setChecked(m.DiskSerialRequestInsert);

    m_registryUse->setChecked(job.registryOpt.Use);
    // Cleared first so a reload does not add the keys a second time.
    m_registryKeys->clear();
    m_registryKeys->addItems(job.registryOpt.Keys);
    m_registryFile->setText(job.registryOpt.FileName);

    const shared::StartMessage &s = job.startMessage;
    // The text is set before ShowMessage, so the toggled handler only puts in its default question
    // when the stored text is empty.
    m_messageText->setText(s.Message);
    m_messageShow->setChecked(s.ShowMessage);
    m_messageAuto->setChecked(s.AutoChoice);
    m_messageDelay->setText(QString::number(s.AutoTimer));
    // Yes is the choice unless No was stored.
    m_messageYes->setChecked(s.AutoDefault != shared::AnswerNo);
    m_messageNo->setChecked(s.AutoDefault == shared::AnswerNo);

    // NoEndWin is set first because its toggled handler clears NoAutoClose; NoAutoClose is set
    // afterwards and only without NoEndWin.
    m_miscNoEndWin->setChecked(job.miscOpt.NoEndWin);
    m_miscNoAutoClose->setChecked(job.miscOpt.NoAutoClose && !job.miscOpt.NoEndWin);
    // An out-of-range state is clamped to the first or last item.
    m_miscNewState->setCurrentIndex(qBound(0, job.miscOpt.NewState, m_miscNewState->count() - 1));
    m_miscTrace->setChecked(job.miscOpt.Trace);
    m_miscSmartRelink->setChecked(job.smartRelink.Use);

    m_archReset->setChecked(c.ArchAttrReset);
    // Any selective mode other than ArchAttrIgnored ticks the box.
    m_archUse->setChecked(c.ArchAttrSelectiveMode != shared::ArchAttrIgnored);
    m_archList->setCurrentIndex(c.ArchAttrSelectiveMode == shared::ArchAttrOnlyClear ? 1 : 0);

    updateStates();
}

void TAdvancedOptionsForm::storeInto(JobFile &job) const
{
    // Writes every widget back into job; fields that do not parse keep the job's old values, and
    // options switched off keep their stored details.
    shared::Copy &c = job.copy;
    c.IncludeExcludeMode = m_filterInclude->isChecked()   ? shared::FilterInclude
                           : m_filterExclude->isChecked() ? shared::FilterExclude
                                                          : shared::FilterNone;
    // With no filter the stored masks are left as they were.
    if (c.IncludeExcludeMode != shared::FilterNone) {
        const QPlainTextEdit *memo =
            c.IncludeExcludeMode == shared::FilterInclude ? m_includeMemo : m_excludeMemo;
        // Lines are trimmed and empty ones dropped: " *.tmp \n\n*.bak" becomes "*.tmp" and
        // "*.bak".
        QStringList masks = memo->toPlainText().split(QLatin1Char('\n'));
        for (QString &mask : masks)
            mask = mask.trimmed();
        shared::RemoveEmptyItems(masks);
        c.IncludeExcludeParams = masks;
    }
    c.FullInEx = m_filterByPath->isChecked();

    shared::ReportOpt &r = job.reportOpt;
    r.Use = m_reportUse->isChecked();
    r.setShowing(m_reportAlways->isChecked() ? shared::ReportShowing::Always
                 : m_reportAsk->isChecked()  ? shared::ReportShowing::Ask
                                             : shared::ReportShowing::Never);
    r.RptAutoValidForm = m_reportAutoValid->isChecked();
    // An unticked save box stores an empty file name, which loadFrom reads back as unticked.
    r.FileName = m_reportSave->isChecked() ? m_reportPath->text().trimmed() : QString();
    r.Mode = m_reportAppend->isChecked() ? shared::ReportAppend : shared::ReportOverwrite;
    r.Percent = m_reportPercent->value() * 10;
    r.LogDates = m_reportLogDates->isChecked();
    r.FullLog = m_levelMaximal->isChecked()    ? shared::ReportMaximal
                : m_levelStandard->isChecked() ? shared::ReportStandard
                                               : shared::ReportMinimal;

    shared::ErrorOpt &e = job.errorOpt;
    e.Default = m_errorRetry->isChecked()    ? shared::ErrorRetry
                : m_errorCancel->isChecked() ? shared::ErrorCancel
                                             : shared::ErrorIgnore;
    e.Mode = m_errorNoMessage->isChecked() ? shared::ErrorDefaultAction
             : m_errorAuto->isChecked()    ? shared::ErrorAutoChoice
                                           : shared::ErrorAsk;
    // An unreadable delay or retry count keeps the value the job already had.
    e.AutoDelay = digitsValue(m_errorDelay->text(), e.AutoDelay);
    e.ExecCmdOnError = m_errorExec->isChecked();
    e.CmdLine = m_errorCmd->text();
    e.RetryNumber = digitsValue(m_errorRetries->text(), e.RetryNumber);
    e.AutoRegenerate = m_errorRegenerate->isChecked();
    e.DontCloseWinOnError = m_errorDontClose->isChecked();

    c.DateUse = !m_dateNone->isChecked();
    c.AbsoluteDateUse = m_dateFixed->isChecked();
    c.DateRelativeUse = m_dateAge->isChecked();
    // With no date filter the flags and DateValue are left as they were.
    if (c.AbsoluteDateUse || c.DateRelativeUse) {
        const QListWidget *list = c.AbsoluteDateUse ? m_dateChoices : m_ageChoices;
        c.DateL = ticked(list, 0);
        c.DateE = ticked(list, 1);
        c.DateH = ticked(list, 2);
        // The age is stored as the number parsed from the field: "007" becomes "7", an unreadable
        // field becomes "0".
        c.DateValue = c.AbsoluteDateUse ? JobFile::formatDate(m_dateValue->date())
                                        : QString::number(digitsValue(m_ageValue->text()));
    }

    c.SizeUse1 = m_sizeUse->isChecked();
    c.KeySize1 = digitsValue(m_size1->text(), c.KeySize1);
    c.SizeLw1 = ticked(m_size1Choices, 0);
    c.SizeEq1 = ticked(m_size1Choices, 1);
    c.SizeHg1 = ticked(m_size1Choices, 2);
    // The second limit only counts while the first is in use.
    c.SizeUse2 = c.SizeUse1 && m_sizeUse2->isChecked();
    c.KeySize2 = digitsValue(m_size2->text(), c.KeySize2);
    c.SizeLw2 = ticked(m_size2Choices, 0);
    c.SizeEq2 = ticked(m_size2Choices, 1);
    c.SizeHg2 = ticked(m_size2Choices, 2);

    shared::RmvbOpt &m = job.rmvbOpt;
    m.DiskPresenceCheck = m_presenceCheck->isChecked();
    m.DiskPresenceLetter = driveOf(m_presenceDrive);
    m.DiskPresenceRequestInsert = m_presenceInsert->isChecked();
    m.DiskNameCheck = m_nameCheck->isChecked();
    m.DiskNameLetter = driveOf(m_nameDrive);
    m.DiskNameName = m_nameValue->text();
    m.DiskNameRequestInsert = m_nameInsert->isChecked();
    m.DiskSerialCheck = m_serialCheck->isChecked();
    m.DiskSerialLetter = driveOf(m_serialDrive);
    // The serial is trimmed; the disc name is stored exactly as typed.
    m.DiskSerialSerial = m_serialValue->text().trimmed();
    m.DiskSerialRequestInsert = m_serialInsert->isChecked();

    job.registryOpt.Use = m_registryUse->isChecked();
    // The key list is rebuilt in the order the list shows.
    job.registryOpt.Keys.clear();
    for (int i = 0; i < m_registryKeys->count(); ++i)
        job.registryOpt.Keys << m_registryKeys->item(i)->text();
    job.registryOpt.FileName = m_registryFile->text().trimmed();

    shared::StartMessage &s = job.startMessage;
    s.ShowMessage = m_messageShow->isChecked();
    s.Message = m_messageText->text();
    s.AutoChoice = m_messageAuto->isChecked();
    // A delay that is not a number is stored as the usual ten seconds.
    s.AutoTimer = digitsValue(m_messageDelay->text(), 10);
    s.AutoDefault = m_messageNo->isChecked() ? shared::AnswerNo : shared::AnswerYes;

    job.miscOpt.NoEndWin = m_miscNoEndWin->isChecked();
    // NoAutoClose is never stored together with NoEndWin, matching loadFrom.
    job.miscOpt.NoAutoClose = m_miscNoAutoClose->isChecked() && !job.miscOpt.NoEndWin;
    job.miscOpt.NewState = m_miscNewState->currentIndex();
    // ChangeState follows from the chosen state: any state other than StateNone turns it on.
    job.miscOpt.ChangeState = job.miscOpt.NewState != shared::StateNone;
    job.miscOpt.Trace = m_miscTrace->isChecked();
    job.smartRelink.Use = m_miscSmartRelink->isChecked();

    c.ArchAttrReset = m_archReset->isChecked();
    // archAttrSelectiveMode turns the check box and the list index into one mode; loadFrom turns
    // it back into the same two widgets.
    c.ArchAttrSelectiveMode =
        shared::archAttrSelectiveMode(m_archUse->isChecked(), m_archList->currentIndex());
}

} // namespace sv::editor::forms
