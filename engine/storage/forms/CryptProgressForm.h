#pragma once

#include "engine/storage/CryptUi.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace sv::engine::forms {

// The progress window of a long encryption or decryption: non-modal, a bar and a cancel button
// that asks before abandoning the copy.
class TCryptProgressForm final : public QDialog
{
    Q_OBJECT
public:
    TCryptProgressForm(const QString &fileName, bool encrypt, TCopyRun *run, QWidget *parent = nullptr);

    // Per block: the bar moves forward to `percent`, pending events are handled once. False when
    // the transformation must stop (Annuler confirmed, or the run's cancellation requested).
    bool report(int percent);
    bool cancelConfirmed() const { return m_cancelled; }

    static QString labelText(const QString &fileName, bool encrypt);

public slots:
    void askCancel();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    TCopyRun *m_run = nullptr;
    bool m_cancelled = false;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
};

// The progress window as the engine sees it. The form is shown only while the run shows its
// windows; a hidden form always answers "go on".
class FormCryptProgress final : public CryptProgress
{
public:
    FormCryptProgress(const QString &fileName, bool encrypt, TCopyRun *run, bool visible);
    ~FormCryptProgress() override;
    bool report(int percent) override;
    TCryptProgressForm *form() const { return m_form; }

private:
    TCryptProgressForm *m_form = nullptr;
};

} // namespace sv::engine::forms
