/*
 * Lists and describes the job and group files a folder panel shows, builds the panel's French
 * texts, parses stored colours, and writes files without leaving partial ones behind.
 * ListPanelFiles yields the paths that ReadPanelSummary turns into a PanelSummary, whose fields
 * the text helpers format and FitText trims to the capacity FitCapacity computes. MoveFileSafely
 * and CopyFileSafely place a file by rename, falling back to a copy fsynced into a temporary file
 * in the target's folder; WriteDesktopLauncher uses the same temporary-then-rename path. Paths
 * pass through the reversible file-name encoding.
 */
#include "console/CopiesListing.h"

#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "shared/GroupFile.h"
#include "shared/LinkFile.h"
#include "shared/SharedProcs.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sv::console {

namespace {

QByteArray nativeName(const QString &path)
{
    return platform::encodeFileName(path);
}

// stat follows links, so a link to a regular file passes; a dangling link or a folder does not.
bool isRegularFile(const QString &path)
{
    struct stat st;
    return ::stat(nativeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// lstat does not follow links, so a dangling link still counts as present and a non-replacing move
// refuses to land on it.
bool existsAtAll(const QString &path)
{
    struct stat st;
    return ::lstat(nativeName(path).constData(), &st) == 0;
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

// Keeps regular files and links to them. A link file is replaced by its target and dropped when
// that target is empty, missing or not a regular file. Job files are kept in both flavours except
// sync jobs under Restore, group files only under Save, and every other file is dropped.
QStringList ListPanelFiles(const QString &folder, CopiesFlavour flavour)
{
    QStringList files;
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // readdir keeps names with bytes that are not UTF-8, which QDir would lose.
    if (DIR *dir = ::opendir(nativeName(folder).constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QString name = platform::decodeFileName(QByteArray(entry->d_name));
            if (name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            const QString path = base + name;
            // Some file systems leave d_type unknown, and a symbolic link needs stat to tell
            // whether it leads to a file, so those two cases pay a stat call.
            if (entry->d_type == DT_REG ||
                ((entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) && isRegularFile(path)))
                files << path;
        }
        ::closedir(dir);
    }
    // Sorting happens before links are resolved, so a link keeps the place of its own name, not
    // its target's.
    std::sort(files.begin(), files.end());

    QStringList result;
    result.reserve(files.size());
    for (QString path : std::as_const(files)) {
        if (shared::IsLinkFilePath(path)) {
            path = shared::ReadLinkTarget(path);
            if (path.isEmpty() || !isRegularFile(path))
                continue;
        }
        if (shared::IsJobFilePath(path)) {
            if (flavour == CopiesFlavour::Restore && shared::IsSyncJob(path))
                continue;
            result << path;
        } else if (shared::IsGroupFilePath(path)) {
            if (flavour == CopiesFlavour::Save)
                result << path;
        }
    }
    return result;
}

// Group files get a fixed description and the last path component of each key of their GroupFiles
// section; job files read LastRun, the summary's sources and destination, and the Copy/Method and
// ZipOpt/Use values that JobDescription turns into the kind. The title drops only the last
// extension.
PanelSummary ReadPanelSummary(const QString &file)
{
    PanelSummary s;
    s.file = file;
    s.isGroup = shared::IsGroupFilePath(file);
    s.title = QFileInfo(file).completeBaseName();
    const platform::IniFile ini(file);
    if (s.isGroup) {
        s.description = QString::fromUtf8("Groupe Sarvio");
        const QStringList entries = ini.keys(QStringLiteral("GroupFiles"));
        s.groupNames.reserve(entries.size());
        for (const QString &entry : entries)
            s.groupNames << shared::LastPathComponent(entry);
        return s;
    }
    const shared::JobSummary job = shared::ReadJobSummary(ini);
    s.lastRun = ini.readString(QStringLiteral("Infos"), QStringLiteral("LastRun"));
    s.sources = job.source;
    s.destination = job.destination;
    s.description = JobDescription(job.description, job.owner,
                                   ini.readInteger(QStringLiteral("Copy"), QStringLiteral("Method"), 0),
                                   ini.readBool(QStringLiteral("ZipOpt"), QStringLiteral("Use"), false));
    return s;
}

// Example: "Photos", owner "admin", method 1, zipped gives "Photos (admin) [Sauvegarde miroir
// compressée]"; any method other than 1 or 2 is a standard backup, and an empty owner adds no
// parentheses.
QString JobDescription(const QString &description, const QString &owner, int method, bool zipped)
{
    QString text = description;
    if (!owner.isEmpty())
        text = QStringLiteral("%1 (%2)").arg(text, owner);
    QString kind;
    switch (method) {
    case 1:
        kind = QStringLiteral("Sauvegarde miroir");
        break;
    case 2:
        kind = QStringLiteral("Synchronisation");
        break;
    default:
        kind = QStringLiteral("Sauvegarde standard");
        break;
    }
    if (zipped)
        kind += QString::fromUtf8(" compressée");
    return text + QStringLiteral(" [") + kind + QLatin1Char(']');
}

// "/home|/srv" becomes "/home, /srv"; an empty list reads as unknown.
QString SourcesText(const QString &sources)
{
    if (sources.isEmpty())
        return QStringLiteral("Inconnu");
    QString text = sources;
    return text.replace(QLatin1Char('|'), QStringLiteral(", "));
}

QString DestinationText(const QString &destination)
{
    return destination.isEmpty() ? QString::fromUtf8("Choisi(e) à l'exécution.") : destination;
}

QString GroupCountText(int count)
{
    return QStringLiteral("%1 copies Sarvio : ").arg(count);
}

// Every name but the last takes ", " and the last a full stop: {"a","b"} gives "a, b."; an empty
// list gives an empty string.
QString GroupNamesText(const QStringList &names)
{
    QString text;
    for (int i = 0; i < names.size(); ++i)
        text += (i + 1 < names.size() ? QStringLiteral("%1, ") : QStringLiteral("%1.")).arg(names.at(i));
    return text;
}

// The sample width is divided by 56 and rounded, floored at 1 so the division below never divides
// by zero: sample 560 and panel 250 give (250 - 50) / 10 = 20 characters. A panel narrower than 50
// gives zero or a negative capacity.
int FitCapacity(int panelWidth, int sampleWidth)
{
    const int average = std::max(1, int(std::lround(double(sampleWidth) / 56.0)));
    return (panelWidth - 50) / average;
}

// A longer text keeps capacity - 4 characters plus "...", one short of the capacity: capacity 10
// on a 12-character text gives 6 characters and "...". A capacity of 4 or less leaves "..." alone.
QString FitText(const QString &text, int capacity)
{
    if (text.size() <= capacity)
        return text;
    return text.left(std::max(0, capacity - 4)) + QStringLiteral("...");
}

// Accepts "$" or "0x" hexadecimal, a "cl" name from the table below, or a decimal number, all read
// as 00BBGGRR: "255" and "$FF" both give pure red. A "cl" name missing from the table gives the
// fallback.
QColor ColorFromText(const QString &text, const QColor &fallback)
{
    static const struct
    {
        const char *name;
        unsigned value; // $00BBGGRR
    } kNames[] = {
        {"clBlack", 0x000000},      {"clMaroon", 0x000080},  {"clGreen", 0x008000}, {"clOlive", 0x008080},
        {"clNavy", 0x800000},       {"clPurple", 0x800080},  {"clTeal", 0x808000},  {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0},     {"clRed", 0x0000FF},     {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},  {"clWhite", 0xFFFFFF},
        {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    };
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong value = 0;
    if (t.startsWith(QLatin1Char('$')))
        value = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("cl"), Qt::CaseInsensitive)) {
        for (const auto &entry : kNames) {
            if (t.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
                value = entry.value;
                ok = true;
                break;
            }
        }
    } else
        value = t.toLongLong(&ok, 10);
    // System colours (high byte set) and negative values have no fixed value here.
    if (!ok || value < 0 || value > 0xFFFFFF)
        return fallback;
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QColor LightenColor(const QColor &color)
{
    auto lighten = [](int c) {
        // Adds c * 100 / 255 to each channel and clips at 255: 128 becomes 178.196, rounded to
        // 178; 200 would reach 278.43 and stays 255; black stays black.
        const double raised = std::min(255.0, c + c * 100.0 / 255.0);
        return int(std::nearbyint(raised)); // the default rounding mode sends halves to even
    };
    return QColor(lighten(color.red()), lighten(color.green()), lighten(color.blue()));
}

// Backslashes become slashes and trailing slashes are dropped on both sides before a
// case-sensitive comparison: root "/c" and folder "/c/a/b/" give "/a/b"; the root itself or an
// empty folder gives the root-folder wording; a folder outside the root is shown whole.
QString ExploreStatusText(const QString &copiesDir, const QString &folder)
{
    auto clean = [](QString p) {
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
            p.chop(1);
        return p;
    };
    const QString root = clean(copiesDir);
    const QString here = clean(folder);
    QString where;
    if (here.compare(root, Qt::CaseSensitive) == 0 || here.isEmpty())
        where = QStringLiteral("dossier racine");
    else if (here.startsWith(root + QLatin1Char('/')))
        where = here.mid(root.size());
    else
        where = here;
    return QString::fromUtf8("Sarvio explore le répertoire : %1").arg(where);
}

// Each %NAME% is replaced by that environment variable, and an unknown name keeps its %NAME% text.
// Matches do not overlap, so in "%A%B%" only "%A%" is tried.
QString ExpandEnvironment(const QString &text)
{
    static const QRegularExpression kVariable(QStringLiteral("%([^%]+)%"));
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString result;
    qsizetype last = 0;
    auto it = kVariable.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += text.mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        result += env.contains(name) ? env.value(name) : m.captured(0);
        last = m.capturedEnd();
    }
    return result + text.mid(last);
}

// For a path IsDynamicPath accepts, keeps the text before the first "%" cut back to its last "/"
// or "\": "/srv/%X%/y" gives "/srv/", returned only when it is an existing folder and not the
// run-time wording. Any other path only has its environment variables expanded.
QString FolderToOpen(const QString &storedPath)
{
    const QString path = storedPath.trimmed();
    if (path.isEmpty())
        return QString();
    if (shared::IsDynamicPath(path)) {
        QString head = path.left(path.indexOf(QLatin1Char('%')));
        const qsizetype cut =
            std::max(head.lastIndexOf(QLatin1Char('/')), head.lastIndexOf(QLatin1Char('\\')));
        head = cut >= 0 ? head.left(cut + 1) : QString();
        if (head.isEmpty() || head == QString::fromUtf8("Choisi(e) à l'exécution."))
            return QString();
        struct stat st;
        if (::stat(nativeName(head).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return QString();
        return head;
    }
    return ExpandEnvironment(path);
}

// Refuses empty or blank names, "." and "..", and any name holding a character below 0x20 or one
// of the listed characters.
bool IsRefusedFileName(const QString &name)
{
    static const QString kRefused = QStringLiteral("\"*/:<>?\\|");
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return true;
    for (const QChar c : name) {
        if (kRefused.contains(c) || c.unicode() < 0x20)
            return true;
    }
    return false;
}

namespace {

// Copies `source` into a new temporary file beside `target`, flushed to disc; returns its path.
QString copyToTemporary(const QString &source, const QString &target, QString *error)
{
    // mkstemp creates the temporary in the target's folder so the later rename or link stays on
    // one file system; the copy runs in 64 KiB blocks, looping on short writes and retrying on
    // EINTR.
    const QByteArray src = nativeName(source);
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (error)
            *error = systemError(errno);
        return QString();
    }
    struct stat st;
    if (::fstat(in, &st) != 0) {
        if (error)
            *error = systemError(errno);
        ::close(in);
        return QString();
    }
    const QString dir = QFileInfo(target).path();
    QByteArray pattern = nativeName(dir) + "/.svmove-XXXXXX";
    const int out = ::mkstemp(pattern.data());
    if (out < 0) {
        if (error)
            *error = systemError(errno);
        ::close(in);
        return QString();
    }
    bool ok = true;
    int err = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            err = errno;
            break;
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                err = errno;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    // The copy takes the source's permission bits and is fsynced before close, so callers may
    // remove the source once it is placed; on failure the temporary is unlinked and the first
    // error kept.
    if (ok)
        ::fchmod(out, st.st_mode & 07777);
    if (ok && ::fsync(out) != 0) {
        ok = false;
        err = errno;
    }
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    ::close(in);
    if (!ok) {
        ::unlink(pattern.constData());
        if (error)
            *error = systemError(err);
        return QString();
    }
    return platform::decodeFileName(pattern);
}

} // namespace

// Equal paths return true before any check. A missing source, an existing target without replace,
// or a folder target end with an error. Without replace, RENAME_NOREPLACE keeps a target created
// after the check from being overwritten.
bool MoveFileSafely(const QString &source, const QString &target, bool replace, QString *error)
{
    const QByteArray src = nativeName(source);
    const QByteArray dst = nativeName(target);
    if (source == target)
        return true;
    if (!isRegularFile(source)) {
        if (error)
            *error = QString::fromUtf8("Le fichier %1 n'existe pas.").arg(platform::displayFileName(source));
        return false;
    }
    if (!replace && existsAtAll(target)) {
        if (error)
            *error = QString::fromUtf8("Le fichier %1 existe déjà.").arg(platform::displayFileName(target));
        return false;
    }
    // Refuse to replace a folder (or a link to one) by a file.
    struct stat tst;
    if (::stat(dst.constData(), &tst) == 0 && S_ISDIR(tst.st_mode)) {
        if (error)
            *error = QString::fromUtf8("%1 est un dossier.").arg(platform::displayFileName(target));
        return false;
    }
    if (replace ? ::rename(src.constData(), dst.constData()) == 0
                : ::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    const int renameError = errno;
    // Only EXDEV, or EINVAL without replace (which renameat2 gives where RENAME_NOREPLACE is not
    // supported), lead to the copy path; any other rename error is final, EEXIST being worded as
    // an existing file.
    if (renameError != EXDEV && !(renameError == EINVAL && !replace)) {
        if (renameError == EEXIST) {
            if (error)
                *error =
                    QString::fromUtf8("Le fichier %1 existe déjà.").arg(platform::displayFileName(target));
            return false;
        }
        if (error)
            *error = systemError(renameError);
        return false;
    }
    // Another file system (or no RENAME_NOREPLACE there): copy beside the target, then rename.
    if (!CopyFileSafely(source, target, replace, error))
        return false;
    // The copy is in place and on disc: only now may the original go.
    if (::unlink(src.constData()) != 0 && error)
        *error = systemError(errno);
    // Also reached when the original could not be unlinked: the target is in place, the result is
    // true and error holds the unlink's reason.
    return true;
}

// Without replace, link() gives the temporary the target name and fails with EEXIST if a file is
// already there, so an existing target is never overwritten; with replace, rename swaps it in over
// the old file.
bool CopyFileSafely(const QString &source, const QString &target, bool replace, QString *error)
{
    if (!isRegularFile(source)) {
        if (error)
            *error = QString::fromUtf8("Le fichier %1 n'existe pas.").arg(platform::displayFileName(source));
        return false;
    }
    struct stat tst;
    if (::stat(nativeName(target).constData(), &tst) == 0 && S_ISDIR(tst.st_mode)) {
        if (error)
            *error = QString::fromUtf8("%1 est un dossier.").arg(platform::displayFileName(target));
        return false;
    }
    const QString temporary = copyToTemporary(source, target, error);
    if (temporary.isEmpty())
        return false;
    const QByteArray tmp = nativeName(temporary);
    const QByteArray dst = nativeName(target);
    const bool placed = replace ? ::rename(tmp.constData(), dst.constData()) == 0
                                : ::link(tmp.constData(), dst.constData()) == 0;
    const int placeError = errno;
    // After a link the temporary name is a second name of the placed file and must go; after a
    // failed rename it is an orphan. A successful rename leaves nothing to remove.
    if (!placed || !replace)
        ::unlink(tmp.constData());
    if (!placed && error)
        *error = placeError == EEXIST
                     ? QString::fromUtf8("Le fichier %1 existe déjà.").arg(platform::displayFileName(target))
                     : systemError(placeError);
    return placed;
}

namespace {

// The Desktop Entry rules: an argument holding a reserved character is put in double quotes,
// inside which ", `, $ and \ take a backslash; a literal % is written %%.
QString quoteExecArgument(const QString &arg)
{
    // An empty argument needs quotes so it survives as "". A percent sign is doubled whether
    // quoted or not: "50%" gives 50%%, and "a$b c" gives "a\$b c" in quotes.
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = arg.isEmpty();
    for (const QChar c : arg) {
        if (kReserved.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    QString out;
    for (const QChar c : arg) {
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%%");
        else if (needsQuotes && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                                 c == QLatin1Char('\\')))
            out += QLatin1Char('\\') + c;
        else
            out += c;
    }
    return needsQuotes ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

// The escapes of a string value of a Desktop Entry file.
QString escapeValue(const QString &value)
{
    // Applied to the whole Exec line as well, so each backslash added by the quoting is doubled
    // again in the file.
    QString out;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

} // namespace

QString DesktopExecLine(const QString &program, const QStringList &args)
{
    QStringList parts{quoteExecArgument(program)};
    for (const QString &arg : args)
        parts << quoteExecArgument(arg);
    return parts.join(QLatin1Char(' '));
}

// Names holding escaped non-UTF-8 bytes are refused first. The text is written to a temporary in
// the destination folder, made executable (0755), fsynced, closed and renamed over the path, so
// the path holds either the old file or the complete new one. A short write counts as a failure,
// and EIO is reported when no errno was captured.
bool WriteDesktopLauncher(const QString &path, const QString &name, const QString &program,
                          const QStringList &args, QString *error)
{
    // A launcher is UTF-8 text: a name with bytes that are not UTF-8 cannot be written in it.
    for (const QString &text : QStringList{program, name} + args) {
        if (platform::holdsEscapedBytes(text)) {
            if (error)
                *error = QString::fromUtf8("Le chemin %1 ne peut pas figurer dans un raccourci.")
                             .arg(platform::displayFileName(text));
            return false;
        }
    }
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Version=1.0\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "Icon=document-save\n"
                                        "Terminal=false\n")
                             .arg(escapeValue(name), escapeValue(DesktopExecLine(program, args)));
    const QByteArray bytes = text.toUtf8();
    const QString dir = QFileInfo(path).path();
    QByteArray pattern = nativeName(dir) + "/.svlauncher-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        if (error)
            *error = systemError(errno);
        return false;
    }
    bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    int err = ok ? 0 : errno;
    if (ok && ::fchmod(fd, 0755) != 0) {
        ok = false;
        err = errno;
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(pattern.constData(), nativeName(path).constData()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(pattern.constData());
        if (error)
            *error = systemError(err ? err : EIO);
    }
    return ok;
}

} // namespace sv::console
