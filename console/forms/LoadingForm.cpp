/*
 * Builds the application-modal progress dialog shown during a long listing and handles its
 * cancellation. The caller calls start with the item count, advances the bar with setValue, and
 * either polls stopRequested or listens to cancelRequested. Cancelling never closes the dialog
 * itself; the caller does that.
 */
#include "console/forms/LoadingForm.h"

#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::console::forms {

TLoadingForm::TLoadingForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoadingForm"));
    setWindowTitle(QStringLiteral("Chargement des fichiers"));
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbLoading"));
    m_progress->setMinimumWidth(320);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
    m_cancel = new QPushButton(QStringLiteral("&Annuler"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, &TLoadingForm::reject);
}

TLoadingForm::~TLoadingForm() = default;

void TLoadingForm::start(int maximum)
{
    m_stop = false;
    // A range of 0 to 0 makes QProgressBar show a busy animation. Raising the maximum to at least
    // 1 keeps an empty listing on a still bar.
    m_progress->setRange(0, std::max(maximum, 1));
    m_progress->setValue(0);
}

void TLoadingForm::setValue(int value)
{
    // Values past the maximum are clamped to it. Values below 0 are passed through as they are.
    m_progress->setValue(std::min(value, m_progress->maximum()));
}

void TLoadingForm::reject()
{
    // Escape and the close button mean "&Annuler" as well.
    if (!m_stop) {
        // The flag is set before the signal, so a receiver that checks stopRequested already sees
        // true, and a second press emits nothing until the next start().
        m_stop = true;
        Q_EMIT cancelRequested();
    }
}

} // namespace sv::console::forms
