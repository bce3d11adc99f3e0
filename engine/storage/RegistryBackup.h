#pragma once

#include "engine/core/CopyHooks.h"
#include "engine/core/StoragePhases.h"
#include "platform/RegFile.h"

#include <QList>
#include <QString>
#include <functional>

namespace sv::engine {

class EngineUi;
struct TDuvarelRec;

// Registry backup: the keys a job lists (RegistryOpt/Keys) are saved beside its files as a
// REGEDIT4 export that the restore imports again. The same writer exports the suite's settings.

// The key entries of `RegistryOpt/Keys` ("|" between entries) as export pairs. An entry is a full
// root name, a backslash and the path below the root; roots are compared after trimming and
// upper-casing, and only full names count ("HKLM" is not HKEY_LOCAL_MACHINE): any other root text
// means HKEY_CURRENT_USER. Entries without a backslash, or whose root part is shorter than two
// characters, are dropped. HKEY_PERFORMANCE_DATA and HKEY_DYN_DATA have no hive here and are
// dropped too. Every entry is kept, however many there are.
QList<platform::RegKeyRef> RegistryKeyPairs(const QString &keys);

// Writes the export file of the pairs, in their order, each key with its values and subkeys.
// `progress`, when set, receives each key before its values are read. Returns an error text,
// empty on success; the file is replaced only once it is complete.
[[nodiscard]] QString RegistryExport(const QList<platform::RegKeyRef> &pairs, const QString &file,
                                     const std::function<void(const QString &key)> &progress = {});

// The settings key (HKEY_CURRENT_USER\Software\Oskane\Sarvio\4.0\Config) exported to `file`.
QString ExportConfig(const QString &file);

// The registry backup of a run: nothing unless the job asks for it and the cancellation window
// did not drop it; otherwise the job's keys go into the target folder under RegistryOpt/FileName,
// with the wait window up when the run shows it. Errors do not change the run's result.
void RegistryBackup(TDuvarelRec &rec, EngineUi *ui = nullptr);

// The wait window's progress text ("Sauvegarde de la clé : " and the key on a new line). The
// windows library installs a display that writes it into the wait window; without one the text
// goes nowhere. The display is called at most every 200 ms.
using RegistryProgressDisplay = std::function<void(const QString &text)>;
void setRegistryProgressDisplay(RegistryProgressDisplay display);
QString registryProgressText(const QString &key);

// The copy run's hook: RegistryBackup() at the end of the copy.
class RegistryBackupRunner final : public RegistryBackupHook
{
public:
    explicit RegistryBackupRunner(EngineUi *ui = nullptr) : m_ui(ui) {}
    void run(TDuvarelRec &rec) override { RegistryBackup(rec, m_ui); }

private:
    EngineUi *m_ui;
};

// The run's registry phase.
class RegistryBackupPhase final : public RegistryPhase
{
public:
    explicit RegistryBackupPhase(EngineUi *ui = nullptr) : m_runner(ui) {}
    bool available() const override { return true; }
    RegistryBackupHook *registryBackup(TDuvarelRec &rec) override
    {
        (void)rec;
        return &m_runner;
    }

private:
    RegistryBackupRunner m_runner;
};

} // namespace sv::engine
