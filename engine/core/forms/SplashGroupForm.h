#pragma once

#include "PathLabel.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace sv::engine::forms {

// The splash window of a running group, at the top-left corner of the screen. Its Cancel asks
// whether every running copy is to stop; yes sets the group stop flag and cancels the copy.
class TSplashGroupForm final : public QWidget
{
    Q_OBJECT
public:
    explicit TSplashGroupForm(QWidget *parent = nullptr);

    // An empty name hides the group line (the critical group, `maskname`).
    void start(const QString &groupName, int maximum);
    void showEntry(const QString &copyName, int remaining);
    void step();

    QProgressBar *progress() const { return m_progress; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *groupLabel() const { return m_group; }

public slots:
    void onCancel();

private:
    TPathLabel *m_group = nullptr;
    TPathLabel *m_copy = nullptr;
    QLabel *m_remaining = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace sv::engine::forms
