/*
 * Implements the svreg command line on top of Registry and the .reg import and export helpers.
 * runSvReg stores the caller's streams in a file-level pointer, takes off the lower-cased command
 * word and parses the rest into an Args record. Only then does it open the hive and dispatch to
 * one handler per command. Each handler checks its positional count, splits the key text into a
 * root and a subpath, and reports problems through fail() or usage(), both returning exit code 1.
 * Questions go to out and are answered by the io's confirm function; when no function is set, the
 * answer counts as no.
 */
#include "platform/svreg/SvRegCommand.h"

#include "platform/RegFile.h"
#include "platform/Registry.h"

#include <QFile>
#include <cctype>
#include <optional>

namespace sv::platform {

namespace {

// The streams and the question of the command being carried out (one at a time per process).
const SvRegIo *g_io = nullptr;

// Dereferences g_io, so these helpers may only be called from inside runSvReg, which sets it
// first.
QTextStream &out()
{
    return g_io->out;
}

QTextStream &err()
{
    return g_io->err;
}

int fail(const QString &message)
{
    err() << "Erreur : " << message << Qt::endl;
    return 1;
}

int usage()
{
    err() << "Utilisation :\n"
             "  svreg query CLÉ [/v NOM | /ve] [/s]\n"
             "  svreg add CLÉ [/v NOM | /ve] [/t TYPE] [/s SÉPARATEUR] [/d DONNÉES] [/f]\n"
             "  svreg delete CLÉ [/v NOM | /ve | /va] [/f]\n"
             "  svreg import FICHIER\n"
             "  svreg export CLÉ FICHIER [/y]\n"
             "CLÉ commence par une racine : HKCU, HKLM, HKCR, HKU, HKCC ou leur nom complet.\n"
             "TYPE : REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE.\n"
          << Qt::flush;
    return 1;
}

const QString kDone = QStringLiteral("L'opération a réussi.");

// The parsed command line: the words that are not known switches, in their order, plus what each
// switch set. problem holds the first parse error.
struct Args
{
    QStringList positional;
    std::optional<QString> valueName; // /v NAME, or empty for /ve
    bool allValues = false;           // /va
    QString type;
    std::optional<QString> data;
    std::optional<QString> separator;
    bool force = false;
    bool overwrite = false;
    bool recurse = false;
    QString problem;
};

// Only the known switches count as switches: "/tmp/x.reg" is a file, not an unknown switch.
bool isSwitch(const QString &a)
{
    static const QStringList known = {QStringLiteral("v"), QStringLiteral("ve"), QStringLiteral("va"),
                                      QStringLiteral("t"), QStringLiteral("d"),  QStringLiteral("s"),
                                      QStringLiteral("f"), QStringLiteral("y")};
    // Both "/" and "-" introduce a switch, and the name is compared in lower case, so "-VE" equals
    // "/ve".
    return a.size() >= 2 && (a[0] == QLatin1Char('/') || a[0] == QLatin1Char('-')) &&
           known.contains(a.mid(1).toLower());
}

// Walks the words once. A switch that takes a value consumes the next word whatever it looks like,
// so "/d /f" stores "/f" as data. /s means separator for add and recursion for every other
// command. A repeated switch overwrites the earlier setting, and /ve after /v clears the name.
Args parse(const QStringList &args, const QString &command)
{
    Args a;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (!isSwitch(arg)) {
            a.positional.append(arg);
            continue;
        }
        const QString sw = arg.mid(1).toLower();
        // When the value is missing, problem is set and the loop stops after this switch. For /v
        // and /d an empty string is still stored, but runSvReg rejects any Args that has a
        // problem.
        auto next = [&](QString *into) {
            if (i + 1 >= args.size()) {
                a.problem = QStringLiteral("le commutateur %1 attend une valeur.").arg(arg);
                return;
            }
            *into = args[++i];
        };
        QString v;
        if (sw == QLatin1String("v")) {
            next(&v);
            a.valueName = v;
        } else if (sw == QLatin1String("ve")) {
            a.valueName = QString();
        } else if (sw == QLatin1String("va")) {
            a.allValues = true;
        } else if (sw == QLatin1String("t")) {
            next(&a.type);
        } else if (sw == QLatin1String("d")) {
            next(&v);
            a.data = v;
        } else if (sw == QLatin1String("s") && command == QLatin1String("add")) {
            next(&v);
            a.separator = v;
        } else if (sw == QLatin1String("s")) {
            a.recurse = true;
        } else if (sw == QLatin1String("f")) {
            a.force = true;
        } else if (sw == QLatin1String("y")) {
            a.overwrite = true;
        }
        if (!a.problem.isEmpty())
            break;
    }
    return a;
}

bool confirm(const QString &question)
{
    out() << question << " (Oui/Non) " << Qt::flush;
    // The question is printed even when no confirm function is set; the answer is then no, and
    // callers report a cancelled operation.
    return g_io->confirm && g_io->confirm();
}

// Maps the numeric type to its conventional name. Unknown codes print in hex: 9 gives REG_0x9 and
// 16 gives REG_0x10.
QString typeName(int type)
{
    switch (type) {
    case 0:
        return QStringLiteral("REG_NONE");
    case 1:
        return QStringLiteral("REG_SZ");
    case 2:
        return QStringLiteral("REG_EXPAND_SZ");
    case 3:
        return QStringLiteral("REG_BINARY");
    case 4:
        return QStringLiteral("REG_DWORD");
    case 5:
        return QStringLiteral("REG_DWORD_BIG_ENDIAN");
    case 6:
        return QStringLiteral("REG_LINK");
    case 7:
        return QStringLiteral("REG_MULTI_SZ");
    case 11:
        return QStringLiteral("REG_QWORD");
    default:
        return QStringLiteral("REG_0x%1").arg(type, 0, 16);
    }
}

// Text types print as they are and REG_DWORD as lowercase hex. REG_MULTI_SZ prints its strings
// joined by a literal backslash-zero, the same default separator that add splits on. Everything
// else prints as uppercase hex bytes.
QString dataText(const RegValue &v)
{
    switch (v.numericType()) {
    case 1:
    case 2:
        return v.text;
    case 4:
        return QStringLiteral("0x%1").arg(v.dword, 0, 16);
    case 7:
        return v.list.join(QStringLiteral("\\0"));
    case 11:
        // The eight bytes are little-endian: the loop starts from the last byte, so 01 00 00 00 00
        // 00 00 00 gives 0x1. Any other length falls back to a hex dump.
        if (v.bytes.size() == 8) {
            quint64 q = 0;
            for (int i = 7; i >= 0; --i)
                q = (q << 8) | quint8(v.bytes[i]);
            return QStringLiteral("0x%1").arg(q, 0, 16);
        }
        return QString::fromLatin1(v.bytes.toHex().toUpper());
    default:
        return QString::fromLatin1(v.bytes.toHex().toUpper());
    }
}

void printValue(const RegValue &v)
{
    const QString name = v.name.isEmpty() ? QStringLiteral("(par défaut)") : v.name;
    out() << "    " << name << "    " << typeName(v.numericType()) << "    " << dataText(v) << "\n";
}

QString fullName(RegRoot root, const QString &key)
{
    return key.isEmpty() ? regRootName(root) : regRootName(root) + QLatin1Char('\\') + key;
}

bool keyArg(const QString &text, RegRoot *root, QString *key, QString *problem)
{
    if (!splitRegPath(text, root, key)) {
        *problem =
            QStringLiteral("clé non valide « %1 » : elle doit commencer par HKCU, HKLM, HKCR, HKU ou HKCC.")
                .arg(text);
        return false;
    }
    return true;
}

QString missingKey(RegRoot root, const QString &key)
{
    return QStringLiteral("la clé « %1 » n'existe pas.").arg(fullName(root, key));
}

// Prints the key's full name, then its values. With recurse, each subkey is printed the same way,
// depth first and with its values. Without it, only the subkeys' full names follow, after a blank
// line. A root is passed as an empty key, so its children are named without a leading backslash.
void queryKey(const Registry &reg, RegRoot root, const QString &key, bool recurse)
{
    out() << "\n" << fullName(root, key) << "\n";
    const QList<RegValue> values = reg.values(root, key);
    for (const RegValue &v : values)
        printValue(v);
    const QStringList subs = reg.subKeys(root, key);
    if (recurse) {
        for (const QString &s : subs)
            queryKey(reg, root, key.isEmpty() ? s : key + QLatin1Char('\\') + s, true);
        return;
    }
    if (!subs.isEmpty())
        out() << "\n";
    for (const QString &s : subs)
        out() << fullName(root, key.isEmpty() ? s : key + QLatin1Char('\\') + s) << "\n";
}

int query(Registry &reg, const Args &a)
{
    if (a.positional.size() != 1)
        return usage();
    RegRoot root;
    QString key, problem;
    if (!keyArg(a.positional[0], &root, &key, &problem))
        return fail(problem);
    // keyExists may fail for a reason that the registry reports in errorString; only when that
    // text is empty is the key said to be missing.
    if (!reg.keyExists(root, key))
        return fail(reg.errorString().isEmpty() ? missingKey(root, key) : reg.errorString());
    // From here on, key is what reg.keyPath returns for it, and both the printed name and the
    // value lookup use that form.
    key = reg.keyPath(root, key);
    // /v or /ve selects a single value; /s has no effect on this path.
    if (a.valueName) {
        const std::optional<RegValue> v = reg.readValue(root, key, *a.valueName);
        if (!v)
            return fail(reg.errorString().isEmpty()
                            ? QStringLiteral("la valeur « %1 » n'existe pas dans « %2 ».")
                                  .arg(a.valueName->isEmpty() ? QStringLiteral("(par défaut)") : *a.valueName,
                                       fullName(root, key))
                            : reg.errorString());
        out() << "\n" << fullName(root, key) << "\n";
        printValue(*v);
        out() << Qt::flush;
        return 0;
    }
    queryKey(reg, root, key, a.recurse);
    out() << Qt::flush;
    return 0;
}

// An odd number of digits gets a leading zero, so "ABC" becomes 0A BC. Every character must be a
// hex digit, so spaces or a "0x" prefix are rejected. Empty text yields an empty array and
// succeeds.
bool parseHexBytes(const QString &text, QByteArray *bytes)
{
    QString t = text.trimmed();
    if (t.size() % 2)
        t.prepend(QLatin1Char('0'));
    for (QChar c : std::as_const(t)) {
        if (!isxdigit(c.toLatin1()))
            return false;
    }
    *bytes = QByteArray::fromHex(t.toLatin1());
    return true;
}

// A "0x" prefix in either case selects base 16, otherwise base 10. A result above max fails, for
// example "0x100000000" against the DWORD limit 0xFFFFFFFF, and empty text fails through the ok
// flag.
bool parseNumber(const QString &text, quint64 max, quint64 *out)
{
    const QString t = text.trimmed();
    bool ok = false;
    quint64 v = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toULongLong(&ok, 16);
    else
        v = t.toULongLong(&ok, 10);
    if (!ok || v > max)
        return false;
    *out = v;
    return true;
}

// Without /v or /ve only the key is created. The type defaults to REG_SZ and missing data to an
// empty string. The value is built completely before any question or write, so malformed /d data
// fails without touching the hive.
int add(Registry &reg, const Args &a)
{
    if (a.positional.size() != 1)
        return usage();
    RegRoot root;
    QString key, problem;
    if (!keyArg(a.positional[0], &root, &key, &problem))
        return fail(problem);
    if (!a.valueName) {
        // /t or /d without a value name is an error rather than being ignored.
        if (!a.type.isEmpty() || a.data)
            return fail(QStringLiteral("indiquez /v NOM ou /ve pour écrire une valeur."));
        if (!reg.createKey(root, key))
            return fail(reg.errorString());
        out() << kDone << Qt::endl;
        return 0;
    }
    const QString type = a.type.isEmpty() ? QStringLiteral("REG_SZ") : a.type.toUpper();
    const QString data = a.data.value_or(QString());
    const QString &name = *a.valueName;
    RegValue v;
    if (type == QLatin1String("REG_SZ") || type == QLatin1String("REG_EXPAND_SZ")) {
        v = RegValue::string(name, data, type == QLatin1String("REG_SZ") ? RegType::Sz : RegType::ExpandSz);
    } else if (type == QLatin1String("REG_MULTI_SZ")) {
        // The default separator is the two characters backslash and zero, so "a\0b" gives
        // ["a","b"]. Empty data gives an empty list, not a list holding one empty string.
        const QString sep = a.separator.value_or(QStringLiteral("\\0"));
        if (sep.isEmpty())
            return fail(QStringLiteral("le séparateur ne peut pas être vide."));
        v = RegValue::multi(name, data.isEmpty() ? QStringList() : data.split(sep));
    } else if (type == QLatin1String("REG_DWORD")) {
        quint64 n = 0;
        if (!parseNumber(data, 0xFFFFFFFFull, &n))
            return fail(QStringLiteral("« %1 » n'est pas un nombre de 32 bits (décimal ou 0x hexadécimal).")
                            .arg(data));
        v = RegValue::number(name, quint32(n));
    } else if (type == QLatin1String("REG_QWORD")) {
        quint64 n = 0;
        if (!parseNumber(data, ~0ull, &n))
            return fail(QStringLiteral("« %1 » n'est pas un nombre de 64 bits (décimal ou 0x hexadécimal).")
                            .arg(data));
        // Packs the number least significant byte first, the layout that dataText reads back: 0x1
        // becomes 01 00 00 00 00 00 00 00, stored under numeric type 11.
        QByteArray b;
        for (int i = 0; i < 8; ++i)
            b.append(char((n >> (8 * i)) & 0xFF));
        v = RegValue::raw(name, 11, b);
    } else if (type == QLatin1String("REG_BINARY") || type == QLatin1String("REG_NONE")) {
        QByteArray b;
        if (!parseHexBytes(data, &b))
            return fail(QStringLiteral("« %1 » n'est pas une suite de chiffres hexadécimaux.").arg(data));
        // REG_NONE is written as raw bytes with numeric type 0.
        v = type == QLatin1String("REG_BINARY") ? RegValue::binary(name, b) : RegValue::raw(name, 0, b);
    } else {
        // The message shows the type as typed, not upper-cased.
        return fail(QStringLiteral("type inconnu : %1").arg(a.type));
    }
    // Only an existing value triggers the question, and /f skips it. A "no" answer returns 1 with
    // a cancellation message.
    if (!a.force && reg.valueExists(root, key, name) &&
        !confirm(QStringLiteral("La valeur %1 existe, la remplacer ?")
                     .arg(name.isEmpty() ? QStringLiteral("(par défaut)") : name)))
        return fail(QStringLiteral("l'opération a été annulée."));
    if (!reg.writeValue(root, key, v))
        return fail(reg.errorString());
    out() << kDone << Qt::endl;
    return 0;
}

// The forms are tried in the order /v or /ve, then /va, then the whole key, so a value name wins
// when /va is also given.
int remove(Registry &reg, const Args &a)
{
    if (a.positional.size() != 1)
        return usage();
    RegRoot root;
    QString key, problem;
    if (!keyArg(a.positional[0], &root, &key, &problem))
        return fail(problem);
    if (!reg.keyExists(root, key))
        return fail(reg.errorString().isEmpty() ? missingKey(root, key) : reg.errorString());
    if (a.valueName) {
        const QString &name = *a.valueName;
        if (!reg.valueExists(root, key, name))
            return fail(
                QStringLiteral("la valeur « %1 » n'existe pas dans « %2 ».")
                    .arg(name.isEmpty() ? QStringLiteral("(par défaut)") : name, fullName(root, key)));
        if (!a.force &&
            !confirm(QStringLiteral("Supprimer la valeur %1 de la clé %2 ?")
                         .arg(name.isEmpty() ? QStringLiteral("(par défaut)") : name, fullName(root, key))))
            return fail(QStringLiteral("l'opération a été annulée."));
        if (!reg.deleteValue(root, key, name))
            return fail(reg.errorString());
    } else if (a.allValues) {
        if (!a.force &&
            !confirm(QStringLiteral("Supprimer toutes les valeurs de la clé %1 ?").arg(fullName(root, key))))
            return fail(QStringLiteral("l'opération a été annulée."));
        // The values are listed once before deleting. The first failed deletion stops the loop,
        // leaving the earlier values already deleted.
        const QList<RegValue> values = reg.values(root, key);
        for (const RegValue &v : values) {
            if (!reg.deleteValue(root, key, v.name))
                return fail(reg.errorString());
        }
    } else {
        // An empty subpath means the command named only a root.
        if (key.isEmpty())
            return fail(QStringLiteral("une racine ne peut pas être supprimée."));
        if (!a.force &&
            !confirm(QStringLiteral("Supprimer définitivement la clé %1 ?").arg(fullName(root, key))))
            return fail(QStringLiteral("l'opération a été annulée."));
        if (!reg.deleteKey(root, key))
            return fail(reg.errorString());
    }
    out() << kDone << Qt::endl;
    return 0;
}

// The file goes straight to importFile; no question is asked.
int import(Registry &reg, const Args &a)
{
    if (a.positional.size() != 1)
        return usage();
    QString error;
    if (!importFile(reg, a.positional[0], &error))
        return fail(error);
    out() << kDone << Qt::endl;
    return 0;
}

int exportTo(Registry &reg, const Args &a)
{
    if (a.positional.size() != 2)
        return usage();
    RegRoot root;
    QString key, problem;
    if (!keyArg(a.positional[0], &root, &key, &problem))
        return fail(problem);
    if (!reg.keyExists(root, key))
        return fail(reg.errorString().isEmpty() ? missingKey(root, key) : reg.errorString());
    const QString file = a.positional[1];
    // /y skips the question, and a file that does not exist is written without asking.
    if (!a.overwrite && QFile::exists(file) &&
        !confirm(QStringLiteral("Le fichier %1 existe, le remplacer ?").arg(file)))
        return fail(QStringLiteral("l'opération a été annulée."));
    QString error;
    if (!exportKey(reg, root, key, file, &error))
        return fail(error);
    out() << kDone << Qt::endl;
    return 0;
}

} // namespace

// The help forms are recognised only as the first word. The command is lower-cased, so "QUERY"
// works, and parse needs it to read /s. A parse error returns before the hive is opened, but an
// unknown command opens it before failing.
int runSvReg(const QStringList &arguments, const SvRegIo &io, const QString &hivePath)
{
    g_io = &io;
    QStringList args = arguments;
    if (args.isEmpty() || args[0] == QLatin1String("/?") || args[0] == QLatin1String("-h") ||
        args[0] == QLatin1String("--help"))
        return usage();
    // takeFirst removes the command, so parse sees only the command's own arguments.
    const QString command = args.takeFirst().toLower();
    const Args a = parse(args, command);
    if (!a.problem.isEmpty())
        return fail(a.problem);
    Registry reg(hivePath.isEmpty() ? Registry::defaultHivePath() : hivePath);
    if (command == QLatin1String("query"))
        return query(reg, a);
    if (command == QLatin1String("add"))
        return add(reg, a);
    if (command == QLatin1String("delete"))
        return remove(reg, a);
    if (command == QLatin1String("import"))
        return import(reg, a);
    if (command == QLatin1String("export"))
        return exportTo(reg, a);
    return fail(QStringLiteral("commande inconnue : %1").arg(command));
}

} // namespace sv::platform
