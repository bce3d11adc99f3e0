#pragma once

#include <QString>

namespace sv::engine {

struct StoragePhases;

// Reinitialisation of a job: its backups, its copy report and the link files that point to it
// are deleted, so that its next run starts from nothing. `actions` is a set of
// EngineActions::ReinitAction bits (EraseBackup, DeleteReport, DeleteLinks).
//
// EraseBackup loads the job, mounts its network and FTP drives without asking (when the engine
// has those modules), expands the environment variables of its sources and target, and deletes,
// in the target (or, for a dynamic target, in every folder of the job file's `CopyList`): the
// restore information named after the job (job name + any extension), then the ZIP archive
// `ZFileName` and the folder when it is left empty, or for a plain copy the folder of each
// source (named after the source's last path component) with its content. The `CopyList`
// section is left as it is: the next run drops the folders that are gone.
// DeleteReport deletes "<job key>.RP4" in the user's reports folder (the key is the job's path
// relative to the copies folder without extension, or its bare name for a job elsewhere).
// DeleteLinks deletes every ".sl4" file of the copies folder tree whose target is the job file.
//
// A job file that does not exist is left alone (empty result). Returns an error text in French
// naming what could not be deleted or read, empty on success; every deletion that can be made is
// made even after a failure.
[[nodiscard]] QString reinitJob(const QString &jobFile, int actions, StoragePhases *phases = nullptr);

} // namespace sv::engine
