// Small readers of what the system and the user's settings hand over: the address of a network
// site (svwebdrive's "/url:" or the stored site), the kernel's list of mounts and the user's
// folder file "user-dirs.dirs". The input is text; a NUL byte separates the site address from the
// user name. Besides crashes, the target stops on a site address that would carry a password to
// the mount command (it is always asked for, so that it never shows in the process list), and on
// a user folder that is not an absolute, clean path.
#include "FuzzCommon.h"
#include "platform/DriveLetters.h"
#include "platform/KnownFolders.h"
#include "webdrive/WebDriveTool.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QString &text)
{
    std::fprintf(stderr, "system inputs: %s: %s\n", what, qPrintable(text.left(200)));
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
    const QByteArray bytes = sv::fuzz::bytesOf(data, size);
    const QString text = QString::fromUtf8(bytes);

    const qsizetype split = text.indexOf(QChar(0));
    QString error;
    const QUrl site = sv::webdrive::siteUrl(split < 0 ? text : text.left(split),
                                            split < 0 ? QString() : text.mid(split + 1), &error);
    if (site.isValid()) {
        const QString handedOver = site.toString(QUrl::FullyEncoded);
        if (!site.password().isEmpty() || !QUrl(handedOver, QUrl::StrictMode).password().isEmpty())
            fail("a password in the site address", handedOver);
    } else if (error.isEmpty()) {
        fail("an address refused without a reason", text);
    }

    (void)sv::platform::parseMountInfo(text);

    {
        QFile file(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(bytes);
    }
    for (const char *name : {"DOCUMENTS", "DESKTOP", "MUSIC"}) {
        const QString folder = sv::platform::xdgUserDir(QLatin1String(name), QStringLiteral("Documents"));
        if (!folder.startsWith(QLatin1Char('/')) || QDir::cleanPath(folder) != folder)
            fail("a user folder that is not an absolute, clean path", folder);
    }
    return 0;
}
