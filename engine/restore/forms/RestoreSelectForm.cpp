#include "RestoreSelectForm.h"

#include "engine/core/EngineUi.h"
#include "engine/core/forms/ColumnLayout.h"
#include "engine/restore/RestoreInfo.h"
#include "shared/FastReg.h"
#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sv::engine::forms {

namespace {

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

const QString kKeepSelectionQuestion = QStringLiteral("Mémoriser la sélection pour la restauration ?");

} // namespace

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
    applyColumnRule(m_list);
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
    EngineUi::instance().showWait(WaitKind::LoadRestoreFiles);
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
    // Enter validates the ticks; the other buttons act only when clicked or tabbed to.
    for (QPushButton *button : {all, none, special, cancel})
        button->setAutoDefault(false);
    ok->setDefault(true);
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
    // Wide enough for a source path and its destination side by side on a
    // small screen; never past the screen the window opens on.
    QSize size(900, 560);
    if (const QScreen *screen = this->screen())
        size = size.boundedTo(screen->availableSize());
    resize(size);
}

void TRestoreSelectForm::loadDescriptions(bool load)
{
    m_descriptionsLoaded = load;
    if (!load) {
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            m_list->topLevelItem(i)->setText(TypeColumn, QString());
        if (m_sortColumn == TypeColumn)
            sortClicked(-1);
        refitColumns(m_list);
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
    refitColumns(m_list);
}

void TRestoreSelectForm::loadIcons(bool load)
{
    if (!load) {
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            m_list->topLevelItem(i)->setIcon(SourceColumn, QIcon());
        refitColumns(m_list);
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
    refitColumns(m_list);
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

} // namespace sv::engine::forms
