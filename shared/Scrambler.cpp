/*
 * Implements the additive password scrambler on cp1252 bytes and the stored form of scrambled
 * passwords. A scrambled result is stored as cp1252 text when every byte can stand in an INI
 * value; otherwise it becomes the marker followed by upper-case hex. Passwords of profiles and the
 * proxy setting use the ProfileKey setting as key, or its built-in default when the setting is
 * blank.
 */
#include "Scrambler.h"

#include "FastReg.h"
#include "platform/Cp1252.h"

#include <QCryptographicHash>

namespace sv::shared {

namespace {
// An empty key also counts as blank, since the loop never runs; any key made only of bytes up to
// 0x20 is blank too.
bool isBlankKey(const QByteArray &key)
{
    for (char c : key) {
        if (static_cast<unsigned char>(c) > 0x20)
            return false;
    }
    return true;
}

// With key "abc" (length 3), bytes 1, 2, 4, 5… of the data are shifted by 'a', 'b', 'a', 'b'…, and
// bytes 3, 6… are left as they are. For example, data byte 0x41 with key byte 0x61 scrambles to
// 0xA2, and unscrambling 0xA2 by 0x61 gives 0x41 back.
QByteArray shift(const QByteArray &data, const QByteArray &key, int sign)
{
    if (isBlankKey(key))
        return {};
    const qsizetype len = key.size();
    QByteArray out(data.size(), Qt::Uninitialized);
    for (qsizetype i = 1; i <= data.size(); ++i) {
        const qsizetype k = i % len;
        const int add = k == 0 ? 0 : static_cast<unsigned char>(key.at(k - 1));
        const int b = static_cast<unsigned char>(data.at(i - 1));
        // Adding 256 keeps the sum non-negative when sign is -1 before the mask folds it into
        // 0–255.
        out[i - 1] = static_cast<char>((b + sign * add + 256) & 0xFF);
    }
    return out;
}

// Bytes that an INI value cannot keep as they are, wherever they stand.
bool unsafeAnywhere(unsigned char b)
{
    // Rejects control bytes below 0x20, DEL, and the five bytes that have no cp1252 character.
    switch (b) {
    case 0x7F:
    case 0x81: // the five bytes without a cp1252 character
    case 0x8D:
    case 0x8F:
    case 0x90:
    case 0x9D:
        return true;
    default:
        return b < 0x20;
    }
}

// Bytes that readers trim or strip at the ends of a value.
bool unsafeAtEnd(unsigned char b)
{
    // Space, cp1252's no-break space (0xA0) and both quote signs are a problem only as the first
    // or last byte; inside the value they stay as they are.
    return b == 0x20 || b == 0xA0 || b == '"' || b == '\'';
}

bool needsEscape(const QByteArray &bytes)
{
    // An empty scrambled result needs no escape and is stored as an empty value.
    if (bytes.isEmpty())
        return false;
    if (unsafeAtEnd(static_cast<unsigned char>(bytes.front())) ||
        unsafeAtEnd(static_cast<unsigned char>(bytes.back())))
        return true;
    for (char c : bytes) {
        if (unsafeAnywhere(static_cast<unsigned char>(c)))
            return true;
    }
    return false;
}

bool isHex(QStringView text)
{
    // Empty text passes, so a stored marker with nothing after it decodes to no bytes.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}
} // namespace

QByteArray ScrambleBytes(const QByteArray &data, const QByteArray &key)
{
    return shift(data, key, 1);
}

QByteArray UnscrambleBytes(const QByteArray &data, const QByteArray &key)
{
    return shift(data, key, -1);
}

QString Scramble(const QString &text, const QString &key)
{
    // Unlike encodeStoredPassword, no escaping is done here: the scrambled bytes come back as
    // cp1252 text whatever they hold.
    return platform::fromCp1252(ScrambleBytes(platform::toCp1252(text), platform::toCp1252(key)));
}

QString Unscramble(const QString &text, const QString &key)
{
    return platform::fromCp1252(UnscrambleBytes(platform::toCp1252(text), platform::toCp1252(key)));
}

QString encodeStoredPassword(const QString &plain, const QString &key)
{
    const QByteArray scrambled = ScrambleBytes(platform::toCp1252(plain), platform::toCp1252(key));
    if (!needsEscape(scrambled))
        return platform::fromCp1252(scrambled);
    // For example, scrambled bytes 0x0A 0x41 are stored as the marker followed by "0A41".
    return kEscapedMarker + QString::fromLatin1(scrambled.toHex().toUpper());
}

QString decodeStoredPassword(const QString &stored, const QString &key)
{
    QByteArray scrambled = platform::toCp1252(stored);
    if (stored.startsWith(kEscapedMarker)) {
        // Drops the single marker character before reading the hex digits.
        const QStringView rest = QStringView(stored).sliced(1);
        // Odd length or a non-hex digit leaves `scrambled` as the cp1252 bytes of the whole stored
        // text, marker included.
        if (rest.size() % 2 == 0 && isHex(rest))
            scrambled = QByteArray::fromHex(rest.toLatin1());
    }
    return platform::fromCp1252(UnscrambleBytes(scrambled, platform::toCp1252(key)));
}

QString Md5Hex(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(platform::toCp1252(text), QCryptographicHash::Md5).toHex().toUpper());
}

QString builtInProfileKey()
{
    // The built-in key is the setting's default value, read as UTF-8.
    return QString::fromUtf8(Setting::ProfileKey.def);
}

QString profileKey()
{
    // A blank key would scramble every password into nothing; the built-in key stands in.
    const QString key = readSetting(Setting::ProfileKey);
    return key.trimmed().isEmpty() ? builtInProfileKey() : key;
}

QString readProxyPassword()
{
    return decodeStoredPassword(readSetting(Setting::PPassword), profileKey());
}

bool writeProxyPassword(const QString &plain)
{
    // The password is scrambled and escaped like profile passwords, so readProxyPassword reverses
    // it with the same key.
    return writeSetting(Setting::PPassword, encodeStoredPassword(plain, profileKey()));
}

} // namespace sv::shared
