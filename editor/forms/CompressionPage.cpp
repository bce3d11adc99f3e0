/*
 * Builds the compression page: the archive name, optional password protection with a confirmation
 * field and a cipher choice, the working-folder options and the store-only flag. loadFrom copies a
 * job's ZipOpt values into the widgets and storeInto writes them back, so the widgets are the only
 * state between the two calls. The one exception is m_loadedCipher, which carries the job's exact
 * cipher value across. checkLeave checks the passwords only while protection is ticked.
 * updateStates ties the password, confirmation and cipher rows to the protect box. A blank working
 * folder means defaultWorkingFolder(), both in the field and in what is stored.
 */
#include "editor/forms/CompressionPage.h"

#include "platform/TempFiles.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::editor::forms {

using shared::MessageBox;

namespace {

// Used for a new page and whenever a loaded job's name is blank or only whitespace.
const QString kDefaultArchiveName = QStringLiteral("Sauvegarde.zip");

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The object name lets findChild locate each widget by name; the widget is returned so that
// creation, naming and assignment fit on one line.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QCheckBox *check(const char *label, const char *name)
{
    return named(new QCheckBox(text(label)), name);
}

} // namespace

CompressionPage::CompressionPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("compressionPage"));

    auto *nameLabel = new QLabel(text("Nom de l'archive compressée :"));
    m_archiveName = named(new QLineEdit(kDefaultArchiveName), "archiveName");
    nameLabel->setBuddy(m_archiveName);

    m_protect = check("Protéger l'archive", "protectArchive");
    m_passwordLabel = new QLabel(text("Mot de passe :"));
    m_password = named(new QLineEdit, "archivePassword");
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordLabel->setBuddy(m_password);
    m_confirmLabel = new QLabel(text("Confirmation :"));
    m_confirm = named(new QLineEdit, "archiveConfirm");
    m_confirm->setEchoMode(QLineEdit::Password);
    m_confirmLabel->setBuddy(m_confirm);
    // The cipher of a protected archive. The traditional one is kept for the tools that know
    // nothing else; it falls to a known-plaintext attack in minutes.
    m_cipherLabel = new QLabel(text("Chiffrement :"));
    m_cipher = named(new QComboBox, "archiveCipher");
    // Each item's data holds the enum value as an int, which storeInto reads back through
    // currentData. loadFrom selects by index, so the two items must stay in this order.
    m_cipher->addItem(text("Standard ZIP (compatible)"), int(shared::ZipEncryptionTraditional));
    m_cipher->addItem(text("AES-256 (recommandé)"), int(shared::ZipEncryptionAes256));
    // A new job starts on the AES entry; loadFrom overrides this.
    m_cipher->setCurrentIndex(1);
    m_cipherLabel->setBuddy(m_cipher);

    m_inPlace = check("Travailler directement sur le support de sauvegarde", "inPlace");
    m_inPlace->setChecked(true);
    auto *folderLabel = new QLabel(text("Répertoire temporaire de travail :"));
    m_workingFolder = named(new QLineEdit(defaultWorkingFolder()), "workingFolder");
    folderLabel->setBuddy(m_workingFolder);
    m_browse = named(new QPushButton(QStringLiteral("...")), "browseWorkingFolder");
    // The width of four dots plus 16 pixels keeps the "..." button narrow while leaving room for
    // its label.
    m_browse->setFixedWidth(m_browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);

    m_justStore = check("Ne pas compresser, juste créer une archive", "justStore");
    // Real-time compression is a stored option that the page does not offer: it is only carried
    // from the job file back into it.
    m_realTime = check("Compression en temps réel", "realTime");
    // Hidden, yet its checked state still goes from loadFrom to storeInto unchanged.
    m_realTime->setVisible(false);

    auto *passwords = new QGridLayout;
    // The 24-pixel left margin indents the password rows under the protect box they depend on.
    passwords->setContentsMargins(24, 0, 0, 0);
    passwords->addWidget(m_passwordLabel, 0, 0);
    passwords->addWidget(m_password, 0, 1);
    passwords->addWidget(m_confirmLabel, 1, 0);
    passwords->addWidget(m_confirm, 1, 1);
    passwords->addWidget(m_cipherLabel, 2, 0);
    passwords->addWidget(m_cipher, 2, 1);

    auto *folderRow = new QHBoxLayout;
    // Stretch factor 1 gives the spare row width to the folder field, not the button.
    folderRow->addWidget(m_workingFolder, 1);
    folderRow->addWidget(m_browse);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel);
    layout->addWidget(m_archiveName);
    layout->addSpacing(8);
    layout->addWidget(m_protect);
    layout->addLayout(passwords);
    layout->addSpacing(8);
    layout->addWidget(m_inPlace);
    layout->addWidget(folderLabel);
    layout->addLayout(folderRow);
    layout->addSpacing(8);
    layout->addWidget(m_justStore);
    layout->addWidget(m_realTime);
    layout->addStretch(1);

    connect(m_protect, &QCheckBox::toggled, this, &CompressionPage::updateStates);
    // editingFinished fires on Enter or on focus loss, so a field emptied by the user shows the
    // default again.
    connect(m_workingFolder, &QLineEdit::editingFinished, this, &CompressionPage::fillBlankWorkingFolder);
    connect(m_browse, &QPushButton::clicked, this, &CompressionPage::browseWorkingFolder);
    // Needed because setChecked does not emit toggled when the state does not change, so the
    // initial rows would not be synced otherwise.
    updateStates();
}

