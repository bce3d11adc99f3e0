/*
 * Connects the storage module's display hooks to widgets. The network module gets one
 * manual-connection form. The registry backup's progress text goes to the description label of the
 * engine's wait window.
 */
#include "StorageWindows.h"

#include "NetConnectForm.h"
#include "engine/core/forms/WaitForm.h"
#include "engine/core/forms/WidgetEngineUi.h"
#include "engine/storage/RegistryBackup.h"

#include <QCoreApplication>
#include <QLabel>

namespace sv::engine::forms {

namespace {

// The wait window's description takes the key being saved.
void showRegistryProgress(const QString &text)
{
    // The cast is null when the installed EngineUi is not a WidgetEngineUi; then, or with no wait
    // window, the text is dropped.
    auto *ui = dynamic_cast<WidgetEngineUi *>(&EngineUi::instance());
    TWaitForm *wait = ui ? ui->waitForm() : nullptr;
    if (!wait)
        return;
    if (auto *label = wait->findChild<QLabel *>(QStringLiteral("lblDescription")))
        label->setText(text);
    QCoreApplication::processEvents();
}

} // namespace

void installStorageWindows()
{
    // Static so that the pointer handed over stays valid for the rest of the program; repeated
    // calls reuse the same object.
    static FormNetManualConnection manual;
    setNetManualConnection(&manual);
    setRegistryProgressDisplay(showRegistryProgress);
}

} // namespace sv::engine::forms
