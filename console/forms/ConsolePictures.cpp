/*
 * Draws the console's button pictures with QPainter into square, transparent pixmaps of any
 * requested size. drawPicture makes the pixmap, turns on antialiasing and switches on the Picture
 * value. Every coordinate and pen width is a fraction of the side s, so a picture keeps its
 * proportions at 48 or at 96 pixels. The helpers in the anonymous namespace share the colour
 * constants and draw the common parts: arrow draws a line with a two-stroke head, box an
 * open-topped tray and page a ruled sheet. box and page set the brush back to none before
 * returning, so later shapes drawn with the same painter are not filled.
 */
#include "ConsolePictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace sv::console::forms {

namespace {

// Fixed palette used by every picture instead of the widget palette, so a picture looks the same
// whatever the theme.
const QColor kInk(0x2a, 0x4b, 0x7c);
const QColor kAccent(0x44, 0x88, 0xbb);
const QColor kPaper(0xfb, 0xfb, 0xf6);
const QColor kGreen(0x3c, 0x9a, 0x5a);
const QColor kRed(0xc0, 0x39, 0x2b);

// Draws the shaft first, then the head at `to`. The line is taken backwards from the tip, and two
// copies of it, shortened to 2.2 times the pen width and turned 35 degrees either way, make the
// two strokes of the head; for a width of 4, each stroke is 8.8 pixels long.
void arrow(QPainter &p, QPointF from, QPointF to, qreal width, const QColor &color)
{
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    const QLineF line(to, from);
    const qreal head = width * 2.2;
    QLineF a = line;
    a.setLength(head);
    a.setAngle(line.angle() + 35);
    QLineF b = line;
    b.setLength(head);
    b.setAngle(line.angle() - 35);
    p.drawLine(a);
    p.drawLine(b);
}

// A box (a backup's target): open at the top.
void box(QPainter &p, qreal s)
{
    // Only three sides go into the path (down, across, up), so no top edge is stroked; the brush
    // still fills the inside, because Qt fills an unclosed subpath as if it were closed.
    p.setPen(QPen(kInk, s * 0.05, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xe8, 0xee, 0xf5));
    QPainterPath path;
    path.moveTo(s * 0.15, s * 0.55);
    path.lineTo(s * 0.15, s * 0.88);
    path.lineTo(s * 0.85, s * 0.88);
    path.lineTo(s * 0.85, s * 0.55);
    p.drawPath(path);
    p.setBrush(Qt::NoBrush);
}

// Sheet in rectangle r with four ruled lines at i/5.5 of its height, for i from 1 to 4; the fourth
// line stops 40% short of the right edge instead of 18%, so it reads as a short last line. For a
// height of 55, the lines fall 10, 20, 30 and 40 below the top.
void page(QPainter &p, qreal s, const QRectF &r)
{
    p.setPen(QPen(kInk, s * 0.04));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(QPen(kAccent, s * 0.035, Qt::SolidLine, Qt::RoundCap));
    for (int i = 1; i <= 4; ++i) {
        const qreal y = r.top() + r.height() * i / 5.5;
        p.drawLine(QPointF(r.left() + r.width() * 0.18, y),
                   QPointF(r.right() - r.width() * (i == 4 ? 0.4 : 0.18), y));
    }
    p.setBrush(Qt::NoBrush);
}

} // namespace