QString CompressionPage::defaultWorkingFolder()
{
    // The result ends with '/', like the folders browseWorkingFolder writes into the field.
    return platform::tempDir() + QStringLiteral("SvTemp/");
}

void CompressionPage::loadFrom(const shared::JobFile &job)
{
    const shared::ZipOpt &zip = job.zipOpt;
    // A name that is not blank is kept exactly as stored, surrounding spaces included.
    m_archiveName->setText(zip.ZFileName.trimmed().isEmpty() ? kDefaultArchiveName : zip.ZFileName);
    m_protect->setChecked(zip.ZProtect);
    // Both fields hold the stored password, so that an unchanged job passes the check and keeps it.
    m_password->setText(zip.ZPwd);
    m_confirm->setText(zip.ZPwd);
    m_loadedCipher = zip.ZEncryption;
    // Every value other than Traditional selects the AES entry, unknown ones included. The exact
    // value survives in m_loadedCipher.
    m_cipher->setCurrentIndex(zip.ZEncryption == shared::ZipEncryptionTraditional ? 0 : 1);
    m_inPlace->setChecked(zip.ZInPlaceProceed);
    m_workingFolder->setText(zip.ZTempPath);
    // A blank stored path is shown as the default folder.
    fillBlankWorkingFolder();
    m_justStore->setChecked(zip.ZJustStore);
    m_realTime->setChecked(zip.ZRTCompress);
    // Needed for the same reason as in the constructor: if the protect state is unchanged,
    // setChecked emits no toggled.
    updateStates();
}

void CompressionPage::storeInto(shared::JobFile &job) const
{
    shared::ZipOpt &zip = job.zipOpt;
    // Stored as typed. Unlike loadFrom, a blank name is not replaced by the default here.
    zip.ZFileName = m_archiveName->text();
    zip.ZProtect = m_protect->isChecked();
    // The password is stored even when protection is off.
    zip.ZPwd = m_password->text();
    // A value the list does not name (written by a later version) stays while its entry stands.
    const int chosen = m_cipher->currentData().toInt();
    // Example: a job loaded with a non-traditional value X keeps X while the AES entry stays
    // selected, because neither side is Traditional. Picking "Standard ZIP" makes the kinds
    // differ, so Traditional is stored instead.
    const bool sameKind =
        (chosen == shared::ZipEncryptionTraditional) == (m_loadedCipher == shared::ZipEncryptionTraditional);
    zip.ZEncryption = sameKind ? m_loadedCipher : chosen;
    zip.ZInPlaceProceed = m_inPlace->isChecked();
    // Goes through workingFolder(), so a blank field is stored as the default path.
    zip.ZTempPath = workingFolder();
    zip.ZJustStore = m_justStore->isChecked();
    zip.ZRTCompress = m_realTime->isChecked();
}

bool CompressionPage::checkLeave()
{
    // An unprotected archive is never checked, whatever the fields hold.
    if (!m_protect->isChecked())
        return true;
    // A field of spaces alone counts as empty.
    if (m_password->text().trimmed().isEmpty() || m_confirm->text().trimmed().isEmpty()) {
        MessageBox::critical(this, text("Vous devez entrer un mot de passe !"));
        m_password->setFocus();
        return false;
    }
    // Compared untrimmed, so a trailing space makes the two passwords differ.
    if (m_password->text() != m_confirm->text()) {
        MessageBox::critical(this, text("Les mots de passe doivent être identiques.\r\nRecommencez."));
        // Both fields are cleared so that neither mismatched value remains and both must be
        // retyped.
        m_password->clear();
        m_confirm->clear();
        m_password->setFocus();
        return false;
    }
    return true;
}

QString CompressionPage::archiveName() const
{
    return m_archiveName->text();
}

bool CompressionPage::isProtected() const
{
    return m_protect->isChecked();
}

QString CompressionPage::workingFolder() const
{
    const QString folder = m_workingFolder->text();
    // A folder that is not blank is returned exactly as typed, untrimmed.
    return folder.trimmed().isEmpty() ? defaultWorkingFolder() : folder;
}

void CompressionPage::updateStates()
{
    const bool on = m_protect->isChecked();
    m_passwordLabel->setEnabled(on);
    m_password->setEnabled(on);
    m_confirmLabel->setEnabled(on);
    m_confirm->setEnabled(on);
    m_cipherLabel->setEnabled(on);
    m_cipher->setEnabled(on);
}

void CompressionPage::fillBlankWorkingFolder()
{
    // Whitespace alone also counts as blank.
    if (m_workingFolder->text().trimmed().isEmpty())
        m_workingFolder->setText(defaultWorkingFolder());
}

void CompressionPage::browseWorkingFolder()
{
    const QString folder =
        shared::BrowseForFolder(text("Sélectionnez un dossier temporaire"), workingFolder(), this);
    // An empty result means the folder dialog was cancelled; the field is left untouched.
    if (folder.isEmpty())
        return;
    // A trailing '/' is added when missing so that every chosen folder has the same form as the
    // default.
    m_workingFolder->setText(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

} // namespace sv::editor::forms
