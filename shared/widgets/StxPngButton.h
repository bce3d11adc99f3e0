#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QPointer>

class QAction;

namespace sv::shared {

// The picture button of the suite's windows: a flat face filled with a cold, hot (mouse over) or
// down (pressed in, or its action checked) colour, a picture centred a third of the way down and
// the caption under it. Bound to an action, it takes the action's text, hints, state and
// trigger. A description control (any widget with a "text" property, a label as a rule) shows
// the caption while the mouse is over the button.
class TStxPngButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TStxPngButton(QWidget *parent = nullptr);
    ~TStxPngButton() override;

    void setImage(const QPixmap &image);
    QPixmap image() const { return m_image; }

    void setBorder(bool on);
    bool border() const { return m_border; }
    void setColdBgColor(const QColor &c);
    void setHotBgColor(const QColor &c);
    void setDownBgColor(const QColor &c);
    void setColdBorderColor(const QColor &c);
    void setHotBorderColor(const QColor &c);
    void setDownBorderColor(const QColor &c);
    QColor coldBgColor() const { return m_coldBg; }
    QColor hotBgColor() const { return m_hotBg; }
    QColor downBgColor() const { return m_downBg; }
    QColor coldBorderColor() const { return m_coldBorder; }
    QColor hotBorderColor() const { return m_hotBorder; }
    QColor downBorderColor() const { return m_downBorder; }

    void setShowCaption(bool on);
    bool showCaption() const { return m_showCaption; }
    // Return or Enter anywhere in its window clicks a default button; Escape a cancel button.
    void setDefault(bool on);
    bool isDefault() const { return m_default; }
    void setCancel(bool on);
    bool isCancel() const { return m_cancel; }
    // Drawn pressed in for good (not the momentary press of the mouse).
    void setStayDown(bool on);
    bool stayDown() const { return m_stayDown; }

    void setDescriptionControl(QWidget *control) { m_description = control; }
    QWidget *descriptionControl() const { return m_description; }

    // Text, tool tip (the short hint), status tip (the long one), enabled state and checked state
    // follow the action; a click triggers it.
    void setAction(QAction *action);
    QAction *action() const { return m_action; }

    // What the face is painted with now.
    enum class Face
    {
        Cold,
        Hot,
        Down
    };
    Face face() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncFromAction();
    // The window hears the keys its focused widget leaves unhandled.
    void watchWindowKeys();

    QPixmap m_image;
    bool m_border = true;
    QColor m_coldBg;
    QColor m_hotBg;
    QColor m_downBg;
    QColor m_coldBorder;
    QColor m_hotBorder;
    QColor m_downBorder;
    bool m_showCaption = true;
    bool m_default = false;
    bool m_cancel = false;
    bool m_stayDown = false;
    bool m_hot = false;
    QPointer<QWidget> m_description;
    QString m_savedDescription;
    QPointer<QAction> m_action;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace sv::shared
