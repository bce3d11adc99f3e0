/*
 * Converts between registry keys and the text of .reg export files. Export walks a key depth-first
 * through Registry, turns each key into a "[ROOT\path]" block followed by one line per value, and
 * writes the REGEDIT4 header and the blocks as UTF-8 through QSaveFile, so a failed export leaves
 * the target file as it was. Import decodes the file's bytes, checks the header, joins continued
 * lines and hands each line to Parser. Parser creates or deletes keys and gathers the values of
 * the current key, writing them in one batch when the next key line comes or the text ends.
 * Unreadable lines and registry failures are collected and reported together; they do not stop the
 * import, and what was already applied stays applied.
 */
#include "RegFile.h"

#include "Cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace sv::platform {

namespace {

const QLatin1String kCrLf("\r\n");
const QLatin1String kHeader4("REGEDIT4");
// A version 5 header marks a file whose hex(1), hex(2) and hex(7) bytes are UTF-16. Export always
// writes the version 4 header.
const QLatin1String kHeader5("Windows Registry Editor Version 5.00");

QString escaped(const QString &s)
{
    // Only backslash and double quote are escaped: a\b"c becomes a\\b\"c. Parser::quoted undoes
    // exactly this.
    QString out;
    out.reserve(s.size() + 8);
    for (QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Text read back from hex(1)/hex(2)/hex(7) bytes of a REGEDIT4 file.
QString decodeAnsi(const QByteArray &bytes)
{
    return isValidUtf8(bytes) ? QString::fromUtf8(bytes) : fromCp1252(bytes);
}

// cp1252 bytes as the registry editor writes them, unless the text does not come back whole
// through decodeAnsi (characters outside cp1252, or cp1252 bytes that happen to form UTF-8).
QByteArray encodeAnsi(const QString &text)
{
    // Round-trip check. Example: "é" gives the single byte E9, which is not valid UTF-8, decodes
    // back to "é", and is kept as cp1252. "Ã©" gives C3 A9, which is valid UTF-8 and decodes to
    // "é", so UTF-8 bytes are written instead.
    const QByteArray cp = toCp1252(text);
    if (decodeAnsi(cp) == text)
        return cp;
    return text.toUtf8();
}

QString multiToText(const QStringList &items)
{
    // Each item is followed by a NUL and the list ends with one more NUL: ["a","b"] becomes
    // "a\0b\0\0". An empty list becomes a single NUL.
    QString joined;
    for (const QString &item : items) {
        joined += item;
        joined += QChar(0);
    }
    joined += QChar(0);
    if (items.isEmpty())
        joined = QString(QChar(0));
    return joined;
}

QStringList textToMulti(QString text)
{
    // Inverse of multiToText. Example: "a\0b\0\0" loses its last NUL, splits into ["a","b",""],
    // and the trailing empty part is dropped, giving ["a","b"]. Empty items in the middle of the
    // list are kept.
    if (text.isEmpty() || text == QString(QChar(0)))
        return {};
    if (text.endsWith(QString(2, QChar(0))))
        text.chop(1); // the list's closing NUL
    QStringList items = text.split(QChar(0));
    if (items.size() > 1 && items.back().isEmpty())
        items.removeLast();
    return items;
}

QString stripNuls(QString s)
{
    // Every trailing NUL is removed, including the terminator that hex(1) and hex(2) data carry.
    while (s.endsWith(QChar(0)))
        s.chop(1);
    return s;
}

// "hex:" (or "hex(N):") and the bytes, with the line breaks the registry editor makes.
QString hexData(const QString &prefix, const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out = prefix;
    // The reserve is only an estimate of two digits and a comma per byte, plus the line breaks.
    out.reserve(prefix.size() + bytes.size() * 3 + bytes.size() / 25 * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 15]);
        // No comma follows the last byte. After the bytes at index 25, 50, 75 and so on, a
        // backslash and CRLF follow the comma; the reader joins these lines again. Example: 30
        // bytes break once, after the 26th.
        if (i + 1 < bytes.size()) {
            out += QLatin1Char(',');
            if (i > 0 && i % 25 == 0) {
                out += QLatin1Char('\\');
                out += kCrLf;
            }
        }
    }
    return out;
}

QString valueLine(const RegValue &v)
{
    QString line =
        v.name.isEmpty() ? QStringLiteral("@=") : QLatin1Char('"') + escaped(v.name) + QStringLiteral("\"=");
    // The numbers are the registry's type codes: 1 text, 2 expandable text, 3 binary, 4 dword, 7
    // list of texts.
    const int type = v.numericType();
    switch (type) {
    case 1:
        // A line break would end the line: such a text goes as bytes.
        if (v.text.contains(QLatin1Char('\r')) || v.text.contains(QLatin1Char('\n')) ||
            v.text.contains(QChar(0)))
            line += hexData(QStringLiteral("hex(1):"), encodeAnsi(v.text + QChar(0)));
        else
            line += QLatin1Char('"') + escaped(v.text) + QLatin1Char('"');
        break;
    case 2:
        // Expandable texts always go out as bytes, including their terminating NUL.
        line += hexData(QStringLiteral("hex(2):"), encodeAnsi(v.text + QChar(0)));
        break;
    case 4:
        // Eight upper-case hex digits: 255 becomes "dword:000000FF".
        line +=
            QStringLiteral("dword:") + QStringLiteral("%1").arg(v.dword, 8, 16, QLatin1Char('0')).toUpper();
        break;
    case 3:
        line += hexData(QStringLiteral("hex:"), v.bytes);
        break;
    case 7:
        line += hexData(QStringLiteral("hex(7):"), encodeAnsi(multiToText(v.list)));
        break;
    default:
        // Other type numbers are written in lower-case hex, so type 11 becomes "hex(b):"; the
        // reader parses the number in base 16.
        line += hexData(QStringLiteral("hex(%1):").arg(type, 0, 16), v.bytes);
        break;
    }
    return line + kCrLf;
}

void walk(const Registry &reg, RegRoot root, const QString &key,
          const std::function<void(const QString &)> &progress,
          const std::function<void(const QString &)> &sink)
{
    // Each block starts with an empty line, so it stands apart from the header or from the
    // previous block. An empty path gives the root's name alone in brackets.
    const QString path = normalizeRegKey(key);
    QString block = kCrLf + QLatin1Char('[') + regRootName(root);
    if (!path.isEmpty())
        block += QLatin1Char('\\') + path;
    block += QLatin1Char(']') + kCrLf;
    // Progress is reported with the normalized path before that key's values are read.
    if (progress)
        progress(path);
    const QList<RegValue> values = reg.values(root, path);
    for (const RegValue &v : values)
        block += valueLine(v);
    // The block goes to the sink before the subkeys are visited, so the output is pre-order and
    // the sink can write as it goes. The recursion is as deep as the key tree.
    sink(block);
    const QStringList subs = reg.subKeys(root, path);
    for (const QString &sub : subs)
        walk(reg, root, path.isEmpty() ? sub : path + QLatin1Char('\\') + sub, progress, sink);
}

// ---- reading

struct Parser
{
    explicit Parser(Registry &r) : reg(r) {}

