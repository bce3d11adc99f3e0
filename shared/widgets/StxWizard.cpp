#include "shared/widgets/StxWizard.h"

#include <QPaintEvent>
#include <QPainter>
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
    m_graduientHeight = qMax(0, pixels);
    update();
}

QColor TStxWizard::barColor(const QColor &start, const QColor &end, int index)
{
    const auto channel = [index](int from, int to) {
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
            const int left = i * w / kBars;
            const int right = (i + 1) * w / kBars;
            if (right > left)
                painter.fillRect(left, top, right - left, m_graduientHeight,
                                 barColor(m_gradientStart, m_gradientEnd, i));
        }
    }

    if (m_border && w > 1 && h > 1) {
        // An etched edge: a shadow line with a light line one pixel inside and below it.
        painter.setPen(palette().color(QPalette::Active, QPalette::Dark));
        painter.drawRect(0, 0, w - 2, h - 2);
        painter.setPen(Qt::white);
        painter.drawRect(1, 1, w - 2, h - 2);
    }
}

} // namespace sv::shared
