#pragma once

#include <QColor>
#include <QString>

namespace sv::console {

// Colours kept in the settings as the Windows version writes them: a colour name ("clRed",
// "clBtnFace") or "$" followed by eight hexadecimal digits, 00 then blue, green and red
// ("$00FF2424" is red 0x24, green 0x24, blue 0xFF).

// The colour of a stored text; `fallback` when the text is neither form. System colour names
// take the matching colour of the application's palette.
QColor colorFromText(const QString &text, const QColor &fallback);
// The stored text of a colour: its name when it is one of the named colours, else "$00BBGGRR".
QString colorToText(const QColor &color);

} // namespace sv::console