    Registry &reg;
    // Set only for a version 5 header; it decides how decodeText reads hex(1), hex(2) and hex(7)
    // bytes.
    bool unicode = false; // a version 5 file: hex(1), hex(2), hex(7) hold UTF-16
    QStringList bad;      // "line N" texts
    QStringList failures; // hive errors
    // False before the first key, after a deleting key line, and after a key that could not be
    // created. Value lines in those places are counted as bad lines.
    bool haveKey = false;
    RegRoot root = RegRoot::CurrentUser;
    QString key;
    // Values parsed for the current key, not yet written.
    QList<RegValue> pending;

    void flush()
    {
        // All pending values go in one writeValues call, and a failure records the registry's
        // error text. It is called before each new key, before a value deletion and at the end, so
        // changes reach the registry in file order.
        if (!haveKey || pending.isEmpty())
            return;
        if (!reg.writeValues(root, key, pending))
            failures.append(reg.errorString());
        pending.clear();
    }

    QString decodeText(const QByteArray &bytes) const
    {
        if (unicode) {
            // An odd last byte is dropped, and each pair of bytes is taken as one QChar unit.
            QByteArray b = bytes;
            if (b.size() % 2)
                b.chop(1);
            return QString(reinterpret_cast<const QChar *>(b.constData()), b.size() / 2);
        }
        return decodeAnsi(bytes);
    }

    // Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
    static bool quoted(const QString &s, qsizetype &pos, QString *out)
    {
        out->clear();
        ++pos;
        while (pos < s.size()) {
            const QChar c = s[pos];
            // A backslash takes the next character literally: a\"b reads as a"b. A backslash in
            // the last position is kept as an ordinary character. False means the closing quote is
            // missing.
            if (c == QLatin1Char('\\') && pos + 1 < s.size()) {
                out->append(s[pos + 1]);
                pos += 2;
                continue;
            }
            ++pos;
            if (c == QLatin1Char('"'))
                return true;
            out->append(c);
        }
        return false;
    }

