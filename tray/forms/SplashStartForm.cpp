/*
 * Builds the start-up splash window and shows it for a timed spell. The constructor sets the white
 * palette and fixed width, lays out the title, subtitle and status labels, and wires a single-shot
 * timer to close(). showSplash fixes the height, centres the window on the primary screen, shows
 * it and starts that timer, so the window closes itself. setStatus can be called before or after
 * showSplash; only a visible window is repainted at once.
 */
#include "SplashStartForm.h"

#include "platform/Clock.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace sv::tray::forms {

SplashStartForm::SplashStartForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashStartForm"));
    setWindowTitle(QStringLiteral("Sarvio"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, QColor(0x20, 0x30, 0x60));
    setPalette(pal);
    // Only the width is fixed here; showSplash fixes the height when the window is shown.
    setFixedWidth(kWidth);

    auto *name = new QLabel(QStringLiteral("Oskane Sarvio 4"), this);
    QFont big = name->font();
    // Doubles the default size, e.g. a 9 pt font becomes 18 pt bold.
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    auto *subtitle = new QLabel(QStringLiteral("Menu de lancement rapide et planificateur"), this);
    subtitle->setAlignment(Qt::AlignCenter);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 12);
    // The free height is split 2:3 above and below the name and subtitle, which places them a
    // little above the middle.
    layout->addStretch(2);
    layout->addWidget(name);
    layout->addWidget(subtitle);
    layout->addStretch(3);
    layout->addWidget(m_status);

    m_closeTimer = new QTimer(this);
    m_closeTimer->setSingleShot(true);
    connect(m_closeTimer, &QTimer::timeout, this, &QWidget::close);
}

void SplashStartForm::setStatus(const QString &text)
{
    m_status->setText(text);
    // repaint() paints at once instead of waiting for the event loop; a hidden window is skipped,
    // and showSplash repaints the status after show().
    if (isVisible())
        m_status->repaint();
}

QString SplashStartForm::status() const
{
    return m_status->text();
}

void SplashStartForm::showSplash()
{
    setFixedHeight(kHeight);
    // Moves the window's centre onto the centre of the screen's available area; with no primary
    // screen the window stays where it is.
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    m_status->repaint();
    // The timer starts only after show(), so the countdown runs from the moment the window
    // appears.
    m_closeTimer->start(platform::Clock::intervalMs(kShownMs));
}

} // namespace sv::tray::forms
