#pragma once

#include "Registry.h"

#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace sv::platform {

// Registry export files in the text form that the registry editor imports ("REGEDIT4").
//
// Written: the line "REGEDIT4", then for each key an empty line, "[ROOT\key]" and one line per
// value, subkeys following depth first; lines end with CR LF; the file is UTF-8.
//   "name"="text"        REG_SZ (backslash and double quote escaped); @ names the default value
//   "name"=dword:0000002A REG_DWORD, eight upper-case hexadecimal digits
//   "name"=hex:01,02,..   REG_BINARY, bytes in upper-case hexadecimal separated by commas; the
//                         line is broken ("\" then a new line, no indentation) after the comma
//                         that follows the bytes at index 25, 50, 75...
//   hex(2): hex(7):       REG_EXPAND_SZ, REG_MULTI_SZ: the text as cp1252 bytes with a NUL after
//                         each string (and one more closing a multi-string); a text that cp1252
//                         cannot carry is written as UTF-8 bytes instead, which the reader tells
//                         apart; a REG_SZ holding a line break is written as hex(1): the same way
//   hex(N):               any other type, its raw bytes
//
// Read: "REGEDIT4" and "Windows Registry Editor Version 5.00" files (UTF-8, cp1252 or UTF-16),
// continuation lines ending with "\", "[-KEY]" deleting a key with its subkeys, "name"=- deleting
// a value, and every value form above.

using RegKeyRef = std::pair<RegRoot, QString>;

// The blocks of one key and its subkeys (each "\r\n[ROOT\key]\r\n" followed by its value lines),
// without the "REGEDIT4" line. A key that does not exist gives its header line alone.
QString exportKeyText(const Registry &reg, RegRoot root, const QString &key);

// Writes a whole export file (atomically) with the keys in the given order. `progress`, when
// set, is called with each key before its values are read.
[[nodiscard]] bool exportKeys(const Registry &reg, const QList<RegKeyRef> &keys, const QString &file,
                              QString *error, const std::function<void(const QString &key)> &progress = {});
[[nodiscard]] bool exportKey(Registry &reg, RegRoot root, const QString &key, const QString &file,
                             QString *error);

// Imports an export file into the hive. Every readable line is applied even when others are
// not; false with the lines at fault in `error` then.
[[nodiscard]] bool importFile(Registry &reg, const QString &file, QString *error);
// The same for text already read (its first line must be the header).
[[nodiscard]] bool importText(Registry &reg, const QString &text, QString *error);

} // namespace sv::platform