    static bool hexBytes(const QString &s, QByteArray *out)
    {
        out->clear();
        const QStringList parts = s.split(QLatin1Char(','));
        for (const QString &p : parts) {
            // Each comma-separated part must be one or two hex digits: "0A, ff," gives {0x0A,
            // 0xFF} and "100" fails. Empty parts are skipped, so "hex:" with no bytes gives empty
            // data.
            const QString t = p.trimmed();
            if (t.isEmpty())
                continue; // a trailing comma
            bool ok = false;
            const uint b = t.toUInt(&ok, 16);
            if (!ok || t.size() > 2 || b > 255)
                return false;
            out->append(static_cast<char>(b));
        }
        return true;
    }

    bool keyLine(const QString &t)
    {
        // The pending values belong to the previous key, so they are written before this line
        // changes the key.
        flush();
        haveKey = false;
        // The last "]" closes the line, so "[a]b]" names the key "a]b".
        const qsizetype close = t.lastIndexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        QString inner = t.mid(1, close - 1).trimmed();
        const bool remove = inner.startsWith(QLatin1Char('-'));
        if (remove)
            inner = inner.mid(1).trimmed();
        RegRoot r;
        QString k;
        if (!splitRegPath(inner, &r, &k))
            return false;
        if (remove) {
            // Deleting a root (an empty key path) or a key that does not exist does nothing.
            // Registry failures return true, so that line is not also listed as unreadable.
            if (!k.isEmpty() && reg.keyExists(r, k) && !reg.deleteKey(r, k))
                failures.append(reg.errorString());
            return true;
        }
        if (!reg.createKey(r, k)) {
            failures.append(reg.errorString());
            return true;
        }
        haveKey = true;
        root = r;
        key = k;
        return true;
    }

