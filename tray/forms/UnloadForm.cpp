/*
 * Builds the quit confirmation dialog. messageText holds the rich-text prompt. The constructor
 * places a question icon beside it, a "do not show again" box that mirrors the ShowCloseDialog
 * setting inverted, and Oui/Non buttons that accept or reject. The box writes the setting at the
 * moment it is clicked, apart from the dialog's answer.
 */
#include "UnloadForm.h"

#include "shared/FastReg.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace sv::tray::forms {

QString UnloadForm::messageText()
{
    return QStringLiteral(
        "Si vous fermez maintenant Sarvio, les sauvegardes <br>planifiées ne pourront plus être traités. "
        "<br><br>Le menu de lancement rapide Sarvio sera lancé au prochain démarrage. Pour ne plus lancer "
        "cette application à chaque démarrage, décochez la case \"Lancer le menu de lancement rapide à "
        "chaque démarrage\" dans le gestionnaire de copies.<br><br><br><br><br><b>Continuer ? </b>");
}

UnloadForm::UnloadForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UnloadForm"));
    setWindowTitle(QStringLiteral("Décharger ?"));
    setModal(true);

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("lblText"));
    // Rich text makes the <br> and <b> tags in messageText render as line breaks and bold instead
    // of showing as literal text.
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    m_text->setText(messageText());
    // Gives the word-wrapped text a floor width, so it is not wrapped into a tall narrow column.
    m_text->setMinimumWidth(380);

    m_dontShow = new QCheckBox(QStringLiteral("Ne plus afficher ce message"), this);
    m_dontShow->setObjectName(QStringLiteral("cbDontShow"));
    // The box is the inverse of the setting: with ShowCloseDialog on, the box starts unchecked.
    m_dontShow->setChecked(!shared::readSetting(shared::Setting::ShowCloseDialog));
    connect(m_dontShow, &QCheckBox::clicked, this,
            [](bool checked) { shared::writeSetting(shared::Setting::ShowCloseDialog, !checked); });

    m_yes = new QPushButton(QStringLiteral("&Oui"), this);
    m_yes->setObjectName(QStringLiteral("btnYes"));
    m_no = new QPushButton(QStringLiteral("&Non"), this);
    m_no->setObjectName(QStringLiteral("btnNo"));
    // Non is the default button, so Enter answers no.
    m_no->setDefault(true);
    connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);

    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    // Stretch 1 gives the text all the spare width beside the icon.
    top->addWidget(m_text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_dontShow);
    buttons->addStretch(1);
    buttons->addWidget(m_yes);
    buttons->addWidget(m_no);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

} // namespace sv::tray::forms
