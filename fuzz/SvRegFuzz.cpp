// svreg's command lines carried out on a small hive (a fresh copy of it for every input). The input
// is text; a NUL byte separates the arguments. Files named on the line are kept inside a sandbox
// folder (the working folder): a "/" in an argument that is not a switch becomes "_", and the
// sandbox is emptied before each input but for "in.reg", a REGEDIT4 file to import.
#include "FuzzCommon.h"
#include "platform/Registry.h"
#include "platform/svreg/SvRegCommand.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

QString templateHive()
{
    return sv::fuzz::workDir() + QStringLiteral("/template.sqlite");
}

QString hive()
{
    return sv::fuzz::workDir() + QStringLiteral("/hive.sqlite");
}

QString sandbox()
{
    return sv::fuzz::workDir() + QStringLiteral("/sandbox");
}

const QByteArray kImport = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Fuzz\\Importe]\r\n"
                           "\"Texte\"=\"valeur\"\r\n\"Nombre\"=dword:0000002a\r\n";

void resetSandbox()
{
    std::error_code ec;
    const fs::path root = QFile::encodeName(sandbox()).toStdString();
    fs::remove_all(root, ec);
    fs::create_directories(root);
    QFile file(sandbox() + QStringLiteral("/in.reg"));
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.write(kImport);
}

// The switches svreg knows; any other argument may name a file.
bool isKnownSwitch(const QString &argument)
{
    static const QStringList known = {QStringLiteral("v"), QStringLiteral("ve"), QStringLiteral("va"),
                                      QStringLiteral("t"), QStringLiteral("d"),  QStringLiteral("s"),
                                      QStringLiteral("f"), QStringLiteral("y")};
    return argument.size() >= 2 && (argument[0] == QLatin1Char('/') || argument[0] == QLatin1Char('-')) &&
           known.contains(argument.mid(1).toLower());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    using sv::platform::RegValue;
    sv::platform::Registry reg(templateHive());
    const QString key = QStringLiteral("Software\\Fuzz\\Cle");
    if (!reg.writeValues(
            sv::platform::RegRoot::CurrentUser, key,
            {RegValue::string(QStringLiteral("Texte"), QStringLiteral("été")),
             RegValue::string(QString(), QStringLiteral("défaut")),
             RegValue::number(QStringLiteral("Nombre"), 7),
             RegValue::binary(QStringLiteral("Octets"), QByteArray("\x01\x02\xff", 3)),
             RegValue::multi(QStringLiteral("Liste"), {QStringLiteral("a"), QStringLiteral("b")}),
             RegValue::raw(QStringLiteral("Quad"), 11, QByteArray(8, '\x11'))}) ||
        !reg.createKey(sv::platform::RegRoot::CurrentUser, key + QStringLiteral("\\Sous\\Plus")))
        std::abort();
    resetSandbox();
    if (::chdir(QFile::encodeName(sandbox()).constData()) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList arguments = QString::fromUtf8(sv::fuzz::bytesOf(data, size)).split(QChar(0));
    for (QString &argument : arguments) {
        if (!isKnownSwitch(argument))
            argument.replace(QLatin1Char('/'), QLatin1Char('_'));
    }
    resetSandbox();
    QFile::remove(hive());
    if (!QFile::copy(templateHive(), hive()))
        std::abort();

    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const sv::platform::SvRegIo io{out, err, [] { return true; }};
    (void)sv::platform::runSvReg(arguments, io, hive());
    return 0;
}
