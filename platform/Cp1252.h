#pragma once

#include <QByteArray>
#include <QString>

namespace sv::platform {

// The Windows code page of the files and digests of the Windows version. Byte-level formats
// (password scrambler, file cipher, MD5 digests of passwords) work on these bytes.
QString fromCp1252(const QByteArray &bytes);
// Characters outside cp1252 become '?', as the Windows conversion does.
QByteArray toCp1252(const QString &text);
// True when `bytes` is well-formed UTF-8.
bool isValidUtf8(const QByteArray &bytes);

} // namespace sv::platform
