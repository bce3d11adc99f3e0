#include "RestoreWizard.h"

#include "DecryptForm.h"
#include "RestoreProgressForm.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/forms/FormMessageBox.h"
#include "engine/restore/RestoreInfo.h"
#include "engine/restore/RestorePrefs.h"
#include "engine/storage/NetDrives.h"
#include "platform/IniFile.h"
#include "platform/TempFiles.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QTextStream>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sv::engine::forms {

namespace {

QString withTrailingSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

enum SelectColumn
{
    SourceColumn,
    DestinationColumn,
    TypeColumn
};

// A line of the file selection: sorted on the clicked column's text without
// regard to case.
class SelectItem final : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const int c = text(column).compare(other.text(column), Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        return data(0, Qt::UserRole + 1).toLongLong() < other.data(0, Qt::UserRole + 1).toLongLong();
    }
};

// "*" and "?" as wildcards, everything else literal; "*" also spans folder
// separators.
QRegularExpression wildcardExpression(const QString &pattern)
{
    QString rx;
    rx.reserve(pattern.size() * 2);
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*'))
            rx += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(rx),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The engine's windows as the wizard's drive offers need them: the questions sit
// above the wizard, the wait windows are the engine's own.
class WizardEngineUi final : public EngineUi
{
public:
    explicit WizardEngineUi(QWidget *parent) : m_parent(parent) {}
    bool canAskUser() const override { return true; }
    void showWait(int kind) override { EngineUi::instance().showWait(kind); }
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

const QString kKeepSelectionQuestion = QStringLiteral("Mémoriser la sélection pour la restauration ?");

} // namespace

// --- report
// ------------------------------------------------------------------------------------

TRestoreReportForm::TRestoreReportForm(const TRestoreResult &result, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TRestoreReportForm"));
    setWindowTitle(QStringLiteral("Bilan de la restauration"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("<b>La restauration de vos fichiers est terminée :"), this));
    m_memo = new QPlainTextEdit(this);
    m_memo->setReadOnly(true);
    m_memo->setPlainText(RestoreReportText(result));
    layout->addWidget(m_memo, 1);
    m_close = new QCheckBox(QStringLiteral("Fermer le gestionnaire de restauration"), this);
    layout->addWidget(m_close);
    auto *buttons = new QHBoxLayout;
    auto *save = new QPushButton(QStringLiteral("&Enregistrer"), this);
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    buttons->addWidget(save);
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(save, &QPushButton::clicked, this, [this] {
        QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Enregistrer sous..."), QString(),
                                                    QStringLiteral("Fichiers texte (*.txt);;Tous (*)"));
        if (file.isEmpty())
            return;
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".txt");
        QFile out(file);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(m_memo->toPlainText().toUtf8());
    });
    resize(520, 400);
}

QString TRestoreReportForm::memoText() const
{
    return m_memo->toPlainText();
}

// --- special selection
// -------------------------------------------------------------------------

