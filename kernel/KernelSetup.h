#pragma once

#include "engine/core/KernelActions.h"

namespace sv::engine {

// The entry points of svkernel that open the restore and decryption windows, which the engine's
// core library cannot reach.
class KernelProgramActions : public KernelActions
{
public:
    QString jobRestoreCheck(const QString &jobFile) override;
    void restoreWizard(const QString &file) override;
    int restoreTo(const QString &file, const QString &folder, bool overwrite,
                  const QString &passwordFile) override;
    void cantRestoreWindow(const QString &file) override;
    void decryptWindow() override;
    void reinitJob(const QString &jobFile, int actions) override;
    void excludeListWindow() override;
    void aboutWindow() override;
};

// Hands every engine module to the run: the storage phases and the restore information, and,
// when a person sits at a screen, the windows of those modules.
void installKernelModules(bool withWindows);

} // namespace sv::engine
