/*
 * Edits the exclusion list stored in one file, the default path when none is given. The rows are
 * read lazily: on the first show, or by Add or OK if they come first. They are edited in a
 * two-column tree (path, description). OK writes them back whole through ExcludeList::save. A
 * failed save shows the error and leaves the window open with the edits kept. Cancel and the close
 * box discard the edits.
 */
#include "ExcludeForm.h"

#include "ColumnLayout.h"
#include "FormMessageBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sv::engine::forms {

TExcludeForm::TExcludeForm(const QString &file, QWidget *parent)
    : QDialog(parent), m_file(file.isEmpty() ? ExcludeList::defaultPath() : file)
{
    setObjectName(QStringLiteral("TExcludeForm"));
    setWindowTitle(QStringLiteral("Fichiers système exclus"));
    resize(560, 360);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListViewFiles"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("Chemin :"), QStringLiteral("Description :")});
    m_list->setRootIsDecorated(false);
    // Several rows can be selected and removed in one go.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    applyColumnRule(m_list);
    // A path keeps its both ends when its column is narrow; the whole of it is in the tooltip.
    m_list->setTextElideMode(Qt::ElideMiddle);

    m_add = new QPushButton(QStringLiteral("&Ajouter"), this);
    m_add->setObjectName(QStringLiteral("btnAdd"));
    m_remove = new QPushButton(QStringLiteral("&Supprimer"), this);
    m_remove->setObjectName(QStringLiteral("btnRemove"));
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("&Annuler"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    // The Delete key acts only while the list itself has focus.
    auto *deleteKey = new QShortcut(QKeySequence(Qt::Key_Delete), m_list);
    deleteKey->setContext(Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &TExcludeForm::handleRemoveClicked);
    connect(m_add, &QPushButton::clicked, this, &TExcludeForm::handleAddClicked);
    connect(m_remove, &QPushButton::clicked, this, &TExcludeForm::handleRemoveClicked);
    connect(m_ok, &QPushButton::clicked, this, &TExcludeForm::handleOkClicked);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TExcludeForm::execute(QWidget *parent)
{
    TExcludeForm form(QString(), parent);
    // The result is Accepted only after a successful save.
    return form.exec();
}

void TExcludeForm::showEvent(QShowEvent *event)
{
    // Loading happens once, so showing the window again keeps the edits instead of rereading the
    // file.
    if (!m_filled)
        fill();
    QDialog::showEvent(event);
}

void TExcludeForm::fill()
{
    m_filled = true;
    m_list->clear();
    // Rows keep the file's order and every entry becomes one row.
    const QList<ExcludeEntry> entries = ExcludeList::load(m_file);
    for (const ExcludeEntry &entry : entries)
        addRow(entry.path, entry.description);
    refitColumns(m_list);
}

QList<ExcludeEntry> TExcludeForm::rows() const
{
    QList<ExcludeEntry> entries;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_list->topLevelItem(i);
        // Rows are returned in display order with both columns as shown; duplicate paths are kept
        // as they are.
        entries.append(ExcludeEntry{item->text(0), item->text(1)});
    }
    return entries;
}

bool TExcludeForm::askText(const QString &prompt, QString *text)
{
    // The test hook, when set, replaces both input boxes.
    if (askInput)
        return askInput(prompt, text);
    bool ok = false;
    *text = QInputDialog::getText(this, QStringLiteral("Oskane Sarvio 4"), prompt, QLineEdit::Normal,
                                  QString(), &ok);
    return ok;
}

void TExcludeForm::handleAddClicked()
{
    // Loading first makes an early Add join the stored rows, so a later fill cannot wipe it.
    if (!m_filled)
        fill();
    QString path;
    if (!askText(QStringLiteral("Entrez l'adresse du fichier : "), &path))
        return;
    QString description;
    // Cancel at either prompt adds nothing, while an empty description is accepted.
    if (!askText(QStringLiteral("Entrez la description du fichier : "), &description))
        return;
    if (path.trimmed().isEmpty())
        return; // an empty key cannot be stored
    // The path is stored trimmed and the description as typed; "  C:\x  " becomes "C:\x".
    addRow(path.trimmed(), description);
}

void TExcludeForm::addRow(const QString &path, const QString &description)
{
    auto *item = new QTreeWidgetItem(m_list, {path, description});
    item->setToolTip(0, path);
    item->setToolTip(1, description);
}

void TExcludeForm::handleRemoveClicked()
{
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    // Deleting an item also removes it from the tree, and an empty selection does nothing.
    for (QTreeWidgetItem *item : selected)
        delete item;
}

void TExcludeForm::handleOkClicked()
{
    // Loading before saving keeps an OK pressed before the first show from writing an empty list
    // over the file.
    if (!m_filled)
        fill();
    QString error;
    if (!ExcludeList::save(m_file, rows(), &error)) {
        showMessageBox(this, QStringLiteral("Sarvio 4"),
                       QStringLiteral("Impossible d'enregistrer la liste d'exclusion :\n%1").arg(error),
                       MsgIcon::Error, MsgButtons::Ok);
        return;
    }
    // The dialog is accepted only after the file was written.
    accept();
}

} // namespace sv::engine::forms
