// The mailer's message: its arguments (NUL-separated, the last part being the body file's bytes)
// parsed, the body decoded and the message built. Besides crashes, the target stops on a message
// whose header block holds a header the mailer does not write (a value that broke out of its
// line), a bare CR or LF, or a body line longer than quoted-printable allows.
#include "FuzzCommon.h"
#include "mailer/MailMessage.h"
#include "mailer/MailerArgs.h"

#include <QDateTime>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QByteArray &line)
{
    std::fprintf(stderr, "mail message: %s: %s\n", what, line.left(200).constData());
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
    const qsizetype split = input.lastIndexOf('\0');
    const QByteArray body = split < 0 ? QByteArray() : input.mid(split + 1);
    const QStringList arguments =
        QString::fromUtf8(split < 0 ? input : input.left(split)).split(QChar(0), Qt::SkipEmptyParts);

    sv::mailer::MailerArgs args;
    (void)sv::mailer::parseArguments(arguments, &args);
    const QByteArray message = sv::mailer::buildMessage(args, sv::mailer::decodeBody(body),
                                                        QDateTime(QDate(2025, 3, 14), QTime(10, 0)));

    static const QByteArrayList known = {"Date:",         "Message-ID:",   "From:",
                                         "To:",           "Subject:",      "X-Mailer:",
                                         "MIME-Version:", "Content-Type:", "Content-Transfer-Encoding:"};
    bool inHeaders = true;
    for (qsizetype start = 0; start < message.size();) {
        const qsizetype end = message.indexOf("\r\n", start);
        if (end < 0)
            fail("the message does not end with CR LF", message.mid(start));
        const QByteArray line = message.mid(start, end - start);
        start = end + 2;
        if (line.contains('\r') || line.contains('\n'))
            fail("a bare line break", line);
        if (inHeaders && line.isEmpty()) {
            inHeaders = false;
        } else if (inHeaders) {
            const bool continued = line.startsWith(' ') || line.startsWith('\t');
            bool named = false;
            for (const QByteArray &name : known)
                named = named || line.startsWith(name);
            if (!continued && !named)
                fail("a header the mailer does not write", line);
        } else if (line.size() > 76) {
            fail("a body line too long", line);
        }
    }
    return 0;
}
