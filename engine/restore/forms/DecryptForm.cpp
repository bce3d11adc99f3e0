/*
 * Builds the manual decryption dialog and runs the decryption on request. Two radio buttons choose
 * between a single file path with a browse button and a folder list with add, remove and
 * manual-entry buttons, and updateModes enables only the side that applies. decrypt reads the
 * folder list, checks the input through ValidateManualDecrypt, expands it to files with
 * ManualDecryptFiles and hands these to ManualDecrypt while the progress panel shows. The work
 * runs on the GUI thread, so the progress callback pumps events itself to keep the window
 * repainting.
 */
#include "DecryptForm.h"

#include "engine/core/Sounds.h"
#include "engine/restore/ManualDecrypt.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/StxWizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace sv::engine::forms {

TDecryptForm::TDecryptForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TDecryptForm"));
    setWindowTitle(QStringLiteral("Décryptage manuel"));
    // The band spans the window edge to edge; the controls keep the usual
    // margins below it.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(shared::makeDialogHeader(
        this, QStringLiteral("Décryptage manuel"),
        QStringLiteral("Décryptez des fichiers ou des dossiers cryptés par une sauvegarde.")));
    auto *layout = new QVBoxLayout;
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    layout->setContentsMargins(margin, margin, margin, margin);
    // Stretch factor 1 gives the inner layout all extra height, so the header band keeps its own
    // height when the window grows.
    outer->addLayout(layout, 1);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Mot de passe de décryptage :"), this), 0, 0);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("edPassword"));
    // Both password texts go unchanged to ValidateManualDecrypt in decrypt, which decides whether
    // they are acceptable.
    m_password->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_password, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Confirmation : "), this), 1, 0);
    m_confirmation = new QLineEdit(this);
    m_confirmation->setObjectName(QStringLiteral("edConfirmation"));
    m_confirmation->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_confirmation, 1, 1);
    layout->addLayout(grid);

    m_fileMode = new QRadioButton(QStringLiteral("Décrypter un fichier :"), this);
    m_fileMode->setObjectName(QStringLiteral("rbFile"));
    // The two radio buttons share the dialog as parent and are therefore mutually exclusive:
    // checking the folder button unchecks this one.
    m_fileMode->setChecked(true);
    layout->addWidget(m_fileMode);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Chemin : "), this));
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("lbePath"));
    fileRow->addWidget(m_path, 1);
    m_browse = new QPushButton(QStringLiteral("..."), this);
    fileRow->addWidget(m_browse);
    layout->addLayout(fileRow);

    m_folderMode = new QRadioButton(QStringLiteral("Décrypter des dossiers :"), this);
    m_folderMode->setObjectName(QStringLiteral("rbFolders"));
    layout->addWidget(m_folderMode);
    auto *folderRow = new QHBoxLayout;
    m_folders = new QListWidget(this);
    m_folders->setObjectName(QStringLiteral("lbFolders"));
    folderRow->addWidget(m_folders, 1);
    auto *folderButtons = new QVBoxLayout;
    m_add = new QPushButton(QStringLiteral("+"), this);
    m_remove = new QPushButton(QStringLiteral("-"), this);
    m_manual = new QPushButton(QStringLiteral("Ajout manuel"), this);
    folderButtons->addWidget(m_add);
    folderButtons->addWidget(m_remove);
    folderButtons->addWidget(m_manual);
    folderButtons->addStretch();
    folderRow->addLayout(folderButtons);
    layout->addLayout(folderRow);
    m_subfolders = new QCheckBox(QStringLiteral("Traiter les sous-dossiers"), this);
    m_subfolders->setObjectName(QStringLiteral("cbSubfolders"));
    m_subfolders->setChecked(true);
    layout->addWidget(m_subfolders);

    m_panel = new QWidget(this);
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->addWidget(new QLabel(QStringLiteral("Le décryptage des éléments est en cours..."), m_panel));
    m_bar = new QProgressBar(m_panel);
    panelLayout->addWidget(m_bar);
    // The panel stays hidden until decrypt starts and is hidden again once ManualDecrypt returns.
    m_panel->hide();
    layout->addWidget(m_panel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_decrypt = new QPushButton(QStringLiteral("&Décrypter"), this);
    m_decrypt->setObjectName(QStringLiteral("btDecrypt"));
    auto *cancel = new QPushButton(QStringLiteral("&Annuler"), this);
    // Enter after typing the passwords decrypts; it must not open the file browser.
    for (QPushButton *button : {m_browse, m_add, m_remove, m_manual, cancel})
        button->setAutoDefault(false);
    m_decrypt->setDefault(true);
    buttons->addWidget(m_decrypt);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // One connection is enough: when the user switches modes, this button's checked state flips
    // either way, so toggled fires on both switches.
    connect(m_fileMode, &QRadioButton::toggled, this, [this] { updateModes(); });
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QString(), m_path->text(), QStringLiteral("Tous (*)"));
        if (!file.isEmpty())
            m_path->setText(file);
    });
    connect(m_add, &QPushButton::clicked, this, [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Ajouter un dossier : "));
        if (!folder.isEmpty())
            addFolder(folder);
    });
    connect(m_manual, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString folder = QInputDialog::getText(this, QStringLiteral("Sarvio 4"),
                                                     QStringLiteral("Entrez le répertoire à ajouter :"),
                                                     QLineEdit::Normal, QString(), &ok);
        // ok is false when the input box is cancelled, and an empty entry is dropped; any other
        // text is added as typed, with no check that the folder exists.
        if (ok && !folder.isEmpty())
            addFolder(folder);
    });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeSelected(); });
    connect(m_decrypt, &QPushButton::clicked, this, [this] { decrypt(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Called by hand because setChecked(true) ran before the toggled connection existed, so no
    // signal has refreshed the enabled states yet.
    updateModes();
}

void TDecryptForm::addFolder(const QString &folder)
{
    // Entries are not checked for duplicates; the same folder can appear twice in the list.
    m_folders->addItem(folder);
}

void TDecryptForm::removeSelected()
{
    // Deleting the item removes it from the list widget; with no current item the pointer is null
    // and the delete does nothing.
    delete m_folders->currentItem();
}

void TDecryptForm::keyPressEvent(QKeyEvent *event)
{
    // Delete removes a folder only while the list has focus, so the key keeps its editing meaning
    // in the line edits; all other keys go to QDialog, which handles Enter and Escape.
    if (event->key() == Qt::Key_Delete && m_folders->hasFocus()) {
        removeSelected();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDecryptForm::updateModes()
{
    const bool file = m_fileMode->isChecked();
    m_path->setEnabled(file);
    m_browse->setEnabled(file);
    m_folders->setEnabled(!file);
    m_add->setEnabled(!file);
    m_remove->setEnabled(!file);
    m_manual->setEnabled(!file);
    m_subfolders->setEnabled(!file);
}

void TDecryptForm::decrypt()
{
    QStringList folders;
    // The list is read in both modes; the mode travels with it to the validator and to
    // ManualDecryptFiles.
    for (int i = 0; i < m_folders->count(); ++i)
        folders << m_folders->item(i)->text();
    const bool fileMode = m_fileMode->isChecked();
    const QString error =
        ValidateManualDecrypt(m_password->text(), m_confirmation->text(), fileMode, m_path->text(), folders);
    // A non-empty string from the validator refuses the input before anything is decrypted or
    // shown.
    if (!error.isEmpty()) {
        shared::MessageBox::critical(this, error);
        return;
    }
    // The override cursor pushed here is popped by restoreOverrideCursor below; no return lies
    // between them.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_panel->show();
    m_bar->setValue(0);
    const QStringList files =
        ManualDecryptFiles(fileMode, m_path->text(), folders, m_subfolders->isChecked());
    QElapsedTimer pump;
    pump.start();
    // processEvents runs only once more than 300 ms have passed since the last pump: a call at 310
    // ms repaints and restarts the timer, while calls before that only set the bar value. The
    // callback always returns true.
    const QString failure = ManualDecrypt(files, m_password->text(), [this, &pump](int percent) {
        m_bar->setValue(percent);
        if (pump.elapsed() > 300) {
            QApplication::processEvents();
            pump.restart();
        }
        return true;
    });
    QApplication::restoreOverrideCursor();
    m_panel->hide();
    if (!failure.isEmpty())
        shared::MessageBox::critical(this, failure);
    PlaySound(SoundKind::EndOk);
    shared::MessageBox::information(this, QStringLiteral("Le décryptage est terminé."));
}

} // namespace sv::engine::forms
