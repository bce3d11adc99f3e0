#include "MaskList.h"

#include <QRegularExpression>

namespace sv::engine {

namespace {

bool hasWildcard(QStringView text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

// The character at `i` and how many UTF-16 units it takes (2 for a surrogate pair).
char32_t characterAt(QStringView text, qsizetype i, qsizetype *units)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    *units = 1;
    return c.unicode();
}

// The whole name against the mask, both already in upper case. On a mismatch only the last "*"
// seen takes one more character: whatever an earlier "*" could have taken, the last one can take
// as well, so no other choice needs trying and the work stays within mask length × name length.
bool wildcardMatch(QStringView mask, QStringView name)
{
    qsizetype m = 0;
    qsizetype n = 0;
    qsizetype afterStar = -1; // the mask position after the last "*", -1 before any
    qsizetype starTook = 0;   // where in the name that "*" stops for now
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            afterStar = ++m;
            starTook = n;
            continue;
        }
        if (m < mask.size()) {
            qsizetype nameUnits = 0;
            const char32_t c = characterAt(name, n, &nameUnits);
            if (mask[m] == QLatin1Char('?')) {
                ++m;
                n += nameUnits;
                continue;
            }
            qsizetype maskUnits = 0;
            if (characterAt(mask, m, &maskUnits) == c) {
                m += maskUnits;
                n += nameUnits;
                continue;
            }
        }
        if (afterStar < 0)
            return false;
        qsizetype units = 0;
        characterAt(name, starTook, &units);
        starTook += units;
        m = afterStar;
        n = starTook;
    }
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

} // namespace

QString MaskList::wildcardToPattern(const QString &mask)
{
    QString pattern;
    pattern.reserve(mask.size() * 2 + 8);
    QString literal;
    const auto flush = [&] {
        if (!literal.isEmpty()) {
            pattern += QRegularExpression::escape(literal);
            literal.clear();
        }
    };
    for (const QChar c : mask) {
        if (c == QLatin1Char('*')) {
            flush();
            pattern += QLatin1String(".*");
        } else if (c == QLatin1Char('?')) {
            flush();
            pattern += QLatin1Char('.');
        } else {
            literal += c;
        }
    }
    flush();
    return pattern;
}

bool MaskList::matches(const QString &mask, const QString &name)
{
    return wildcardMatch(mask.toUpper(), name.toUpper());
}

void MaskList::setMasks(const QStringList &masks)
{
    m_masks.clear();
    for (const QString &mask : masks) {
        const QString item = mask.trimmed().toUpper();
        if (!item.isEmpty())
            m_masks.append(item);
    }
    compile();
}

void MaskList::setFromText(const QString &text, QChar separator)
{
    setMasks(text.split(separator));
}

void MaskList::append(const QString &mask)
{
    const QString item = mask.trimmed().toUpper();
    if (item.isEmpty())
        return;
    m_masks.append(item);
    compile();
}

void MaskList::clear()
{
    m_masks.clear();
    compile();
}

void MaskList::compile()
{
    m_exact.clear();
    m_suffixes.clear();
    m_wildcards.clear();
    for (const QString &mask : std::as_const(m_masks)) {
        if (!hasWildcard(mask))
            m_exact.insert(mask);
        else if (mask.startsWith(QLatin1Char('*')) && !hasWildcard(QStringView(mask).mid(1)))
            m_suffixes.append(mask.mid(1));
        else
            m_wildcards.append(mask);
    }
}

bool MaskList::matchesAny(const QString &name) const
{
    if (m_masks.isEmpty())
        return false;
    const QString upper = name.toUpper();
    if (m_exact.contains(upper))
        return true;
    for (const QString &suffix : m_suffixes) {
        if (upper.endsWith(suffix))
            return true;
    }
    for (const QString &mask : m_wildcards) {
        if (wildcardMatch(mask, upper))
            return true;
    }
    return false;
}

} // namespace sv::engine
