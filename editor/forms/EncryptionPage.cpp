/*
 * Provides the wizard page that sets a job's encryption method and password, or has the password
 * asked at copy time. `loadFrom` copies the job's `EncryptOpt` into the widgets and remembers the
 * method and `Use` flag it found. `storeInto` writes the widgets back, and `checkLeave` validates
 * the two password fields before the wizard moves on. `setEncryptionOn` is called from outside the
 * page; it, the method combo and the ask box all end in `updateStates`, which sets every enabled
 * state and the method-change note from the members.
 */
#include "editor/forms/EncryptionPage.h"

#include "shared/widgets/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace sv::editor::forms {

using shared::JobFile;
using shared::MessageBox;

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds a masked field with its object name; the password and its confirmation both use it.
QLineEdit *passwordEdit(const char *name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

EncryptionPage::EncryptionPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("encryptionPage"));

    m_passwordLabel = new QLabel(text("Mot de passe : "));
    m_password = passwordEdit("encryptPassword");
    m_passwordLabel->setBuddy(m_password);
    m_confirmLabel = new QLabel(text("Confirmation :"));
    m_confirm = passwordEdit("encryptConfirm");
    m_confirmLabel->setBuddy(m_confirm);
    m_ask = new QCheckBox(text("Demander le mot de passe lors de la copie"));
    m_ask->setObjectName(QStringLiteral("askPassword"));

    m_methodLabel = new QLabel(text("Méthode :"));
    m_method = new QComboBox;
    m_method->setObjectName(QStringLiteral("encryptMethod"));
    // Each item carries the stored method value as its data, so `loadFrom` and `storeInto` go
    // through `findData`/`currentData` rather than the row.
    m_method->addItem(text("Compatible Sarvio 4"), shared::EncryptMethodOriginal);
    m_method->addItem(text("Renforcée (recommandée)"), shared::EncryptMethodStrong);
    // Row 1 is the strong method, so a page that is never loaded offers the recommended method.
    m_method->setCurrentIndex(1);
    m_methodLabel->setBuddy(m_method);
    m_methodNote = new QLabel(text("La méthode a changé : la prochaine copie copiera de nouveau tous les "
                                   "fichiers de la sauvegarde et les cryptera avec cette méthode."));
    m_methodNote->setObjectName(QStringLiteral("methodChangeNote"));
    m_methodNote->setWordWrap(true);
    // Hidden until `updateStates` finds a changed method on a job that already encrypts.
    m_methodNote->hide();

    auto *grid = new QGridLayout;
    grid->addWidget(m_methodLabel, 0, 0);
    grid->addWidget(m_method, 0, 1);
    grid->addWidget(m_methodNote, 1, 1);
    grid->addWidget(m_passwordLabel, 2, 0);
    grid->addWidget(m_password, 2, 1);
    grid->addWidget(m_confirmLabel, 3, 0);
    grid->addWidget(m_confirm, 3, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addWidget(m_ask);
    layout->addStretch(1);

    setTabOrder(m_method, m_password);
    setTabOrder(m_password, m_confirm);
    setTabOrder(m_confirm, m_ask);

    connect(m_ask, &QCheckBox::toggled, this, &EncryptionPage::updateStates);
    connect(m_method, &QComboBox::currentIndexChanged, this, &EncryptionPage::updateStates);
    // `m_encryptionOn` starts false, so every control stays disabled until
    // `setEncryptionOn(true)`.
    updateStates();
}

void EncryptionPage::loadFrom(const JobFile &job)
{
    const shared::EncryptOpt &encrypt = job.encryptOpt;
    // A job keeps its method until the user picks another (any stored value but the strong one is
    // the original cipher).
    m_loadedMethod = encrypt.Method == shared::EncryptMethodStrong ? shared::EncryptMethodStrong
                                                                   : shared::EncryptMethodOriginal;
    m_loadedUse = encrypt.Use;
    // `m_loadedMethod` holds one of the two item values, so `findData` always finds a row.
    m_method->setCurrentIndex(m_method->findData(m_loadedMethod));
    m_ask->setChecked(encrypt.Ask);
    // The stored password fills both fields: saving the job unchanged keeps it, and its digest.
    m_password->setText(encrypt.Key);
    m_confirm->setText(encrypt.Key);
    // The signals from `setChecked` and `setCurrentIndex` fire only when a value changes, so this
    // call covers a load that changes nothing.
    updateStates();
}

void EncryptionPage::storeInto(JobFile &job) const
{
    shared::EncryptOpt &encrypt = job.encryptOpt;
    encrypt.Method = m_method->currentData().toInt();
    encrypt.Ask = m_ask->isChecked();
    // The typed key is stored even when the password is asked at copy time; when the branch below
    // is skipped, `Hash` keeps whatever the record already held.
    encrypt.Key = m_password->text();
    // The digest travels with the stored password; a password asked at copy time has none here.
    // The strong method keeps an Argon2id verifier instead, made when the job is saved.
    if (!encrypt.Ask && encrypt.Method != shared::EncryptMethodStrong)
        encrypt.Hash = JobFile::passwordDigest(encrypt.Key);
}

bool EncryptionPage::checkLeave()
{
    // With the password asked at copy time, the empty fields are not checked.
    if (m_ask->isChecked())
        return true;
    // The empty test trims, so "   " is refused, but the comparison below is exact: "abc" against
    // "abc " fails as different.
    if (m_password->text().trimmed().isEmpty() || m_confirm->text().trimmed().isEmpty()) {
        MessageBox::critical(this, text("Les mots de passe ne peuvent être vides !"));
        m_password->setFocus();
        return false;
    }
    if (m_password->text() != m_confirm->text()) {
        MessageBox::critical(this, text("Les mots de passe doivent être identiques.\r\nRecommencez."));
        // Both fields are cleared so that both are typed again rather than corrected one against
        // the other.
        m_password->clear();
        m_confirm->clear();
        m_password->setFocus();
        return false;
    }
    return true;
}

void EncryptionPage::setEncryptionOn(bool on)
{
    m_encryptionOn = on;
    updateStates();
}

void EncryptionPage::updateStates()
{
    m_methodLabel->setEnabled(m_encryptionOn);
    m_method->setEnabled(m_encryptionOn);
    // Example: a job loaded with `Use` true and the original method shows the note once the strong
    // method is picked, and hides it again if the original is picked back.
    m_methodNote->setVisible(m_encryptionOn && m_loadedUse &&
                             m_method->currentData().toInt() != m_loadedMethod);
    m_ask->setEnabled(m_encryptionOn);
    // The password fields are enabled only when encryption is on and the password is not asked at
    // copy time.
    const bool typed = m_encryptionOn && !m_ask->isChecked();
    m_passwordLabel->setEnabled(typed);
    m_password->setEnabled(typed);
    m_confirmLabel->setEnabled(typed);
    m_confirm->setEnabled(typed);
}

} // namespace sv::editor::forms
