/*
 * Converts colours between QColor and the text form kept in the settings, using one table of named
 * values held as 00BBGGRR. colorFromText tries, in order, "$" hexadecimal, a named colour, a
 * system colour read from the running application's palette, then a plain decimal number, and
 * returns the fallback when none fits. colorToText writes a colour's name when its value is in the
 * table, else the "$" form.
 */
#include "console/ColorText.h"

#include <QGuiApplication>
#include <QPalette>
#include <array>

namespace sv::console {

namespace {

struct NamedColor
{
    const char *name;
    quint32 bgr; // 00BBGGRR, as stored
};

// The named colours that a stored text may hold; the first name of a value is the one written.
constexpr std::array<NamedColor, 20> kNamedColors{{
    {"clBlack", 0x000000},      {"clMaroon", 0x000080},  {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000},       {"clPurple", 0x800080},  {"clTeal", 0x808000},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clRed", 0x0000FF},     {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},  {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
}};

// A system colour name with the palette group and role it is read from at lookup time, so its
// value follows the application's current palette.
struct SystemColor
{
    const char *name;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

constexpr std::array<SystemColor, 11> kSystemColors{{
    {"clBtnFace", QPalette::Active, QPalette::Button},
    {"clBtnText", QPalette::Active, QPalette::ButtonText},
    {"clWindow", QPalette::Active, QPalette::Base},
    {"clWindowText", QPalette::Active, QPalette::Text},
    {"clHighlight", QPalette::Active, QPalette::Highlight},
    {"clHighlightText", QPalette::Active, QPalette::HighlightedText},
    {"clGrayText", QPalette::Disabled, QPalette::Text},
    {"clBtnShadow", QPalette::Active, QPalette::Dark},
    {"clBtnHighlight", QPalette::Active, QPalette::Light},
    {"clInfoBk", QPalette::Active, QPalette::ToolTipBase},
    {"clInfoText", QPalette::Active, QPalette::ToolTipText},
}};

// The low byte is red, the next green and the third blue: 0x0000FF gives red 255.
QColor fromBgr(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

} // namespace

QColor colorFromText(const QString &text, const QColor &fallback)
{
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('$'))) {
        bool ok = false;
        // The size check below allows "$" plus at most eight digits; "$" alone fails to parse and
        // gives the fallback.
        const quint32 value = t.mid(1).toUInt(&ok, 16);
        // The top byte selects system colours and palettes in the Windows form; only plain
        // colours (00) are meaningful here.
        if (!ok || t.size() > 9 || (value >> 24) != 0)
            return fallback;
        return fromBgr(value);
    }
    for (const NamedColor &named : kNamedColors) {
        if (t.compare(QLatin1String(named.name), Qt::CaseInsensitive) == 0)
            return fromBgr(named.bgr);
    }
    for (const SystemColor &system : kSystemColors) {
        if (t.compare(QLatin1String(system.name), Qt::CaseInsensitive) == 0)
            return QGuiApplication::palette().color(system.group, system.role);
    }
    // A decimal number is read as the same 00BBGGRR value, so "255" is red; negative values and
    // values above 0xFFFFFF fall back.
    bool ok = false;
    const qint64 decimal = t.toLongLong(&ok);
    if (ok && decimal >= 0 && decimal <= 0xFFFFFF)
        return fromBgr(quint32(decimal));
    return fallback;
}

QString colorToText(const QColor &color)
{
    // Alpha is dropped. Red 0x24, green 0x24 and blue 0xFF pack to 0xFF2424, which is no named
    // colour, so the result is "$00FF2424" (uppercase after toUpper).
    const quint32 bgr = quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16);
    for (const NamedColor &named : kNamedColors) {
        if (named.bgr == bgr)
            return QLatin1String(named.name);
    }
    return QStringLiteral("$%1").arg(bgr, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace sv::console
