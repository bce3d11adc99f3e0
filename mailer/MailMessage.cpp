/*
 * Builds the plain-text mail that qmsv sends. buildMessage writes the headers in a fixed order: it
 * takes the sender's domain for the Message-ID, the recipients from recipientList, and the Subject
 * and X-Mailer through encodeHeaderText. It then appends the body as quoted-printable UTF-8. Every
 * header value first passes through oneLine, so a carriage return or line feed in an argument
 * becomes a space. decodeBody turns the body file's bytes into text before buildMessage sees it,
 * and SmtpSender.cpp reuses addressOf and recipientList to fill the SMTP envelope.
 */
#include "MailMessage.h"

#include "MailerArgs.h"

#include <QStringDecoder>
#include <QUuid>

namespace sv::mailer {

namespace {

// A full chunk of 45 bytes is a multiple of three, so only the last word of a header can need
// base64 padding.
constexpr int kMaxEncodedWordBytes = 45; // 60 base64 characters: 72 with "=?UTF-8?B?" and "?="
constexpr int kQpLineLength = 76;

// Code page 1252 between 0x80 and 0x9F; the other bytes are the same as Latin-1. The five
// undefined positions map to themselves.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each CR and LF becomes a space and the ends are trimmed, so "a\r\nb " comes out as "a  b" with
// two spaces.
QString oneLine(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out.trimmed();
}

// A tab or any byte outside 0x20 to 0x7E forces encoding, and so does "=?", since a mail client
// could read it as the start of an encoded word. An empty string counts as plain.
bool isPlainAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return !text.contains(QLatin1String("=?"));
}

QByteArray encodedWord(const QByteArray &utf8)
{
    return "=?UTF-8?B?" + utf8.toBase64() + "?=";
}

// Upper-case hex, as quoted-printable expects: 0x3D gives "=3D" and 0xC3 gives "=C3".
QByteArray hexByte(unsigned char b)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out("=");
    out += digits[b >> 4];
    out += digits[b & 0x0F];
    return out;
}

} // namespace

// The last "<" and the last ">" are used, so "A <a@x> <b@y>" gives "b@y". When ">" is missing or
// comes before "<", the whole trimmed text is the address.
QString addressOf(const QString &mailbox)
{
    const qsizetype open = mailbox.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = mailbox.lastIndexOf(QLatin1Char('>'));
    if (open >= 0 && close > open)
        return mailbox.mid(open + 1, close - open - 1).trimmed();
    return mailbox.trimmed();
}

// No quoting is recognised, so "Doe, J <j@x>" yields "Doe" and "J <j@x>". Pieces that are blank
// after trimming are dropped, and each kept one goes through oneLine.
QStringList recipientList(const QString &to)
{
    QStringList result;
    QString current;
    for (const QChar c : to) {
        if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
            if (!current.trimmed().isEmpty())
                result << oneLine(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty())
        result << oneLine(current);
    return result;
}

QByteArray encodeHeaderText(const QString &text)
{
    const QString value = oneLine(text);
    if (isPlainAscii(value))
        return value.toLatin1();
    QList<QByteArray> words;
    QByteArray chunk;
    // Whole characters only: an encoded word never ends inside a UTF-8 sequence.
    for (qsizetype i = 0; i < value.size();) {
        // A high surrogate is taken with the unit after it, so a character outside the BMP becomes
        // its four UTF-8 bytes together. A high surrogate at the very end is taken alone.
        const qsizetype length = value.at(i).isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        const QByteArray piece = value.mid(i, length).toUtf8();
        // The piece that would push the chunk past 45 bytes opens a new word. For example, 22
        // two-byte letters fill 44 bytes, and the 23rd starts the second word. The first piece
        // never exceeds 45, so no empty word is written.
        if (chunk.size() + piece.size() > kMaxEncodedWordBytes) {
            words << encodedWord(chunk);
            chunk.clear();
        }
        chunk += piece;
        i += length;
    }
    if (!chunk.isEmpty())
        words << encodedWord(chunk);
    // The space after each CRLF makes the next word a continuation of the same header rather than
    // a new one.
    return words.join("\r\n ");
}

// Input is split at LF and a CR just before it is dropped, so CRLF and bare LF both end as CRLF. A
// lone CR inside a line is escaped as "=0D".
QByteArray quotedPrintable(const QByteArray &utf8)
{
    QByteArray out;
    out.reserve(utf8.size() + utf8.size() / 8);
    const QList<QByteArray> lines = utf8.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines.at(n);
        if (line.endsWith('\r'))
            line.chop(1);
        // Splitting "a\n" gives "a" and an empty last item; stopping there avoids adding a blank
        // line.
        if (n == lines.size() - 1 && line.isEmpty())
            break; // the text ended with a line break
        int column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto b = static_cast<unsigned char>(line.at(i));
            const bool last = i == line.size() - 1;
            QByteArray piece;
            // A space or tab is literal only when it is not the line's last byte, since trailing
            // whitespace can be stripped in transit, so "a " is written as "a=20".
            if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last))
                piece = QByteArray(1, static_cast<char>(b));
            else
                piece = hexByte(b);
            // Leave room for the "=" of a soft break.
            if (column + piece.size() > kQpLineLength - 1) {
                // A piece is placed whole after the break, so an "=XX" escape is never split
                // across lines. For example, at column 74 a three-byte escape gives 77, which is
                // over 75, so the break comes first.
                out += "=\r\n";
                column = 0;
            }
            out += piece;
            column += static_cast<int>(piece.size());
        }
        // Every line, including a last one that had no break in the input, ends with CRLF.
        out += "\r\n";
    }
    return out;
}

// Any UTF-8 error discards the whole decoded result. Each byte then becomes one character: 0x80 to
// 0x9F go through kCp1252High, and every other byte is taken as its Latin-1 code point.
QString decodeBody(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        text += (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(char16_t(b));
    }
    return text;
}

QByteArray buildMessage(const MailerArgs &args, const QString &body, const QDateTime &now)
{
    const QString from = oneLine(args.from);
    // The domain is everything after the first "@" of the sender's address; a sender without "@"
    // gets "localhost".
    QString domain = addressOf(from).section(QLatin1Char('@'), 1);
    if (domain.isEmpty())
        domain = QStringLiteral("localhost");

    QByteArray m;
    // The time comes from the caller rather than a clock, while the Message-ID gets a fresh UUID
    // on each call.
    m += "Date: " + now.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' +
         domain.toUtf8() + ">\r\n";
    // From and To go out as raw UTF-8; only Subject and X-Mailer are turned into encoded words.
    m += "From: " + from.toUtf8() + "\r\n";
    m += "To: " + recipientList(args.to).join(QStringLiteral(", ")).toUtf8() + "\r\n";
    m += "Subject: " + encodeHeaderText(args.subject) + "\r\n";
    if (!args.mailerName.isEmpty())
        m += "X-Mailer: " + encodeHeaderText(args.mailerName) + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: quoted-printable\r\n";
    // The empty line ends the headers; everything after it is the body.
    m += "\r\n";
    m += quotedPrintable(body.toUtf8());
    return m;
}

} // namespace sv::mailer
