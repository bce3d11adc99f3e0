// The merge of a backup's listing with the files of a new run, as the restore information does it
// for a standard backup: the previous listing loaded, the new run's lines entered and some taken
// out again, the result saved and read back. The input is the previous listing, a NUL byte, then
// the new run's lines (one per line, as bytes; a line "-x" takes "x" out; a run here lists only
// lines whose root is absolute, without NUL bytes).
// Besides crashes, the target stops on a listing that does not survive its own save: the lines
// read back must be the lines listed, each once, in the same order.
#include "FuzzCommon.h"
#include "engine/restore/RestoreListing.h"
#include "platform/FileNames.h"

#include <QFile>
#include <QSet>
#include <cstdio>
#include <cstdlib>

namespace {

using sv::engine::RestoreListing;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "listing merge: %s\n", what);
    std::abort();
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
    const QByteArray previous = split < 0 ? input : input.left(split);
    const QByteArray entered = split < 0 ? QByteArray() : input.mid(split + 1);
    const QString path = sv::fuzz::writeInput(reinterpret_cast<const uint8_t *>(previous.constData()),
                                              size_t(previous.size()), QStringLiteral("Docs.RL4"));

    RestoreListing listing;
    if (!listing.load(path))
        return 0;
    for (const QByteArray &line : entered.split('\n')) {
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        if (text.startsWith('-'))
            (void)listing.removeBytes(text.mid(1));
        else if (text.startsWith('/') && !text.contains('\0')) // what a run on this system lists
            (void)listing.add(sv::platform::decodeFileName(text));
    }

    const QStringList listed = listing.lines();
    if (listed.size() != listing.size())
        fail("the count differs from the lines listed");
    QSet<QByteArray> distinct;
    for (const QString &line : listed) {
        if (!listing.contains(line))
            fail("a listed line is not found");
        distinct.insert(RestoreListing::encodeLine(line));
    }
    if (distinct.size() != listed.size())
        fail("a line is listed twice");

    const QString merged = sv::fuzz::workDir() + QStringLiteral("/Merged.RL4");
    QFile::remove(merged);
    if (!listing.save(merged))
        return 0;
    bool ok = false;
    const QStringList readBack = RestoreListing::readLines(merged, &ok);
    if (!ok)
        fail("the saved listing cannot be read");
    // Every line this system makes (its root starts with "/") must come back as it was. A line
    // of the Windows version is written in cp1252 beside raw bytes, as that version wrote it: a
    // character outside cp1252 there (only a damaged or hand-made file has one) cannot survive.
    const auto linuxLines = [](const QStringList &lines) {
        QStringList kept;
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1Char('/')))
                kept << line;
        }
        return kept;
    };
    if (readBack.size() != listed.size() || linuxLines(readBack) != linuxLines(listed))
        fail("the saved listing reads back other lines");
    RestoreListing reloaded;
    if (!reloaded.load(merged) || reloaded.size() != listing.size())
        fail("the saved listing loads with another count");
    return 0;
}
