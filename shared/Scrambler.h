#pragma once

#include <QByteArray>
#include <QString>

namespace sv::shared {

// The additive scrambler of stored passwords. It works on the cp1252 bytes of the text so that
// passwords written by the Windows version read back unchanged; characters outside cp1252 become
// '?' before scrambling (as the Windows conversion does), so such a password is kept with '?' in
// their place, the same way the digests and the archive ciphers see it.
//
// Byte i (from 1) of the text is shifted by byte (i mod L) of the key (from 1), L the key's length
// in bytes; every L-th byte is not shifted, so the key's last byte never takes part. A key that is
// empty or blank gives an empty result.
QByteArray ScrambleBytes(const QByteArray &data, const QByteArray &key);
QByteArray UnscrambleBytes(const QByteArray &data, const QByteArray &key);
QString Scramble(const QString &text, const QString &key);
QString Unscramble(const QString &text, const QString &key);

// The form in which a password is kept in an INI file or a settings value.
//
// The scrambled bytes may hold NUL, CR, LF or other bytes that an INI line cannot carry (or
// blanks and quotes at either end, which readers trim). Such a result is stored as the marker
// kEscapedMarker followed by the bytes in upper-case hexadecimal. The marker is outside cp1252,
// so the stored values of the Windows version, which are cp1252 text, never start with it; every
// other result is stored exactly as the Windows version stores it, and reads the same way.
inline const QChar kEscapedMarker = QChar(0x03A3);
QString encodeStoredPassword(const QString &plain, const QString &key);
QString decodeStoredPassword(const QString &stored, const QString &key);

// The MD5 digest of the text's cp1252 bytes as 32 upper-case hexadecimal digits.
QString Md5Hex(const QString &text);
inline QString PasswordDigest(const QString &text)
{
    return Md5Hex(text);
}

// The key of profile and proxy passwords: the ProfileKey setting, the built-in text when it is
// not set or blank.
QString builtInProfileKey();
QString profileKey();

// The proxy password setting `PPassword`, scrambled with the profile key.
QString readProxyPassword();
bool writeProxyPassword(const QString &plain);

} // namespace sv::shared
