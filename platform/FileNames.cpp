/*
 * Converts Linux file names, which are byte strings, to QString and back without losing anything.
 * Decoding keeps each well-formed UTF-8 sequence and turns every other byte into the lone low
 * surrogate U+DC00 + byte. encodeFileName turns those escapes back into their bytes and everything
 * else into UTF-8, while displayFileName shows escapes and control characters as "\xNN". Both
 * directions take a fast path through Qt when no escaping is involved and fall back to the
 * hand-written loops only for names that need it.
 */
#include "FileNames.h"

#include <QUtf8StringView>

namespace sv::platform {

namespace {

// Bytes below 0x80 always decode as ASCII, so escapes only occupy U+DC80..U+DCFF, the range
// isEscape checks.
constexpr char16_t kEscapeBase = 0xDC00;

bool isEscape(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

// The length of the well-formed UTF-8 sequence that starts at `p` (at most `left` bytes long),
// and its code point; 0 when the bytes there do not start one.
int sequenceAt(const unsigned char *p, qsizetype left, char32_t &code)
{
    const unsigned char b = p[0];
    if (b < 0x80) {
        code = b;
        return 1;
    }
    int length = 0;
    char32_t min = 0;
    // 0xC0 and 0xC1 can only start overlong forms and 0xF5 and above exceed U+10FFFF, so those
    // bytes and stray continuation bytes (0x80..0xBF) fall to the final else branch.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        code = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        code = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        code = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name fails, and its lead byte is escaped alone.
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // E.g. E2 82 AC: code starts at 0x2, becomes 0x82, then 0x20AC, which is at least 0x800,
        // so the length is 3.
        code = (code << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and code points beyond Unicode are not well-formed.
    if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

void appendUtf8(QByteArray &out, char32_t code)
{
    if (code < 0x80) {
        out.append(static_cast<char>(code));
    } else if (code < 0x800) {
        out.append(static_cast<char>(0xC0 | (code >> 6)));
        out.append(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.append(static_cast<char>(0xE0 | (code >> 12)));
        out.append(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (code >> 18)));
        out.append(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

} // namespace

QString decodeFileName(const QByteArray &bytes)
{
    // Nearly every name is UTF-8: one validation, then Qt's own decoder.
    if (QUtf8StringView(bytes).isValidUtf8())
        return QString::fromUtf8(bytes);
    QString out;
    out.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        char32_t code = 0;
        const int length = sequenceAt(p + i, size - i, code);
        if (length == 0) {
            // Only the first byte is consumed on failure, so the next bytes are examined again;
            // e.g. 41 E9 42 gives "A", U+DCE9, "B", because 42 is no continuation byte.
            out.append(QChar(static_cast<char16_t>(kEscapeBase + p[i])));
            ++i;
            continue;
        }
        // Code points above the BMP become a surrogate pair, as QString::fromUtf8 would store
        // them.
        if (code >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(code)));
            out.append(QChar(QChar::lowSurrogate(code)));
        } else {
            out.append(QChar(static_cast<char16_t>(code)));
        }
        i += length;
    }
    return out;
}

bool holdsEscapedBytes(const QString &name)
{
    const QChar *c = name.constData();
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = c[i].unicode();
        // A well-formed pair is skipped as a whole, because its low half may itself lie in
        // U+DC80..U+DCFF and must not count as an escape.
        if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(c[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (isEscape(u))
            return true;
    }
    return false;
}

QString displayFileName(const QString &text)
{
    const QChar *c = text.constData();
    const qsizetype size = text.size();
    // The length of the character at `i` that stays as it is (2 for a well-formed pair, whatever
    // its low half looks like), 0 when it must be escaped.
    const auto kept = [&](qsizetype i) -> int {
        const char16_t u = c[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(c[i + 1].unicode()))
            return 2;
        // Control characters other than the tab, DEL and escapes are the only characters
        // rewritten.
        if ((u < 0x20 && u != u'\t') || u == 0x7F || isEscape(u))
            return 0;
        return 1;
    };
    qsizetype first = 0;
    // Scans the prefix that needs no change; if it covers the whole text, no new string is built.
    for (int n; first < size && (n = kept(first)) > 0;)
        first += n;
    if (first == size)
        return text; // nearly every text: shared, not copied
    QString out = text.left(first);
    out.reserve(size + 16);
    for (qsizetype i = first; i < size;) {
        const int n = kept(i);
        if (n > 0) {
            out.append(c + i, n);
            i += n;
            continue;
        }
        const char16_t u = c[i].unicode();
        // An escape shows its original byte and a control character its own code: U+DCE9 gives
        // "\xE9", a line feed "\x0A", DEL "\x7F".
        const unsigned byte = isEscape(u) ? u - kEscapeBase : u;
        out.append(QLatin1String("\\x"));
        out.append(QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0')));
        ++i;
    }
    return out;
}

QByteArray encodeFileName(const QString &name)
{
    // Without escapes, Qt's UTF-8 encoder gives the same bytes the loop would.
    if (!holdsEscapedBytes(name))
        return name.toUtf8();
    QByteArray out;
    out.reserve(name.size() * 3);
    const QChar *c = name.constData();
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = c[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(c[i + 1].unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(u, c[i + 1].unicode()));
            ++i;
        } else if (isEscape(u)) {
            // The escape becomes its original byte again, undoing decodeFileName.
            out.append(static_cast<char>(u - kEscapeBase));
        } else if (QChar::isSurrogate(u)) {
            appendUtf8(out, 0xFFFD); // a lone surrogate that no decoded name holds
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

} // namespace sv::platform