TSpecialSelectForm::TSpecialSelectForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSpecialSelectForm"));
    setWindowTitle(QStringLiteral("Sélection spéciale"));
    auto *layout = new QVBoxLayout(this);
    auto *beforeBox = new QGroupBox(QStringLiteral("Avant la sélection"), this);
    auto *bl = new QVBoxLayout(beforeBox);
    const QStringList before = {QStringLiteral("Déselectionner tous les fichiers"),
                                QStringLiteral("Ne pas changer la sélection"),
                                QStringLiteral("Sélectionner tous les fichiers")};
    const char *beforeNames[] = {"rbUntickAll", "rbKeepTicks", "rbTickAll"};
    for (int i = 0; i < 3; ++i) {
        m_before[i] = new QRadioButton(before.at(i), beforeBox);
        m_before[i]->setObjectName(QLatin1String(beforeNames[i]));
        bl->addWidget(m_before[i]);
    }
    m_before[KeepTicks]->setChecked(true);
    layout->addWidget(beforeBox);
    auto *matchBox = new QGroupBox(QStringLiteral("Fichiers correspondants"), this);
    auto *ml = new QVBoxLayout(matchBox);
    m_tick = new QRadioButton(QStringLiteral("Sélectionner les fichiers correspondant au critère"), matchBox);
    m_tick->setObjectName(QStringLiteral("rbTickMatching"));
    m_untick =
        new QRadioButton(QStringLiteral("Déselectionner les fichiers correspondant au critère"), matchBox);
    m_untick->setObjectName(QStringLiteral("rbUntickMatching"));
    m_tick->setChecked(true);
    ml->addWidget(m_tick);
    ml->addWidget(m_untick);
    layout->addWidget(matchBox);
    layout->addWidget(
        new QLabel(QStringLiteral("Les fichiers sélectionnés doivent contenir le masque :"), this));
    m_mask = new QLineEdit(this);
    m_mask->setObjectName(QStringLiteral("edMask"));
    layout->addWidget(m_mask);
    m_fullPaths = new QCheckBox(QStringLiteral("Rechercher dans les chemins complets"), this);
    m_fullPaths->setObjectName(QStringLiteral("cbFullPaths"));
    layout->addWidget(m_fullPaths);
    auto *buttons = new QHBoxLayout;
    auto *run = new QPushButton(QStringLiteral("&Exécuter"), this);
    run->setObjectName(QStringLiteral("btnExecute"));
    run->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Annuler"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch();
    buttons->addWidget(run);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(run, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TSpecialSelectForm::Before TSpecialSelectForm::before() const
{
    if (m_before[UntickAll]->isChecked())
        return UntickAll;
    return m_before[TickAll]->isChecked() ? TickAll : KeepTicks;
}

bool TSpecialSelectForm::tick() const
{
    return m_tick->isChecked();
}

QString TSpecialSelectForm::mask() const
{
    return m_mask->text();
}

bool TSpecialSelectForm::fullPaths() const
{
    return m_fullPaths->isChecked();
}

// --- selection
// ---------------------------------------------------------------------------------

TRestoreSelectForm::TRestoreSelectForm(const QString &listing, const QString &selectionFile, QWidget *parent)
    : QDialog(parent), m_selectionFile(selectionFile)
{
    setObjectName(QStringLiteral("TRestoreSelectForm"));
    setWindowTitle(QStringLiteral("Contrôle de la restauration"));
    auto *layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvFiles"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Source de copie :"),
                             QStringLiteral("Destination de restauration :"),
                             QStringLiteral("Type du fichier :")});
    // Room for the headers and most paths; the type column takes what is left.
    m_list->setColumnWidth(SourceColumn, 340);
    m_list->setColumnWidth(DestinationColumn, 240);
    // A path too long keeps its both ends: the file's name is at the end.
    m_list->setTextElideMode(Qt::ElideMiddle);
    // Sorting is driven by the header clicks so that the type column can refuse
    // to sort.
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &TRestoreSelectForm::sortClicked);
    layout->addWidget(m_list, 1);

    m_loadIcons = new QCheckBox(QStringLiteral("Charger les icônes des fichiers"), this);
    m_loadIcons->setObjectName(QStringLiteral("cbLoadIcons"));
    m_loadDescriptions = new QCheckBox(QStringLiteral("Charger les descriptifs des types"), this);
    m_loadDescriptions->setObjectName(QStringLiteral("cbLoadDescriptions"));
    auto *options = new QHBoxLayout;
    options->addWidget(m_loadIcons);
    options->addWidget(m_loadDescriptions);
    options->addStretch();
    layout->addLayout(options);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    EngineUi::instance().showWait(7);
    QSet<QString> ticked;
    bool hasSelection = false;
    if (QFileInfo(selectionFile).size() > 0) {
        const QStringList saved = RestoreListing::readLines(selectionFile);
        for (const QString &line : saved)
            ticked.insert(line.toLower());
        hasSelection = !saved.isEmpty();
    }
    const QStringList lines = RestoreListing::readLines(listing);
    StoredPathMap paths;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ListingLine parsed = ParseListingLine(lines.at(i), &paths);
        auto *item = new SelectItem(m_list, {parsed.file, parsed.offset});
        item->setData(0, Qt::UserRole, lines.at(i));
        item->setData(0, Qt::UserRole + 1, static_cast<qlonglong>(i));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, !hasSelection || ticked.contains(lines.at(i).toLower()) ? Qt::Checked
                                                                                       : Qt::Unchecked);
    }
    const bool icons = shared::readSetting(shared::Setting::RstLoadIcons);
    const bool descriptions = shared::readSetting(shared::Setting::RstLoadDescription);
    m_loadIcons->setChecked(icons);
    m_loadDescriptions->setChecked(descriptions);
    loadIcons(icons);
    loadDescriptions(descriptions);
    EngineUi::instance().hideWait();
    QApplication::restoreOverrideCursor();
    connect(m_loadIcons, &QCheckBox::toggled, this, &TRestoreSelectForm::loadIcons);
    connect(m_loadDescriptions, &QCheckBox::toggled, this, &TRestoreSelectForm::loadDescriptions);

    auto *buttons = new QHBoxLayout;
    auto *all = new QPushButton(QStringLiteral("Tout &selectionner"), this);
    all->setObjectName(QStringLiteral("btnTickAll"));
    auto *none = new QPushButton(QStringLiteral("Tout &déselectionner"), this);
    none->setObjectName(QStringLiteral("btnUntickAll"));
    auto *special = new QPushButton(QStringLiteral("Selection s&péciale"), this);
    special->setObjectName(QStringLiteral("btnSpecial"));
    auto *ok = new QPushButton(QStringLiteral("&Valider"), this);
    ok->setObjectName(QStringLiteral("btnValidate"));
    auto *cancel = new QPushButton(QStringLiteral("&Annuler"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(all);
    buttons->addWidget(none);
    buttons->addWidget(special);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(all, &QPushButton::clicked, this, [this] { setAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { setAll(false); });
    connect(special, &QPushButton::clicked, this, [this] {
        TSpecialSelectForm form(this);
        if (form.exec() == QDialog::Accepted)
            applySpecial(form.before(), form.tick(), form.mask(), form.fullPaths());
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        if (saveOrTell())
            accept();
    });
    // "Annuler" leaves without a question and without saving; reject() is the
    // close box and Escape.
    connect(cancel, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    resize(760, 450);
}

void TRestoreSelectForm::loadDescriptions(bool load)
{
    m_descriptionsLoaded = load;
    if (!load) {
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            m_list->topLevelItem(i)->setText(TypeColumn, QString());
        if (m_sortColumn == TypeColumn)
            sortClicked(-1);
        return;
    }
    // A listing may hold a million files but few extensions: one look-up per
    // extension.
    QMimeDatabase mimes;
    QHash<QString, QString> bySuffix;
    const QString unknown = QStringLiteral("Type inconnu");
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        const QString name = fileNameOf(item->text(SourceColumn));
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString suffix = dot > 0 ? name.mid(dot).toLower() : QString();
        auto found = bySuffix.constFind(suffix);
        if (found == bySuffix.constEnd()) {
            QString description = unknown;
            if (!suffix.isEmpty()) {
                const QList<QMimeType> types = mimes.mimeTypesForFileName(QStringLiteral("x") + suffix);
                if (!types.isEmpty() && !types.first().comment().isEmpty())
                    description = types.first().comment();
            }
            found = bySuffix.insert(suffix, description);
        }
        item->setText(TypeColumn, *found);
    }
}

void TRestoreSelectForm::loadIcons(bool load)
{
    if (!load) {
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            m_list->topLevelItem(i)->setIcon(SourceColumn, QIcon());
        return;
    }
    // Icons come from the icon theme through the file's type; one icon per type,
    // shared.
    QMimeDatabase mimes;
    QFileIconProvider provider;
    QHash<QString, QIcon> byType;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        const QFileInfo info(item->text(SourceColumn));
        if (!info.isFile()) {
            item->setIcon(SourceColumn, QIcon());
            continue;
        }
        const QMimeType type = mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        auto found = byType.constFind(type.name());
        if (found == byType.constEnd()) {
            QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
            if (icon.isNull())
                icon = provider.icon(QAbstractFileIconProvider::File);
            found = byType.insert(type.name(), icon);
        }
        item->setIcon(SourceColumn, *found);
    }
}

void TRestoreSelectForm::sortClicked(int column)
{
    QHeaderView *header = m_list->header();
    if (column == TypeColumn && !m_descriptionsLoaded) {
        // Nothing to sort on: the header keeps showing the current order.
        header->setSortIndicator(m_sortColumn, m_sortOrder);
        return;
    }
    if (column >= 0) {
        m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                  : Qt::AscendingOrder;
    }
    m_sortColumn = column;
    m_list->sortByColumn(column, m_sortOrder);
}

void TRestoreSelectForm::applySpecial(TSpecialSelectForm::Before before, bool tick, const QString &mask,
                                      bool fullPaths)
{
    if (before != TSpecialSelectForm::KeepTicks)
        setAll(before == TSpecialSelectForm::TickAll);
    const QRegularExpression expression =
        wildcardExpression(QStringLiteral("*") + mask.toLower() + QStringLiteral("*"));
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        const QString source = item->text(SourceColumn);
        const QString subject = (fullPaths ? source : fileNameOf(source)).toLower();
        if (expression.match(subject).hasMatch())
            item->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
    }
}

