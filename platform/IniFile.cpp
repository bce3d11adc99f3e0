#include "IniFile.h"

#include "Cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <memory>
#include <utility>
#include <vector>

namespace sv::platform {

namespace {

// Values are handed back through a buffer of 2048 characters, terminator included.
constexpr qsizetype kMaxValueLength = 2047;

// A line of the file as it was read or last written. Key lines are recognised once, when the
// line is read or written, so lookups never parse the text again.
struct Line
{
    QString raw;
    QString key; // trimmed key of a "key=value" line, empty for any other line
    bool deleted = false;
};

struct Section
{
    QString name; // as written in the header; the lines before the first header have none
    bool hasHeader = false;
    bool deleted = false;
    QString header;
    std::vector<Line> lines;
    // Lower-cased key -> positions in `lines` of the live lines holding it, in file order.
    QHash<QString, QList<qsizetype>> keyIndex;
    qsizetype lastKeyLine = -1; // last live key line, where a new key goes after
};

QString foldCase(const QString &s)
{
    return s.toCaseFolded();
}

// "key=value" with a non-empty key; comment lines (';') and section headers are not key lines.
QString keyOfLine(const QString &raw)
{
    const QString t = raw.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('[')))
        return {};
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return {};
    return t.left(eq).trimmed();
}

QString valueOfLine(const QString &raw)
{
    const qsizetype eq = raw.indexOf(QLatin1Char('='));
    QString v = raw.mid(eq + 1).trimmed();
    // A value in matching single or double quotes loses them, as the Windows reader does; this is
    // also how a value with outer blanks or outer quotes survives a write and a read.
    if (v.size() >= 2) {
        const QChar q = v.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && v.back() == q)
            v = v.mid(1, v.size() - 2);
    }
    if (v.size() > kMaxValueLength)
        v.truncate(kMaxValueLength);
    return v;
}

