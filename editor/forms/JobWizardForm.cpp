/*
 * A job editor shown as eight pages in a tab widget whose tabs are hidden, walked with the
 * "<<Précédent" and "Suivant>>" buttons. The job lives in the record m_job: setControlsFromRecord
 * spreads it over the controls and the page objects, and storeControlsIntoRecord gathers them back
 * only when the job is saved. The method page decides which other pages are visited and what they
 * allow, through applyMethodState and applyDependencies; the compression and encryption pages are
 * skipped when their option is off. A folder size count runs on a worker thread whose result
 * returns through the event loop. Saving picks the file by the call's mode and writes it,
 * replacing an existing file of another job through a temporary file and a rename.
 */
#include "editor/forms/JobWizardForm.h"

#include "editor/FolderSizeCounter.h"
#include "editor/forms/AdvancedOptionsForm.h"
#include "editor/forms/CompressionPage.h"
#include "editor/forms/CopyOptionsPage.h"
#include "editor/forms/DynamicDestinationForm.h"
#include "editor/forms/EncryptionPage.h"
#include "editor/forms/FinishPage.h"
#include "editor/forms/SourceChooserForm.h"
#include "editor/forms/StaticSchedulePage.h"
#include "editor/forms/TargetChooserForm.h"
#include "engine/core/FileAttributes.h"
#include "engine/storage/burner/StxCDBurner.h"
#include "platform/FileNames.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace sv::editor::forms {

using shared::JobFile;
using shared::MessageBox;

namespace {

// The wizard's texts are UTF-8 string literals.
QString tr8(const char *text)
{
    return QString::fromUtf8(text);
}

// Returns the widget it was given, so it can wrap a `new` expression.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Texts of the wizard.
const char *const kNoSource = "Vous n'avez choisi aucun dossier source.";
// Texts with "\r\n" keep their line breaks as the message boxes show them; the %1 ones are filled
// with arg() by the caller.
const char *const kSyncOneSource =
    "Le mode de copie choisi n'autorise pas plusieurs dossiers \r\nsources.\r\n"
    "Enlevez des dossiers, puis recommencez.";
const char *const kSameNames =
    "Avertissement important : \r\nSarvio a détecté que les dossiers source à sauvegarder \r\n"
    "portaient le même nom. Leurs données seront fusionnées, et \r\ndans le cas de sauvegardes miroir, "
    "seront partiellement \r\nincohérentes.\r\nEtes vous sûr de vouloir continuer ?";
const char *const kNoRecursion = "Attention, en utilisant cette option, aucun répertoire et/ou sous \r\n"
                                 "répertoire ne seront sauvegardés.\r\nEtes vous sur de vouloir continuer ?";
const char *const kArchiveName = "L'archive doit porter un nom.";
const char *const kUnsavableName = "Le nom du dossier \"%1\" contient des caractères qui ne peuvent pas être "
                                   "enregistrés dans la copie.\r\nRenommez ce dossier, puis recommencez.";
const char *const kUnnamed = "Votre copie doit être nommée !";
const char *const kOverwrite = "La copie existe déjà.\r\nL'écraser ?";
const char *const kQuit = "Quitter le créateur de copie ?";
const char *const kAllSize = "Les dossiers sélectionnés pour la copie pèsent environ %1.";
const char *const kOneSize = "Le dossier et les éléments qu'il contient pèsent environ %1.";
const char *const kDeleteTarget = "Supprimer répertoire cible avant copie";
const char *const kDeleteArchive = "Supprimer archive cible avant copie";

// A folder name with bytes that are not UTF-8 is carried as lone surrogates; the job file cannot
// hold them (its writer would put "?" in their place and the job would name another folder).
bool hasUnsavableChars(const QString &path)
{
    // A high surrogate followed by a low one is a valid pair and skipped together; any other
    // surrogate, lone high or lone low, makes the name unsavable.
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c.isHighSurrogate() && i + 1 < path.size() && path.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return true;
    }
    return false;
}

// The path is shown in its display form, not as stored.
QString notAFolderText(const QString &item)
{
    return tr8("L'élément \"") + platform::displayFileName(item) +
           tr8("\" n'est pas un dossier, il ne peut donc pas être ajouté à la liste des copies.");
}

// Shared by the standard and mirror combos; a combo's current index is what the job stores as its
// copy mode.
QStringList modeTexts()
{
    return {tr8("Copier tous les fichiers"), tr8("Sauvegarde différentielle par date"),
            tr8("Sauvegarde différentielle par contenu")};
}