QPixmap drawPicture(Picture which, int size)
{
    // The pixmap is cleared to transparent before drawing, so only the drawn shapes cover the
    // button's own background.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A real copy of the size, so fractions such as s * 0.08 are not cut down to whole pixels.
    const qreal s = size;
    switch (which) {
    case Picture::Save:
        box(p, s);
        // Save draws a green arrow pointing down into the box; Restore uses the same box with an
        // arrow of the accent colour pointing up and out of it.
        arrow(p, QPointF(s * 0.5, s * 0.08), QPointF(s * 0.5, s * 0.7), s * 0.08, kGreen);
        break;
    case Picture::Restore:
        box(p, s);
        arrow(p, QPointF(s * 0.5, s * 0.78), QPointF(s * 0.5, s * 0.1), s * 0.08, kAccent);
        break;
    case Picture::Reports:
        page(p, s, QRectF(s * 0.2, s * 0.08, s * 0.6, s * 0.84));
        break;
    case Picture::Planify: {
        const QRectF r(s * 0.12, s * 0.18, s * 0.76, s * 0.7);
        p.setPen(QPen(kInk, s * 0.045));
        p.setBrush(kPaper);
        p.drawRoundedRect(r, s * 0.05, s * 0.05);
        // Header band covering the top 22% of the calendar frame, painted over the frame's top
        // edge.
        p.fillRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.22), kAccent);
        p.setPen(Qt::NoPen);
        // Grid of 3 rows by 4 cells, with cells spaced 22% of the frame width apart starting at
        // 10%; only the cell at row 1, column 2 is red.
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 4; ++col) {
                p.setBrush(row == 1 && col == 2 ? kRed : kInk);
                p.drawRect(QRectF(r.left() + r.width() * (0.1 + col * 0.22),
                                  r.top() + r.height() * (0.34 + row * 0.2), s * 0.08, s * 0.07));
            }
        }
        break;
    }
    case Picture::Config: {
        const QPointF c(s * 0.5, s * 0.5);
        // Eight teeth at 45-degree steps, each a thick, flat-capped stroke from radius 0.26s to
        // 0.4s. The disc of radius 0.27s drawn afterwards covers their inner ends, and the hub of
        // radius 0.1s goes on top of the disc.
        p.setPen(QPen(kInk, s * 0.11, Qt::SolidLine, Qt::FlatCap));
        for (int i = 0; i < 8; ++i) {
            const qreal a = qDegreesToRadians(i * 45.0);
            p.drawLine(c + QPointF(qCos(a), qSin(a)) * s * 0.26, c + QPointF(qCos(a), qSin(a)) * s * 0.4);
        }
        p.setPen(QPen(kInk, s * 0.05));
        p.setBrush(QColor(0xe8, 0xee, 0xf5));
        p.drawEllipse(c, s * 0.27, s * 0.27);
        p.setBrush(kPaper);
        p.drawEllipse(c, s * 0.1, s * 0.1);
        break;
    }
    case Picture::Quit: {
        p.setPen(QPen(kRed, s * 0.08, Qt::SolidLine, Qt::RoundCap));
        // drawArc takes angles in sixteenths of a degree. The arc starts at 120 degrees and spans
        // 300, ending at 60, which leaves the 60-degree gap at the top where the vertical bar is
        // drawn.
        p.drawArc(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6), 120 * 16, 300 * 16);
        p.drawLine(QPointF(s * 0.5, s * 0.12), QPointF(s * 0.5, s * 0.48));
        break;
    }
    case Picture::NewJob:
        page(p, s, QRectF(s * 0.14, s * 0.08, s * 0.56, s * 0.78));
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        // Green disc centred near the page's lower right corner, partly over the page, with a
        // white plus 0.2s wide drawn across its centre.
        p.drawEllipse(QPointF(s * 0.7, s * 0.72), s * 0.2, s * 0.2);
        p.setPen(QPen(Qt::white, s * 0.06, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(s * 0.6, s * 0.72), QPointF(s * 0.8, s * 0.72));
        p.drawLine(QPointF(s * 0.7, s * 0.62), QPointF(s * 0.7, s * 0.82));
        break;
    case Picture::Help: {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
        QFont font;
        font.setBold(true);
        // The question mark is 55% of the side tall and is centred on the whole pixmap, not on the
        // disc; the two share the same centre.
        font.setPixelSize(int(s * 0.55));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case Picture::Logo: {
        // Logo: the box with one arrow going in on the left and one coming out on the right.
        box(p, s);
        arrow(p, QPointF(s * 0.3, s * 0.12), QPointF(s * 0.3, s * 0.7), s * 0.07, kGreen);
        arrow(p, QPointF(s * 0.7, s * 0.78), QPointF(s * 0.7, s * 0.16), s * 0.07, kAccent);
        break;
    }
    }
    return pixmap;
}

} // namespace sv::console::forms
