/*
 * A wizard page of two independent check boxes mirrored onto the job's staticSchdl.OnLaunch and
 * OnClose flags. loadFrom copies the record into the boxes and storeInto copies them back; neither
 * touches any other field, and both flags may be set at once.
 */
#include "editor/forms/StaticSchedulePage.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace sv::editor::forms {

StaticSchedulePage::StaticSchedulePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("staticSchedulePage"));

    // Rich text: the line break is part of the text.
    auto *explanation = new QLabel(QString::fromUtf8(
        "Vous pouvez planifier de manière \"statique\" l'exécution de cette copie. Ansi, vous pouvez "
        "l'exécuter au démarrage ou à la fermeture d'Sarvio, ce qui correspond au démarrage ou à "
        "l'arrêt de Windows.<br>Remarque : pour créer des planifications dynamiques avancées, "
        "utilisez le planificateur Sarvio."));
    explanation->setObjectName(QStringLiteral("scheduleExplanation"));
    explanation->setTextFormat(Qt::RichText);
    // Word wrap lets the long paragraph follow the page width instead of widening the page.
    explanation->setWordWrap(true);

    m_onLaunch = new QCheckBox(QString::fromUtf8("Exécuter à l'ouverture"));
    m_onLaunch->setObjectName(QStringLiteral("onLaunch"));
    m_onClose = new QCheckBox(QString::fromUtf8("Exécuter à la fermeture"));
    m_onClose->setObjectName(QStringLiteral("onClose"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addSpacing(12);
    layout->addWidget(m_onLaunch);
    layout->addWidget(m_onClose);
    // The stretch keeps the boxes right under the text when the page is taller than its content.
    layout->addStretch(1);
}

// No checks are made: any combination of the two flags is shown as it is.
void StaticSchedulePage::loadFrom(const shared::JobFile &job)
{
    m_onLaunch->setChecked(job.staticSchdl.OnLaunch);
    m_onClose->setChecked(job.staticSchdl.OnClose);
}

void StaticSchedulePage::storeInto(shared::JobFile &job) const
{
    job.staticSchdl.OnLaunch = m_onLaunch->isChecked();
    job.staticSchdl.OnClose = m_onClose->isChecked();
}

} // namespace sv::editor::forms