// The pictures of the three methods: two folders and what goes between them.
QIcon methodPicture(int method)
{
    // 56 by 40 pixels: a yellow folder at x 2 and a blue one at x 38, each 16 wide, with the
    // arrows drawn in the gap from x 21 to x 35.
    QPixmap pixmap(56, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const auto folder = [&p](qreal x, const QColor &colour) {
        QPainterPath path;
        path.moveTo(x, 12);
        path.lineTo(x + 6, 12);
        path.lineTo(x + 8, 9);
        path.lineTo(x + 16, 9);
        path.lineTo(x + 16, 31);
        path.lineTo(x, 31);
        path.closeSubpath();
        p.setPen(QPen(colour.darker(150), 1));
        p.setBrush(colour);
        p.drawPath(path);
    };
    folder(2, QColor(240, 200, 90));
    folder(38, QColor(120, 170, 230));
    p.setPen(QPen(QColor(60, 60, 60), 2));
    // Each arrow is a line with two short strokes going back 4 pixels from the tip, at the right
    // end or the left end.
    const auto arrow = [&p](qreal y, bool right) {
        p.drawLine(QPointF(21, y), QPointF(35, y));
        const qreal tip = right ? 35 : 21;
        const qreal back = right ? 31 : 25;
        p.drawLine(QPointF(tip, y), QPointF(back, y - 3));
        p.drawLine(QPointF(tip, y), QPointF(back, y + 3));
    };
    // Synchronisation gets a right arrow above a left one; the other methods get one right arrow
    // at mid height.
    if (method == shared::MethodSynchronisation) {
        arrow(16, true);
        arrow(25, false);
    } else {
        arrow(20, true);
        if (method == shared::MethodMirror) {
            // Files gone from the source go from the backup too.
            p.setPen(QPen(QColor(200, 40, 40), 2));
            p.drawLine(QPointF(42, 34), QPointF(50, 38));
            p.drawLine(QPointF(42, 38), QPointF(50, 34));
        }
    }
    return QIcon(pixmap);
}

// Empty result when the dialog is cancelled or gives no file; save() then stops without a message.
QString defaultSaveFile(QWidget *parent, const QString &suggestedName)
{
    QFileDialog dialog(parent, tr8("Enregistrer la copie"), shared::GetCopiesDir());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The wizard asks its own overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // Qt's own dialog, so that its texts are French whatever translations the system has.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setLabelText(QFileDialog::LookIn, tr8("Dossier :"));
    dialog.setLabelText(QFileDialog::FileName, tr8("Nom du fichier :"));
    dialog.setLabelText(QFileDialog::FileType, tr8("Type :"));
    dialog.setLabelText(QFileDialog::Accept, tr8("Enregistrer"));
    dialog.setLabelText(QFileDialog::Reject, tr8("Annuler"));
    // The filter text holds two filters separated by ";;": job files and all files.
    dialog.setNameFilters(TJobWizardForm::jobFileFilter().split(QStringLiteral(";;")));
    // A name typed without suffix gets ".sv4".
    dialog.setDefaultSuffix(QStringLiteral("sv4"));
    if (!suggestedName.isEmpty())
        dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// An empty result means no burner: applyBurnState then disables the burning box.
QString probeBurnerComponent()
{
    const burner::TStxCDBurner burner;
    return burner.equipped() ? burner.stagingFolder() : QString();
}

bool isFolder(const QString &path)
{
    return engine::FileAttributes::stat(path, true).isDir;
}

// The path of a dropped local URL, byte for byte: a name that is not UTF-8 comes percent-encoded
// and must not be decoded as UTF-8.
QString pathOfUrl(const QUrl &url)
{
    // Non-local URLs are passed on as their text; dropPaths then checks whether they name a
    // folder.
    if (!url.isLocalFile())
        return url.toString();
    // The fully encoded path is plain ASCII, so Latin-1 keeps it as is; percent-decoding gives the
    // name's raw bytes, which decodeFileName turns into the path.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return platform::decodeFileName(bytes);
}

QUrl urlOfPath(const QString &path)
{
    // The reverse of pathOfUrl: the name's bytes are percent-encoded, all but "/", so that a name
    // that is not UTF-8 still opens the right folder.
    return QUrl::fromEncoded("file://" + platform::encodeFileName(path).toPercentEncoding("/"));
}

} // namespace

// ------------------------------------------------------------------------------------------------

TJobWizardForm::TJobWizardForm(const TJobEditorCall &call, const EditorDialogs &dialogs, QWidget *parent)
    : QDialog(parent), m_call(call), m_dialogs(dialogs), m_askSaveFile(defaultSaveFile),
      m_burnerProbe(probeBurnerComponent)
{
    // The save dialog and the burner probe start as the real functions; both can be replaced
    // before use.
    setObjectName(QStringLiteral("JobWizardForm"));
    setWindowTitle(tr8("Sarvio - Créateur de copie"));
    setAcceptDrops(true);

    m_pages = named(new QTabWidget, "pages");
    // The tab index is the page number that showPage and currentPage use, so the tabs must be
    // added in the order of the Page constants.
    m_pages->tabBar()->hide();
    m_pages->setDocumentMode(true);
    m_pages->addTab(buildGeneralPage(), tr8("Général"));
    m_pages->addTab(buildSourcePage(), tr8("Paramètres sources"));
    m_pages->addTab(buildTargetPage(), tr8("Paramètres cible"));
    m_compression = new CompressionPage;
    m_encryption = new EncryptionPage;
    m_copyOptions = new CopyOptionsPage;
    m_schedule = new StaticSchedulePage;
    m_finish = new FinishPage;
    m_pages->addTab(m_compression, tr8("Compression"));
    m_pages->addTab(m_encryption, tr8("Encryptage"));
    m_pages->addTab(m_copyOptions, tr8("Options de copie"));
    m_pages->addTab(m_schedule, tr8("Planifications statiques"));
    m_pages->addTab(m_finish, tr8("Terminé"));
    // Advanced options are opened from the copy options page but act on the wizard's record.
    connect(m_copyOptions, &CopyOptionsPage::advancedOptionsRequested, this,
            &TJobWizardForm::openAdvancedOptions);

    m_back = named(new QPushButton(tr8("<<Précédent")), "backButton");
    m_next = named(new QPushButton(tr8("Suivant>>")), "nextButton");
    m_cancel = named(new QPushButton(tr8("Annuler")), "cancelButton");
    m_help = named(new QPushButton(tr8("Aide")), "helpButton");
    m_next->setDefault(true);
    connect(m_back, &QPushButton::clicked, this, &TJobWizardForm::goBack);
    connect(m_next, &QPushButton::clicked, this, &TJobWizardForm::goNext);
    connect(m_cancel, &QPushButton::clicked, this, &TJobWizardForm::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { shared::ShowHelp(this); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_help);
    buttons->addStretch();
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addSpacing(12);
    buttons->addWidget(m_cancel);

    auto *bottomLine = new QFrame;
    bottomLine->setFrameShape(QFrame::HLine);
    bottomLine->setFrameShadow(QFrame::Sunken);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(buildHeader());
    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 4, 12, 0);
    body->addWidget(m_pages, 1);
    body->addWidget(bottomLine);
    body->addLayout(buttons);
    layout->addLayout(body, 1);

    // Tab order: the page's controls, then the buttons as they are read.
    setTabOrder(m_back, m_next);
    setTabOrder(m_next, m_cancel);
    setTabOrder(m_cancel, m_help);

    // A new job's defaults, then non-empty recursion, fill every control before any page is shown.
    JobFile fresh(shared::Defaults::Editor);
    TAdvancedOptionsForm::applyNewJobDefaults(fresh);
    fresh.copy.Recursive = shared::RecursiveNonEmpty;
    resetRecord(fresh);
    showPage(PageGeneral);
}

TJobWizardForm::~TJobWizardForm()
{
    // Stops the worker thread and waits for it, so it never outlives the form.
    stopCounting();
}

QString TJobWizardForm::jobFileFilter()
{
    return tr8("Copies Sarvio 4 (*.sv4);;Tous (*)");
}

QWidget *TJobWizardForm::buildHeader()
{
    // The header takes the base colour as its background.
    auto *header = named(new QWidget, "header");
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    header->setPalette(palette);

    auto *title = named(new QLabel(tr8("Paramétrer une sauvegarde")), "headerTitle");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *subtitle = named(
        new QLabel(tr8("Cet assistant permet de regrouper vos paramètres de copie en des fichiers .sv4")),
        "headerSubtitle");
    subtitle->setWordWrap(true);

    auto *texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(subtitle);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 10, 16, 10);
    row->addLayout(texts, 1);
    auto *icon = new QLabel;
    icon->setPixmap(methodPicture(shared::MethodStandard).pixmap(56, 40));
    row->addWidget(icon);

    auto *line = named(new QFrame, "headerLine");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *outer = new QWidget;
    auto *outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->setSpacing(0);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addLayout(row);
    outerLayout->addWidget(header);
    outerLayout->addWidget(line);
    return outer;
}

// --- page 0: Général ----------------------------------------------------------------------------

