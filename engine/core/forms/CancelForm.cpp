/*
 * Builds a modal dialog with one checkbox per post-copy action. Each box is enabled only when
 * cancelChoicesAvailable offers that action for the record. A countdown read from the
 * CancelFormTmr setting starts on the first show and ticks through onTimer. It accepts the dialog
 * when it runs out, and the finished signal stops it however the dialog ends. choices reads the
 * ticked, enabled boxes back only after an accept.
 */
#include "CancelForm.h"

#include "engine/core/CancelOptions.h"
#include "platform/Clock.h"
#include "shared/FastReg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace sv::engine::forms {

namespace {
QString timerText(int seconds)
{
    return QStringLiteral("Cette fenêtre sera automatiquement validée dans %1 secondes.").arg(seconds);
}
} // namespace

TCancelForm::TCancelForm(const TDuvarelRec &record, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCancelForm"));
    setWindowTitle(QStringLiteral("Sarvio 4"));
    setModal(true);
    // Read once per dialog; it also sets the label's first text.
    m_count = sv::shared::readSetting(sv::shared::Setting::CancelFormTmr);

    auto *picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    picture->setAlignment(Qt::AlignTop);
    auto *text = new QLabel(QStringLiteral("<b>Les opérations de copies ont été annulées. Vous "
                                           "pouvez maintenant choisir d'annuler d'autres actions "
                                           "post-copie :"),
                            this);
    text->setObjectName(QStringLiteral("lblText"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);

    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(text, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);

    // Boxes not offered stay visible but greyed, and choices ignores them even if checked.
    const CancelChoices offered = cancelChoicesAvailable(record);
    m_saveRpt =
        addBox("cbDontSaveRpt",
               QStringLiteral("Ne pas sauvegarder le rapport de restauration (et conserver l'ancien)"),
               offered.noRestoreInfo);
    m_burn =
        addBox("cbDontBurn", QStringLiteral("Ne pas effectuer les opérations de gravure"), offered.noBurn);
    m_runPg = addBox("cbDontRunPg", QStringLiteral("Ne pas lancer les programmes post-copie"),
                     offered.noProgramAfter);
    m_netUnmount = addBox("cbDontNetUnmount", QStringLiteral("Ne pas démonter les disques réseau"),
                          offered.noNetUnmount);
    m_processRpt = addBox("cbDontProcessRpt", QStringLiteral("Ne pas traiter de rapports"), offered.noReport);
    m_changeState = addBox("cbDontChangeState", QStringLiteral("Ne pas éteindre/redémarrer le PC"),
                           offered.noChangeState);
    m_zipDelete = addBox("cbZIPDelete", QStringLiteral("Supprimer l'archive ZIP"), offered.deleteArchive);
    m_stamp = addBox("cbDontStamp",
                     QStringLiteral("Ne pas considérer cette copie comme valide pour le "
                                    "gestionnaire de versions"),
                     offered.noVersionStamp);
    m_saveReg = addBox("cbDontSaveReg", QStringLiteral("Ne pas sauvegarder le registre"), offered.noRegistry);
    // Boxes appear in the order of the addBox calls above, since m_boxes keeps that order.
    for (QCheckBox *box : std::as_const(m_boxes))
        layout->addWidget(box);

    m_timerLabel = new QLabel(timerText(m_count), this);
    m_timerLabel->setObjectName(QStringLiteral("lblTimer"));

    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Annuler"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_timerLabel, 1);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    layout->addSpacing(6);
    layout->addLayout(bottom);

    m_timer = new QTimer(this);
    m_timer->setInterval(Clock::intervalMs(1000));
    connect(m_timer, &QTimer::timeout, this, &TCancelForm::onTimer);
    // Stops the countdown whether OK, Annuler or the timer itself ended the dialog, so no tick
    // lands after the answer.
    connect(this, &QDialog::finished, m_timer, &QTimer::stop);
}

QCheckBox *TCancelForm::addBox(const char *name, const QString &caption, bool enabled)
{
    auto *box = new QCheckBox(caption, this);
    box->setObjectName(QLatin1String(name));
    box->setEnabled(enabled);
    // m_boxes only serves the layout loop; choices reads each box through its own member.
    m_boxes.append(box);
    return box;
}

void TCancelForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent fires on every show, so this guard keeps a dialog shown again from restarting its
    // countdown.
    if (m_started)
        return;
    m_started = true;
    m_timer->start();
}

void TCancelForm::onTimer()
{
    // Example with CancelFormTmr at 3: the label starts at 3, and ticks show 2, 1, then 0. The
    // fourth tick takes the count to -1 and accepts, so acceptance comes after count + 1 ticks. A
    // setting of 0 or below accepts on the first tick.
    --m_count;
    if (m_count < 0) {
        // Nobody answered: the boxes count as they are.
        m_timer->stop();
        accept();
        return;
    }
    m_timerLabel->setText(timerText(m_count));
}

CancelChoices TCancelForm::choices() const
{
    CancelChoices c;
    // A rejected dialog, or one not yet finished, returns a default-constructed CancelChoices.
    if (result() != QDialog::Accepted)
        return c;
    // The enabled test keeps a box the record does not offer from ever counting, even if ticked.
    auto ticked = [](const QCheckBox *box) { return box->isEnabled() && box->isChecked(); };
    c.noRestoreInfo = ticked(m_saveRpt);
    c.noBurn = ticked(m_burn);
    c.noProgramAfter = ticked(m_runPg);
    c.noNetUnmount = ticked(m_netUnmount);
    c.noReport = ticked(m_processRpt);
    c.noChangeState = ticked(m_changeState);
    c.deleteArchive = ticked(m_zipDelete);
    c.noVersionStamp = ticked(m_stamp);
    c.noRegistry = ticked(m_saveReg);
    return c;
}

} // namespace sv::engine::forms
