/*
 * Shows the run's report lines in a read-only, unwrapped text box under a header, with a Fermer
 * button that accepts the dialog. With autoValidate, a timer started at the first show counts
 * m_count down from kAutoValidateSeconds, writes the count on the button, and accepts the dialog
 * at zero. Finishing the dialog any other way stops the timer through the finished signal. The
 * notice about automatic closing is visible only when autoValidate is on.
 */
#include "ShowRptForm.h"

#include "platform/Clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace sv::engine::forms {

TShowRptForm::TShowRptForm(const QStringList &lines, bool autoValidate, QWidget *parent)
    : QDialog(parent), m_autoValidate(autoValidate)
{
    setObjectName(QStringLiteral("TShowRptForm"));
    setWindowTitle(QStringLiteral("Sarvio"));
    setModal(true);

    auto *picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
    picture->setAlignment(Qt::AlignTop);
    auto *title = new QLabel(QStringLiteral("Résumé de la copie"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *intro = new QLabel(
        QStringLiteral("Les lignes suivantes récapitulent les opérations de copie effectuées par Sarvio."),
        this);
    intro->setObjectName(QStringLiteral("lblIntro"));
    intro->setWordWrap(true);
    auto *later =
        new QLabel(QStringLiteral("Si vous avez configuré cette copie pour sauvegarder automatiquement le "
                                  "rapport, celui-ci pourra être réédité ultérieureument."),
                   this);
    later->setObjectName(QStringLiteral("lblLater"));
    later->setWordWrap(true);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("MemoReport"));
    m_memo->setReadOnly(true);
    // No wrapping keeps each report line on one row; long lines scroll sideways instead.
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The lines are joined with '\n' into a single text, one report line per row.
    m_memo->setPlainText(lines.join(QLatin1Char('\n')));
    // Enter must still reach the close button.
    m_memo->setTabChangesFocus(true);

    auto *autoLine = new QLabel(
        QStringLiteral("Le dialogue va être automatiquement validé au bout de 30 secondes."), this);
    autoLine->setObjectName(QStringLiteral("lblAutoValidate"));
    autoLine->setVisible(autoValidate);

    m_close = new QPushButton(QStringLiteral("&Fermer"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    // As the default button, Fermer is what Enter presses.
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    auto *head = new QVBoxLayout;
    head->addWidget(title);
    head->addWidget(intro);
    head->addWidget(later);
    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(head, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(autoLine, 1);
    bottom->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_memo, 1);
    layout->addLayout(bottom);
    resize(620, 420);

    m_timer = new QTimer(this);
    // Each timeout takes one from m_count, so the countdown runs for as many intervals as
    // kAutoValidateSeconds.
    m_timer->setInterval(Clock::intervalMs(1000));
    connect(m_timer, &QTimer::timeout, this, &TShowRptForm::onTimer);
    // Closing with the button, with Escape or by the countdown stops the timer, so no tick reaches
    // a finished dialog.
    connect(this, &QDialog::finished, m_timer, &QTimer::stop);
}

void TShowRptForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs at every show; m_started limits the focus change and the timer start to the
    // first one, so a second show does not restart the countdown.
    if (m_started)
        return;
    m_started = true;
    m_memo->setFocus();
    if (m_autoValidate)
        m_timer->start();
}

void TShowRptForm::onTimer()
{
    // Traced: the count starts at 30, the first tick shows "Fermer = 29", and the thirtieth tick
    // reaches 0, which stops the timer and accepts.
    --m_count;
    m_close->setText(QStringLiteral("Fermer = %1").arg(m_count));
    // Testing "<= 0" rather than "== 0" also closes the dialog if the count has already gone below
    // zero.
    if (m_count <= 0) {
        m_timer->stop();
        accept();
    }
}

} // namespace sv::engine::forms
