#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace sv::engine::forms {

// The report window: a read-only copy of the run's report lines. With auto-validate it closes
// itself after thirty seconds.
class TShowRptForm final : public QDialog
{
    Q_OBJECT
public:
    TShowRptForm(const QStringList &lines, bool autoValidate, QWidget *parent = nullptr);

    int count() const { return m_count; }
    static constexpr int kAutoValidateSeconds = 30;

public slots:
    void onTimer();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_autoValidate = false;
    bool m_started = false;
    int m_count = kAutoValidateSeconds;
    QPlainTextEdit *m_memo = nullptr;
    QPushButton *m_close = nullptr;
    QTimer *m_timer = nullptr;
};

} // namespace sv::engine::forms
