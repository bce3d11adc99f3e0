#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace sv::tray::forms {

// The window shown while a tray started with the session loads: borderless, white, centred,
// 500 by 334 pixels, with a right-aligned status line; it closes itself 2,700 ms after it shows.
class SplashStartForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 334;
    static constexpr int kShownMs = 2700;

    explicit SplashStartForm(QWidget *parent = nullptr);

    // Shows the step at once, without waiting for the event loop.
    void setStatus(const QString &text);
    QString status() const;
    void showSplash();

private:
    QLabel *m_status;
    QTimer *m_closeTimer;
};

} // namespace sv::tray::forms
