#pragma once

#include "engine/core/EngineUi.h"

#include <QDialog>

class QLabel;
class QTimer;

namespace sv::engine::forms {

// The end window: the outcome of a run. A key press or a click anywhere closes it, except a click
// on "Détails", which shows the details over it; with auto close it also closes by itself after
// 6.5 seconds.
class TStopForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TStopForm(const EndWindowCall &call, QWidget *parent = nullptr);

    bool autoCloses() const;
    static constexpr int kAutoCloseMs = 6500;
    static constexpr int kShortHeight = 115;
    static constexpr int kWidth = 440;

public slots:
    void showDetails();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    EndWindowCall m_call;
    bool m_started = false;
    QTimer *m_closeTimer = nullptr;
    QLabel *m_details = nullptr;
};

} // namespace sv::engine::forms
