#pragma once

#include "engine/core/forms/CancellableProgressForm.h"
#include "engine/storage/ZipSaveWindow.h"

namespace sv::engine::forms {

// The window shown while the archive is saved ("Sarvio [Compression]"): a label, the bar of the
// current entry, the bar of the whole archive and a Cancel button that asks before abandoning the
// copy. Non-modal; it stays responsive because every progress call lets the event loop run.
class TZipSaveForm final : public TCancellableProgressForm
{
    Q_OBJECT
public:
    explicit TZipSaveForm(TCopyRun *run, QWidget *parent = nullptr);

    void setLabel(const QString &richText);
    // Percentages; a bar moves only to a multiple of 5 that differs from its position. False when
    // the save must stop.
    bool fileProgress(int percent);
    bool archiveProgress(int percent);

private:
    QProgressBar *m_fileBar = nullptr;
    QProgressBar *m_archiveBar = nullptr;
};

// ZipSaveWindow over TZipSaveForm: the form is made with the object and shown by showWindow().
class FormZipSaveWindow final : public ZipSaveWindow
{
public:
    explicit FormZipSaveWindow(TCopyRun *run);
    ~FormZipSaveWindow() override;

    void setLabel(const QString &richText) override;
    void showWindow() override;
    bool fileProgress(int percent) override;
    bool archiveProgress(int percent) override;
    TZipSaveForm *form() const { return m_form.get(); }

private:
    std::unique_ptr<TZipSaveForm> m_form;
};

// Makes the ZIP phase of this program use the window.
void installZipSaveForm();

} // namespace sv::engine::forms
