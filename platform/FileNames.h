#pragma once

#include <QByteArray>
#include <QString>

namespace sv::platform {

// A Linux file name is a string of bytes, and nothing obliges it to be UTF-8: a file made on an
// older system, unpacked from an archive or copied from a Windows disc may carry any byte. The
// suite works on QString paths, so names travel through this reversible form:
//
// - every well-formed UTF-8 sequence becomes its character, as QString::fromUtf8 would make it;
// - every byte that is not part of a well-formed sequence (always 0x80 to 0xFF) becomes the lone
//   low surrogate U+DC00 + byte, which no well-formed UTF-8 text can produce;
// - encoding turns those surrogates back into their bytes, and everything else into UTF-8.
//
// So encodeFileName(decodeFileName(b)) == b for every byte string b, and every name that can
// exist on the disc can be named, opened, listed and restored. QFile::encodeName and
// QFile::decodeName lose such bytes (they become U+FFFD): paths must never go through them, nor
// through QFile, QDir or QFileInfo when they may hold escaped bytes.
QString decodeFileName(const QByteArray &bytes);
QByteArray encodeFileName(const QString &name);

// True when the name holds escaped bytes (it came from a name that is not UTF-8).
bool holdsEscapedBytes(const QString &name);

// A text that names files, made fit for a report, a trace or a window: every escaped byte is
// shown as "\xE9", every control character but the tab (a line break inside a name) as "\x0A".
// The result is always valid UTF-8 and never spans several lines, so a name cannot corrupt a
// report file nor forge lines of its own. For reading only: never a path to work with.
QString displayFileName(const QString &text);

} // namespace sv::platform