void TRestoreSelectForm::done(int result)
{
    shared::writeSetting(shared::Setting::RstLoadIcons, m_loadIcons->isChecked());
    shared::writeSetting(shared::Setting::RstLoadDescription, m_loadDescriptions->isChecked());
    QDialog::done(result);
}

void TRestoreSelectForm::setAll(bool ticked)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

void TRestoreSelectForm::reject()
{
    if (shared::MessageBox::information(this, kKeepSelectionQuestion, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::No &&
        !saveOrTell())
        return;
    QDialog::reject();
}

bool TRestoreSelectForm::saveOrTell()
{
    // A selection that could not be written must not pass for saved: the restore
    // would then take every file, or the ticks of an earlier selection.
    QString error;
    if (save(&error))
        return true;
    shared::MessageBox::critical(this, error);
    return false;
}

bool TRestoreSelectForm::save(QString *error)
{
    QList<QPair<qlonglong, QString>> kept;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_list->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            kept.append(
                {item->data(0, Qt::UserRole + 1).toLongLong(), item->data(0, Qt::UserRole).toString()});
    }
    std::sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList lines;
    for (const auto &k : kept)
        lines << k.second;
    return RestoreListing::writeLines(m_selectionFile, lines, error);
}

// --- no version
// --------------------------------------------------------------------------------