// A line break inside a value would end the line and let the rest of the text pose as keys or
// sections: it becomes a blank.
QString singleLine(QString s)
{
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

QString encodeValue(const QString &value)
{
    const QString v = singleLine(value);
    bool quote = v.size() != v.trimmed().size();
    if (!quote && v.size() >= 2) {
        const QChar q = v.front();
        quote = (q == QLatin1Char('"') || q == QLatin1Char('\'')) && v.back() == q;
    }
    return quote ? QLatin1Char('"') + v + QLatin1Char('"') : v;
}

bool parseInteger(const QString &text, int *out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    qsizetype i = 0;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+'))
        i = 1;
    if (i == t.size())
        return false;
    for (qsizetype k = i; k < t.size(); ++k) {
        if (t[k] < QLatin1Char('0') || t[k] > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    if (!ok)
        return false;
    *out = v;
    return true;
}

} // namespace

struct IniFile::Data
{
    QString path;
    bool existed = false;
    bool modified = false;
    bool bom = false;
    std::vector<std::unique_ptr<Section>> sections; // [0] holds the lines before any header
    QHash<QString, QList<qsizetype>> sectionIndex;  // folded name -> live sections, file order

    void clear()
    {
        existed = false;
        modified = false;
        bom = false;
        sections.clear();
        sectionIndex.clear();
        sections.push_back(std::make_unique<Section>());
    }

    void load()
    {
        clear();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return;
        existed = true;
        QByteArray bytes = f.readAll();
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            bom = true;
            bytes.remove(0, 3);
        }
        const QString text = isValidUtf8(bytes) ? QString::fromUtf8(bytes) : fromCp1252(bytes);
        QStringList lines = text.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast(); // the line end of the last line
        for (QString &l : lines) {
            if (l.endsWith(QLatin1Char('\r')))
                l.chop(1);
            const QString t = l.trimmed();
            if (t.startsWith(QLatin1Char('['))) {
                qsizetype end = t.indexOf(QLatin1Char(']'));
                if (end < 0)
                    end = t.size();
                auto s = std::make_unique<Section>();
                s->hasHeader = true;
                s->name = t.mid(1, end - 1).trimmed();
                s->header = l;
                sectionIndex[foldCase(s->name)].append(qsizetype(sections.size()));
                sections.push_back(std::move(s));
                continue;
            }
            appendLine(*sections.back(), l);
        }
    }

    static void appendLine(Section &s, const QString &raw)
    {
        Line line;
        line.raw = raw;
        line.key = keyOfLine(raw);
        const qsizetype pos = qsizetype(s.lines.size());
        if (!line.key.isEmpty() && s.hasHeader) {
            s.keyIndex[foldCase(line.key)].append(pos);
            s.lastKeyLine = pos;
        }
        s.lines.push_back(std::move(line));
    }

    Section *find(const QString &section) const
    {
        const auto it = sectionIndex.constFind(foldCase(section.trimmed()));
        if (it == sectionIndex.constEnd() || it->isEmpty())
            return nullptr;
        return sections[it->front()].get();
    }

    const Line *findLine(const QString &section, const QString &key) const
    {
        const Section *s = find(section);
        if (!s)
            return nullptr;
        const auto it = s->keyIndex.constFind(foldCase(key.trimmed()));
        if (it == s->keyIndex.constEnd() || it->isEmpty())
            return nullptr;
        return &s->lines[it->front()];
    }

    Section &findOrAdd(const QString &section)
    {
        if (Section *s = find(section))
            return *s;
        auto s = std::make_unique<Section>();
        s->hasHeader = true;
        s->name = singleLine(section.trimmed());
        s->header = QLatin1Char('[') + s->name + QLatin1Char(']');
        sectionIndex[foldCase(s->name)].append(qsizetype(sections.size()));
        sections.push_back(std::move(s));
        modified = true;
        return *sections.back();
    }

    QByteArray serialize() const
    {
        QString out;
        for (const auto &s : sections) {
            if (s->deleted)
                continue;
            if (s->hasHeader) {
                out += s->header;
                out += QLatin1String("\r\n");
            }
            for (const Line &l : s->lines) {
                if (l.deleted)
                    continue;
                out += l.raw;
                out += QLatin1String("\r\n");
            }
        }
        QByteArray bytes = out.toUtf8();
        if (bom)
            bytes.prepend("\xEF\xBB\xBF");
        return bytes;
    }
};

IniFile::IniFile(const QString &path) : d(std::make_unique<Data>())
{
    d->path = path;
    d->load();
}

IniFile::~IniFile() = default;

QString IniFile::path() const
{
    return d->path;
}

bool IniFile::exists() const
{
    return d->existed;
}

QStringList IniFile::sections() const
{
    QStringList out;
    QSet<QString> seen;
    for (const auto &s : d->sections) {
        if (!s->hasHeader || s->deleted)
            continue;
        const QString f = foldCase(s->name);
        if (seen.contains(f))
            continue;
        seen.insert(f);
        out.append(s->name);
    }
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const Section *s = d->find(section);
    if (!s)
        return out;
    for (qsizetype i = 0; i < qsizetype(s->lines.size()); ++i) {
        const Line &l = s->lines[i];
        if (l.deleted || l.key.isEmpty())
            continue;
        // A key written twice is listed once, where it is read from.
        if (s->keyIndex.value(foldCase(l.key)).value(0, -1) == i)
            out.append(l.key);
    }
    return out;
}

bool IniFile::sectionExists(const QString &section) const
{
    return d->find(section) != nullptr;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return d->findLine(section, key) != nullptr;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Line *l = d->findLine(section, key);
    return l ? valueOfLine(l->raw) : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    const Line *l = d->findLine(section, key);
    int v = 0;
    if (!l || !parseInteger(valueOfLine(l->raw), &v))
        return def;
    return v != 0;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const Line *l = d->findLine(section, key);
    int v = 0;
    if (!l || !parseInteger(valueOfLine(l->raw), &v))
        return def;
    return v;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString k = singleLine(key.trimmed());
    if (k.isEmpty())
        return;
    Section &s = d->findOrAdd(section);
    const QString fk = foldCase(k);
    const auto it = s.keyIndex.find(fk);
    if (it != s.keyIndex.end() && !it->isEmpty()) {
        Line &l = s.lines[it->front()];
        // The key keeps the spelling it has in the file.
        const QString raw = l.key + QLatin1Char('=') + encodeValue(value);
        if (raw != l.raw) {
            l.raw = raw;
            d->modified = true;
        }
        return;
    }
    Line line;
    line.key = k;
    line.raw = k + QLatin1Char('=') + encodeValue(value);
    // After the last key of the section, before the blank or comment lines that close it.
    const qsizetype pos = s.lastKeyLine + 1;
    s.lines.insert(s.lines.begin() + pos, std::move(line));
    // Only lines that are not live keys follow the insertion point, so no index moves.
    s.keyIndex[fk].append(pos);
    s.lastKeyLine = pos;
    d->modified = true;
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    Section *s = d->find(section);
    if (!s)
        return;
    const auto it = s->keyIndex.find(foldCase(key.trimmed()));
    if (it == s->keyIndex.end())
        return;
    // Every copy of the key goes, so that the key is really absent afterwards.
    for (qsizetype pos : std::as_const(*it))
        s->lines[pos].deleted = true;
    s->keyIndex.erase(it);
    d->modified = true;
    while (s->lastKeyLine >= 0) {
        const Line &l = s->lines[s->lastKeyLine];
        if (!l.deleted && !l.key.isEmpty())
            break;
        --s->lastKeyLine;
    }
}

void IniFile::eraseSection(const QString &section)
{
    const auto it = d->sectionIndex.find(foldCase(section.trimmed()));
    if (it == d->sectionIndex.end())
        return;
    for (qsizetype pos : std::as_const(*it))
        d->sections[pos]->deleted = true;
    d->sectionIndex.erase(it);
    d->modified = true;
}

bool IniFile::isModified() const
{
    return d->modified;
}

bool IniFile::save(QString *error)
{
    if (error)
        error->clear();
    if (!d->modified)
        return true;
    const QFileInfo fi(d->path);
    if (!QDir().mkpath(fi.absolutePath())) {
        if (error)
            *error = QStringLiteral("Impossible de créer le dossier « %1 ».").arg(fi.absolutePath());
        return false;
    }
    QSaveFile f(d->path);
    // Unbuffered: a buffered write that fails half-way (full disc, size limit) is not reported by
    // the flush inside commit(), which would then rename a cut file over the target.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error =
                QStringLiteral("Impossible d'écrire le fichier « %1 » : %2").arg(d->path, f.errorString());
        return false;
    }
    const QByteArray bytes = d->serialize();
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error =
                QStringLiteral("Impossible d'écrire le fichier « %1 » : %2").arg(d->path, f.errorString());
        f.cancelWriting();
        return false;
    }
    d->modified = false;
    d->existed = true;
    return true;
}

void IniFile::reload()
{
    d->load();
}

} // namespace sv::platform
