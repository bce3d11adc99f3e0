#pragma once

#include "engine/core/forms/CancellableProgressForm.h"
#include "engine/storage/CryptUi.h"

namespace sv::engine::forms {

// The progress window of a long encryption or decryption: non-modal, a bar and a cancel button
// that asks before abandoning the copy. A confirmed cancel stops the transformation; what the run
// does then is the transformation's caller's business.
class TCryptProgressForm final : public TCancellableProgressForm
{
    Q_OBJECT
public:
    TCryptProgressForm(const QString &fileName, bool encrypt, TCopyRun *run, QWidget *parent = nullptr);

    // Per block: the bar moves forward to `percent`, pending events are handled once. False when
    // the transformation must stop (Annuler confirmed, or the run's cancellation requested).
    bool report(int percent);

    static QString labelText(const QString &fileName, bool encrypt);

private:
    QProgressBar *m_bar = nullptr;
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