TCantRestoreForm::TCantRestoreForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCantRestoreForm"));
    setWindowTitle(QStringLiteral("Sarvio 4"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("<b>Impossible de lancer la restauration.</b>"), this));
    auto *text = new QLabel(QStringLiteral("Sarvio ne peut pas lancer la restauration de la copie "
                                           "sélectionné. Voici les différentes "
                                           "possibilités qui ont pu entraîner cette erreur "
                                           ":<br><br>- La copie est une synchronisation "
                                           "(les synchronisations ne peuvent être restaurées), <br>- "
                                           "La copie n'a jamais été sauvegardée "
                                           "auparavant,<br>- Les informations de restauration ont "
                                           "été effacés,<br>- Le périphérique "
                                           "acceuillant les fichiers sauvegardés et les données de "
                                           "restauration est actuellement "
                                           "indisponible. Recommencez après avoir connecté ou monté "
                                           "le disque cible."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

// --- wizard
// ------------------------------------------------------------------------------------

TRestoreWin::TRestoreWin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TRestoreWin"));
    setWindowTitle(QStringLiteral("Sarvio - Restauration"));
    auto *layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);

    // Versions.
    auto *versionsPage = new QWidget;
    auto *vl = new QVBoxLayout(versionsPage);
    vl->addWidget(new QLabel(QStringLiteral("<b>Sélection du point de restauration</b>"), versionsPage));
    m_versions = new QListWidget(versionsPage);
    m_versions->setObjectName(QStringLiteral("lbVersions"));
    m_versions->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vl->addWidget(m_versions, 1);
    auto *deleteVersion = new QPushButton(QStringLiteral("Supprimer cet enregistrement"), versionsPage);
    deleteVersion->setObjectName(QStringLiteral("btnDeleteVersion"));
    vl->addWidget(deleteVersion, 0, Qt::AlignLeft);
    connect(deleteVersion, &QPushButton::clicked, this, [this] { deleteSelectedVersions(); });
    // The Delete key in the list does what the button does.
    m_versions->installEventFilter(this);
    m_pages->addWidget(versionsPage);

    // Folders.
    auto *foldersPage = new QWidget;
    auto *fl = new QVBoxLayout(foldersPage);
    fl->addWidget(
        new QLabel(QStringLiteral("<b>Sélection des répertoires de restauration</b>"), foldersPage));
    m_header = new QLabel(foldersPage);
    m_header->setWordWrap(true);
    fl->addWidget(m_header);
    m_folders = new QTreeWidget(foldersPage);
    m_folders->setObjectName(QStringLiteral("lvFolders"));
    m_folders->setRootIsDecorated(false);
    m_folders->setHeaderLabels({QStringLiteral("Répertoire source de copie :"),
                                QStringLiteral("Répertoire cible de restauration :")});
    // A line per source folder: both columns share the width.
    m_folders->header()->setSectionResizeMode(QHeaderView::Stretch);
    m_folders->setTextElideMode(Qt::ElideMiddle);
    fl->addWidget(m_folders, 1);
    auto *change = new QPushButton(QStringLiteral("&Modifier"), foldersPage);
    fl->addWidget(change, 0, Qt::AlignLeft);
    m_registry = new QCheckBox(QStringLiteral("Restaurer le registre"), foldersPage);
    fl->addWidget(m_registry);
    connect(change, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem *item = m_folders->currentItem();
        if (!item && m_folders->topLevelItemCount() == 1)
            item = m_folders->topLevelItem(0);
        if (!item)
            return;
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Sélectionnez un dossier de restauration : "), item->text(1));
        if (!folder.isEmpty())
            item->setText(1, folder);
    });
    m_pages->addWidget(foldersPage);

    // Options.
    auto *optionsPage = new QWidget;
    auto *ol = new QVBoxLayout(optionsPage);
    ol->addWidget(new QLabel(QStringLiteral("<b>Préférences de restaurations</b>"), optionsPage));
    auto *modeBox = new QGroupBox(QStringLiteral("Mode de restauration :"), optionsPage);
    auto *ml = new QVBoxLayout(modeBox);
    const QStringList modes = {QStringLiteral("Restaurer tous les fichiers"),
                               QStringLiteral("Uniquement si le fichier original existe"),
                               QStringLiteral("Uniquement si le fichier original n'existe pas")};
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
    for (QWidget *w : {static_cast<QWidget *>(m_overwriteRO), static_cast<QWidget *>(m_keepAttr),
                       static_cast<QWidget *>(m_msgMissing), static_cast<QWidget *>(m_msgCant),
                       static_cast<QWidget *>(m_selective), static_cast<QWidget *>(m_selectButton)})
        ol->addWidget(w);
    connect(m_selective, &QCheckBox::toggled, m_selectButton, &QWidget::setEnabled);
    connect(m_selectButton, &QPushButton::clicked, this, [this] {
        TRestoreSelectForm select(m_listing, m_selectionFile, this);
        select.exec();
    });
    m_pages->addWidget(optionsPage);

    auto *buttons = new QHBoxLayout;
    m_previous = new QPushButton(QStringLiteral("<< &Précédent"), this);
    m_next = new QPushButton(QStringLiteral("&Suivant >>"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Annuler"), this);
    buttons->addStretch();
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_previous, &QPushButton::clicked, this, [this] { previous(); });
    connect(m_next, &QPushButton::clicked, this, [this] { next(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    tokenToOptions(false);
    resize(640, 480);
}

TRestoreWin::~TRestoreWin()
{
    if (!m_selectionFile.isEmpty())
        QFile::remove(m_selectionFile);
}

int TRestoreWin::page() const
{
    return m_pages->currentIndex();
}

void TRestoreWin::open(const QString &file)
{
    m_opened = file;
    m_settings = file;
    buildVersions();
    const bool job = QFileInfo(file).suffix().compare(QStringLiteral("sv4"), Qt::CaseInsensitive) == 0;
    showPage(0);
    if (m_versions->count() >= 2) {
        m_versions->clearSelection();
        m_versions->setCurrentRow(m_versions->count() - 1);
        m_versions->setFocus();
    }
    if ((m_versionPaths.size() == 1 || !job) && leaveVersions()) {
        enterFolders();
        showPage(1);
    }
}

void TRestoreWin::buildVersions()
{
    m_versions->clear();
    const bool job = QFileInfo(m_opened).suffix().compare(QStringLiteral("sv4"), Qt::CaseInsensitive) == 0;
    RestoreVersionsHooks hooks;
    // A job kept on a network share or an FTP site shows no version while its
    // drive is not mounted: offer to mount it first, once per opening (the list
    // is built again after versions are deleted).
    hooks.mountDestination = [this](TDuvarelRec &rec) {
        if (m_job)
            return;
        WizardEngineUi ui(this);
        RestoreMountOffer(rec, true, &ui);
        m_job = std::make_unique<TDuvarelRec>(rec);
    };
    m_versionPaths = job ? RestoreVersions(m_opened, hooks) : QStringList{m_opened};
    for (const QString &path : std::as_const(m_versionPaths)) {
        platform::IniFile ini(path);
        m_versions->addItem(QStringLiteral("%1 %2 %3")
                                .arg(ini.readString(kRestoreSection, QStringLiteral("Destination")),
                                     QStringLiteral("<-"),
                                     ini.readString(kRestoreSection, QStringLiteral("Sources"))));
    }
    if (m_versions->count() > 0)
        m_versions->setCurrentRow(0);
}

void TRestoreWin::deleteSelectedVersions()
{
    const QList<QListWidgetItem *> selected = m_versions->selectedItems();
    for (QListWidgetItem *item : selected) {
        const QString path = m_versionPaths.value(m_versions->row(item));
        if (!path.isEmpty())
            RestoreInfoDelete(QFileInfo(path).absolutePath() + QLatin1Char('/'), m_opened);
    }
    buildVersions();
}

void TRestoreWin::showPage(int page)
{
    m_pages->setCurrentIndex(page);
    updateButtons();
}

void TRestoreWin::updateButtons()
{
    const int p = page();
    m_previous->setEnabled(!(p == 0 || (p == 1 && m_versionPaths.size() <= 1)));
    m_next->setText(p == 2 ? QStringLiteral("Restaurer") : QStringLiteral("Suivant>>"));
}

bool TRestoreWin::leaveVersions()
{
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
    TRestoreToken fresh;
    ReadRestoreToken(m_settings, fresh);
    fresh.restoreMode = m_token.restoreMode;
    fresh.constraint = m_token.constraint;
    m_token = fresh;
    m_listing = m_token.listingPath;
    m_folders->clear();
    StoredPathMap paths;
    const QStringList sources = shared::SplitList(m_token.sources, QLatin1Char('|'));
    for (const QString &source : sources) {
        if (source.isEmpty())
            continue;
        const QString mapped = paths.map(source);
        new QTreeWidgetItem(m_folders, {mapped, mapped});
    }
    m_registry->setVisible(m_token.restoreRegistry);
    QString from = m_token.backupFolder;
    if (m_token.compressed)
        from += QLatin1Char('/') + m_token.archiveName;
    m_header->setText(
        QStringLiteral("<b>Les éléments seront restaurés à partir de :</b> %1").arg(from.toHtmlEscaped()));
}

void TRestoreWin::setTarget(int row, const QString &folder)
{
    if (QTreeWidgetItem *item = m_folders->topLevelItem(row))
        item->setText(1, folder);
}

bool TRestoreWin::leaveFolders()
{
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
    if (!m_selectionFile.isEmpty())
        QFile::remove(m_selectionFile);
    m_selectionFile =
        platform::tempDir() + QFileInfo(ChangeFileExt(m_listing, QStringLiteral(".cache"))).fileName();
    QFile::remove(m_selectionFile);
    const QString saved = ChangeFileExt(m_settings, QStringLiteral(".cache"));
    if (QFileInfo(saved).isFile())
        QFile::copy(saved, m_selectionFile);
    const QString prefs = ChangeFileExt(m_settings, QStringLiteral(".svp"));
    if (QFileInfo(prefs).isFile()) {
        bool selective = false;
        ReadRestorePrefs(prefs, m_token, &selective);
        tokenToOptions(selective);
    }
    return true;
}

void TRestoreWin::tokenToOptions(bool selective)
{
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
    m_token.registryChosen = m_token.restoreRegistry && m_registry->isChecked();
}

bool TRestoreWin::runRestore()
{
    optionsToToken();
    if (m_selective->isChecked() && QFileInfo(m_selectionFile).isFile())
        m_token.listingPath = m_selectionFile;
    else
        m_token.listingPath = ChangeFileExt(m_listing, QStringLiteral(".RL4"));
    TRestoreFolderMap map;
    for (int i = 0; i < m_folders->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_folders->topLevelItem(i);
        map.add(withTrailingSlash(item->text(0)), withTrailingSlash(item->text(1)));
    }
    std::unique_ptr<RestoreUi> ui = makeRestoreUi ? makeRestoreUi() : std::make_unique<WidgetRestoreUi>(this);
    RestoreEngine engine(*ui);
    TRestoreResult result;
    TRestoreToken token = m_token;
    engine.restoreRun(token, map, result);
    const bool closeAfter = showReport ? showReport(result) : [&] {
        TRestoreReportForm report(result, this);
        report.exec();
        return report.closeWizard()->isChecked();
    }();
    if (closeAfter)
        accept();
    return true;
}

bool TRestoreWin::next()
{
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
    if (m_saved)
        return;
    m_saved = true;
    EngineUi::instance().showWait(12);
    if (!m_selectionFile.isEmpty() && QFileInfo(m_selectionFile).isFile()) {
        const QString saved =
            QFileInfo(m_settings).absolutePath() + QLatin1Char('/') + QFileInfo(m_selectionFile).fileName();
        const QStringList lines = RestoreListing::readLines(m_selectionFile);
        RestoreListing::writeLines(saved, lines);
        QFile::remove(m_selectionFile);
    }
    if (page() >= 1 && QFileInfo(m_settings).isFile()) {
        optionsToToken();
        WriteRestorePrefs(ChangeFileExt(m_settings, QStringLiteral(".svp")), m_token,
                          m_selective->isChecked());
    }
    EngineUi::instance().hideWait();
}

bool TRestoreWin::eventFilter(QObject *watched, QEvent *event)
{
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

// --- entry points
// ------------------------------------------------------------------------------

void ShowRestoreWizard(const QString &file)
{
    TRestoreWin wizard;
    wizard.open(file);
    wizard.exec();
}

void ShowCantRestoreWindow(const QString &file)
{
    (void)file;
    TCantRestoreForm form;
    form.exec();
}

void ShowDecryptWindow()
{
    TDecryptForm form;
    form.exec();
}

} // namespace sv::engine::forms
