/*
 * Builds the startup splash: a fixed-size, frameless, always-on-top white window holding the logo
 * picture, two centred titles and a status line at the bottom right. showSplash centres it on the
 * primary screen and shows it. Each setStatus call records its text in m_steps and repaints the
 * label at once, because the caller keeps loading without returning to the event loop, which would
 * otherwise do the painting.
 */
#include "ConsoleSplashForm.h"

#include "ConsolePictures.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace sv::console::forms {

namespace {
// 210 of 255.
constexpr qreal kOpacity = 210.0 / 255.0;
} // namespace

TConsoleSplashForm::TConsoleSplashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ConsoleSplashForm"));
    setWindowTitle(QStringLiteral("Sarvio"));
    setWindowOpacity(kOpacity);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, QColor(0x20, 0x30, 0x60));
    setPalette(pal);
    setFixedSize(kWidth, kHeight);

    auto *picture = new QLabel(this);
    picture->setPixmap(drawPicture(Picture::Logo, 96));
    picture->setAlignment(Qt::AlignCenter);
    auto *name = new QLabel(QStringLiteral("Oskane Sarvio 4"), this);
    QFont big = name->font();
    // Title at 1.8 times the default point size, in bold.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    auto *subtitle = new QLabel(QStringLiteral("Gestionnaire de copies"), this);
    subtitle->setAlignment(Qt::AlignCenter);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 12);
    // One share of stretch above the titles and two below, so the logo group sits in the upper
    // part and the status line stays at the bottom.
    layout->addStretch(1);
    layout->addWidget(picture);
    layout->addWidget(name);
    layout->addWidget(subtitle);
    layout->addStretch(2);
    layout->addWidget(m_status);
}

void TConsoleSplashForm::showSplash()
{
    // With no primary screen, the window is shown wherever Qt places it.
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    m_status->repaint();
}

void TConsoleSplashForm::setStatus(const QString &text)
{
    // The text is recorded even while the splash is hidden; only the repaint waits for the window
    // to be visible.
    m_steps << text;
    m_status->setText(text);
    if (isVisible())
        m_status->repaint();
}

QString TConsoleSplashForm::status() const
{
    return m_status->text();
}

} // namespace sv::console::forms