QWidget *TJobWizardForm::buildGeneralPage()
{
    auto *page = named(new QWidget, "generalPage");
    auto *box = new QGroupBox(tr8("Type de sauvegarde"));
    auto *grid = new QGridLayout(box);
    grid->setColumnStretch(2, 1);
    auto *group = new QButtonGroup(page);

    // The picture is a second way to pick its method; it takes no focus, so the tab order runs
    // through the radio buttons.
    const auto picture = [this](int method, const char *name) {
        auto *button = named(new QToolButton, name);
        button->setIcon(methodPicture(method));
        button->setIconSize(QSize(56, 40));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, method] { onMethodClicked(method); });
        return button;
    };
    const auto explanation = [](const char *text) {
        auto *label = new QLabel(tr8(text));
        label->setWordWrap(true);
        return label;
    };

    m_standard = named(new QRadioButton(tr8("Standard")), "standardMethod");
    m_mirror = named(new QRadioButton(tr8("Miroir")), "mirrorMethod");
    m_sync = named(new QRadioButton(tr8("Synchronisation")), "syncMethod");
    group->addButton(m_standard, shared::MethodStandard);
    group->addButton(m_mirror, shared::MethodMirror);
    group->addButton(m_sync, shared::MethodSynchronisation);
    // The button ids are the method constants, so a radio click arrives as the method it stands
    // for.
    connect(group, &QButtonGroup::idClicked, this, &TJobWizardForm::onMethodClicked);

    m_standardMode = named(new QComboBox, "standardMode");
    m_standardMode->addItems(modeTexts());
    m_standardCompress = named(new QCheckBox(tr8("Compresser les fichiers")), "standardCompress");
    m_standardEncrypt = named(new QCheckBox(tr8("Encrypter")), "standardEncrypt");
    m_deleteDest = named(new QCheckBox(tr8(kDeleteTarget)), "deleteDest");
    m_mirrorMode = named(new QComboBox, "mirrorMode");
    m_mirrorMode->addItems(modeTexts());
    m_mirrorCompress = named(new QCheckBox(tr8("Compresser les fichiers")), "mirrorCompress");
    m_mirrorEncrypt = named(new QCheckBox(tr8("Encrypter")), "mirrorEncrypt");
    // The delete box names the archive or the folder depending on standard compression.
    connect(m_standardCompress, &QCheckBox::toggled, this, &TJobWizardForm::onStandardCompressToggled);
    // Every change of a compression or encryption box or of a copy mode is passed on to the other
    // pages.
    for (QCheckBox *check : {m_standardCompress, m_standardEncrypt, m_mirrorCompress, m_mirrorEncrypt})
        connect(check, &QCheckBox::toggled, this, &TJobWizardForm::applyDependencies);
    for (QComboBox *combo : {m_standardMode, m_mirrorMode})
        connect(combo, &QComboBox::currentIndexChanged, this, &TJobWizardForm::applyDependencies);

    // Standard
    grid->addWidget(picture(shared::MethodStandard, "standardPicture"), 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(m_standard, 0, 1);
    grid->addWidget(explanation("Ajoute les fichiers du répertoire source dans le répertoire de sauvegarde."),
                    0, 2);
    auto *standardOptions = new QGridLayout;
    standardOptions->addWidget(new QLabel(tr8("Mode de copie :")), 0, 0);
    standardOptions->addWidget(m_standardMode, 0, 1);
    standardOptions->addWidget(m_standardCompress, 1, 0);
    standardOptions->addWidget(m_standardEncrypt, 1, 1);
    standardOptions->addWidget(m_deleteDest, 2, 0, 1, 2);
    grid->addLayout(standardOptions, 1, 1, 1, 2);

    // Miroir
    grid->addWidget(picture(shared::MethodMirror, "mirrorPicture"), 2, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(m_mirror, 2, 1);
    grid->addWidget(
        explanation(
            "Ajoute les fichiers en supprimant les fichiers n'existant plus dans le répertoire source."),
        2, 2);
    auto *mirrorOptions = new QGridLayout;
    mirrorOptions->addWidget(new QLabel(tr8("Mode de copie :")), 0, 0);
    mirrorOptions->addWidget(m_mirrorMode, 0, 1);
    mirrorOptions->addWidget(m_mirrorCompress, 1, 0);
    mirrorOptions->addWidget(m_mirrorEncrypt, 1, 1);
    grid->addLayout(mirrorOptions, 3, 1, 1, 2);

    // Synchronisation
    grid->addWidget(picture(shared::MethodSynchronisation, "syncPicture"), 4, 0, Qt::AlignTop);
    grid->addWidget(m_sync, 4, 1);
    grid->addWidget(
        explanation(
            "Fusionne deux dossiers en copiant toujours les versions les plus récentes des fichiers."),
        4, 2);

    m_ftp = named(new QCheckBox(tr8("Le répertoire de destination est un serveur FTP (Utilise WebDrive)")),
                  "ftpBox");

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(box);
    layout->addWidget(m_ftp);
    layout->addStretch();

    setTabOrder(m_standard, m_standardMode);
    setTabOrder(m_standardMode, m_standardCompress);
    setTabOrder(m_standardCompress, m_standardEncrypt);
    setTabOrder(m_standardEncrypt, m_deleteDest);
    setTabOrder(m_deleteDest, m_mirror);
    setTabOrder(m_mirror, m_mirrorMode);
    setTabOrder(m_mirrorMode, m_mirrorCompress);
    setTabOrder(m_mirrorCompress, m_mirrorEncrypt);
    setTabOrder(m_mirrorEncrypt, m_sync);
    setTabOrder(m_sync, m_ftp);
    return page;
}

// With no radio checked the method counts as standard.
int TJobWizardForm::method() const
{
    if (m_mirror->isChecked())
        return shared::MethodMirror;
    if (m_sync->isChecked())
        return shared::MethodSynchronisation;
    return shared::MethodStandard;
}

// A click always ends with one method checked, and the boxes of the others cleared.
void TJobWizardForm::onMethodClicked(int chosen)
{
    switch (chosen) {
    case shared::MethodMirror:
        m_mirror->setChecked(true);
        break;
    case shared::MethodSynchronisation:
        m_sync->setChecked(true);
        break;
    default:
        m_standard->setChecked(true);
        break;
    }
    applyMethodState(true);
}

// The controls of the methods not chosen are disabled and their boxes cleared, so that what
// the file stores always belongs to the chosen method.
void TJobWizardForm::applyMethodState(bool clearOthers)
{
    // Only the chosen method's controls stay enabled; passing false keeps the checks as they are,
    // so a loaded job is shown as it is stored.
    const int chosen = method();
    const bool standard = chosen == shared::MethodStandard;
    const bool mirror = chosen == shared::MethodMirror;
    for (QWidget *widget : std::initializer_list<QWidget *>{m_standardMode, m_standardCompress,
                                                            m_standardEncrypt, m_deleteDest})
        widget->setEnabled(standard);
    for (QWidget *widget : std::initializer_list<QWidget *>{m_mirrorMode, m_mirrorCompress, m_mirrorEncrypt})
        widget->setEnabled(mirror);
    if (clearOthers) {
        if (!standard) {
            m_standardCompress->setChecked(false);
            m_standardEncrypt->setChecked(false);
            m_deleteDest->setChecked(false);
        }
        if (!mirror) {
            m_mirrorCompress->setChecked(false);
            m_mirrorEncrypt->setChecked(false);
        }
    }
    applyDependencies();
}

void TJobWizardForm::onStandardCompressToggled()
{
    m_deleteDest->setText(tr8(m_standardCompress->isChecked() ? kDeleteArchive : kDeleteTarget));
}

// A box counts only while enabled, so a checked box of a method not chosen never turns compression
// or encryption on.
bool TJobWizardForm::compressionOn() const
{
    return (m_standardCompress->isEnabled() && m_standardCompress->isChecked()) ||
           (m_mirrorCompress->isEnabled() && m_mirrorCompress->isChecked());
}

bool TJobWizardForm::encryptionOn() const
{
    return (m_standardEncrypt->isEnabled() && m_standardEncrypt->isChecked()) ||
           (m_mirrorEncrypt->isEnabled() && m_mirrorEncrypt->isChecked());
}

// What the other pages show follows the method page.
void TJobWizardForm::applyDependencies()
{
    if (!m_copyOptions)
        return; // still building
    const int chosen = method();
    // Synchronisation has no mode combo, so recopy is never allowed for it.
    const QComboBox *modes = chosen == shared::MethodStandard ? m_standardMode
                             : chosen == shared::MethodMirror ? m_mirrorMode
                                                              : nullptr;
    // Only a change is passed on: a page clears the boxes a state forbids, and showing the
    // method page again must not clear what a loaded job holds.
    const Dependencies now{compressionOn(), modes && modes->currentIndex() == shared::ModeDifferential,
                           encryptionOn(), chosen == shared::MethodSynchronisation};
    // After a reset, all four states are pushed once; after that only the ones that changed.
    const bool all = !m_dependenciesApplied;
    if (all || now.compression != m_dependencies.compression)
        m_copyOptions->setCompression(now.compression);
    if (all || now.recopy != m_dependencies.recopy)
        m_copyOptions->setRecopyAllowed(now.recopy);
    if (all || now.encryption != m_dependencies.encryption)
        m_encryption->setEncryptionOn(now.encryption);
    if (all || now.synchronisation != m_dependencies.synchronisation)
        m_finish->setSynchronisation(now.synchronisation);
    m_dependencies = now;
    m_dependenciesApplied = true;
}

// --- page 1: Paramètres sources -----------------------------------------------------------------

QWidget *TJobWizardForm::buildSourcePage()
{
    auto *page = named(new QWidget, "sourcePage");
    auto *prompt = new QLabel(tr8("Choisissez la ou les répertoires sources à sauvegarder :"));
    m_sources = named(new QListWidget, "sourceList");
    m_sources->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sources->setContextMenuPolicy(Qt::CustomContextMenu);
    m_sources->installEventFilter(this);
    prompt->setBuddy(m_sources);
    connect(m_sources, &QListWidget::customContextMenuRequested, this, &TJobWizardForm::showSourceMenu);

    m_addSource = named(new QPushButton(tr8("Ajouter")), "addSourceButton");
    m_removeSource = named(new QPushButton(tr8("Supprimer")), "removeSourceButton");
    connect(m_addSource, &QPushButton::clicked, this, &TJobWizardForm::addSources);
    connect(m_removeSource, &QPushButton::clicked, this, &TJobWizardForm::removeSources);

    m_recursive = named(new QComboBox, "recursiveMode");
    m_recursive->addItems({tr8("Ne pas copier les répertoires et sous répertoires."),
                           tr8("Copier les répertoires et sous-répertoires non-vides."),
                           tr8("Copier tous les répertoires et sous-répertoires, même vides.")});
    m_recursive->setCurrentIndex(shared::RecursiveNonEmpty);
    connect(m_recursive, &QComboBox::activated, this, &TJobWizardForm::onRecursionActivated);

    m_sizeText = named(new QLineEdit, "sizeText");
    m_sizeText->setReadOnly(true);
    m_calculate = named(new QPushButton(tr8("Calculer")), "calculateButton");
    connect(m_calculate, &QPushButton::clicked, this, &TJobWizardForm::calculate);

    auto *side = new QVBoxLayout;
    side->addWidget(m_addSource);
    side->addWidget(m_removeSource);
    side->addStretch();
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(m_sources, 1);
    listRow->addLayout(side);

    auto *recursion = new QGroupBox(tr8("Récursivité"));
    auto *recursionLayout = new QVBoxLayout(recursion);
    recursionLayout->addWidget(m_recursive);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_sizeText, 1);
    sizeRow->addWidget(m_calculate);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(prompt);
    layout->addLayout(listRow, 1);
    layout->addWidget(recursion);
    layout->addLayout(sizeRow);

    setTabOrder(m_sources, m_addSource);
    setTabOrder(m_addSource, m_removeSource);
    setTabOrder(m_removeSource, m_recursive);
    setTabOrder(m_recursive, m_calculate);
    return page;
}

