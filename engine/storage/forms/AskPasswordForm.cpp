/*
 * Builds and runs a modal dialog that asks twice for the password of already protected data, with
 * a picture and intro text chosen by the wording. OK accepts only when both fields hold identical
 * text and stores that text in m_password. Otherwise an error box is shown and the dialog stays
 * open. ask wraps construction, exec and copying the confirmed password into one call.
 */
#include "AskPasswordForm.h"

#include "PasswordField.h"
#include "engine/core/forms/FormMessageBox.h"
#include "engine/storage/CryptUi.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace sv::engine::forms {

const QString TAskPasswordForm::kDifferentText =
    QStringLiteral("Les mots de passe ne concordent pas.\r\nPour plus de sécurité, réentrez-les SVP.");

QString TAskPasswordForm::introText(int wording)
{
    // Any wording other than PasswordForZip, not only PasswordForFiles, gets the files text.
    const QString detail =
        wording == PasswordForZip
            ? QStringLiteral(
                  "L'archive ZIP est protégée par un mot de passe. Entrez ce mot de passe ci-dessous :")
            : QStringLiteral(
                  "Vos fichiers sont protégés par un mot de passe. Entrez ce mot de passe ci-dessous :");
    // The heading is bold and the detail follows on its own line, shown as rich text by lblIntro.
    return QStringLiteral("<b>%1</b><br>%2<br>").arg(QStringLiteral("Mot de passe requis : "), detail);
}

TAskPasswordForm::TAskPasswordForm(int wording, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TAskPasswordForm"));
    setWindowTitle(QStringLiteral("Sarvio 4"));
    setModal(true);

    // The picture of what is protected: encrypted files or a ZIP archive.
    auto *picture = new QLabel(this);
    // The object names tell the two pictures apart; each theme icon falls back to a standard style
    // icon when the theme lacks it.
    picture->setObjectName(wording == PasswordForZip ? QStringLiteral("imgZip") : QStringLiteral("imgFiles"));
    const QIcon icon =
        wording == PasswordForZip
            ? QIcon::fromTheme(QStringLiteral("package-x-generic"),
                               style()->standardIcon(QStyle::SP_DriveHDIcon))
            : QIcon::fromTheme(QStringLiteral("dialog-password"), style()->standardIcon(QStyle::SP_FileIcon));
    picture->setPixmap(icon.pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop);

    auto *intro = new QLabel(introText(wording), this);
    intro->setObjectName(QStringLiteral("lblIntro"));
    intro->setTextFormat(Qt::RichText);
    intro->setWordWrap(true);

    m_password1 = makePasswordField(QStringLiteral("edtPassword"), this);
    m_password2 = makePasswordField(QStringLiteral("edtConfirm"), this);
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Mot de passe :"), m_password1);
    fields->addRow(QStringLiteral("Confirmez le mot de passe :"), m_password2);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    // OK is the default button, so Enter in either field runs onOk and its comparison.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Annuler"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_ok, &QPushButton::clicked, this, &TAskPasswordForm::onOk);
    connect(m_cancel, &QPushButton::clicked, this, &TAskPasswordForm::onCancel);

    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(intro, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

void TAskPasswordForm::onOk()
{
    // The texts are compared exactly, so case or trailing spaces make them differ; two empty
    // fields match, so an empty password is accepted.
    if (m_password1->text() != m_password2->text()) {
        showMessageBox(this, QStringLiteral("Sarvio 4"), kDifferentText, MsgIcon::Error, MsgButtons::Ok);
        // Focus returns to the first field, and neither field is cleared.
        m_password1->setFocus();
        return;
    }
    m_password = m_password1->text();
    accept();
}

void TAskPasswordForm::onCancel()
{
    m_password.clear();
    reject();
}

bool TAskPasswordForm::ask(QString *password, int wording, QWidget *parent)
{
    TAskPasswordForm form(wording, parent);
    // Rejection, whether by Annuler or by closing the window, returns false before password is
    // touched.
    if (form.exec() != QDialog::Accepted)
        return false;
    // A null pointer still lets the caller learn whether the dialog was accepted.
    if (password)
        *password = form.password();
    return true;
}

} // namespace sv::engine::forms
