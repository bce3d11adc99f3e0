/*
 * Lets the user pick one target folder from a single-selection folder tree without check boxes,
 * type one, or create a folder under the selection. The outcome is kept in m_result and
 * m_cancelled, set by accept, reject and addManually; callers read result() and wasCancelled()
 * after exec(). Across these paths wasCancelled() is true exactly when result() is empty.
 * createFolder keeps the dialog open: it makes the folder on disk, refreshes and expands the
 * selected branch, and selects the first new folder so that a following "OK" takes it.
 */
#include "TargetChooserForm.h"

#include "FolderTreeView.h"
#include "editor/forms/SourceChooserForm.h"
#include "engine/core/FileAttributes.h"
#include "platform/FileNames.h"
#include "platform/KnownFolders.h"
#include "shared/widgets/MessageBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <cerrno>
#include <sys/stat.h>

namespace sv::editor::forms {

namespace FileAttributes = engine::FileAttributes;

TargetChooserForm::TargetChooserForm(QWidget *parent)
    : TargetChooserForm(FolderTreeModel::systemRoots(), parent)
{}

TargetChooserForm::TargetChooserForm(const QList<FolderRoot> &roots, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TargetChooserForm"));
    setWindowTitle(QStringLiteral("Sélection du dossier cible"));
    resize(460, 520);

    m_model = new FolderTreeModel(this);
    // Unlike the source chooser the model is not checkable: the choice is the tree's current item.
    m_model->setRoots(roots);

    m_tree = makeFolderTreeView(m_model, this);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);

    m_showHidden = makeShowHiddenBox(m_model, this);

    m_manual = new QPushButton(QStringLiteral("Ajout &manuel..."), this);
    m_manual->setObjectName(QStringLiteral("manualButton"));
    m_create = new QPushButton(QStringLiteral("&Créer dossier"), this);
    m_create->setObjectName(QStringLiteral("createButton"));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Annuler"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_manual, &QPushButton::clicked, this, &TargetChooserForm::addManually);
    connect(m_create, &QPushButton::clicked, this, &TargetChooserForm::createFolder);
    connect(m_ok, &QPushButton::clicked, this, &TargetChooserForm::accept);
    connect(m_cancel, &QPushButton::clicked, this, &TargetChooserForm::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_manual);
    buttons->addWidget(m_create);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addWidget(m_showHidden);
    layout->addLayout(buttons);
}

QString TargetChooserForm::defaultCreationFolder()
{
    return platform::xdgUserDir(QStringLiteral("DESKTOP"), QStringLiteral("Desktop"));
}

void TargetChooserForm::accept()
{
    m_result = m_model->pathOf(m_tree->currentIndex());
    // No folder selected: nothing is chosen, and the wizard keeps the target it has rather than
    // losing it to an empty (dynamic) one.
    m_cancelled = m_result.isEmpty();
    // The dialog is accepted even with no folder, so exec() returns Accepted; callers must look at
    // wasCancelled(), not at the exec result.
    QDialog::accept();
}

void TargetChooserForm::reject()
{
    // Reached by "Annuler" and by every other rejection, such as Escape or closing the window.
    m_cancelled = true;
    m_result.clear();
    QDialog::reject();
}

void TargetChooserForm::addManually()
{
    QString text;
    if (!askFolderText(this, QStringLiteral("Entrez un répertoire :"),
                       QStringLiteral("Entrez un répertoire cible :"), &text))
        return;
    if (text.trimmed().isEmpty())
        return;
    // The typed text is taken as it is, untrimmed and without checking that the folder exists.
    m_result = text;
    m_cancelled = false;
    QDialog::accept();
}

// Example: "/home/u" selected and "/a/b/" typed: the name becomes "a/b", the path "/home/u/a/b",
// makePath creates both levels, and "/home/u/a" is then selected in the tree.
void TargetChooserForm::createFolder()
{
    const QModelIndex selected = m_tree->currentIndex();
    const QString base = selected.isValid() ? m_model->pathOf(selected) : defaultCreationFolder();
    QString name;
    if (!askFolderText(this, QStringLiteral("Créer dossier"),
                       QStringLiteral("Entrez le répertoire à créer :"), &name))
        return;
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    // Slashes are stripped before the blank check, so "///" is refused too; spaces inside the name
    // are kept.
    if (name.trimmed().isEmpty())
        return;
    const QString path = base.endsWith(QLatin1Char('/')) ? base + name : base + QLatin1Char('/') + name;
    const QByteArray native = FileAttributes::nativePath(path);
    struct stat s;
    if (::stat(native.constData(), &s) == 0) {
        // Saying "made" of a folder that was there would be a lie; a file of that name is no folder.
        shared::MessageBox::critical(
            this, QStringLiteral("Le dossier \"%1\" existe déjà.").arg(platform::displayFileName(path)));
        return;
    }
    if (!FileAttributes::makePath(native)) {
        // errno is read at once, before the message box's calls can change it.
        const int error = errno;
        shared::MessageBox::critical(
            this, QStringLiteral("Impossible de créer le dossier \"%1\" : %2")
                      .arg(platform::displayFileName(path), FileAttributes::systemErrorText(error)));
        return;
    }
    // With nothing selected the folder is made on the desktop, the tree is not refreshed and no
    // item is selected.
    if (selected.isValid()) {
        m_model->refresh(selected);
        m_tree->expand(selected);
        // The new folder (or the first one made on its way) is selected: "OK" takes it.
        const QString first = name.section(QLatin1Char('/'), 0, 0);
        const QString firstPath =
            base.endsWith(QLatin1Char('/')) ? base + first : base + QLatin1Char('/') + first;
        const QModelIndex made = m_model->childByPath(selected, firstPath);
        if (made.isValid())
            m_tree->setCurrentIndex(made);
    }
    // Shown after the tree is updated; the dialog stays open for "OK" or a further creation.
    shared::MessageBox::information(
        this, QStringLiteral("Le dossier \"%1\" a été crée.").arg(platform::displayFileName(path)));
}

} // namespace sv::editor::forms
