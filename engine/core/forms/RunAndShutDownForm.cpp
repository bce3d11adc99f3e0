/*
 * Builds a modal dialog with a bold heading, a combo box of end actions and the Lancer and Annuler
 * buttons. choice() turns the outcome into a number: 0 when the dialog is not accepted, otherwise
 * the combo position plus one. showEvent resets the combo each time the dialog appears.
 */
#include "RunAndShutDownForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::engine::forms {

TRunAndShutDownForm::TRunAndShutDownForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TRunAndShutDownForm"));
    setWindowTitle(QStringLiteral("Sarvio"));
    setModal(true);

    auto *text = new QLabel(QStringLiteral("Lancer les éléments planifiés à l'extinction et éteindre"), this);
    text->setObjectName(QStringLiteral("lblText"));
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    auto *label = new QLabel(QStringLiteral("Action post-sauvegarde :"), this);
    label->setObjectName(QStringLiteral("lblDoAfter"));
    m_doAfter = new QComboBox(this);
    m_doAfter->setObjectName(QStringLiteral("cmbDoAfter"));
    // The order of these items sets the numbers that choice() returns: Eteindre 1, Redémarrer 2,
    // Déconnecter 3, Mettre en veille 4, Mettre en veille prolongée 5.
    m_doAfter->addItems({QStringLiteral("Eteindre l'ordinateur"), QStringLiteral("Redémarrer l'ordinateur"),
                         QStringLiteral("Déconnecter l'utilisateur activé"),
                         QStringLiteral("Mettre en veille"), QStringLiteral("Mettre en veille prolongée")});
    label->setBuddy(m_doAfter);

    auto *run = new QPushButton(QStringLiteral("&Lancer"), this);
    run->setObjectName(QStringLiteral("btnRun"));
    run->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Annuler"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // The window is hidden first, then accepted, so result() reads Accepted for choice().
    connect(run, &QPushButton::clicked, this, [this] {
        hide();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_doAfter, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(run);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(row);
    layout->addLayout(buttons);
}

void TRunAndShutDownForm::showEvent(QShowEvent *event)
{
    // The combo is reset at every show, so a dialog that is shown again starts on the first action
    // rather than the previous pick.
    m_doAfter->setCurrentIndex(0);
    QDialog::showEvent(event);
}

int TRunAndShutDownForm::choice() const
{
    // For example, "Mettre en veille" sits at index 3 and gives 4. A cancel or a closed window
    // gives 0 whatever is selected.
    return result() == QDialog::Accepted ? m_doAfter->currentIndex() + 1 : 0;
}

} // namespace sv::engine::forms