    bool valueLine(const QString &t)
    {
        if (!haveKey)
            return false;
        qsizetype pos = 0;
        QString name;
        // "@" names the default value, which has an empty name.
        if (t.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (t.startsWith(QLatin1Char('"'))) {
            if (!quoted(t, pos, &name))
                return false;
        } else {
            return false;
        }
        while (pos < t.size() && t[pos].isSpace())
            ++pos;
        if (pos >= t.size() || t[pos] != QLatin1Char('='))
            return false;
        const QString data = t.mid(pos + 1).trimmed();
        if (data == QLatin1String("-")) {
            // Earlier pending values are written first, so a value set and then deleted in the
            // same block ends up deleted.
            flush();
            if (reg.valueExists(root, key, name) && !reg.deleteValue(root, key, name))
                failures.append(reg.errorString());
            return true;
        }
        if (data.startsWith(QLatin1Char('"'))) {
            qsizetype p = 0;
            QString text;
            // Nothing but spaces may follow the closing quote.
            if (!quoted(data, p, &text) || !data.mid(p).trimmed().isEmpty())
                return false;
            pending.append(RegValue::string(name, text));
            return true;
        }
        const QString lower = data.toLower();
        if (lower.startsWith(QLatin1String("dword:"))) {
            const QString digits = data.mid(6).trimmed();
            bool ok = false;
            const uint v = digits.toUInt(&ok, 16);
            // Up to eight hex digits: "dword:1ffffffff" is rejected as unreadable.
            if (!ok || digits.size() > 8)
                return false;
            pending.append(RegValue::number(name, v));
            return true;
        }
        int type = 3;
        qsizetype colon = -1;
        if (lower.startsWith(QLatin1String("hex:"))) {
            colon = 3;
        } else if (lower.startsWith(QLatin1String("hex("))) {
            // Example: in "hex(7):01" the "):" sits at index 5, so the type comes from "7" and the
            // bytes start after index 6.
            const qsizetype close = lower.indexOf(QLatin1String("):"));
            if (close < 0)
                return false;
            bool ok = false;
            type = lower.mid(4, close - 4).toInt(&ok, 16);
            // A negative type such as "hex(-1):" is rejected.
            if (!ok || type < 0)
                return false;
            colon = close + 1;
        } else {
            return false;
        }
        QByteArray bytes;
        if (!hexBytes(data.mid(colon + 1), &bytes))
            return false;
        switch (type) {
        case 1:
        case 2:
            pending.append(RegValue::string(name, stripNuls(decodeText(bytes)),
                                            type == 1 ? RegType::Sz : RegType::ExpandSz));
            break;
        case 7:
            pending.append(RegValue::multi(name, textToMulti(decodeText(bytes))));
            break;
        case 4:
            // The four bytes are little-endian: 78,56,34,12 gives 0x12345678.
            if (bytes.size() != 4)
                return false;
            pending.append(RegValue::number(name, quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8 |
                                                      quint32(quint8(bytes[2])) << 16 |
                                                      quint32(quint8(bytes[3])) << 24));
            break;
        case 3:
            pending.append(RegValue::binary(name, bytes));
            break;
        default:
            pending.append(RegValue::raw(name, type, bytes));
            break;
        }
        return true;
    }
};

// Bytes FF FE at the start mean UTF-16; a UTF-8 byte order mark is removed; other bytes are read
// as UTF-8 when valid and as cp1252 otherwise.
QString decodeFile(QByteArray bytes)
{
    if (bytes.startsWith("\xFF\xFE")) {
        bytes.remove(0, 2);
        if (bytes.size() % 2)
            bytes.chop(1);
        return QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return isValidUtf8(bytes) ? QString::fromUtf8(bytes) : fromCp1252(bytes);
}

} // namespace

QString exportKeyText(const Registry &reg, RegRoot root, const QString &key)
{
    QString out;
    // The blocks only, with no header and no progress report.
    walk(reg, root, reg.keyPath(root, key), {}, [&out](const QString &block) { out += block; });
    return out;
}

bool exportKeys(const Registry &reg, const QList<RegKeyRef> &keys, const QString &file, QString *error,
                const std::function<void(const QString &)> &progress)
{
    if (error)
        error->clear();
    // The result of mkpath is not checked; a folder that could not be made shows up as a failure
    // to open the file.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile f(file);
    // Unbuffered, so that a write failing half-way is seen here and not hidden in commit().
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("Impossible de créer le fichier « %1 » : %2").arg(file, f.errorString());
        return false;
    }
    bool ok = true;
    // After the first failed or short write, ok stays false and later blocks are not written.
    auto sink = [&f, &ok](const QString &block) {
        const QByteArray b = block.toUtf8();
        if (ok && f.write(b) != b.size())
            ok = false;
    };
    sink(kHeader4 + kCrLf);
    for (const RegKeyRef &k : keys)
        walk(reg, k.first, reg.keyPath(k.first, k.second), progress, sink);
    if (!ok || !f.commit()) {
        if (error)
            *error = QStringLiteral("Impossible d'écrire le fichier « %1 » : %2").arg(file, f.errorString());
        // The temporary file is dropped and the target keeps its old content.
        f.cancelWriting();
        return false;
    }
    return true;
}

bool exportKey(Registry &reg, RegRoot root, const QString &key, const QString &file, QString *error)
{
    return exportKeys(reg, {RegKeyRef(root, key)}, file, error);
}

bool importText(Registry &reg, const QString &text, QString *error)
{
    if (error)
        error->clear();
    // The split is on "\n" alone; trimming then removes the "\r" of CRLF lines.
    QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype first = 0;
    while (first < lines.size() && lines[first].trimmed().isEmpty())
        ++first;
    const QString header = first < lines.size() ? lines[first].trimmed() : QString();
    if (header != kHeader4 && header != kHeader5) {
        if (error)
            *error = QStringLiteral("Ce n'est pas un fichier d'export du registre (en-tête « %1 » attendu).")
                         .arg(kHeader4);
        return false;
    }
    Parser p(reg);
    p.unicode = header == kHeader5;
    for (qsizetype i = first + 1; i < lines.size(); ++i) {
        // The number of the first physical line, taken before continuation lines are joined, so
        // errors point to where the entry starts.
        const qsizetype lineNo = i + 1;
        QString t = lines[i].trimmed();
        // A line ending with a backslash goes on with the next one.
        while (t.endsWith(QLatin1Char('\\')) && i + 1 < lines.size()) {
            t.chop(1);
            t += lines[++i].trimmed();
        }
        // Lines starting with ";" are comments.
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
            continue;
        const bool ok = t.startsWith(QLatin1Char('[')) ? p.keyLine(t) : p.valueLine(t);
        if (!ok)
            p.bad.append(QString::number(lineNo));
    }
    p.flush();
    // Success only when no line was unreadable and no registry call failed. Otherwise the error
    // lists the unreadable line numbers first, then each failure on a line of its own.
    if (p.bad.isEmpty() && p.failures.isEmpty())
        return true;
    if (error) {
        QStringList parts;
        if (!p.bad.isEmpty())
            parts.append(QStringLiteral("Lignes illisibles : %1.").arg(p.bad.join(QStringLiteral(", "))));
        parts.append(p.failures);
        *error = parts.join(QLatin1Char('\n'));
    }
    return false;
}

bool importFile(Registry &reg, const QString &file, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Impossible de lire le fichier « %1 » : %2").arg(file, f.errorString());
        return false;
    }
    const bool ok = importText(reg, decodeFile(f.readAll()), error);
    // The error text from importText is prefixed with the file name.
    if (!ok && error)
        *error = QStringLiteral("Import de « %1 » : %2").arg(file, *error);
    return ok;
}

} // namespace sv::platform
