/*
 * Paints a flat picture button whose colours follow face(): Down when held by setStayDown or a
 * checked action, Hot while the mouse is over it or pressed, else Cold. enterEvent and leaveEvent
 * move the caption into the description control and back, and the destructor restores that control
 * if the button goes while hot. Default and cancel buttons answer Return or Escape through an
 * event filter on their window, installed when flagged and again when shown, because before that
 * window() may still be the button itself.
 */
#include "StxPngButton.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace sv::shared {

TStxPngButton::TStxPngButton(QWidget *parent) : QAbstractButton(parent)
{
    // Hot takes the style's highlight colour; every other colour is fixed until its setter is
    // called.
    m_coldBg = Qt::white;
    m_hotBg = palette().color(QPalette::Highlight);
    m_downBg = Qt::gray;
    m_coldBorder = Qt::gray;
    m_hotBorder = Qt::gray;
    m_downBorder = Qt::gray;
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

TStxPngButton::~TStxPngButton()
{
    // A description control still showing the caption gets its own text back.
    if (m_hot && m_description)
        m_description->setProperty("text", m_savedDescription);
}

void TStxPngButton::setImage(const QPixmap &image)
{
    m_image = image;
    updateGeometry();
    update();
}

void TStxPngButton::setBorder(bool on)
{
    m_border = on;
    update();
}

void TStxPngButton::setColdBgColor(const QColor &c)
{
    m_coldBg = c;
    update();
}

void TStxPngButton::setHotBgColor(const QColor &c)
{
    m_hotBg = c;
    update();
}

void TStxPngButton::setDownBgColor(const QColor &c)
{
    m_downBg = c;
    update();
}

void TStxPngButton::setColdBorderColor(const QColor &c)
{
    m_coldBorder = c;
    update();
}

void TStxPngButton::setHotBorderColor(const QColor &c)
{
    m_hotBorder = c;
    update();
}

void TStxPngButton::setDownBorderColor(const QColor &c)
{
    m_downBorder = c;
    update();
}

void TStxPngButton::setShowCaption(bool on)
{
    m_showCaption = on;
    update();
}

void TStxPngButton::setStayDown(bool on)
{
    m_stayDown = on;
    update();
}

void TStxPngButton::watchWindowKeys()
{
    QWidget *w = window();
    // A button with no parent is its own window and watches nothing; the same window is never
    // filtered twice.
    if (w == this || w == m_watchedWindow)
        return;
    // After reparenting, the old window stops sending its keys here; a deleted window has already
    // left the QPointer null.
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = w;
    w->installEventFilter(this);
}

bool TStxPngButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_watchedWindow || event->type() != QEvent::KeyPress)
        return QAbstractButton::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad's Enter key carries KeypadModifier, so that flag alone still counts as a plain
    // press, whereas Ctrl+Return does not.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool escape = key->key() == Qt::Key_Escape;
    // False lets the key go on to the window, as for any key this button does not claim.
    if (!plain || !((m_default && enter) || (m_cancel && escape)))
        return false;
    // Only a button that could be clicked and could take the focus answers its window's key.
    if (!isEnabled() || !isVisible() || focusPolicy() == Qt::NoFocus)
        return false;
    click();
    return true;
}

void TStxPngButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    if (m_default || m_cancel)
        watchWindowKeys();
}

void TStxPngButton::setDefault(bool on)
{
    m_default = on;
    if (on)
        watchWindowKeys();
    update();
}

void TStxPngButton::setCancel(bool on)
{
    m_cancel = on;
    if (on)
        watchWindowKeys();
}

void TStxPngButton::setAction(QAction *action)
{
    if (m_action)
        disconnect(m_action, nullptr, this, nullptr);
    m_action = action;
    if (!action)
        return;
    connect(action, &QAction::changed, this, &TStxPngButton::syncFromAction);
    // The action is the connection's context, so the connection ends when that action is
    // destroyed; m_action is read at click time and triggered only while enabled.
    connect(this, &QAbstractButton::clicked, action, [this] {
        if (m_action && m_action->isEnabled())
            m_action->trigger();
    });
    syncFromAction();
}

