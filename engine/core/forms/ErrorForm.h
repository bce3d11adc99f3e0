#pragma once

#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

namespace sv::engine::forms {

// The error prompt for a file that could not be copied. Its result (exec() or result()) is the
// dialog result the copy engine acts on: DialogAbort, DialogIgnore or DialogRetry. With the
// automatic choice it counts down once a second and then takes the job's default action.
class TErrorForm final : public QDialog
{
    Q_OBJECT
public:
    TErrorForm(const TCopyFileProc &file, int attemptsLeft, const TErrorOptions &options,
               QWidget *parent = nullptr);

    int countdown() const { return m_countdown; }
    bool isCounting() const;
    QPushButton *defaultButton() const { return m_defaultButton; }

public slots:
    // One second of the countdown.
    void onTimer();
    // The pause button: stops the countdown, a second press starts it again.
    void togglePause();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    QString defaultCaption() const;

    TErrorOptions m_options;
    int m_attemptsLeft = 0;
    int m_countdown = 0;
    bool m_started = false;
    QLabel *m_seconds = nullptr;
    QPushButton *m_abort = nullptr;
    QPushButton *m_ignore = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_defaultButton = nullptr;
    QTimer *m_timer = nullptr;
};

} // namespace sv::engine::forms
