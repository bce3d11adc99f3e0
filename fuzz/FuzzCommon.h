#pragma once

// What every fuzz target shares: a private folder for the files an input becomes, and an
// environment (HOME, XDG folders, locale) that keeps the readers away from the real user's files.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class QCoreApplication;

namespace sv::fuzz {

// Called once from LLVMFuzzerInitialize: points HOME and the XDG folders into the private
// folder, sets the French locale and a fixed time zone, and creates a core application (or the
// application `makeApp` makes: a QApplication for a target that needs widgets).
using AppMaker = std::function<std::unique_ptr<QCoreApplication>(int &argc, char **argv)>;
void setUp(int *argc, char ***argv, const AppMaker &makeApp = {});

// The private folder of this process (removed at exit).
QString workDir();

// Writes the input to `name` inside the private folder (replacing it) and returns its path.
QString writeInput(const uint8_t *data, size_t size, const QString &name);

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace sv::fuzz
