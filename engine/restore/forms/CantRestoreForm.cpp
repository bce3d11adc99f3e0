/*
 * Builds the fixed window shown when a restore cannot start: a bold heading, a wrapped paragraph
 * listing the likely causes, and an OK button that closes the dialog as accepted. Every widget is
 * parented to the dialog, so all are freed with it.
 */
#include "CantRestoreForm.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::engine::forms {

TCantRestoreForm::TCantRestoreForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCantRestoreForm"));
    setWindowTitle(QStringLiteral("Sarvio 4"));
    auto *layout = new QVBoxLayout(this);
    // The label detects the tags in its text and renders it as rich text, which gives the bold
    // heading here and the line breaks in the paragraph below.
    layout->addWidget(new QLabel(QStringLiteral("<b>Impossible de lancer la restauration.</b>"), this));
    auto *text = new QLabel(QStringLiteral("Sarvio ne peut pas lancer la restauration de la copie "
                                           "sélectionné. Voici les différentes "
                                           "possibilités qui ont pu entraîner cette erreur "
                                           ":<br><br>- La copie est une synchronisation "
                                           "(les synchronisations ne peuvent être restaurées), <br>- "
                                           "La copie n'a jamais été sauvegardée "
                                           "auparavant,<br>- Les informations de restauration ont "
                                           "été effacés,<br>- Le périphérique "
                                           "acceuillant les fichiers sauvegardés et les données de "
                                           "restauration est actuellement "
                                           "indisponible. Recommencez après avoir connecté ou monté "
                                           "le disque cible."),
                            this);
    // Without word wrap the label would lay each segment between breaks on one line and widen the
    // dialog to fit it.
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The right alignment keeps the button at its natural width instead of stretching it across
    // the vertical layout.
    layout->addWidget(ok, 0, Qt::AlignRight);
}

} // namespace sv::engine::forms
