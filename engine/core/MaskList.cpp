#include "MaskList.h"

namespace sv::engine {

namespace {

bool hasWildcard(QStringView text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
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
    const QRegularExpression re(QRegularExpression::anchoredPattern(wildcardToPattern(mask.toUpper())),
                                QRegularExpression::DotMatchesEverythingOption);
    return re.match(name.toUpper()).hasMatch();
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
    QStringList patterns;
    for (const QString &mask : std::as_const(m_masks)) {
        if (!hasWildcard(mask)) {
            m_exact.insert(mask);
        } else if (mask.startsWith(QLatin1Char('*')) && !hasWildcard(QStringView(mask).mid(1))) {
            m_suffixes.append(mask.mid(1));
        } else {
            patterns.append(wildcardToPattern(mask));
        }
    }
    m_hasCombined = !patterns.isEmpty();
    if (m_hasCombined) {
        m_combined = QRegularExpression(
            QRegularExpression::anchoredPattern(QLatin1String("(?:") + patterns.join(QLatin1String(")|(?:")) +
                                                QLatin1Char(')')),
            QRegularExpression::DotMatchesEverythingOption);
        m_combined.optimize();
    } else {
        m_combined = QRegularExpression();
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
    return m_hasCombined && m_combined.match(upper).hasMatch();
}

} // namespace sv::engine