QStringList TJobWizardForm::sourceList() const
{
    QStringList list;
    for (int row = 0; row < m_sources->count(); ++row)
        list << m_sources->item(row)->text();
    return list;
}

// The checks run in order and the first failure ends them: empty list, several sources with
// synchronisation, unsavable names, then same folder names.
bool TJobWizardForm::checkSources()
{
    const QStringList sources = sourceList();
    if (sources.isEmpty()) {
        MessageBox::critical(this, tr8(kNoSource));
        return false;
    }
    if (sources.size() > 1 && method() == shared::MethodSynchronisation) {
        MessageBox::critical(this, tr8(kSyncOneSource));
        return false;
    }
    for (const QString &source : sources) {
        if (hasUnsavableChars(source)) {
            MessageBox::critical(this, tr8(kUnsavableName).arg(platform::displayFileName(source)));
            return false;
        }
    }
    // The same-names warning defaults to No; only Yes lets the wizard go on.
    if (!shared::FolderNamesAreUnique(sources) &&
        MessageBox::warning(this, tr8(kSameNames), QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
            QMessageBox::Yes)
        return false;
    return true;
}

void TJobWizardForm::addSources()
{
    // Synchronisation allows a single source, so the chooser is limited to one.
    SourceChooserForm chooser(this);
    chooser.setSingleSourceOnly(method() == shared::MethodSynchronisation);
    chooser.setSourceList(sourceList());
    if (chooser.exec() != QDialog::Accepted)
        return;
    // The chooser works on the whole list: what it gives back is the new list.
    m_sources->clear();
    m_sources->addItems(chooser.sourceList());
}

void TJobWizardForm::removeSources()
{
    // With nothing selected, "Supprimer" empties the whole list.
    const QList<QListWidgetItem *> selected = m_sources->selectedItems();
    if (selected.isEmpty()) {
        m_sources->clear();
        return;
    }
    qDeleteAll(selected);
}

void TJobWizardForm::showSourceMenu(const QPoint &at)
{
    // A right click off any item shows no menu; on an item it first makes that item current.
    QListWidgetItem *item = m_sources->itemAt(at);
    if (!item)
        return;
    m_sources->setCurrentItem(item);
    QMenu menu(this);
    const QString path = item->text();
    // "&Voir" opens the folder through its file URL, built byte for byte by urlOfPath.
    connect(menu.addAction(tr8("&Voir")), &QAction::triggered, this,
            [path] { QDesktopServices::openUrl(urlOfPath(path)); });
    connect(menu.addAction(tr8("&Supprimer")), &QAction::triggered, this, &TJobWizardForm::removeSources);
    menu.exec(m_sources->viewport()->mapToGlobal(at));
}

void TJobWizardForm::onRecursionActivated(int index)
{
    // Set on any choice the user makes, so storeControlsIntoRecord writes the combo even over a
    // stored value outside the list.
    m_recursionChosen = true;
    if (index != shared::RecursiveNone || m_loading)
        return;
    // Refusing the warning, or closing it, puts the combo back on non-empty folders.
    if (MessageBox::warning(this, tr8(kNoRecursion), QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        m_recursive->setCurrentIndex(shared::RecursiveNonEmpty);
}

// The count runs on a worker thread with its own copy of the folder list; the window stays
// responsive and closing it stops the count. The result comes back through the event loop and
// is dropped when the wizard is gone.
void TJobWizardForm::calculate()
{
    // One count at a time; an empty list counts nothing.
    if (m_counter || m_sources->count() == 0)
        return;
    const QList<QListWidgetItem *> selected = m_sources->selectedItems();
    const bool wholeList = selected.isEmpty();
    // With a selection, only the first selected folder is counted and the text says so; without
    // one, the whole list.
    const QStringList folders = wholeList ? sourceList() : QStringList{selected.constFirst()->text()};

    // Each count gets a fresh stop flag shared with its thread, and a new generation number that a
    // stale result is checked against.
    m_stopCount = std::make_shared<std::atomic_bool>(false);
    const std::shared_ptr<std::atomic_bool> stop = m_stopCount;
    QPointer<TJobWizardForm> self(this);
    const int generation = ++m_countGeneration;
    // The thread captures copies of the list, the flag and a guarded pointer, never the form's
    // members.
    m_counter = QThread::create([folders, stop, self, wholeList, generation] {
        bool stopped = false;
        const qint64 total = countFolderSizes(folders, *stop, &stopped);
        // A stopped count posts nothing; a finished one posts its total to the main thread through
        // the application object, which outlives the form.
        if (!stopped)
            QMetaObject::invokeMethod(
                qApp,
                [self, total, wholeList, generation] {
                    // A count stopped (and perhaps followed by another) after it had finished
                    // has nothing more to say.
                    if (self && self->m_countGeneration == generation && self->m_counter)
                        self->countDone(total, wholeList, false);
                },
                Qt::QueuedConnection);
    });
    // The button and the busy cursor stay until countDone.
    m_calculate->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_counter->start();
}

void TJobWizardForm::countDone(qint64 total, bool wholeList, bool stopped)
{
    // Joins the worker thread before deleting it; the cursor is restored only when a count was
    // running, matching the one override set in calculate.
    if (m_counter) {
        m_counter->wait();
        delete m_counter;
        m_counter = nullptr;
        QApplication::restoreOverrideCursor();
    }
    m_calculate->setEnabled(true);
    // A stopped count leaves the size text as it was.
    if (!stopped)
        m_sizeText->setText(tr8(wholeList ? kAllSize : kOneSize).arg(shared::FormatSize(total)));
    // Emitted for a finished count and for a stopped one alike.
    Q_EMIT countFinished();
}

bool TJobWizardForm::isCounting() const
{
    return m_counter != nullptr;
}

void TJobWizardForm::stopCounting()
{
    if (!m_counter)
        return;
    // The flag tells the thread to stop, the new generation makes any result it already posted be
    // ignored, and countDone waits for the thread to end.
    m_stopCount->store(true);
    ++m_countGeneration;
    countDone(0, true, true);
}

// --- page 2: Paramètres cible -------------------------------------------------------------------

QWidget *TJobWizardForm::buildTargetPage()
{
    auto *page = named(new QWidget, "targetPage");
    auto *prompt =
        new QLabel(tr8("Choisissez le répertoire cible parent qui accueillera les données sauvegardées :"));
    prompt->setWordWrap(true);
    m_target = named(new QLineEdit, "targetEdit");
    prompt->setBuddy(m_target);
    m_browse = named(new QPushButton(tr8("Parcourir")), "browseButton");
    m_dynamic = named(new QPushButton(tr8("Répertoires dynamiques")), "dynamicButton");
    m_ftpButton = named(new QPushButton(tr8("Paramètres FTP")), "ftpButton");
    m_lanButton = named(new QPushButton(tr8("Paramètres &LAN")), "lanButton");
    connect(m_browse, &QPushButton::clicked, this, &TJobWizardForm::browseTarget);
    connect(m_dynamic, &QPushButton::clicked, this, &TJobWizardForm::openDynamicDestination);
    connect(m_ftpButton, &QPushButton::clicked, this, &TJobWizardForm::openFtp);
    connect(m_lanButton, &QPushButton::clicked, this, &TJobWizardForm::openLan);

    m_burnBox = named(new QGroupBox(tr8("Options de gravure ")), "burnBox");
    m_burn = named(new QCheckBox(tr8("Graver les fichiers (Uniquement sous Windows XP)")), "burnUse");
    // The index of the checked mode, 0 to 2, is what the job stores as its burning mode.
    m_burnModes[0] =
        named(new QRadioButton(tr8("Les fichiers doivent être ajoutés à la liste des fichiers à graver.")),
              "burnMode0");
    m_burnModes[1] = named(
        new QRadioButton(tr8("Les fichiers doivent être prêts à graver et l'assistant de gravure affiché.")),
        "burnMode1");
    m_burnModes[2] = named(new QRadioButton(tr8("Les fichiers doivent être prêts à graver, l'assistant "
                                                "démarré, et la gravure lancée")),
                           "burnMode2");
    m_cdName = named(new QLineEdit, "cdName");
    m_cleanBefore = named(new QCheckBox(tr8("Effacer les fichiers de la zone de gravure avant de graver")),
                          "cleanBefore");
    m_cleanAfter = named(new QCheckBox(tr8("Effacer la zone après gravure")), "cleanAfter");
    m_burnModes[0]->setChecked(true);
    // Clicked, not toggled: only the user's click moves the target to the staging folder, while
    // loading a job with setChecked leaves the target alone.
    connect(m_burn, &QCheckBox::clicked, this, &TJobWizardForm::onBurnToggled);
    for (QRadioButton *mode : m_burnModes)
        connect(mode, &QRadioButton::toggled, this, &TJobWizardForm::applyBurnState);

    auto *cdRow = new QHBoxLayout;
    auto *cdLabel = new QLabel(tr8("Nom de CD : "));
    cdLabel->setBuddy(m_cdName);
    cdRow->addSpacing(20);
    cdRow->addWidget(cdLabel);
    cdRow->addWidget(m_cdName, 1);
    auto *burnLayout = new QVBoxLayout(m_burnBox);
    burnLayout->addWidget(m_burn);
    for (QRadioButton *mode : m_burnModes)
        burnLayout->addWidget(mode);
    burnLayout->addLayout(cdRow);
    burnLayout->addWidget(m_cleanBefore);
    burnLayout->addWidget(m_cleanAfter);

    auto *targetRow = new QHBoxLayout;
    targetRow->addWidget(m_target, 1);
    targetRow->addWidget(m_browse);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_dynamic);
    buttonRow->addWidget(m_ftpButton);
    buttonRow->addWidget(m_lanButton);
    buttonRow->addStretch();

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(prompt);
    layout->addLayout(targetRow);
    layout->addLayout(buttonRow);
    layout->addWidget(m_burnBox);
    layout->addStretch();

    setTabOrder(m_target, m_browse);
    setTabOrder(m_browse, m_dynamic);
    setTabOrder(m_dynamic, m_ftpButton);
    setTabOrder(m_ftpButton, m_lanButton);
    setTabOrder(m_lanButton, m_burn);
    return page;
}

void TJobWizardForm::browseTarget()
{
    TargetChooserForm chooser(this);
    chooser.exec();
    // A cancelled chooser leaves the target as it was.
    if (!chooser.wasCancelled())
        m_target->setText(chooser.result());
}

void TJobWizardForm::openDynamicDestination()
{
    DynamicDestinationForm dialog(this);
    dialog.attachWizardTarget(m_target, m_browse);
    // A plain folder without a trailing separator gets "/" appended before the dynamic editor sees
    // it: "/mnt/save" becomes "/mnt/save/"; empty and dynamic texts are passed as they are.
    QString text = m_target->text();
    if (!text.isEmpty() && !shared::IsDynamicPath(text) && !text.endsWith(QLatin1Char('/')) &&
        !text.endsWith(QLatin1Char('\\')))
        text += QLatin1Char('/');
    dialog.setDynamicText(text);
    // The version manager gets the wizard's record, not the controls.
    dialog.setVersionManagerOpener([this](QWidget *parent) {
        if (m_dialogs.versions)
            m_dialogs.versions(parent, m_job);
        else
            MessageBox::information(parent, TAdvancedOptionsForm::notAvailableText());
    });
    dialog.exec();
    if (!dialog.wasCancelled())
        m_target->setText(dialog.dynamicResult());
}

void TJobWizardForm::openFtp()
{
    // Without an FTP dialog the user is told it is not available.
    if (!m_dialogs.ftp) {
        notAvailable();
        return;
    }
    QString target;
    // The FTP dialog works on the record; the target field changes only when it was validated and
    // gave a path.
    if (m_dialogs.ftp(this, m_job, &target) && !target.isEmpty())
        m_target->setText(target);
}

void TJobWizardForm::openLan()
{
    if (!m_dialogs.lan) {
        notAvailable();
        return;
    }
    // The LAN dialog also works on the record directly.
    m_dialogs.lan(this, m_job);
}

void TJobWizardForm::setBurnerProbe(BurnerProbe probe)
{
    m_burnerProbe = std::move(probe);
    // The next visit to the target page probes again with the new function.
    m_burnerProbed = false;
}

// Asked once, when the target page is first reached: looking for a writer costs a little.
void TJobWizardForm::probeBurner()
{
    // After the first visit the result is kept for the life of the form.
    if (m_burnerProbed)
        return;
    m_burnerProbed = true;
    m_stagingFolder = m_burnerProbe ? m_burnerProbe() : QString();
    applyBurnState();
}

void TJobWizardForm::onBurnToggled(bool checked)
{
    // Checking the box keeps the current target and puts the staging folder in its place.
    if (checked && m_burn->isEnabled() && !m_stagingFolder.isEmpty()) {
        m_targetBeforeBurn = m_target->text();
        m_target->setText(m_stagingFolder);
    } else if (!checked && m_target->text() == m_stagingFolder && !m_targetBeforeBurn.isNull()) {
        m_target->setText(m_targetBeforeBurn);
    }
    applyBurnState();
}

// The burning box is offered only with a burner; the target is then the staging folder. A job
// loaded with burning on keeps the target it has: only checking the box changes it.
void TJobWizardForm::applyBurnState()
{
    const bool present = !m_stagingFolder.isEmpty();
    m_burn->setEnabled(present);
    const bool on = present && m_burn->isChecked();
    for (QRadioButton *mode : m_burnModes)
        mode->setEnabled(on);
    // The CD name is used only by the third mode, which starts the burning.
    m_cdName->setEnabled(on && m_burnModes[2]->isChecked());
    m_cleanBefore->setEnabled(on);
    // The clean-after box follows the clean-before box's enabled state, not its check.
    m_cleanAfter->setEnabled(m_cleanBefore->isEnabled());
    // While burning, the target is the staging folder and cannot be edited or replaced by a drop.
    m_target->setEnabled(!on);
}

// --- navigation ---------------------------------------------------------------------------------

int TJobWizardForm::currentPage() const
{
    return m_pages->currentIndex();
}

void TJobWizardForm::showPage(int page)
{
    // The page is shown first, then brought up to date.
    m_pages->setCurrentIndex(page);
    // Coming back to the method page re-applies the states without clearing any box.
    if (page == PageGeneral)
        applyMethodState(false);
    if (page == PageTarget) {
        probeBurner();
        // "Paramètres FTP" is usable only when the FTP box of the method page is checked.
        m_ftpButton->setEnabled(m_ftp->isChecked());
    }
    if (page == PageFinish)
        m_finish->enterPage();
    updateButtons();
    // The keyboard starts on the page's first control.
    QWidget *current = m_pages->currentWidget();
    // Walks the focus chain from the page and stops at the first descendant that takes tab focus,
    // is enabled and is visible on it.
    for (QWidget *widget = current->nextInFocusChain(); widget && current->isAncestorOf(widget);
         widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(current)) {
            widget->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

void TJobWizardForm::updateButtons()
{
    const int page = currentPage();
    m_back->setEnabled(page > PageGeneral);
    // On the last page the next button saves.
    m_next->setText(page == PageFinish ? tr8("Terminer") : tr8("Suivant>>"));
}

void TJobWizardForm::goNext()
{
    const int page = currentPage();
    // By default the next page follows; the cases below check the page being left and may skip
    // pages.
    int next = page + 1;
    switch (page) {
    case PageSources:
        if (!checkSources())
            return;
        break;
    case PageTarget:
        // The target is refused for the same characters as the sources.
        if (hasUnsavableChars(m_target->text())) {
            MessageBox::critical(this, tr8(kUnsavableName).arg(platform::displayFileName(m_target->text())));
            return;
        }
        // The FTP check runs only with the FTP box checked and a check available; a failure keeps
        // the wizard here.
        if (m_ftp->isChecked() && m_dialogs.checkFtp && !m_dialogs.checkFtp(this, m_job))
            return;
        // Compression first, then encryption, then copy options: a job with encryption only goes
        // to the encryption page, one with neither to copy options.
        next = compressionOn() ? PageCompression : encryptionOn() ? PageEncryption : PageCopyOptions;
        break;
    case PageCompression:
        if (!m_compression->checkLeave())
            return;
        next = encryptionOn() ? PageEncryption : PageCopyOptions;
        break;
    case PageEncryption:
        if (!m_encryption->checkLeave())
            return;
        break;
    case PageCopyOptions:
        // The archive's name and password are asked for on the compression page, which a job
        // without compression never shows: holding such a job here for a field the user cannot
        // reach would leave no way forward.
        if (compressionOn()) {
            if (m_compression->archiveName().trimmed().isEmpty()) {
                MessageBox::critical(this, tr8(kArchiveName));
                return;
            }
            // A protected archive must not leave the wizard without its password: the
            // compression page's check runs again, and a failure shows the page that holds the
            // fields. (A blank working folder is no fault: it stands for the default one.)
            if (m_compression->isProtected() && !m_compression->checkLeave()) {
                showPage(PageCompression);
                return;
            }
        }
        break;
    case PageFinish:
        // A failed save stays on the last page.
        save();
        return;
    default:
        break;
    }
    showPage(next);
}

void TJobWizardForm::goBack()
{
    // Mirrors goNext: from copy options with neither option on, encryption and compression are
    // both skipped and the target page is shown.
    int previous = currentPage() - 1;
    if (previous == PageEncryption && !encryptionOn())
        --previous;
    if (previous == PageCompression && !compressionOn())
        --previous;
    // On the first page there is nothing before it.
    if (previous >= PageGeneral)
        showPage(previous);
}

// --- drops --------------------------------------------------------------------------------------

void TJobWizardForm::dragEnterEvent(QDragEnterEvent *event)
{
    const int page = currentPage();
    // Drops of files or folders are offered only on the sources and target pages.
    if (event->mimeData()->hasUrls() && (page == PageSources || page == PageTarget))
        event->acceptProposedAction();
}

void TJobWizardForm::dragMoveEvent(QDragMoveEvent *event)
{
    const int page = currentPage();
    if (event->mimeData()->hasUrls() && (page == PageSources || page == PageTarget))
        event->acceptProposedAction();
}

void TJobWizardForm::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        paths << pathOfUrl(url);
    // The drop is always accepted; dropPaths sorts out which paths are used.
    event->acceptProposedAction();
    dropPaths(paths);
}

void TJobWizardForm::dropPaths(const QStringList &paths)
{
    const int page = currentPage();
    if (page != PageSources && page != PageTarget)
        return;
    for (const QString &path : paths) {
        // Each path that is not a folder gets its own message, and the others are still used.
        if (!isFolder(path)) {
            MessageBox::critical(this, notAFolderText(path));
            continue;
        }
        if (page == PageTarget) {
            // On the target page the last folder dropped wins, and nothing is set while burning
            // has locked the field.
            if (m_target->isEnabled())
                m_target->setText(path);
        } else if (!SourceChooserForm::listHolds(sourceList(), path)) {
            m_sources->addItem(path);
        }
    }
}

bool TJobWizardForm::eventFilter(QObject *watched, QEvent *event)
{
    // Delete in the source list removes the selected item and the key goes no further.
    if (watched == m_sources && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        qDeleteAll(m_sources->selectedItems());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// --- record and controls ------------------------------------------------------------------------

void TJobWizardForm::resetRecord(const JobFile &job)
{
    // The record is replaced whole before the controls follow it.
    m_job = job;
    setControlsFromRecord();
}

// Sets every control from the record without asking anything and without changing the record:
// the dependencies are applied before each page loads, so that a page showing a box disabled by
// the method still shows the stored value.
void TJobWizardForm::setControlsFromRecord()
{
    // Read by onRecursionActivated while the controls are set.
    m_loading = true;
    const shared::Copy &copy = m_job.copy;
    // Kept to tell, at saving time, whether the method was changed.
    m_loadedMethod = copy.Method;
    switch (copy.Method) {
    case shared::MethodMirror:
        m_mirror->setChecked(true);
        break;
    case shared::MethodSynchronisation:
        m_sync->setChecked(true);
        break;
    default:
        m_standard->setChecked(true);
        break;
    }
    const bool standard = method() == shared::MethodStandard;
    const bool mirror = method() == shared::MethodMirror;
    // A stored mode outside 0 to 2 is shown as differential; the combo of the method not chosen
    // shows differential.
    const int mode = (copy.Mode >= 0 && copy.Mode <= 2) ? copy.Mode : int(shared::ModeDifferential);
    m_standardMode->setCurrentIndex(standard ? mode : int(shared::ModeDifferential));
    m_mirrorMode->setCurrentIndex(mirror ? mode : int(shared::ModeDifferential));
    // Each box is checked only for the method that owns it, so the other method's boxes stay
    // clear.
    m_standardCompress->setChecked(standard && m_job.zipOpt.Use);
    m_standardEncrypt->setChecked(standard && m_job.encryptOpt.Use);
    m_deleteDest->setChecked(standard && copy.DeleteDestDirectory);
    m_mirrorCompress->setChecked(mirror && m_job.zipOpt.Use);
    m_mirrorEncrypt->setChecked(mirror && m_job.encryptOpt.Use);
    m_ftp->setChecked(m_job.ftpOptions.Use);
    onStandardCompressToggled();
    m_dependenciesApplied = false;
    applyMethodState(false);

    m_sources->clear();
    m_sources->addItems(copy.Source);
    m_recursionChosen = false;
    // A stored recursion outside 0 to 2 is shown as all folders; the stored value itself stays
    // unless the user picks one.
    m_recursive->setCurrentIndex(copy.Recursive >= 0 && copy.Recursive <= 2 ? copy.Recursive
                                                                            : int(shared::RecursiveAll));
    m_sizeText->clear();

    m_target->setText(copy.Destination);
    m_burn->setChecked(m_job.burnOpt.Use);
    const int burnMode = m_job.burnOpt.Mode >= 0 && m_job.burnOpt.Mode <= 2 ? m_job.burnOpt.Mode : 0;
    m_burnModes[burnMode]->setChecked(true);
    m_cdName->setText(m_job.burnOpt.CDName);
    m_cleanBefore->setChecked(m_job.burnOpt.CleanBurnZoneBefore);
    m_cleanAfter->setChecked(m_job.burnOpt.CleanBurnZoneAfter);
    // The target kept before burning belongs to the previous job; unchecking burning will not
    // bring it back.
    m_targetBeforeBurn = QString();
    applyBurnState();
    m_ftpButton->setEnabled(m_ftp->isChecked());

    // The pages load after the dependencies were applied in full above.
    m_compression->loadFrom(m_job);
    m_encryption->loadFrom(m_job);
    m_copyOptions->loadFrom(m_job);
    m_schedule->loadFrom(m_job);
    m_finish->loadFrom(m_job);
    // Only an edited file is given to the last page.
    if (m_call.mode == TJobEditorCall::EditFile && !m_call.file.isEmpty())
        m_finish->setEditedFile(m_call.file);
    m_loading = false;
}

void TJobWizardForm::storeControlsIntoRecord()
{
    shared::Copy &copy = m_job.copy;
    const int chosen = method();
    copy.Method = chosen;
    // The mode comes from the combo that is enabled; synchronisation stores differential.
    if (m_standardMode->isEnabled())
        copy.Mode = m_standardMode->currentIndex();
    else if (m_mirrorMode->isEnabled())
        copy.Mode = m_mirrorMode->currentIndex();
    else
        copy.Mode = shared::ModeDifferential;
    // Stored from the enabled boxes, so a box of the method not chosen stores nothing.
    m_job.zipOpt.Use = compressionOn();
    m_job.encryptOpt.Use = encryptionOn();
    // A job of another method keeps its stored flag while its method stays; a change of method
    // cleared the box, and that is what it stores.
    if (chosen == shared::MethodStandard || chosen != m_loadedMethod)
        copy.DeleteDestDirectory = m_deleteDest->isEnabled() && m_deleteDest->isChecked();
    m_job.ftpOptions.Use = m_ftp->isChecked();

    // The list's texts, in their order.
    copy.Source = sourceList();
    // A value outside the list (a hand-written file) stays until the user picks a choice.
    if (m_recursionChosen || (copy.Recursive >= 0 && copy.Recursive <= 2))
        copy.Recursive = m_recursive->currentIndex();
    // The staging folder is stored here as the target when burning moved it into the field.
    copy.Destination = m_target->text();

    // Without a burner the box cannot be used: the job keeps its burning settings for the
    // machine that has one.
    if (!m_stagingFolder.isEmpty()) {
        m_job.burnOpt.Use = m_burn->isChecked();
        // The last checked mode wins; one at most is checked, as they are radio buttons in one
        // box.
        for (int mode = 0; mode < 3; ++mode) {
            if (m_burnModes[mode]->isChecked())
                m_job.burnOpt.Mode = mode;
        }
        m_job.burnOpt.CDName = m_cdName->text();
        m_job.burnOpt.CleanBurnZoneBefore = m_cleanBefore->isEnabled() && m_cleanBefore->isChecked();
        m_job.burnOpt.CleanBurnZoneAfter = m_cleanAfter->isEnabled() && m_cleanAfter->isChecked();
    }

    // The pages store after the wizard's own fields.
    m_compression->storeInto(m_job);
    m_encryption->storeInto(m_job);
    m_copyOptions->storeInto(m_job);
    m_schedule->storeInto(m_job);
    m_finish->storeInto(m_job);
}

bool TJobWizardForm::loadJob(const QString &file, QString *error)
{
    // On failure the error comes from the loader and the record and controls stay as they were.
    JobFile job(shared::Defaults::Editor);
    if (!job.load(file, shared::Defaults::Editor, error))
        return false;
    // A job made from another one is a job of its own: it gets its own identity when saved.
    if (m_call.mode != TJobEditorCall::EditFile)
        job.infos.GUID.clear();
    resetRecord(job);
    showPage(PageGeneral);
    return true;
}

void TJobWizardForm::startNewJob(const QString &owner, const QStringList &sources)
{
    JobFile job(shared::Defaults::Editor);
    // Same start as the constructor's fresh job, with the given sources and owner.
    TAdvancedOptionsForm::applyNewJobDefaults(job);
    job.copy.Recursive = shared::RecursiveNonEmpty;
    job.copy.Source = sources;
    job.infos.Owner = owner;
    resetRecord(job);
    showPage(PageGeneral);
}

bool TJobWizardForm::saved() const
{
    return m_saved;
}

QString TJobWizardForm::savedFile() const
{
    return m_savedFile;
}

// --- dialogs ------------------------------------------------------------------------------------

void TJobWizardForm::openAdvancedOptions()
{
    // The dialog gets the record and the editor's dialogs; the wizard's controls are not reloaded
    // afterwards.
    TAdvancedOptionsForm dialog(m_job, this);
    dialog.setDialogs(m_dialogs);
    dialog.exec();
}

void TJobWizardForm::notAvailable()
{
    MessageBox::information(this, TAdvancedOptionsForm::notAvailableText());
}

// --- save and close -----------------------------------------------------------------------------

bool TJobWizardForm::save()
{
    const QString name = m_finish->jobName();
    int mode = m_call.mode;
    // Creating in a folder that is not a directory falls back to asking for a file name.
    if (mode == TJobEditorCall::CreateInFolder && !engine::FileAttributes::stat(m_call.folder, true).isDir)
        mode = TJobEditorCall::AskFileName;

    QString path;
    if (mode == TJobEditorCall::CreateInFolder) {
        // An empty path means the name gave no file name, and the user is told the job must be
        // named.
        path = jobFileInFolder(m_call.folder, name);
        if (path.isEmpty()) {
            MessageBox::critical(this, tr8(kUnnamed));
            return false;
        }
    } else if (mode == TJobEditorCall::EditFile) {
        path = m_call.file;
    } else {
        // With no save function, or a cancelled dialog, the save stops without a message.
        path = m_askSaveFile ? m_askSaveFile(this, name.trimmed()) : QString();
        if (path.isEmpty())
            return false;
    }

    // Only a new job asks before overwriting, with No as the default; an edited job writes into
    // its own file.
    if (mode != TJobEditorCall::EditFile && engine::FileAttributes::stat(path, false).exists &&
        MessageBox::warning(this, tr8(kOverwrite), QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
            QMessageBox::Yes)
        return false;

    // The controls go into the record only once the path is settled, so a cancelled save leaves
    // the record as it was.
    storeControlsIntoRecord();
    shared::JobSaveOptions options;
    // The creation date is written only for a new job.
    options.writeCreationDate = mode != TJobEditorCall::EditFile;
    QString error;
    if (!writeJob(path, mode != TJobEditorCall::EditFile, options, &error)) {
        MessageBox::critical(this, error);
        return false;
    }
    // Done only after the write succeeded: console told, result kept, count stopped, dialog
    // closed.
    notifyConsoleOfSave();
    m_saved = true;
    m_savedFile = path;
    stopCounting();
    accept();
    return true;
}

// The edited job is written into its own file, which keeps the keys no dialog writes. A new job
// that replaces another job's file starts from an empty file instead: the old job's bookkeeping
// (its list of dated versions, above all, which version deletion acts on) must not become the
// new job's. The old file stays whole until the new one is complete.
bool TJobWizardForm::writeJob(const QString &path, bool newJob, const shared::JobSaveOptions &options,
                              QString *error)
{
    // An edited job, or a new job whose file does not exist yet, is saved straight into its path.
    if (!newJob || !engine::FileAttributes::stat(path, false).exists)
        return m_job.save(path, options, error);
    QString fresh;
    // The first free name among path.new0, path.new1 and so on; the empty start makes the loop run
    // at least once.
    for (int attempt = 0; fresh.isEmpty() || engine::FileAttributes::stat(fresh, false).exists; ++attempt)
        fresh = path + QStringLiteral(".new%1").arg(attempt);
    if (!m_job.save(fresh, options, error))
        return false;
    // POSIX rename replaces the old file with the complete new one in one step; on failure the
    // temporary file is removed.
    if (::rename(platform::encodeFileName(fresh).constData(), platform::encodeFileName(path).constData()) !=
        0) {
        // errno is read before unlink can change it.
        const int code = errno;
        ::unlink(platform::encodeFileName(fresh).constData());
        if (error)
            *error = tr8("Impossible d'écrire le fichier \"%1\" : %2")
                         .arg(platform::displayFileName(path), engine::FileAttributes::systemErrorText(code));
        return false;
    }
    return true;
}

bool TJobWizardForm::confirmClose()
{
    // No question once saved or when the close warning setting is off.
    if (m_saved || !shared::readSetting(shared::Setting::ShowWarnDlgOnCC))
        return true;
    return MessageBox::question(this, tr8(kQuit)) == QMessageBox::Yes;
}

void TJobWizardForm::reject()
{
    // QDialog calls reject for Escape and for closing the window too, so all of them go through
    // this question.
    if (!confirmClose())
        return;
    stopCounting();
    QDialog::reject();
}

} // namespace sv::editor::forms
