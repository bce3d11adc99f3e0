#pragma once

#include "engine/core/DuvarelRec.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

namespace sv::engine::forms {

// The start message: a yes/no question before a run, answered by itself after the job's delay
// when the job has an automatic choice. exec() gives QDialog::Accepted for yes.
class TDialogForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TDialogForm(const TMessageOpt &message, QWidget *parent = nullptr);

    int count() const { return m_count; }
    bool isCounting() const;
    bool answeredYes() const { return result() == QDialog::Accepted; }

    // Asks the question of a job: yes at once when the job has no start message.
    static bool ask(const TMessageOpt &message, QWidget *parent = nullptr);

public slots:
    void onTimer();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void answer(bool yes);
    QString countdownText(int count) const;

    TMessageOpt m_message;
    int m_count = 0;
    bool m_started = false;
    QLabel *m_defaultChoice = nullptr;
    QPushButton *m_yes = nullptr;
    QPushButton *m_no = nullptr;
    QTimer *m_timer = nullptr;
};

} // namespace sv::engine::forms
