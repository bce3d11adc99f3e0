/*
 * Builds the special selection dialog and hands its choices back through getters that read the
 * widgets live, so the caller reads before(), tick(), mask() and fullPaths() after exec returns.
 * Execute accepts and Cancel rejects, and the caller tells the two apart from exec's result. Each
 * radio group sits in its own group box, which makes its buttons exclusive.
 */
#include "SpecialSelectForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace sv::engine::forms {

TSpecialSelectForm::TSpecialSelectForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSpecialSelectForm"));
    setWindowTitle(QStringLiteral("Sélection spéciale"));
    auto *layout = new QVBoxLayout(this);
    auto *beforeBox = new QGroupBox(QStringLiteral("Avant la sélection"), this);
    auto *bl = new QVBoxLayout(beforeBox);
    // The labels and the object names below follow the Before enum order (UntickAll 0, KeepTicks
    // 1, TickAll 2), so m_before[i] is the button for enum value i; reordering one list alone
    // would mismatch labels and results.
    const QStringList before = {QStringLiteral("Déselectionner tous les fichiers"),
                                QStringLiteral("Ne pas changer la sélection"),
                                QStringLiteral("Sélectionner tous les fichiers")};
    const char *beforeNames[] = {"rbUntickAll", "rbKeepTicks", "rbTickAll"};
    for (int i = 0; i < 3; ++i) {
        m_before[i] = new QRadioButton(before.at(i), beforeBox);
        m_before[i]->setObjectName(QLatin1String(beforeNames[i]));
        bl->addWidget(m_before[i]);
    }
    // Keeping the current ticks is the default, so a bare Execute only applies the mask.
    m_before[KeepTicks]->setChecked(true);
    layout->addWidget(beforeBox);
    auto *matchBox = new QGroupBox(QStringLiteral("Fichiers correspondants"), this);
    auto *ml = new QVBoxLayout(matchBox);
    m_tick = new QRadioButton(QStringLiteral("Sélectionner les fichiers correspondant au critère"), matchBox);
    m_tick->setObjectName(QStringLiteral("rbTickMatching"));
    m_untick =
        new QRadioButton(QStringLiteral("Déselectionner les fichiers correspondant au critère"), matchBox);
    m_untick->setObjectName(QStringLiteral("rbUntickMatching"));
    // Ticking matches is the default; m_untick needs no check of its own since both share a group
    // box and are exclusive.
    m_tick->setChecked(true);
    ml->addWidget(m_tick);
    ml->addWidget(m_untick);
    layout->addWidget(matchBox);
    layout->addWidget(
        new QLabel(QStringLiteral("Les fichiers sélectionnés doivent contenir le masque :"), this));
    m_mask = new QLineEdit(this);
    m_mask->setObjectName(QStringLiteral("edMask"));
    layout->addWidget(m_mask);
    // Typing goes straight into the mask.
    m_mask->setFocus();
    m_fullPaths = new QCheckBox(QStringLiteral("Rechercher dans les chemins complets"), this);
    m_fullPaths->setObjectName(QStringLiteral("cbFullPaths"));
    layout->addWidget(m_fullPaths);
    auto *buttons = new QHBoxLayout;
    auto *run = new QPushButton(QStringLiteral("&Exécuter"), this);
    run->setObjectName(QStringLiteral("btnExecute"));
    // Default button: Enter in the mask field runs the selection.
    run->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Annuler"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch();
    buttons->addWidget(run);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(run, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Checks UntickAll, then TickAll; anything else, including no button checked, reads as KeepTicks.
TSpecialSelectForm::Before TSpecialSelectForm::before() const
{
    if (m_before[UntickAll]->isChecked())
        return UntickAll;
    return m_before[TickAll]->isChecked() ? TickAll : KeepTicks;
}

bool TSpecialSelectForm::tick() const
{
    // Untick is the only other choice, so false means unticking the matching files.
    return m_tick->isChecked();
}

QString TSpecialSelectForm::mask() const
{
    return m_mask->text();
}

bool TSpecialSelectForm::fullPaths() const
{
    return m_fullPaths->isChecked();
}

} // namespace sv::engine::forms