void TStxPngButton::syncFromAction()
{
    if (!m_action)
        return;
    setText(m_action->text());
    setToolTip(m_action->toolTip());
    setStatusTip(m_action->statusTip());
    setEnabled(m_action->isEnabled());
    update();
}

TStxPngButton::Face TStxPngButton::face() const
{
    // Checked state is read at paint time and wins over hover: a checked action paints Down even
    // with the mouse on it, while a mouse press only paints Hot.
    if (m_stayDown || (m_action && m_action->isChecked()))
        return Face::Down;
    if (m_hot || isDown())
        return Face::Hot;
    return Face::Cold;
}

QSize TStxPngButton::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int captionH = m_showCaption ? fm.height() : 0;
    const int textW = m_showCaption ? fm.horizontalAdvance(text()) : 0;
    // 16 pixels of margin in each direction: a 32x32 image with a caption 40 wide and 16 high asks
    // for 56 x 64.
    return QSize(qMax(m_image.width(), textW) + 16, m_image.height() + captionH + 16);
}

void TStxPngButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor bg = m_coldBg;
    QColor line = m_coldBorder;
    switch (face()) {
    case Face::Down:
        bg = m_downBg;
        line = m_downBorder;
        break;
    case Face::Hot:
        bg = m_hotBg;
        line = m_hotBorder;
        break;
    case Face::Cold:
        break;
    }
    // The outline is still drawn, but in the fill colour, so it cannot be seen.
    if (!m_border)
        line = bg;
    const QRect r = rect();
    p.fillRect(r, bg);
    p.setPen(line);
    // A 1-pixel pen draws on the right and bottom edges of the rectangle it is given, so the
    // rectangle is shrunk by one to stay inside the widget.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (m_default) {
        QPen dots(palette().color(QPalette::WindowText));
        dots.setStyle(Qt::DotLine);
        p.setPen(dots);
        p.drawRect(r.adjusted(2, 2, -3, -3));
    }

    const QString caption = QString(text()).remove(QLatin1Char('&'));
    const QFontMetrics fm = fontMetrics();
    if (!m_image.isNull()) {
        const QSize imageSize = m_image.deviceIndependentSize().toSize();
        const int captionH = m_showCaption ? fm.height() : 0;
        // The free height is split in three: a third above the picture, a third between the
        // picture and the caption (and the last third under it).
        const int third = qMax(0, (height() - captionH - imageSize.height()) / 3);
        const int x = (width() - imageSize.width()) / 2;
        if (isEnabled()) {
            p.drawPixmap(x, third, m_image);
        } else {
            p.drawPixmap(x, third, style()->generatedIconPixmap(QIcon::Disabled, m_image, nullptr));
        }
        if (m_showCaption) {
            p.setPen(
                palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
            const QRect textRect(0, third * 2 + imageSize.height(), width(), captionH);
            p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, caption);
        }
        return;
    }
    if (!m_showCaption)
        return;
    QRect textRect = r;
    // Without a picture, the pressed look is the caption moved one pixel right and down.
    if (isDown())
        textRect.translate(1, 1);
    if (isEnabled()) {
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(textRect, Qt::AlignCenter, caption);
    } else {
        // Embossed: a white shadow one pixel right and down, then the inactive text.
        p.setPen(Qt::white);
        p.drawText(textRect.translated(1, 1), Qt::AlignCenter, caption);
        p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        p.drawText(textRect, Qt::AlignCenter, caption);
    }
}

void TStxPngButton::enterEvent(QEnterEvent *event)
{
    m_hot = true;
    if (m_description) {
        m_savedDescription = m_description->property("text").toString();
        m_description->setProperty("text", QString(text()).remove(QLatin1Char('&')));
    }
    update();
    QAbstractButton::enterEvent(event);
}

void TStxPngButton::leaveEvent(QEvent *event)
{
    if (m_hot && m_description)
        m_description->setProperty("text", m_savedDescription);
    m_hot = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace sv::shared
