/*
 * Draws a fixed-height white band for dialog headers, with an optional etched border and a
 * horizontal gradient strip along its bottom made of kBars solid bars. makeDialogHeader builds the
 * usual band with icon, bold title and wrapped subtitle, leaving room for the strip, and names the
 * labels so setDialogHeaderTexts can find them later.
 */
#include "shared/widgets/StxWizard.h"

#include "shared/widgets/SharedWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace sv::shared {

TStxWizard::TStxWizard(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kBandHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The band paints every pixel itself: the white fill stays white whatever the style.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
}

void TStxWizard::setBorder(bool on)
{
    m_border = on;
    update();
}

void TStxWizard::setGradient(bool on)
{
    m_gradient = on;
    update();
}

void TStxWizard::setGradientStart(const QColor &color)
{
    m_gradientStart = color;
    update();
}

void TStxWizard::setGradientEnd(const QColor &color)
{
    m_gradientEnd = color;
    update();
}

void TStxWizard::setGraduientHeight(int pixels)
{
    // Negative heights become 0, which turns the strip off in paintEvent.
    m_graduientHeight = qMax(0, pixels);
    update();
}

QColor TStxWizard::barColor(const QColor &start, const QColor &end, int index)
{
    const auto channel = [index](int from, int to) {
        // Linear per channel from start at index 0 to end at index kBars - 1; with red going from
        // 0 to 255 and kBars 5, bar 2 gets 0 + round(2 * 255 / 4) = 128.
        return from + int(std::lround(double(index) * (to - from) / double(kBars - 1)));
    };
    return QColor(channel(start.red(), end.red()), channel(start.green(), end.green()),
                  channel(start.blue(), end.blue()));
}

void TStxWizard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), Qt::white);

    if (m_gradient && m_graduientHeight > 0) {
        const int top = h - m_graduientHeight;
        for (int i = 0; i < kBars; ++i) {
            // Neighbouring bars share each integer edge, so they cover the width with no gap: for
            // w 100 and 3 bars, 0-33, 33-66 and 66-100.
            const int left = i * w / kBars;
            const int right = (i + 1) * w / kBars;
            // A band narrower than kBars gives some bars no width; those are skipped.
            if (right > left)
                painter.fillRect(left, top, right - left, m_graduientHeight,
                                 barColor(m_gradientStart, m_gradientEnd, i));
        }
    }

    // With a 1-pixel pen each drawRect covers w - 1 by h - 1 pixels, so the dark frame reaches
    // neither the right nor the bottom edge, where the white frame, shifted by one, shows.
    if (m_border && w > 1 && h > 1) {
        // An etched edge: a shadow line with a light line one pixel inside and below it.
        painter.setPen(palette().color(QPalette::Active, QPalette::Dark));
        painter.drawRect(0, 0, w - 2, h - 2);
        painter.setPen(Qt::white);
        painter.drawRect(1, 1, w - 2, h - 2);
    }
}

TStxWizard *makeDialogHeader(QWidget *parent, const QString &title, const QString &subtitle)
{
    auto *band = new TStxWizard(parent);
    band->setObjectName(QStringLiteral("stxHeader"));
    band->setGradient(true);

    auto *picture = new QLabel(band);
    picture->setObjectName(QStringLiteral("imgHeader"));
    picture->setPixmap(ApplicationIcon().pixmap(40, 40));
    auto *titleLabel = new QLabel(title, band);
    titleLabel->setObjectName(QStringLiteral("lblHeaderTitle"));
    // Plain text keeps a title containing '<' from being read as markup.
    titleLabel->setTextFormat(Qt::PlainText);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    auto *subtitleLabel = new QLabel(subtitle, band);
    subtitleLabel->setObjectName(QStringLiteral("lblHeaderText"));
    subtitleLabel->setTextFormat(Qt::PlainText);
    subtitleLabel->setWordWrap(true);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch();
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    texts->addStretch();
    auto *row = new QHBoxLayout(band);
    // Clear of the etched edge at the top and of the strip at the bottom.
    row->setContentsMargins(10, 2, 10, band->graduientHeight() + 2);
    row->setSpacing(10);
    row->addWidget(picture);
    row->addLayout(texts, 1);
    return band;
}

void setDialogHeaderTexts(TStxWizard *band, const QString &title, const QString &subtitle)
{
    // findChild searches all descendants and gives null on a band not built by makeDialogHeader,
    // which then keeps its texts.
    if (auto *label = band->findChild<QLabel *>(QStringLiteral("lblHeaderTitle")))
        label->setText(title);
    if (auto *label = band->findChild<QLabel *>(QStringLiteral("lblHeaderText")))
        label->setText(subtitle);
}

} // namespace sv::shared
