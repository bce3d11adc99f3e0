/*
 * Drives the restore wizard over three stacked pages taken in order by next(): the restore point,
 * the source-to-target folder list, then the options, whose button runs the restore. open() fills
 * the version list, several versions for a .sv4 job and the file itself otherwise, and moves on to
 * the folders when there is a single version or no job and the current row is accepted. Leaving
 * the folders page settles the listing and copies a saved selection into a temporary file that the
 * selection window edits and runRestore() may use. done() saves options and selection beside the
 * chosen version's settings before offering to unmount the drive offered for the job.
 */
#include "RestoreWin.h"

#include "RestoreProgressForm.h"
#include "RestoreReportForm.h"
#include "RestoreSelectForm.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/forms/ColumnLayout.h"
#include "engine/core/forms/FormMessageBox.h"
#include "engine/restore/RestoreInfo.h"
#include "engine/restore/RestorePrefs.h"
#include "engine/storage/NetDrives.h"
#include "platform/IniFile.h"
#include "platform/TempFiles.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/StxWizard.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sv::engine::forms {

namespace {

QString withTrailingSlash(const QString &path)
{
    // Folder map entries end with a slash: "C:/Docs" and "C:/Docs/" both give "C:/Docs/".
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The engine's windows as the wizard's drive offers need them: the questions sit
// above the wizard, the wait windows are the engine's own.
class WizardEngineUi final : public EngineUi
{
public:
    explicit WizardEngineUi(QWidget *parent) : m_parent(parent) {}
    // Questions are allowed; only the message boxes are parented to the wizard, every other call
    // goes to the engine's shared instance.
    bool canAskUser() const override { return true; }
    void showWait(WaitKind kind) override { EngineUi::instance().showWait(kind); }
    void hideWait() override { EngineUi::instance().hideWait(); }
    MsgAnswer messageBox(const QString &caption, const QString &text, MsgIcon icon,
                         MsgButtons buttons) override
    {
        return showMessageBox(m_parent, caption, text, icon, buttons);
    }
    void endWindow(const EndWindowCall &call) override { EngineUi::instance().endWindow(call); }
    QString chooseRestoreFile(const QStringList &names) override
    {
        return EngineUi::instance().chooseRestoreFile(names);
    }
    QString openFileDialog(const QString &title, const QString &filter, const QString &defaultSuffix) override
    {
        return EngineUi::instance().openFileDialog(title, filter, defaultSuffix);
    }

private:
    QWidget *m_parent;
};

} // namespace

// Pages are added in the order that page indices 0, 1 and 2 stand for in showPage(), next() and
// updateButtons().
TRestoreWin::TRestoreWin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TRestoreWin"));
    setWindowTitle(QStringLiteral("Sarvio - Restauration"));
    // The band spans the window edge to edge; the pages and buttons keep the
    // usual margins below it.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_band = shared::makeDialogHeader(this, QString(), QString());
    outer->addWidget(m_band);
    auto *layout = new QVBoxLayout;
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    layout->setContentsMargins(margin, margin, margin, margin);
    outer->addLayout(layout, 1);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);

    // Versions.
    auto *versionsPage = new QWidget;
    auto *vl = new QVBoxLayout(versionsPage);
    m_versions = new QListWidget(versionsPage);
    m_versions->setObjectName(QStringLiteral("lbVersions"));
    // Extended selection lets several versions be deleted at once; leaveVersions() still needs the
    // current row to be selected.
    m_versions->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vl->addWidget(m_versions, 1);
    auto *deleteVersion = new QPushButton(QStringLiteral("Supprimer cet enregistrement"), versionsPage);
    deleteVersion->setObjectName(QStringLiteral("btnDeleteVersion"));
    // Deleting restore information is never what Enter means: Enter goes to the next page.
    deleteVersion->setAutoDefault(false);
    vl->addWidget(deleteVersion, 0, Qt::AlignLeft);
    connect(deleteVersion, &QPushButton::clicked, this, [this] { deleteSelectedVersions(); });
    // The Delete key in the list does what the button does.
    m_versions->installEventFilter(this);
    m_pages->addWidget(versionsPage);

    // Folders.
    auto *foldersPage = new QWidget;
    auto *fl = new QVBoxLayout(foldersPage);
    m_header = new QLabel(foldersPage);
    m_header->setWordWrap(true);
    fl->addWidget(m_header);
    m_folders = new QTreeWidget(foldersPage);
    m_folders->setObjectName(QStringLiteral("lvFolders"));
    m_folders->setRootIsDecorated(false);
    m_folders->setHeaderLabels({QStringLiteral("Répertoire source de copie :"),
                                QStringLiteral("Répertoire cible de restauration :")});
    applyColumnRule(m_folders);
    m_folders->setTextElideMode(Qt::ElideMiddle);
    fl->addWidget(m_folders, 1);
    auto *change = new QPushButton(QStringLiteral("&Modifier"), foldersPage);
    change->setAutoDefault(false);
    fl->addWidget(change, 0, Qt::AlignLeft);
    m_registry = new QCheckBox(QStringLiteral("Restaurer le registre"), foldersPage);
    fl->addWidget(m_registry);
    connect(change, &QPushButton::clicked, this, [this] {
        // Modify acts on the current row, or on the only row when none is current; the dialog
        // starts at the present target.
        QTreeWidgetItem *item = m_folders->currentItem();
        if (!item && m_folders->topLevelItemCount() == 1)
            item = m_folders->topLevelItem(0);
        if (!item)
            return;
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Sélectionnez un dossier de restauration : "), item->text(1));
        // A cancelled folder dialog returns an empty string and leaves the target as it was.
        if (!folder.isEmpty())
            item->setText(1, folder);
    });
    m_pages->addWidget(foldersPage);

    // Options.
    auto *optionsPage = new QWidget;
    auto *ol = new QVBoxLayout(optionsPage);
    auto *modeBox = new QGroupBox(QStringLiteral("Mode de restauration :"), optionsPage);
    auto *ml = new QVBoxLayout(modeBox);
    const QStringList modes = {QStringLiteral("Restaurer tous les fichiers"),
                               QStringLiteral("Uniquement si le fichier original existe"),
                               QStringLiteral("Uniquement si le fichier original n'existe pas")};
    // Button i stands for restoreMode i; tokenToOptions() and optionsToToken() rely on this order.
    for (int i = 0; i < 3; ++i) {
        m_modes[i] = new QRadioButton(modes.at(i), modeBox);
        ml->addWidget(m_modes[i]);
    }
    ol->addWidget(modeBox);
    auto *constraintBox = new QGroupBox(QStringLiteral("Contraintes :"), optionsPage);
    auto *cl = new QVBoxLayout(constraintBox);
    const QStringList constraints = {
        QStringLiteral("Aucune contrainte"),
        QStringLiteral("Restaurer les fichiers différents dans le dossier original"),
        QStringLiteral("Restaurer les fichiers modifiés, fichiers plus récents "
                       "dans le dossier original"),
        QStringLiteral("Restaurer les fichiers modifiés, fichiers plus récents "
                       "dans le dossier de sauvegarde")};
    // Button i stands for constraint i, as the token stores it.
    for (int i = 0; i < 4; ++i) {
        m_constraints[i] = new QRadioButton(constraints.at(i), constraintBox);
        cl->addWidget(m_constraints[i]);
    }
    ol->addWidget(constraintBox);
    m_overwriteRO = new QCheckBox(QStringLiteral("Ecraser les fichiers en lecture seule"), optionsPage);
    m_keepAttr = new QCheckBox(QStringLiteral("Conserver les attributs"), optionsPage);
    m_msgMissing = new QCheckBox(QStringLiteral("Message si fichier à restaurer introuvable"), optionsPage);
    m_msgCant = new QCheckBox(QStringLiteral("Message si restauration impossible"), optionsPage);
    m_selective = new QCheckBox(QStringLiteral("Ne restaurer que certains fichiers..."), optionsPage);
    m_selectButton = new QPushButton(QStringLiteral("Sélection &individuelle des fichiers"), optionsPage);
    m_selectButton->setObjectName(QStringLiteral("btnSelectFiles"));
    m_selectButton->setAutoDefault(false);
    for (QWidget *w : {static_cast<QWidget *>(m_overwriteRO), static_cast<QWidget *>(m_keepAttr),
                       static_cast<QWidget *>(m_msgMissing), static_cast<QWidget *>(m_msgCant),
                       static_cast<QWidget *>(m_selective)})
        ol->addWidget(w);
    // The button belongs to the box above it: under it, as wide as its caption.
    auto *selectRow = new QHBoxLayout;
    // Indented by the check box indicator and its label spacing so the button lines up with the
    // box's caption.
    selectRow->addSpacing(style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                          style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing));
    selectRow->addWidget(m_selectButton);
    selectRow->addStretch(1);
    ol->addLayout(selectRow);
    ol->addStretch(1);
    // The button is usable only while selective restore is ticked; tokenToOptions() sets both
    // together.
    connect(m_selective, &QCheckBox::toggled, m_selectButton, &QWidget::setEnabled);
    connect(m_selectButton, &QPushButton::clicked, this, [this] {
        // The window edits the temporary selection file prepared in leaveFolders(); its result
        // stays in that file for runRestore() and saveChoices().
        TRestoreSelectForm select(m_listing, m_selectionFile, this);
        select.exec();
    });
    m_pages->addWidget(optionsPage);

    auto *buttons = new QHBoxLayout;
    m_previous = new QPushButton(QStringLiteral("<< &Précédent"), this);
    m_next = new QPushButton(QStringLiteral("&Suivant >>"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Annuler"), this);
    // Enter moves on, as in the suite's other wizards; the other buttons take it only when the
    // user tabs to them.
    m_previous->setAutoDefault(false);
    cancel->setAutoDefault(false);
    m_next->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_previous, &QPushButton::clicked, this, [this] { previous(); });
    connect(m_next, &QPushButton::clicked, this, [this] { next(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Puts the options page in step with the default token before any file is opened, selective
    // restore off.
    tokenToOptions(false);
    resize(660, 540);
}

TRestoreWin::~TRestoreWin()
{
    // Removes the temporary selection if saveChoices() has not already.
    if (!m_selectionFile.isEmpty())
        QFile::remove(m_selectionFile);
}

int TRestoreWin::page() const
{
    return m_pages->currentIndex();
}

void TRestoreWin::open(const QString &file)
{
    // m_settings starts as the opened file and becomes the chosen version's file in
    // leaveVersions().
    m_opened = file;
    m_settings = file;
    buildVersions();
    const bool job = QFileInfo(file).suffix().compare(QStringLiteral("sv4"), Qt::CaseInsensitive) == 0;
    showPage(0);
    // With two or more versions the last one is made current and the list takes the focus.
    if (m_versions->count() >= 2) {
        m_versions->clearSelection();
        m_versions->setCurrentRow(m_versions->count() - 1);
        m_versions->setFocus();
    }
    // A single version or a file that is not a job goes straight to the folders page when
    // leaveVersions() accepts the current row; otherwise the wizard stays on the versions page.
    if ((m_versionPaths.size() == 1 || !job) && leaveVersions()) {
        enterFolders();
        showPage(1);
    }
}

void TRestoreWin::buildVersions()
{
    // The list and m_versionPaths are built in the same loop, so row i of the list is path i.
    m_versions->clear();
    const bool job = QFileInfo(m_opened).suffix().compare(QStringLiteral("sv4"), Qt::CaseInsensitive) == 0;
    RestoreVersionsHooks hooks;
    // A job kept on a network share or an FTP site shows no version while its
    // drive is not mounted: offer to mount it first, once per opening (the list
    // is built again after versions are deleted).
    hooks.mountDestination = [this](TDuvarelRec &rec) {
        // m_job is set after the first offer, so a rebuild after deleting versions does not offer
        // again; offerUnmount() checks it too.
        if (m_job)
            return;
        WizardEngineUi ui(this);
        RestoreMountOffer(rec, true, &ui);
        m_job = std::make_unique<TDuvarelRec>(rec);
    };
    m_versionPaths = job ? RestoreVersions(m_opened, hooks) : QStringList{m_opened};
    for (const QString &path : std::as_const(m_versionPaths)) {
        platform::IniFile ini(path);
        // Each line reads "destination <- sources" from the version's restore section.
        const QString line =
            QStringLiteral("%1 %2 %3")
                .arg(ini.readString(kRestoreSection, QStringLiteral("Destination")), QStringLiteral("<-"),
                     ini.readString(kRestoreSection, QStringLiteral("Sources")));
        auto *item = new QListWidgetItem(line, m_versions);
        // Several sources make a line wider than the list: the whole of it on hover.
        item->setToolTip(line);
    }
    if (m_versions->count() > 0)
        m_versions->setCurrentRow(0);
}

void TRestoreWin::deleteSelectedVersions()
{
    const QList<QListWidgetItem *> selected = m_versions->selectedItems();
    for (QListWidgetItem *item : selected) {
        // value() gives an empty string for a row out of range, which is skipped.
        const QString path = m_versionPaths.value(m_versions->row(item));
        if (!path.isEmpty())
            RestoreInfoDelete(QFileInfo(path).absolutePath() + QLatin1Char('/'), m_opened);
    }
    // Rebuilt from the opened file so the deleted versions disappear from the list and from
    // m_versionPaths.
    buildVersions();
}

void TRestoreWin::showPage(int page)
{
    m_pages->setCurrentIndex(page);
    // One title and subtitle per page, in page order; a page out of range keeps the band's texts.
    static const char *const titles[][2] = {
        {"Sélection du point de restauration", "Choisissez la version de vos documents à restaurer."},
        {"Sélection des répertoires de restauration", "Choisissez où chaque répertoire sera restauré."},
        {"Préférences de restaurations", "Indiquez quels fichiers restaurer et comment."}};
    if (page >= 0 && page < 3)
        shared::setDialogHeaderTexts(m_band, QString::fromUtf8(titles[page][0]),
                                     QString::fromUtf8(titles[page][1]));
    updateButtons();
}

void TRestoreWin::updateButtons()
{
    const int p = page();
    // Previous is off on the first page, and on the folders page when there was at most one
    // version to choose.
    m_previous->setEnabled(!(p == 0 || (p == 1 && m_versionPaths.size() <= 1)));
    // On the options page next() runs the restore, so the button says so.
    m_next->setText(p == 2 ? QStringLiteral("Restaurer") : QStringLiteral("Suivant>>"));
}

bool TRestoreWin::leaveVersions()
{
    // Refuses an empty list, and a current row that is not selected; on success the chosen
    // version's file becomes m_settings.
    if (m_versions->count() == 0) {
        shared::MessageBox::critical(this, QStringLiteral("Aucun enregistrement de restauration n'a été "
                                                          "trouvé.\r\nImpossible de continuer."));
        return false;
    }
    const int row = m_versions->currentRow();
    if (row < 0 || !m_versions->item(row)->isSelected()) {
        shared::MessageBox::critical(
            this, QStringLiteral("Sélectionnez une version de vos documents à restaurer."));
        return false;
    }
    m_settings = m_versionPaths.at(row);
    return true;
}

void TRestoreWin::enterFolders()
{
    // The version's token is read afresh, keeping the mode and constraint already chosen.
    TRestoreToken fresh;
    ReadRestoreToken(m_settings, fresh);
    fresh.restoreMode = m_token.restoreMode;
    fresh.constraint = m_token.constraint;
    m_token = fresh;
    m_listing = m_token.listingPath;
    m_folders->clear();
    StoredPathMap paths;
    // Sources are split on '|' and empty entries skipped; each target starts as the mapped source
    // itself.
    const QStringList sources = shared::SplitList(m_token.sources, QLatin1Char('|'));
    for (const QString &source : sources) {
        if (source.isEmpty())
            continue;
        const QString mapped = paths.map(source);
        new QTreeWidgetItem(m_folders, {mapped, mapped});
    }
    refitColumns(m_folders);
    m_registry->setVisible(m_token.restoreRegistry);
    QString from = m_token.backupFolder;
    // For a compressed backup the header names the archive inside the backup folder.
    if (m_token.compressed)
        from += QLatin1Char('/') + m_token.archiveName;
    // A path has few spaces to wrap at: it may also wrap after each of its slashes.
    QString shown = from.toHtmlEscaped();
    // The text is escaped before the zero-width spaces go in, so "a/b" shows as "a/" then "b" with
    // a break point between and no visible gap.
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    m_header->setText(QStringLiteral("<b>Les éléments seront restaurés à partir de :</b> %1").arg(shown));
}

void TRestoreWin::setTarget(int row, const QString &folder)
{
    // A row beyond the list is ignored, topLevelItem() giving null.
    if (QTreeWidgetItem *item = m_folders->topLevelItem(row))
        item->setText(1, folder);
}

bool TRestoreWin::leaveFolders()
{
    // A missing listing may be picked by hand; refusing or cancelling shows an error and keeps the
    // wizard on the folders page.
    if (!QFileInfo(m_listing).isFile()) {
        if (shared::MessageBox::question(
                this, QStringLiteral("Le listing de restauration (*.RL4) n'a pu être trouvé.\r\n"
                                     "Souhaitez vous le sélectionner manuellement ?")) != QMessageBox::Yes) {
            shared::MessageBox::critical(this, QStringLiteral("Impossible de trouver le fichier de "
                                                              "restauration associé à la copie."));
            return false;
        }
        const QString chosen = QFileDialog::getOpenFileName(
            this, QStringLiteral("Restaurer..."), QFileInfo(m_settings).absolutePath(),
            QStringLiteral("Listings de restauration (*.rl4 *.RL4)"));
        if (chosen.isEmpty()) {
            shared::MessageBox::critical(this, QStringLiteral("Impossible de trouver le fichier de "
                                                              "restauration associé à la copie."));
            return false;
        }
        m_listing = chosen;
    }
    // Each pass through this page starts a new temporary selection named from the listing's file
    // name in the temporary folder; the previous one and any file already under the new name are
    // removed first.
    if (!m_selectionFile.isEmpty())
        QFile::remove(m_selectionFile);
    m_selectionFile =
        platform::tempDir() + QFileInfo(ChangeFileExt(m_listing, QStringLiteral(".cache"))).fileName();
    QFile::remove(m_selectionFile);
    const QString saved = ChangeFileExt(m_settings, QStringLiteral(".cache"));
    // A selection kept beside the version settings is copied in, so the selection window starts
    // from it.
    if (QFileInfo(saved).isFile())
        QFile::copy(saved, m_selectionFile);
    const QString prefs = ChangeFileExt(m_settings, QStringLiteral(".svp"));
    // Saved preferences, when present, overwrite the token and the options page, the selective
    // tick included.
    if (QFileInfo(prefs).isFile()) {
        bool selective = false;
        ReadRestorePrefs(prefs, m_token, &selective);
        tokenToOptions(selective);
    }
    return true;
}

void TRestoreWin::tokenToOptions(bool selective)
{
    // The modulo keeps a stored value inside the button arrays: mode 4 shows as mode 1, constraint
    // 5 as constraint 1.
    m_modes[m_token.restoreMode % 3]->setChecked(true);
    m_constraints[m_token.constraint % 4]->setChecked(true);
    m_overwriteRO->setChecked(m_token.overwriteReadOnly);
    m_keepAttr->setChecked(m_token.keepAttributes);
    m_msgMissing->setChecked(m_token.messageIfMissing);
    m_msgCant->setChecked(m_token.messageIfCantRestore);
    m_selective->setChecked(selective);
    m_selectButton->setEnabled(selective);
}

void TRestoreWin::optionsToToken()
{
    for (int i = 0; i < 3; ++i) {
        if (m_modes[i]->isChecked())
            m_token.restoreMode = static_cast<quint8>(i);
    }
    for (int i = 0; i < 4; ++i) {
        if (m_constraints[i]->isChecked())
            m_token.constraint = static_cast<quint8>(i);
    }
    m_token.overwriteReadOnly = m_overwriteRO->isChecked();
    m_token.keepAttributes = m_keepAttr->isChecked();
    m_token.messageIfMissing = m_msgMissing->isChecked();
    m_token.messageIfCantRestore = m_msgCant->isChecked();
    // The registry counts only when the version holds it; a hidden box that is checked does not.
    m_token.registryChosen = m_token.restoreRegistry && m_registry->isChecked();
}

bool TRestoreWin::runRestore()
{
    optionsToToken();
    // The selection file is used only while selective restore is ticked and the file exists;
    // otherwise the listing is used.
    if (m_selective->isChecked() && QFileInfo(m_selectionFile).isFile())
        m_token.listingPath = m_selectionFile;
    else
        m_token.listingPath = ChangeFileExt(m_listing, QStringLiteral(".RL4"));
    TRestoreFolderMap map;
    for (int i = 0; i < m_folders->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_folders->topLevelItem(i);
        map.add(withTrailingSlash(item->text(0)), withTrailingSlash(item->text(1)));
    }
    // makeRestoreUi and showReport, when set, take the place of the progress and report windows;
    // otherwise the widget versions run.
    std::unique_ptr<RestoreUi> ui = makeRestoreUi ? makeRestoreUi() : std::make_unique<WidgetRestoreUi>(this);
    RestoreEngine engine(*ui);
    TRestoreResult result;
    TRestoreToken token = m_token;
    // The engine works on a copy; m_token keeps the options as the page set them.
    engine.restoreRun(token, map, result);
    const bool closeAfter = showReport ? showReport(result) : [&] {
        TRestoreReportForm report(result, this);
        report.exec();
        return report.closeWizard()->isChecked();
    }();
    // The wizard closes only if the report asks for it, else it stays on the options page; true is
    // returned either way.
    if (closeAfter)
        accept();
    return true;
}

bool TRestoreWin::next()
{
    // Each page's leave check must pass before the next page is shown; on the last page the
    // restore runs.
    switch (page()) {
    case 0:
        if (!leaveVersions())
            return false;
        enterFolders();
        showPage(1);
        return true;
    case 1:
        if (!leaveFolders())
            return false;
        showPage(2);
        return true;
    default:
        return runRestore();
    }
}

void TRestoreWin::previous()
{
    if (page() > 0 && m_previous->isEnabled())
        showPage(page() - 1);
}

void TRestoreWin::saveChoices()
{
    // Runs once per wizard, from done(), whatever the result of the close.
    if (m_saved)
        return;
    m_saved = true;
    EngineUi::instance().showWait(WaitKind::Preferences);
    if (!m_selectionFile.isEmpty() && QFileInfo(m_selectionFile).isFile()) {
        // The selection is kept beside the version's settings, under the temporary file's name.
        const QString saved =
            QFileInfo(m_settings).absolutePath() + QLatin1Char('/') + QFileInfo(m_selectionFile).fileName();
        // The person asked for the selection to be kept: one that could not be is told.
        QString error;
        if (!CopyListingFile(m_selectionFile, saved, &error))
            shared::MessageBox::critical(this, error);
        QFile::remove(m_selectionFile);
    }
    // Preferences are written only once the versions page has been left and the settings file
    // exists.
    if (page() >= 1 && QFileInfo(m_settings).isFile()) {
        optionsToToken();
        WriteRestorePrefs(ChangeFileExt(m_settings, QStringLiteral(".svp")), m_token,
                          m_selective->isChecked());
    }
    EngineUi::instance().hideWait();
}

bool TRestoreWin::eventFilter(QObject *watched, QEvent *event)
{
    // Only plain Delete, from the main keys or the keypad, deletes; with Shift, Ctrl or Alt the
    // key goes on to the list.
    if (watched == m_versions && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete &&
        (static_cast<QKeyEvent *>(event)->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        deleteSelectedVersions();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TRestoreWin::offerUnmount()
{
    // Only when a mount offer was made while building versions, and only once.
    if (!m_job || m_unmountOffered)
        return;
    m_unmountOffered = true;
    WizardEngineUi ui(this);
    RestoreUnmountOffer(*m_job, true, &ui);
}

void TRestoreWin::done(int result)
{
    // The choices and the selection are saved beside the backup, which may lie on
    // the drive about to be unmounted.
    saveChoices();
    offerUnmount();
    QDialog::done(result);
}

} // namespace sv::engine::forms
