/*
 * Asks the user for the mapping of a network drive to mount by hand. The constructor fills a drive
 * list, the share and the masked password from the current mapping. mapping() reads the three
 * fields back and marks the result cancelled unless the dialog was accepted.
 * FormNetManualConnection::ask runs the dialog modally over the active window and returns that
 * mapping.
 */
#include "NetConnectForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::engine::forms {

TNetConnectForm::TNetConnectForm(const NetManualMapping &current, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TNetConnectForm"));
    setWindowTitle(QStringLiteral("Connecter disque réseau"));

    auto *layout = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral("Monter la ressource réseau manuellement :"), this);
    header->setObjectName(QStringLiteral("lblHeader"));
    layout->addWidget(header);

    auto *form = new QFormLayout;
    m_drive = new QComboBox(this);
    m_drive->setObjectName(QStringLiteral("cmbDrive"));
    // Item i is the letter 'A' + i, which the index below and the first-character read in
    // mapping() rely on.
    for (char c = 'A'; c <= 'Z'; ++c)
        m_drive->addItem(QStringLiteral("%1:\\").arg(QLatin1Char(c)));
    // A lower-case 'k' gives 'K' and index 10, "K:\"; any character outside A to Z selects "A:\".
    const QChar letter = current.letter.toUpper();
    int index = 0;
    if (letter >= QLatin1Char('A') && letter <= QLatin1Char('Z'))
        index = letter.unicode() - 'A';
    m_drive->setCurrentIndex(index);
    form->addRow(QStringLiteral("Disque :"), m_drive);

    m_share = new QLineEdit(current.path, this);
    m_share->setObjectName(QStringLiteral("lbeShare"));
    form->addRow(QStringLiteral("Ressource réseau :"), m_share);

    m_password = new QLineEdit(current.password, this);
    m_password->setObjectName(QStringLiteral("lbePassword"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Mot de passe :"), m_password);
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

NetManualMapping TNetConnectForm::mapping() const
{
    NetManualMapping m;
    // The list always holds 26 items, so the current text is never empty.
    m.letter = m_drive->currentText().at(0);
    // Only the share is trimmed; the password is kept exactly as typed.
    m.path = m_share->text().trimmed();
    m.password = m_password->text();
    m.cancelled = result() != QDialog::Accepted;
    return m;
}

NetManualMapping FormNetManualConnection::ask(const NetManualMapping &current)
{
    TNetConnectForm form(current, QApplication::activeWindow());
    // The dialog is read after exec returns, while it still exists.
    form.exec();
    return form.mapping();
}

} // namespace sv::engine::forms
