#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace sv::engine {

// A list of file masks with the wildcard rules of the Windows file dialogs: "*" matches any run of
// characters (none included), "?" exactly one character, every other character itself, and the
// whole text must match. Comparison ignores case (both sides are compared in upper case).
//
// The list is compiled when it is set, never while matching: a job walks up to a million files and
// each of them is tested against every list. Masks without wildcards go into a hash, masks of the
// form "*<literal>" (the common "*.TMP") into a suffix list, and all the others are matched one by
// one with a wildcard matcher whose time grows with the product of the mask's and the name's
// lengths at worst: a mask comes from a job file, and one with many "*" must neither stall a run
// nor quietly match nothing (a backtracking regular expression gives up on such a mask).
// A "?" stands for one character, a pair of UTF-16 surrogates included.
class MaskList
{
public:
    MaskList() = default;
    explicit MaskList(const QStringList &masks) { setMasks(masks); }

    // Replaces the list. Items are upper-cased and trimmed; empty items are dropped.
    void setMasks(const QStringList &masks);
    // Splits a ";"-separated text (the job file's form) and sets the list from it.
    void setFromText(const QString &text, QChar separator = QLatin1Char(';'));
    // Adds one mask (recompiles the list: to fill a list use setMasks).
    void append(const QString &mask);
    void clear();

    // The items as stored (upper case, trimmed, no empty item).
    const QStringList &masks() const { return m_masks; }
    // The items joined by ";", the text form the path-variable expansion works on.
    QString text() const { return m_masks.join(QLatin1Char(';')); }
    bool isEmpty() const { return m_masks.isEmpty(); }
    qsizetype size() const { return m_masks.size(); }

    // True when at least one mask matches the whole name (any case).
    bool matchesAny(const QString &name) const;

    // One mask against one name, for callers that hold a single mask.
    static bool matches(const QString &mask, const QString &name);
    // The anchored pattern of one mask ("*" -> ".*", "?" -> ".", the rest escaped).
    static QString wildcardToPattern(const QString &mask);

private:
    void compile();

    QStringList m_masks;
    QSet<QString> m_exact;
    QStringList m_suffixes;
    QStringList m_wildcards; // the other masks
};

} // namespace sv::engine
