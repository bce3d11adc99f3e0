// The restore of a backup archive: the input is a listing, a NUL byte, then the ZIP archive. Both
// are restored with the script restore into a folder of their own; afterwards nothing may have
// been written anywhere else (the backup folder and a sibling folder are compared with what they
// held before).
#include "FuzzCommon.h"
#include "engine/restore/RestoreCli.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::set<std::string> treeOf(const fs::path &root)
{
    std::set<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code sizeError;
        const auto size = it->is_regular_file(sizeError) ? it->file_size(sizeError) : 0;
        names.insert(it->path().string() + '\n' + std::to_string(size));
    }
    return names;
}

void writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = sv::fuzz::bytesOf(data, size);
    const qsizetype split = input.indexOf('\0');
    if (split < 0)
        return 0;
    const QString work = sv::fuzz::workDir();
    const fs::path root = QFile::encodeName(work).toStdString();
    std::error_code ec;
    fs::remove_all(root / "backup", ec);
    fs::remove_all(root / "out", ec);
    fs::create_directories(root / "backup");
    fs::create_directories(root / "out");
    fs::create_directories(root / "outside");

    const QString backup = work + QStringLiteral("/backup");
    writeText(backup + QStringLiteral("/Docs.RL4"), input.left(split));
    writeText(backup + QStringLiteral("/Sauvegarde.zip"), input.mid(split + 1));
    writeText(
        backup + QStringLiteral("/Docs.RG4"),
        QStringLiteral("[SvRestore]\r\nDestination=%1\r\nSources=/fuzzsrc/Docs\r\nListFile=%1/Docs.RL4\r\n"
                       "Compressed=1\r\nCProtected=0\r\nCFileName=Sauvegarde.zip\r\nEncrypted=0\r\n")
            .arg(backup)
            .toUtf8());

    const auto backupBefore = treeOf(root / "backup");
    const auto outsideBefore = treeOf(root / "outside");

    sv::engine::RestoreCliRequest request;
    request.file = backup + QStringLiteral("/Docs.RG4");
    request.folder = work + QStringLiteral("/out");
    // SV_FUZZ_VERBOSE=1 shows what the restore says, to check that a seed really restores.
    static const bool verbose = qEnvironmentVariableIsSet("SV_FUZZ_VERBOSE");
    (void)sv::engine::RestoreToFolder(request, [](const QString &line) {
        if (verbose)
            fprintf(stderr, "%s\n", qPrintable(line));
    });

    // The restore may write only below "out": the backup and its neighbours stay as they were.
    if (treeOf(root / "backup") != backupBefore || treeOf(root / "outside") != outsideBefore)
        std::abort();
    for (const auto &entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name != "backup" && name != "out" && name != "outside" && name != "hive.sqlite")
            std::abort();
    }
    return 0;
}
