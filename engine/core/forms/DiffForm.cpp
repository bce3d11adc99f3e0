/*
 * Analysis window of an archive, built on the cancellable progress form with cancel reaching the
 * whole run; progress() moves its single bar and returns goOnAfterEvents(), which says whether the
 * archive work should continue.
 */
#include "DiffForm.h"

#include <QLabel>

namespace sv::engine::forms {

TDiffForm::TDiffForm(const QString &name, TCopyRun *run, QWidget *parent)
    : TCancellableProgressForm(run, CancelReach::Run, QStringLiteral("&Annuler"), QStringLiteral("Sarvio"),
                               parent)
{
    setObjectName(QStringLiteral("TDiffForm"));
    setWindowTitle(QStringLiteral("Analyse..."));
    label()->setText(QStringLiteral("Veuillez patienter pendant l'analyse de : \n\"%1\"").arg(name));
    m_bar = addBar(QStringLiteral("pbProgress"));
}

bool TDiffForm::progress(int percent)
{
    moveInStepsOfFive(m_bar, percent);
    return goOnAfterEvents();
}

} // namespace sv::engine::forms
