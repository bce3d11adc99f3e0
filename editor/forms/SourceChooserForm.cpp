/*
 * Lets the user tick folders in a checkable folder tree, or type one, and merges them into the
 * source list given by setSourceList; sourceList() hands the merged list back. accept() reads the
 * model's checked paths and, in single-source mode with more than one ticked, offers to keep only
 * the first. Every addition goes through listHolds, so a folder already listed, by its exact text
 * or by a case variant that resolves to the same folder on disk, is not added twice. Listed
 * entries keep their place; the list is only emptied when "OK" is pressed with nothing ticked.
 */
#include "SourceChooserForm.h"

#include "FolderTreeView.h"
#include "engine/core/FileAttributes.h"
#include "shared/widgets/MessageBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <sys/stat.h>

namespace sv::editor::forms {

namespace FileAttributes = engine::FileAttributes;

namespace {

const QString kOnlyOneSource =
    QStringLiteral("Le mode de copie choisi n'autorise qu'un seul répertoire source. \r\nSouhaitez vous "
                   "prendre uniquement le premier répertoire coché \r\nde l'arborescence ?");

// Drops every trailing slash but keeps a lone "/", so the root still compares as itself:
// "/home/a//" becomes "/home/a".
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

// A QInputDialog instance is used so the button texts can be set. `text` must not be null, and it
// is written only when the box is accepted, so a cancel leaves the caller's string as it was.
bool askFolderText(QWidget *parent, const QString &title, const QString &prompt, QString *text)
{
    QInputDialog box(parent);
    box.setObjectName(QStringLiteral("folderInput"));
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    box.setInputMode(QInputDialog::TextInput);
    box.setOkButtonText(QStringLiteral("OK"));
    box.setCancelButtonText(QStringLiteral("Annuler"));
    box.setMinimumWidth(420);
    if (box.exec() != QDialog::Accepted)
        return false;
    *text = box.textValue();
    return true;
}

SourceChooserForm::SourceChooserForm(QWidget *parent)
    : SourceChooserForm(FolderTreeModel::systemRoots(), parent)
{}

SourceChooserForm::SourceChooserForm(const QList<FolderRoot> &roots, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SourceChooserForm"));
    setWindowTitle(QStringLiteral("Sélection de dossier(s) source(s)"));
    resize(460, 520);

    m_model = new FolderTreeModel(this);
    m_model->setCheckable(true);
    m_model->setRoots(roots);

    m_tree = makeFolderTreeView(m_model, this);

    m_showHidden = makeShowHiddenBox(m_model, this);

    m_manual = new QPushButton(QStringLiteral("Ajout manuel..."), this);
    m_manual->setObjectName(QStringLiteral("manualButton"));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Annuler"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_manual, &QPushButton::clicked, this, &SourceChooserForm::addManually);
    connect(m_ok, &QPushButton::clicked, this, &SourceChooserForm::accept);
    connect(m_cancel, &QPushButton::clicked, this, &SourceChooserForm::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_manual);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addWidget(m_showHidden);
    layout->addLayout(buttons);
}

bool SourceChooserForm::listHolds(const QStringList &list, const QString &folder)
{
    // Both sides lose their trailing slashes before comparing, so "/data/" and "/data" count as
    // the same entry.
    const QString wanted = withoutTrailingSlash(folder);
    struct stat wantedStat;
    // Caches the stat of `folder`: it is run at most once, and only when some item matches it
    // without regard to case; 1 means the stat worked, 0 that it failed.
    int wantedState = -1; // not asked yet
    for (const QString &item : list) {
        const QString held = withoutTrailingSlash(item);
        if (held == wanted)
            return true;
        if (held.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        // On Linux two names that differ in case are usually two folders: only one folder
        // reached by both (a FAT or SMB volume, a link) counts as held.
        if (wantedState < 0)
            wantedState = ::stat(FileAttributes::nativePath(wanted).constData(), &wantedStat) == 0 ? 1 : 0;
        // Example: "/mnt/usb/Photos" held and "/mnt/usb/photos/" asked on a FAT volume: both stat
        // to the same device and inode, so true. If either stat fails, this item is no match and
        // the loop goes on.
        struct stat heldStat;
        if (wantedState == 1 && ::stat(FileAttributes::nativePath(held).constData(), &heldStat) == 0 &&
            heldStat.st_dev == wantedStat.st_dev && heldStat.st_ino == wantedStat.st_ino)
            return true;
    }
    return false;
}

// "OK" with no box ticked still accepts, but empties the whole list, so the caller's sources are
// replaced by an empty list.
void SourceChooserForm::accept()
{
    const QStringList checked = m_model->checkedPaths();
    if (checked.isEmpty()) {
        m_sources.clear();
        QDialog::accept();
        return;
    }
    // Cancelling the warning returns without closing, so the user can untick folders. On "OK" only
    // the first path in the model's order is merged.
    if (m_singleOnly && checked.size() > 1) {
        if (shared::MessageBox::warning(this, kOnlyOneSource, QMessageBox::Ok | QMessageBox::Cancel) !=
            QMessageBox::Ok)
            return;
        if (!listHolds(m_sources, checked.first()))
            m_sources << checked.first();
        QDialog::accept();
        return;
    }
    // Ticked folders are appended after the entries already held, in the order checkedPaths()
    // gives them.
    for (const QString &folder : checked) {
        if (!listHolds(m_sources, folder))
            m_sources << folder;
    }
    QDialog::accept();
}

// Closes through QDialog::accept, not the override: boxes ticked in the tree are not merged, and
// single-source mode is not checked. The text is stored as typed, untrimmed.
void SourceChooserForm::addManually()
{
    QString text;
    if (!askFolderText(this, QStringLiteral("Entrez un répertoire :"),
                       QStringLiteral("Entrez un répertoire à sauvegarder :"), &text))
        return;
    // A blank text names no folder: the chooser stays open.
    if (text.trimmed().isEmpty())
        return;
    if (!listHolds(m_sources, text))
        m_sources << text;
    QDialog::accept();
}

} // namespace sv::editor::forms
