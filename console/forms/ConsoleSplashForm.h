#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

namespace sv::console::forms {

// The window shown while the console makes its views: borderless, slightly transparent, on top,
// centred, with a picture and a right-aligned status line repainted at every step.
class TConsoleSplashForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 260;

    explicit TConsoleSplashForm(QWidget *parent = nullptr);

    void showSplash();
    // Shows the step at once, without waiting for the event loop.
    void setStatus(const QString &text);
    QString status() const;
    // Every step shown since the splash was made, in order.
    QStringList steps() const { return m_steps; }

private:
    QLabel *m_status;
    QStringList m_steps;
};

} // namespace sv::console::forms
