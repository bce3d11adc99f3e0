/*
 * Asks for a new encryption password twice in a modal dialog. OK is wired to onOk, which checks
 * the two fields and accepts only when they pass; Annuler rejects. ask() runs the dialog and
 * copies the stored password out only on acceptance.
 */
#include "PasswordEntryForm.h"

#include "PasswordField.h"
#include "engine/core/forms/FormMessageBox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::engine::forms {

const QString TPasswordEntryForm::kIntroText = QStringLiteral(
    "<b>Encryptage des données</b><br>Vous avez choisi d'encrypter vos données sauvegardés. Veuillez "
    "entrer un mot de passe qui servira à coder vos données ci-dessous. Cliquez sur Annuler pour ne pas "
    "encrypter vos données.<br>");
const QString TPasswordEntryForm::kEmptyText = QStringLiteral("Les mots de passe ne peuvent être vides !");
const QString TPasswordEntryForm::kDifferentText =
    QStringLiteral("Les mots de passe doivent être identiques.\r\nRecommencez.");

TPasswordEntryForm::TPasswordEntryForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPasswordEntryForm"));
    setWindowTitle(QStringLiteral("Sarvio 4"));
    setModal(true);

    auto *intro = new QLabel(kIntroText, this);
    intro->setObjectName(QStringLiteral("lblIntro"));
    intro->setTextFormat(Qt::RichText);
    intro->setWordWrap(true);

    m_password1 = makePasswordField(QStringLiteral("edtPassword"), this);
    m_password2 = makePasswordField(QStringLiteral("edtConfirm"), this);
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Mot de passe :"), m_password1);
    fields->addRow(QStringLiteral("Confirmation :"), m_password2);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    // Enter triggers OK, so it goes through the same checks as a click.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Annuler"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    // OK does not accept directly; the dialog closes only when onOk calls accept().
    connect(m_ok, &QPushButton::clicked, this, &TPasswordEntryForm::onOk);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

void TPasswordEntryForm::onOk()
{
    const QString first = m_password1->text();
    const QString second = m_password2->text();
    // Only two blank fields are refused here; whitespace counts as blank. One blank field next to
    // a filled one is caught by the comparison below.
    if (first.trimmed().isEmpty() && second.trimmed().isEmpty()) {
        showMessageBox(this, QStringLiteral("Sarvio 4"), kEmptyText, MsgIcon::Error, MsgButtons::Ok);
        m_password1->setFocus();
        return;
    }
    // "Secret" and "SECRET" pass, and the stored password is then "Secret".
    if (first.compare(second, Qt::CaseInsensitive) != 0) {
        showMessageBox(this, QStringLiteral("Sarvio 4"), kDifferentText, MsgIcon::Error, MsgButtons::Ok);
        // After a mismatch both fields are emptied so that both are typed again.
        m_password1->clear();
        m_password2->clear();
        m_password1->setFocus();
        return;
    }
    m_password = first;
    accept();
}

bool TPasswordEntryForm::ask(QString *password, QWidget *parent)
{
    TPasswordEntryForm form(parent);
    // Annuler, Esc or closing the window return false and leave *password untouched.
    if (form.exec() != QDialog::Accepted)
        return false;
    // A null pointer is allowed: the answer is still true, but the text is dropped.
    if (password)
        *password = form.password();
    return true;
}

} // namespace sv::engine::forms
