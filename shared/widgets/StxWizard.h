#pragma once

#include <QColor>
#include <QWidget>

namespace sv::shared {

// The white band across the top of a wizard or dialog, 57 pixels high. It holds child controls
// (a picture at the left and the window's two title texts), may carry a colour strip along its
// bottom edge and an etched edge around it. Any property change repaints it.
class TStxWizard : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool Border READ border WRITE setBorder)
    Q_PROPERTY(bool Gradient READ gradient WRITE setGradient)
    Q_PROPERTY(QColor GradientStart READ gradientStart WRITE setGradientStart)
    Q_PROPERTY(QColor GradientEnd READ gradientEnd WRITE setGradientEnd)
    Q_PROPERTY(int GraduientHeight READ graduientHeight WRITE setGraduientHeight)

public:
    static constexpr int kBandHeight = 57;
    // The strip is drawn as this many vertical bars.
    static constexpr int kBars = 63;

    explicit TStxWizard(QWidget *parent = nullptr);

    bool border() const { return m_border; }
    void setBorder(bool on);
    bool gradient() const { return m_gradient; }
    void setGradient(bool on);
    QColor gradientStart() const { return m_gradientStart; }
    void setGradientStart(const QColor &color);
    QColor gradientEnd() const { return m_gradientEnd; }
    void setGradientEnd(const QColor &color);
    int graduientHeight() const { return m_graduientHeight; }
    void setGraduientHeight(int pixels);

    // The colour of bar `index` (0 to kBars - 1) between the two gradient colours.
    static QColor barColor(const QColor &start, const QColor &end, int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_border = true;
    bool m_gradient = false;
    QColor m_gradientStart = QColor(0x33, 0x66, 0xCC); // the stored colour $00CC6633
    QColor m_gradientEnd = QColor(Qt::white);
    int m_graduientHeight = 5;
};

// The band as the suite's windows open with it: the application's picture at
// the left, a bold title and a line of explanation beside it. The title and
// the line wrap rather than run off a narrow window.
TStxWizard *makeDialogHeader(QWidget *parent, const QString &title, const QString &subtitle);
// Changes the two texts of a band made by makeDialogHeader (a wizard's pages).
void setDialogHeaderTexts(TStxWizard *band, const QString &title, const QString &subtitle);

} // namespace sv::shared
