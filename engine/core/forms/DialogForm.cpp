/*
 * Shows a modal yes/no question before a run, which can answer itself after a countdown. The
 * constructor builds the text, the Oui/Non buttons and a one-second timer but does not start it.
 * The first showEvent plays the message sound and, when the job has an automatic choice, loads the
 * delay into m_count and starts the timer. Each onTimer tick lowers the count and answers at zero.
 * answer() stops the timer and ends exec() with Accepted or Rejected, and ask() wraps all of this
 * into one call that returns true for yes.
 */
#include "DialogForm.h"

#include "engine/core/Sounds.h"
#include "platform/Clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace sv::engine::forms {

TDialogForm::TDialogForm(const TMessageOpt &message, QWidget *parent) : QDialog(parent), m_message(message)
{
    setObjectName(QStringLiteral("TDialogForm"));
    setWindowTitle(QStringLiteral("Sarvio 4"));
    setModal(true);

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);

    // The job's text may hold simple link markup ("<a href=...>").
    QString text = message.text;
    // "\r\n" is replaced before "\n", so a Windows line end becomes one <br> rather than a stray
    // "\r" followed by <br>.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("TextLabel"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setOpenExternalLinks(true);
    label->setMinimumWidth(300);

    m_defaultChoice = new QLabel(this);
    m_defaultChoice->setObjectName(QStringLiteral("DefaultChoice"));
    // The countdown line appears at the first tick: its room is there from the start, so that the
    // window does not grow sideways under the user's eyes (its first count is the longest).
    if (message.autoChoice)
        m_defaultChoice->setMinimumWidth(
            m_defaultChoice->fontMetrics().horizontalAdvance(countdownText(std::max(message.delay, 0))));

    // The default button, set just below, is Non only when the job has an automatic choice whose
    // default is No; otherwise Enter presses Oui.
    m_yes = new QPushButton(QStringLiteral("&Oui"), this);
    m_yes->setObjectName(QStringLiteral("btnYes"));
    m_no = new QPushButton(QStringLiteral("&Non"), this);
    m_no->setObjectName(QStringLiteral("btnNo"));
    (message.autoChoice && message.defaultNo ? m_no : m_yes)->setDefault(true);
    connect(m_yes, &QPushButton::clicked, this, [this] { answer(true); });
    connect(m_no, &QPushButton::clicked, this, [this] { answer(false); });

    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(label, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_defaultChoice, 1);
    buttons->addWidget(m_yes);
    buttons->addWidget(m_no);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    m_timer = new QTimer(this);
    m_timer->setInterval(Clock::intervalMs(1000));
    connect(m_timer, &QTimer::timeout, this, &TDialogForm::onTimer);
    // Whichever way the dialog ends (button, countdown, Escape), its timer stops, so no tick
    // reaches a closed form.
    connect(this, &QDialog::finished, m_timer, &QTimer::stop);
}

bool TDialogForm::isCounting() const
{
    return m_timer->isActive();
}

void TDialogForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A later hide and show must not replay the sound or restart the countdown.
    if (m_started)
        return;
    m_started = true;
    PlaySound(SoundKind::Message);
    if (m_message.autoChoice) {
        // With a delay of 3, the ticks leave 2, 1 and 0, and the third tick answers; a negative
        // delay stops at the first tick, as 0 does.
        m_count = m_message.delay;
        m_timer->start();
    }
}

void TDialogForm::onTimer()
{
    --m_count;
    if (m_count < 0) {
        // A delay of 0 has already gone past 0 here: no automatic answer, the user decides.
        m_timer->stop();
        m_defaultChoice->clear();
        return;
    }
    m_defaultChoice->setText(countdownText(m_count));
    if (m_count == 0)
        answer(!m_message.defaultNo);
}

QString TDialogForm::countdownText(int count) const
{
    // The line names the answer the countdown will give, e.g. "Choix automatique (Oui) dans 2
    // seconde(s)...".
    return QStringLiteral("Choix automatique (%1) dans %2 seconde(s)...")
        .arg(m_message.defaultNo ? QStringLiteral("Non") : QStringLiteral("Oui"))
        .arg(count);
}

void TDialogForm::answer(bool yes)
{
    m_timer->stop();
    // Yes ends exec() with Accepted and no ends it with Rejected, which is the value ask() and
    // answeredYes() test.
    done(yes ? QDialog::Accepted : QDialog::Rejected);
}

bool TDialogForm::ask(const TMessageOpt &message, QWidget *parent)
{
    // A job without a start message builds no window and counts as yes.
    if (!message.show)
        return true;
    TDialogForm form(message, parent);
    // Escape and the close box go through QDialog's own reject, so they count as No.
    return form.exec() == QDialog::Accepted;
}

} // namespace sv::engine::forms
