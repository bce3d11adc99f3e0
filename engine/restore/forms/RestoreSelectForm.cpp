#include "RestoreSelectForm.h"

#include "engine/core/EngineUi.h"
#include "engine/core/forms/ColumnLayout.h"
#include "engine/restore/RestoreInfo.h"
#include "shared/FastReg.h"
#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

namespace sv::engine::forms {

namespace {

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

const QString kKeepSelectionQuestion = QStringLiteral("Mémoriser la sélection pour la restauration ?");

} // namespace

TRestoreSelectForm::TRestoreSelectForm(const QString &listing, const QString &selectionFile, QWidget *parent)
    : QDialog(parent), m_selectionFile(selectionFile)
{
    setObjectName(QStringLiteral("TRestoreSelectForm"));
    setWindowTitle(QStringLiteral("Contrôle de la restauration"));
    auto *layout = new QVBoxLayout(this);
    m_model = new RestoreSelectModel(this);
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("lvFiles"));
    m_list->setRootIsDecorated(false);
    // A million lines scroll without measuring each one.
    m_list->setUniformRowHeights(true);
    m_list->setModel(m_model);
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
    // The lines stay in the listing file: the model reads those the list shows.
    m_model->load(listing, selectionFile);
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
    m_model->setShowDescriptions(load);
    if (!load && m_sortColumn == RestoreSelectModel::TypeColumn)
        sortClicked(-1);
    refitColumns(m_list);
}

void TRestoreSelectForm::loadIcons(bool load)
{
    m_model->setShowIcons(load);
    refitColumns(m_list);
}

void TRestoreSelectForm::sortClicked(int column)
{
    QHeaderView *header = m_list->header();
    if (column == RestoreSelectModel::TypeColumn && !m_descriptionsLoaded) {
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
    m_model->tickMatching(expression, fullPaths, tick);
}

void TRestoreSelectForm::done(int result)
{
    shared::writeSetting(shared::Setting::RstLoadIcons, m_loadIcons->isChecked());
    shared::writeSetting(shared::Setting::RstLoadDescription, m_loadDescriptions->isChecked());
    QDialog::done(result);
}

void TRestoreSelectForm::setAll(bool ticked)
{
    m_model->setAll(ticked);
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
    return m_model->save(m_selectionFile, error);
}

} // namespace sv::engine::forms
