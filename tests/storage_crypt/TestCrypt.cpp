/*
 * Tests file encryption in its two methods. The original cipher adds key-derived terms to each
 * byte in blocks of 2048 bytes, and the engine is checked against referenceCipher byte for byte.
 * The strong format, with a header carrying salt and nonce followed by authenticated chunks, is
 * checked for round trips, refusal of damaged files and how often keys are derived.
 * CryptFileInPlace, CryptFileTo, CryptTransform, CryptBytes, CryptSameContent and CryptHooks are
 * driven through FakeCryptUi, which stands in for the password dialogs and the progress windows,
 * while TestUi records the copy window's button states. The later tests open the real forms and
 * answer them through zero-delay timers and the forms' message seam.
 */
#include "TestFiles.h"
#include "TestUi.h"
#include "engine/core/CopyEngine.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/JobRun.h"
#include "engine/core/StoragePhases.h"
#include "engine/core/forms/FormMessageBox.h"
#include "engine/core/forms/PathLabel.h"
#include "engine/restore/ManualDecrypt.h"
#include "engine/storage/Crypt.h"
#include "engine/storage/CryptStrong.h"
#include "engine/storage/forms/AskPasswordForm.h"
#include "engine/storage/forms/CryptProgressForm.h"
#include "engine/storage/forms/PasswordEntryForm.h"
#include "engine/storage/forms/WidgetCryptUi.h"
#include "platform/Cp1252.h"
#include "platform/FileNames.h"
#include "shared/PasswordVerifier.h"
#include "shared/Scrambler.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

using namespace sv::engine;

namespace {

using sv::test::readFile;
using sv::test::writeFile;

// The cipher written out literally, one byte at a time, in the 64-bit signed arithmetic of its
// definition, decryption through the H term: an independent reading to check the engine against.
QByteArray referenceCipher(const QByteArray &data, const QByteArray &key, bool encrypt)
{
    // L, the key's byte count, is both the length term of the formula and the period of the key
    // bytes.
    const qint64 length = key.size();
    // KeySum adds the key bytes as unsigned values in 32 bits, and the total is then widened to 64
    // bits.
    qint32 sum32 = 0;
    for (const char c : key)
        sum32 += static_cast<quint8>(c);
    const qint64 keySum = sum32;
    QByteArray out(data.size(), '\0');
    // Blocks of 2048 bytes; the position i and the key index both restart at each new block.
    for (qsizetype block = 0; block < data.size(); block += 2048) {
        const qsizetype n = std::min<qsizetype>(2048, data.size() - block);
        for (qsizetype j = 0; j < n; ++j) {
            const qint64 i = j + 1;
            // Byte i uses key byte (i − 1) mod L, so the key repeats along the block.
            const qint64 k = static_cast<quint8>(key.at((i - 1) % length));
            const qint64 b = static_cast<quint8>(data.at(block + j));
            qint64 v;
            if (encrypt) {
                // Encryption adds the key byte, L, KeySum and i mod 256, then keeps the low 8
                // bits. With key "A" and a zero byte at i = 1 this gives 0 + 65 + 1 + 65 + 1 =
                // 132.
                v = b + k + length + keySum + (i % 256);
            } else {
                // H is KeySum raised to the next multiple of 256 strictly above it, 256 for KeySum
                // 65. As a multiple of 256, H leaves the low byte unchanged, so decryption removes
                // exactly the terms encryption added.
                const qint64 h = keySum + 256 - (keySum % 256);
                v = b + h - k - length - keySum - (i % 256);
            }
            // Only the low byte is kept; for a negative v the two's-complement mask still gives
            // the value modulo 256.
            out[block + j] = static_cast<char>(v & 0xFF);
        }
    }
    return out;
}

// The same seed gives the same bytes, so each case is rebuilt exactly on every run.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>(gen.bounded(256));
    return data;
}

// initialiseForRun prepares the run state; then encryption is switched on with the password as key
// and its digest as the stored check.
TDuvarelRec encryptingRec(const QString &password)
{
    TDuvarelRec rec;
    initialiseForRun(rec, QDateTime::currentDateTime());
    rec.options.encrypt.use = true;
    rec.options.encrypt.key = password;
    rec.options.encrypt.hash = sv::shared::PasswordDigest(password);
    return rec;
}

// The strong method checks the password against a verifier instead of the digest, so the digest is
// cleared and a verifier made from the password.
TDuvarelRec strongRec(const QString &password)
{
    TDuvarelRec rec = encryptingRec(password);
    rec.options.encrypt.method = kCryptMethodStrong;
    rec.options.encrypt.hash.clear();
    rec.options.encrypt.verifier = sv::shared::MakePasswordVerifier(password);
    return rec;
}

// A progress window that records what it is told and answers stop at the given report.
class RecordingProgress : public CryptProgress
{
public:
    explicit RecordingProgress(QList<int> *reports, int stopAt) : m_reports(reports), m_stopAt(stopAt) {}
    // Every report is recorded. The answer turns false at the stopAt-th report, so stopAt 3 lets
    // two reports go on and stops at the third; a negative stopAt never stops.
    bool report(int percent) override
    {
        m_reports->append(percent);
        return m_stopAt < 0 || m_reports->size() < m_stopAt;
    }

private:
    QList<int> *m_reports;
    int m_stopAt;
};

// The password dialogs and the progress window through the seam.
class FakeCryptUi : public CryptUi
{
public:
    // For both dialogs, a true answer hands back the text and a false answer leaves the password
    // unchanged, as a cancel would.
    bool entryAnswer = false;
    QString entryText;
    bool askAnswer = false;
    QString askText;
    // Holds the wording of the last ask, and −1 until one is made.
    int askWording = -1;
    int entryCalls = 0;
    int stopAtReport = -1;
    QList<int> reports;
    QStringList windows; // "name|encrypt"

    // Counts every entry dialog, so tests can check that none was opened.
    bool passwordEntry(QString *password) override
    {
        ++entryCalls;
        if (entryAnswer)
            *password = entryText;
        return entryAnswer;
    }
    bool askPassword(QString *password, int wording) override
    {
        askWording = wording;
        if (askAnswer)
            *password = askText;
        return askAnswer;
    }
    // Each window asked for is recorded as the file name followed by "|1" when encrypting or "|0"
    // when decrypting; all windows share one reports list.
    std::unique_ptr<CryptProgress> progressWindow(const QString &fileName, bool encrypt, TCopyRun *) override
    {
        windows << fileName + (encrypt ? QStringLiteral("|1") : QStringLiteral("|0"));
        return std::make_unique<RecordingProgress>(&reports, stopAtReport);
    }
};

class RecordingCopyWindow : public CopyWindow
{
public:
    // Every enable or disable of the copy window's buttons, in order.
    QList<bool> buttonStates;
    QStringList warnings;
    void setButtonsEnabled(bool enabled) override { buttonStates << enabled; }
    void addWarning(const QString &text) override { warnings << text; }
};

class TestUi : public ConsoleEngineUi
{
public:
    RecordingCopyWindow window;
    // The engine's copy window is the recording one, so tests can read the button changes it
    // receives.
    CopyWindow &copyWindow() override { return window; }
};

using sv::test::RunUi;

// Every entry, hidden ones included, sorted by name; used to check that no temporary file is left
// beside the tested one.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestCrypt : public QObject
{
    Q_OBJECT

private:
    // A new temporary folder for each test, made in init and deleted in cleanup.
    QTemporaryDir *m_tmp = nullptr;
    TestUi m_ui;

    QString path(const QString &name) const { return m_tmp->filePath(name); }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        // The engine's messages and copy window go to m_ui for the whole case; the instance is
        // cleared again at the end.
        EngineUi::setInstance(&m_ui);
    }
    void cleanupTestCase() { EngineUi::setInstance(nullptr); }
    void init()
    {
        m_tmp = new QTemporaryDir;
        QVERIFY(m_tmp->isValid());
        m_ui.window.buttonStates.clear();
        m_ui.window.warnings.clear();
        // Drops any message answer a previous test left queued in the forms.
        forms::clearNextAnswer();
    }
    void cleanup()
    {
        delete m_tmp;
        m_tmp = nullptr;
        // A test may install a real crypt UI; it is removed so the next test starts without one.
        CryptUi::setInstance(nullptr);
    }

    // Worked by hand from the formula: password "A" (65), so L = 1 and KeySum = 65; every byte
    // of a block gets 65 + 1 + 65 + (i mod 256) added, i restarting at 1 in each block of 2048.
    void fiveThousandBytesWithOneCharacterPassword()
    {
        const QString file = path(QStringLiteral("zeros.bin"));
        writeFile(file, QByteArray(5000, '\0'));
        TDuvarelRec rec = encryptingRec(QStringLiteral("A"));
        QString error;
        // Returns the number of bytes transformed, here the whole file.
        QCOMPARE(CryptFileInPlace(file, rec, true, true, &error), qint64(5000));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QByteArray out = readFile(file);
        QCOMPARE(out.size(), 5000);
        const auto at = [&out](int index) { return static_cast<quint8>(out.at(index)); };
        QCOMPARE(at(0), quint8(132));    // block 1, i = 1
        QCOMPARE(at(1), quint8(133));    // i = 2: the position term moves with one key byte
        QCOMPARE(at(254), quint8(130));  // i = 255: 131 + 255 = 386 -> 130
        QCOMPARE(at(255), quint8(131));  // i = 256: 256 mod 256 = 0
        QCOMPARE(at(2047), quint8(131)); // i = 2048, last byte of block 1
        QCOMPARE(at(2048), quint8(132)); // block 2 restarts at i = 1
        QCOMPARE(at(4095), quint8(131)); // end of block 2
        QCOMPARE(at(4096), quint8(132)); // block 3 (904 bytes) restarts at i = 1
        QCOMPARE(at(4999), quint8(11));  // i = 904: 131 + 136 = 267 -> 11
        QCOMPARE(out, referenceCipher(QByteArray(5000, '\0'), "A", true));

        // Decrypting with the same record brings the 5000 zeros back.
        QCOMPARE(CryptFileInPlace(file, rec, false, true, &error), qint64(5000));
        QCOMPARE(readFile(file), QByteArray(5000, '\0'));
    }

    void matchesReference_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("password");
        // Rows cover sizes just below, at and just above the 2048-byte block, a password with
        // bytes above 127, a password longer than a block, and a file above the progress-window
        // threshold.
        QTest::newRow("5000 bytes, word") << 5000 << QStringLiteral("secret");
        QTest::newRow("one byte") << 1 << QStringLiteral("pw");
        QTest::newRow("block minus one") << 2047 << QStringLiteral("Mot-de-passe");
        QTest::newRow("exact block") << 2048 << QStringLiteral("x");
        QTest::newRow("block plus one") << 2049 << QStringLiteral("x");
        QTest::newRow("bytes above 127 in the password") << 5000 << QStringLiteral("été€ÿ");
        QTest::newRow("password longer than a block") << 3000 << QString(2100, QLatin1Char('z'));
        QTest::newRow("large file with window") << 700001 << QStringLiteral("long");
    }
    void matchesReference()
    {
        QFETCH(int, size);
        QFETCH(QString, password);
        // The seed depends on the size, so each row has its own data.
        const QByteArray plain = randomBytes(size, 1234 + static_cast<quint32>(size));
        const QString file = path(QStringLiteral("f.bin"));
        writeFile(file, plain);
        TDuvarelRec rec = encryptingRec(password);
        FakeCryptUi ui;
        QString error;
        QCOMPARE(CryptFileInPlace(file, rec, true, true, &error, &ui), qint64(size));
        QVERIFY(error.isEmpty());
        // The reference gets the password as CP1252 bytes, one per character; matching it shows
        // the engine keys the cipher with those same bytes, accented letters and the euro sign
        // included.
        const QByteArray key = sv::platform::toCp1252(password);
        const QByteArray encrypted = readFile(file);
        QCOMPARE(encrypted, referenceCipher(plain, key, true));
        // CryptBytes gives the same result in memory.
        QCOMPARE(CryptBytes(plain, password, true), encrypted);
        // The reference's own decryption undoes its encryption, through the H term.
        QCOMPARE(referenceCipher(encrypted, key, false), plain);

        // The in-place decryption restores the plain bytes.
        QCOMPARE(CryptFileInPlace(file, rec, false, true, &error, &ui), qint64(size));
        QCOMPARE(readFile(file), plain);
        // Only the file itself is left: the temporary file took its name.
        QCOMPARE(entriesOf(m_tmp->path()), QStringList{QStringLiteral("f.bin")});
        // A window above 512,000 bytes only, and the copy window's buttons given back.
        if (size > kCryptWindowThreshold) {
            QCOMPARE(ui.windows, (QStringList{QStringLiteral("f.bin|1"), QStringLiteral("f.bin|0")}));
            QCOMPARE(ui.reports.last(), 100);
            // The buttons are disabled and then given back once for each of the two windows,
            // encrypting and decrypting.
            QCOMPARE(m_ui.window.buttonStates, (QList<bool>{false, true, false, true}));
        } else {
            QVERIFY(ui.windows.isEmpty());
            QVERIFY(m_ui.window.buttonStates.isEmpty());
        }
    }

    void transformOfAStream()
    {
        const QByteArray plain = randomBytes(5000, 7);
        QBuffer in;
        in.setData(plain);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QVERIFY(in.seek(4000)); // the transform reads from the start whatever the position
        QBuffer out;
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The original method with this password encrypts the stream into the buffer.
        QVERIFY(CryptTransform(kCryptMethod, in, out, QStringLiteral("clé"), true));
        QCOMPARE(out.data(), referenceCipher(plain, sv::platform::toCp1252(QStringLiteral("clé")), true));
    }

    void emptyFileStaysEmpty()
    {
        const QString file = path(QStringLiteral("empty.txt"));
        writeFile(file, QByteArray());
        TDuvarelRec rec = encryptingRec(QStringLiteral("secret"));
        QString error;
        // With no bytes to transform, 0 is returned with no error, and the empty file is left in
        // place.
        QCOMPARE(CryptFileInPlace(file, rec, true, true, &error), qint64(0));
        QVERIFY(error.isEmpty());
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(QFileInfo(file).size(), qint64(0));
    }

    void nothingDoneWithoutEncryptionOrFile()
    {
        const QString file = path(QStringLiteral("a.txt"));
        writeFile(file, "hello");
        TDuvarelRec rec = encryptingRec(QStringLiteral("secret"));
        rec.options.encrypt.use = false;
        QString error;
        // With encryption off nothing is done: 0 is returned and the file keeps its text.
        QCOMPARE(CryptFileInPlace(file, rec, true, true, &error), qint64(0));
        QCOMPARE(readFile(file), QByteArray("hello"));
        rec.options.encrypt.use = true;
        // A missing file returns 0 and is not created.
        QCOMPARE(CryptFileInPlace(path(QStringLiteral("missing")), rec, true, true, &error), qint64(0));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("missing"))));
        // Without writing back, only the length: the file is not touched.
        QCOMPARE(CryptFileInPlace(file, rec, false, false, &error), qint64(5));
        QCOMPARE(readFile(file), QByteArray("hello"));
    }

    void emptyPasswordLeavesTheFile()
    {
        const QString file = path(QStringLiteral("a.txt"));
        writeFile(file, "hello");
        TDuvarelRec rec = encryptingRec(QString());
        QString error;
        // An empty password is an error, not a pass-through: 0 is returned with an error text, and
        // the file stays as it was.
        QCOMPARE(CryptFileInPlace(file, rec, true, true, &error), qint64(0));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(file), QByteArray("hello"));
        // CryptBytes with no password returns empty data.
        QVERIFY(CryptBytes("hello", QString(), true).isEmpty());
        // Through the copy engine's hook the file fails instead of staying plain.
        CryptHooks hooks(rec);
        qint64 size = -1;
        QVERIFY(!hooks.encryptInPlace(file, &size).isEmpty());
        QCOMPARE(readFile(file), QByteArray("hello"));
    }

    // A cancel in the middle leaves the file exactly as it was, sets the run's cancellation,
    // and leaves no temporary file behind.
    void cancelLeavesTheFileUntouched()
    {
        // 2 MiB is above the window threshold, so reports arrive and the third one stops the work.
        const QByteArray plain = randomBytes(2 * 1024 * 1024, 3);
        const QString file = path(QStringLiteral("big.bin"));
        writeFile(file, plain);
        TDuvarelRec rec = encryptingRec(QStringLiteral("secret"));
        FakeCryptUi ui;
        ui.stopAtReport = 3;
        QString error;
        QCOMPARE(CryptFileInPlace(file, rec, true, true, &error, &ui), qint64(0));
        QVERIFY(!error.isEmpty());
        QCOMPARE(ui.reports.size(), 3);
        // The stop came before the end: the last report is below 100.
        QVERIFY(ui.reports.last() < 100);
        QVERIFY(rec.run.cancelRequested);
        QCOMPARE(readFile(file), plain);
        QCOMPARE(entriesOf(m_tmp->path()), QStringList{QStringLiteral("big.bin")});
        // The one window disables the buttons and gives them back, even though the work was
        // cancelled.
        QCOMPARE(m_ui.window.buttonStates, (QList<bool>{false, true}));
    }

    void keepsPermissions()
    {
        const QString file = path(QStringLiteral("p.txt"));
        writeFile(file, "data");
        // Owner-only permissions; after encrypting, neither group nor others may read the file.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
        TDuvarelRec rec = encryptingRec(QStringLiteral("k"));
        QCOMPARE(CryptFileInPlace(file, rec, true, true), qint64(4));
        QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    // Files named by their bytes: a name that is not UTF-8, and names of 255 bytes, which leave
    // no room for a temporary name made by adding to them.
    void namesAsBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        // A name with bytes that are not valid UTF-8.
        QTest::newRow("not utf-8") << QByteArray("caf\xe9 \xff.bin");
        // 251 bytes plus ".bin" make a name of 255 bytes.
        QTest::newRow("255 bytes") << QByteArray(251, 'n') + ".bin";
        QTest::newRow("255 bytes, not utf-8") << QByteArray(251, '\xe9') + ".bin";
    }

    void namesAsBytes()
    {
        QFETCH(QByteArray, name);
        const QByteArray folder = QFile::encodeName(m_tmp->path());
        const QByteArray native = folder + '/' + name;
        const QByteArray plain = randomBytes(70000, 3);
        const auto write = [](const QByteArray &at, const QByteArray &data) {
            // Written with the POSIX call on the raw bytes, so no name conversion comes in
            // between.
            const int fd = ::open(at.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, data.constData(), data.size()), ssize_t(data.size()));
            ::close(fd);
        };
        // Read through a file descriptor for the same reason; a missing file gives a marker text
        // that no real content equals.
        const auto read = [](const QByteArray &at) {
            QFile f;
            const int fd = ::open(at.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                return QByteArray("<missing>");
            return f.readAll();
        };
        write(native, plain);
        // The QString form of the raw name, which the engine has to map back to the same bytes.
        const QString file = sv::platform::decodeFileName(native);
        TDuvarelRec rec = encryptingRec(QStringLiteral("secret"));
        QString error;
        QCOMPARE(CryptFileInPlace(file, rec, true, true, &error), qint64(plain.size()));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(read(native), CryptBytes(plain, QStringLiteral("secret"), true));
        // Nothing is left beside it.
        int entries = 0;
        // std::filesystem lists raw names: there must be exactly one entry, and it must equal the
        // original name byte for byte.
        for (const auto &entry : std::filesystem::directory_iterator(folder.toStdString())) {
            QCOMPARE(QByteArray::fromStdString(entry.path().filename().string()), name);
            ++entries;
        }
        QCOMPARE(entries, 1);

        // The source and its encrypted copy compare by content, and the copy tells its size.
        const QByteArray source = folder + "/plain-" + name.right(200);
        write(source, plain);
        bool ok = false;
        FakeCryptUi ui;
        // ok tells whether the comparison could be made at all; the returned value tells whether
        // the contents are equal.
        QVERIFY(CryptSameContent(sv::platform::decodeFileName(source), file, rec, &ok, &ui));
        QVERIFY(ok);
        CryptHooks hooks(rec, &ui);
        // With the original cipher the stored size equals the plain size.
        QCOMPARE(hooks.plainSize(file), qint64(plain.size()));

        QCOMPARE(CryptFileInPlace(file, rec, false, true, &error), qint64(plain.size()));
        QCOMPARE(read(native), plain);
        std::error_code ec;
        // Removed by their raw bytes; errors go to ec and are ignored.
        std::filesystem::remove(native.toStdString(), ec);
        std::filesystem::remove(source.toStdString(), ec);
    }

    void sameContent()
    {
        // 1,100,000 bytes is above the 1,048,576 bytes at which the comparison opens its window.
        const QByteArray plain = randomBytes(1100000, 9);
        const QString source = path(QStringLiteral("src.bin"));
        const QString copy = path(QStringLiteral("copy.bin"));
        writeFile(source, plain);
        TDuvarelRec rec = encryptingRec(QStringLiteral("secret"));
        // The copy is the source encrypted with the same password.
        writeFile(copy, CryptBytes(plain, QStringLiteral("secret"), true));
        FakeCryptUi ui;
        bool ok = false;
        QVERIFY(CryptSameContent(source, copy, rec, &ok, &ui));
        QVERIFY(ok);
        // Above 1,048,576 bytes the window shows the source's name, decrypting.
        QCOMPARE(ui.windows, QStringList{QStringLiteral("src.bin|0")});

        // One byte changed in the source.
        QByteArray changed = plain;
        // Flips the lowest bit of one byte in the middle.
        changed[500000] = static_cast<char>(changed.at(500000) ^ 1);
        writeFile(source, changed);
        // Now different, yet ok stays true: the comparison ran and found a difference.
        QVERIFY(!CryptSameContent(source, copy, rec, &ok, &ui));
        QVERIFY(ok);
        // A plain copy is not an encrypted copy of the same content.
        writeFile(copy, changed);
        // The plain bytes read as an encrypted copy decrypt to something else, so they differ.
        QVERIFY(!CryptSameContent(source, copy, rec, &ok, &ui));
        // Missing copy, or a job that does not encrypt: false.
        QVERIFY(!CryptSameContent(source, path(QStringLiteral("none")), rec, &ok, &ui));
        rec.options.encrypt.use = false;
        writeFile(copy, CryptBytes(changed, QStringLiteral("secret"), true));
        QVERIFY(!CryptSameContent(source, copy, rec, &ok, &ui));
        rec.options.encrypt.use = true;
        // Once encryption is back on, the changed source and its encrypted copy compare equal.
        QVERIFY(CryptSameContent(source, copy, rec, &ok, &ui));
        // The hook answers the same.
        CryptHooks hooks(rec, &ui);
        QVERIFY(hooks.contentsEqual(source, copy, &ok));
        QVERIFY(ok);
        // plainSize gives the plain length of an encrypted copy, and −1 for a missing file.
        QCOMPARE(hooks.plainSize(copy), qint64(changed.size()));
        QCOMPARE(hooks.plainSize(path(QStringLiteral("none"))), qint64(-1));
    }

    void checkPassword_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<bool>("passes");
        const QString digest = sv::shared::PasswordDigest(QStringLiteral("secret"));
        QTest::newRow("upper-case digest") << QStringLiteral("secret") << digest << true;
        // The digest is compared without regard to letter case or surrounding blanks.
        QTest::newRow("lower-case digest with blanks")
            << QStringLiteral("secret") << QStringLiteral("  ") + digest.toLower() + QStringLiteral(" ")
            << true;
        QTest::newRow("wrong digest")
            << QStringLiteral("secret") << sv::shared::PasswordDigest(QStringLiteral("Secret")) << false;
        QTest::newRow("no digest") << QStringLiteral("secret") << QString() << false;
        // An empty password fails even when the digest matches it.
        QTest::newRow("empty password with its digest")
            << QString() << sv::shared::PasswordDigest(QString()) << false;
    }
    void checkPassword()
    {
        QFETCH(QString, key);
        QFETCH(QString, hash);
        QFETCH(bool, passes);
        TDuvarelRec rec = encryptingRec(key);
        rec.options.encrypt.hash = hash;
        FakeCryptUi ui;
        const QString error = CryptCheckPassword(rec, &ui);
        QCOMPARE(error, passes ? QString() : kPasswordCheckFailed);
        // Ask mode is off, so no entry dialog opens; encryption stays on whether the check passes
        // or not.
        QCOMPARE(ui.entryCalls, 0);
        QVERIFY(rec.options.encrypt.use);
        // The password never appears in the text.
        if (!key.isEmpty())
            QVERIFY(!error.contains(key));
    }

    // With encryption off the check passes whatever the digest holds.
    void checkPasswordWithoutEncryption()
    {
        TDuvarelRec rec = encryptingRec(QStringLiteral("secret"));
        rec.options.encrypt.use = false;
        rec.options.encrypt.hash = QStringLiteral("nonsense");
        FakeCryptUi ui;
        QCOMPARE(CryptCheckPassword(rec, &ui), QString());
    }

    void askModeTakesTheTypedPassword()
    {
        // Ask mode starting with no key and no digest.
        TDuvarelRec rec = encryptingRec(QString());
        rec.options.encrypt.ask = true;
        rec.options.encrypt.hash.clear();
        FakeCryptUi ui;
        ui.entryAnswer = true;
        ui.entryText = QStringLiteral("Typed Pass");
        QCOMPARE(CryptCheckPassword(rec, &ui), QString());
        QCOMPARE(ui.entryCalls, 1);
        QVERIFY(rec.options.encrypt.use);
        // The typed text becomes the key, and its upper-case hexadecimal MD5 becomes the digest.
        QCOMPARE(rec.options.encrypt.key, QStringLiteral("Typed Pass"));
        QCOMPARE(rec.options.encrypt.hash,
                 QString::fromLatin1(
                     QCryptographicHash::hash("Typed Pass", QCryptographicHash::Md5).toHex().toUpper()));
    }

    // Annuler at the password entry: the run goes on and the files are copied in plain.
    void askModeCancelCopiesInPlain()
    {
        const QString src = path(QStringLiteral("src/Data"));
        const QString dst = path(QStringLiteral("dst"));
        writeFile(src + QStringLiteral("/a.txt"), "plain text");
        QDir().mkpath(dst);

        // The same job runs with both answers: a cancel turns encryption off and the copy stays
        // plain, while an accepted entry encrypts the copy with the typed password.
        for (const bool cancel : {true, false}) {
            TDuvarelRec rec = encryptingRec(QString());
            rec.options.encrypt.ask = true;
            rec.source = src;
            rec.destination = dst;
            rec.force = true;
            rec.continueOnError = true;
            rec.dateIgnore = rec.sizeIgnore1 = rec.sizeIgnore2 = true;
            // Every display flag is off, so no window opens during the copy.
            rec.options.internal.display = TDisplayFlags{false, false, false};
            FakeCryptUi ui;
            ui.entryAnswer = !cancel;
            ui.entryText = QStringLiteral("pw");
            QCOMPARE(CryptCheckPassword(rec, &ui), QString());
            QCOMPARE(rec.options.encrypt.use, !cancel);

            ReportSink sink;
            // The crypt hooks are built from the record after the check, so the copy encrypts only
            // if the check left encryption on.
            CryptHooks crypt(rec, &ui);
            CopyHooks hooks;
            hooks.report = &sink;
            hooks.encryption = &crypt;
            CopyEngine engine(rec, m_ui, hooks);
            QCOMPARE(engine.runCopy(), CopyRunState::Succeeded);
            const QByteArray target = readFile(dst + QStringLiteral("/Data/a.txt"));
            if (cancel)
                QCOMPARE(target, QByteArray("plain text"));
            else
                QCOMPARE(target, CryptBytes("plain text", QStringLiteral("pw"), true));
        }
    }

    void askPasswordLeavesThePasswordOnCancel()
    {
        FakeCryptUi ui;
        QString password = QStringLiteral("before");
        ui.askAnswer = false;
        // A cancel returns false, keeps the password, and still passes the wording on to the
        // dialog.
        QVERIFY(!AskPassword(password, PasswordForZip, &ui));
        QCOMPARE(password, QStringLiteral("before"));
        QCOMPARE(ui.askWording, int(PasswordForZip));
        ui.askAnswer = true;
        ui.askText = QStringLiteral("after");
        // An accepted entry replaces the password with the typed text.
        QVERIFY(AskPassword(password, PasswordForFiles, &ui));
        QCOMPARE(password, QStringLiteral("after"));
    }

    // Whole runs: the password step before anything is copied, then the copy engine encrypts.
    void runWithEncryption_data()
    {
        QTest::addColumn<QString>("encryptKeys");
        QTest::addColumn<bool>("entryAnswer");
        QTest::addColumn<QString>("stop");     // the end window's text when the run stops
        QTest::addColumn<QString>("password"); // the target's key; empty: plain
        // The same GUID is written into the job file below; the stored password is encoded against
        // it.
        const QString guid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
        const QString stored = sv::shared::encodeStoredPassword(QStringLiteral("Secret"), guid);
        QTest::newRow("stored password")
            << QStringLiteral("Use=1\nAsk=0\nKey=%1\nHash=%2\n")
                   .arg(stored, sv::shared::PasswordDigest(QStringLiteral("Secret")))
            << false << QString() << QStringLiteral("Secret");
        // The digest of "secret" does not match the stored "Secret", so the run stops before any
        // copy.
        QTest::newRow("wrong stored digest")
            << QStringLiteral("Use=1\nAsk=0\nKey=%1\nHash=%2\n")
                   .arg(stored, sv::shared::PasswordDigest(QStringLiteral("secret")))
            << false << kPasswordCheckFailed << QString();
        // Annuler in ask mode: the run succeeds and the file is copied plain.
        QTest::newRow("asked, Annuler")
            << QStringLiteral("Use=1\nAsk=1\n") << false << QString() << QString();
        QTest::newRow("asked, typed")
            << QStringLiteral("Use=1\nAsk=1\n") << true << QString() << QStringLiteral("typed");
    }
    void runWithEncryption()
    {
        QFETCH(QString, encryptKeys);
        QFETCH(bool, entryAnswer);
        QFETCH(QString, stop);
        QFETCH(QString, password);
        const QString src = path(QStringLiteral("src/Data"));
        const QString dst = path(QStringLiteral("dst"));
        writeFile(src + QStringLiteral("/a.txt"), "plain text");
        QDir().mkpath(dst);
        const QString job = path(QStringLiteral("job.sv4"));
        // The job file copies src into dst, and the row's lines become the last section.
        writeFile(job,
                  QStringLiteral("[Infos]\nGUID={6F9619FF-8B86-D011-B42D-00C04FC964FF}\n[Copy]\nMethod=0\n"
                                 "Mode=0\nRecursive=2\nSource=%1\nDestination=%2\n[RstOpt]\nUse=0\n"
                                 "[EncryptOpt]\n%3")
                      .arg(src, dst, encryptKeys)
                      .toUtf8());

        RunUi ui;
        FakeCryptUi cryptUi;
        cryptUi.entryAnswer = entryAnswer;
        cryptUi.entryText = QStringLiteral("typed");
        StoragePhases phases;
        // The encryption phase of the run uses the fake dialogs.
        phases.encryption = std::make_shared<CryptPhase>(&cryptUi);
        JobRunEnv env;
        env.ui = &ui;
        env.phases = &phases;
        // The tray callbacks do nothing here.
        env.trayMessage = [](int, const QString &) {};
        env.trayActiveDir = [](const QString &) {};
        // runJob returns true exactly when the row expects no stop text.
        QCOMPARE(runJob(job, false, QString(), env), stop.isEmpty());
        // One end window is shown whichever way the run ends.
        QCOMPARE(ui.endWindows.size(), 1);
        const QString target = dst + QStringLiteral("/Data/a.txt");
        if (!stop.isEmpty()) {
            QCOMPARE(ui.endWindows.first().text, stop);
            QVERIFY(!ui.endWindows.first().success);
            QVERIFY(entriesOf(dst).isEmpty()); // stopped before any copy
            return;
        }
        QVERIFY2(ui.endWindows.first().success, qPrintable(ui.endWindows.first().text));
        QCOMPARE(readFile(target),
                 password.isEmpty() ? QByteArray("plain text") : CryptBytes("plain text", password, true));
    }

    // --- windows -------------------------------------------------------------------------------

    void entryFormChecks()
    {
        forms::TPasswordEntryForm form;
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Sarvio 4"));
        auto *first = form.findChild<QLineEdit *>(QStringLiteral("edtPassword"));
        auto *second = form.findChild<QLineEdit *>(QStringLiteral("edtConfirm"));
        auto *ok = form.findChild<QPushButton *>(QStringLiteral("btnOk"));
        QVERIFY(first && second && ok);
        // The first field hides what is typed.
        QCOMPARE(first->echoMode(), QLineEdit::Password);
        QVERIFY(form.findChild<QLabel *>(QStringLiteral("lblIntro"))
                    ->text()
                    .contains(QStringLiteral("Cliquez sur Annuler pour ne pas encrypter vos données.")));

        // Blank fields are refused.
        first->setText(QStringLiteral("  "));
        second->setText(QString());
        // The refusal box's Ok is queued, and lastText returns that box's text.
        forms::setNextAnswer(MsgAnswer::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(forms::lastText(), QStringLiteral("Les mots de passe ne peuvent être vides !"));
        QVERIFY(form.isVisible());
        // The result stays 0 while the form is still open.
        QCOMPARE(form.result(), 0);

        // Different texts: refused, both fields cleared.
        first->setText(QStringLiteral("abc"));
        second->setText(QStringLiteral("abd"));
        forms::setNextAnswer(MsgAnswer::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(forms::lastText(),
                 QStringLiteral("Les mots de passe doivent être identiques.\r\nRecommencez."));
        QVERIFY(first->text().isEmpty() && second->text().isEmpty());
        QVERIFY(form.isVisible());

        // Texts that differ only in letter case are accepted; the first field, as typed, wins.
        first->setText(QStringLiteral(" MonPass"));
        second->setText(QStringLiteral(" monpass"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // The first field's text is returned as typed, leading blank included.
        QCOMPARE(form.password(), QStringLiteral(" MonPass"));
    }

    void askFormChecks_data()
    {
        QTest::addColumn<int>("wording");
        QTest::addColumn<QString>("detail");
        QTest::newRow("files") << int(PasswordForFiles)
                               << QStringLiteral(
                                      "Vos fichiers sont protégés par un mot de passe. Entrez ce mot de "
                                      "passe ci-dessous :");
        QTest::newRow("zip") << int(PasswordForZip)
                             << QStringLiteral(
                                    "L'archive ZIP est protégée par un mot de passe. Entrez ce mot de "
                                    "passe ci-dessous :");
    }
    void askFormChecks()
    {
        QFETCH(int, wording);
        QFETCH(QString, detail);
        forms::TAskPasswordForm form(wording);
        form.show();
        // The intro label wraps the wording's detail in a bold heading and line breaks.
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lblIntro"))->text(),
                 QStringLiteral("<b>Mot de passe requis : </b><br>%1<br>").arg(detail));
        auto *first = form.findChild<QLineEdit *>(QStringLiteral("edtPassword"));
        auto *second = form.findChild<QLineEdit *>(QStringLiteral("edtConfirm"));
        auto *ok = form.findChild<QPushButton *>(QStringLiteral("btnOk"));
        // Letter case counts here.
        first->setText(QStringLiteral("MonPass"));
        // The two texts differ only in letter case, which this form refuses, unlike the entry
        // form.
        second->setText(QStringLiteral("monpass"));
        forms::setNextAnswer(MsgAnswer::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(forms::lastText(),
                 QStringLiteral(
                     "Les mots de passe ne concordent pas.\r\nPour plus de sécurité, réentrez-les SVP."));
        QVERIFY(form.isVisible());
        second->setText(QStringLiteral("MonPass"));
        // Once both texts match exactly, the form accepts and returns that password.
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.password(), QStringLiteral("MonPass"));
    }

    void askPasswordThroughTheWindowCancelled()
    {
        forms::WidgetCryptUi ui;
        // The window UI is installed as the instance, so AskPassword without a UI argument uses
        // it; cleanup removes it again.
        CryptUi::setInstance(&ui);
        QString password = QStringLiteral("keep");
        // The zero-delay timer runs inside the form's modal loop: it types a password and then
        // cancels, which must leave the old password in place.
        QTimer::singleShot(0, [] {
            auto *form = qobject_cast<forms::TAskPasswordForm *>(QApplication::activeModalWidget());
            QVERIFY(form);
            form->findChild<QLineEdit *>(QStringLiteral("edtPassword"))->setText(QStringLiteral("typed"));
            QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
        });
        QVERIFY(!AskPassword(password, PasswordForFiles));
        QCOMPARE(password, QStringLiteral("keep"));
    }

    void entryThroughTheWindowAccepted()
    {
        forms::WidgetCryptUi ui;
        TDuvarelRec rec = encryptingRec(QString());
        rec.options.encrypt.ask = true;
        // The confirmation differs only in letter case, which the entry form accepts; the first
        // field's "Clé" becomes the key.
        QTimer::singleShot(0, [] {
            auto *form = qobject_cast<forms::TPasswordEntryForm *>(QApplication::activeModalWidget());
            QVERIFY(form);
            form->findChild<QLineEdit *>(QStringLiteral("edtPassword"))->setText(QStringLiteral("Clé"));
            form->findChild<QLineEdit *>(QStringLiteral("edtConfirm"))->setText(QStringLiteral("clé"));
            QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
        });
        QCOMPARE(CryptCheckPassword(rec, &ui), QString());
        QCOMPARE(rec.options.encrypt.key, QStringLiteral("Clé"));
        // The digest is made from the accepted key.
        QCOMPARE(rec.options.encrypt.hash, sv::shared::PasswordDigest(QStringLiteral("Clé")));
    }

    // A file deep in a backup: the window keeps its width, the text shows the start of the path
    // and the file's name around the ellipsis, the whole path on hover.
    void progressFormShortensALongPath()
    {
        TCopyRun run;
        const QString path =
            QStringLiteral("/media/sauvegarde/Documents de la famille/Un dossier au nom vraiment "
                           "très long/Sous-dossier des archives de l'année/Relevés/fichier.bin");
        forms::TCryptProgressForm form(path, false, &run);
        // A narrow width; the height comes from the size hint.
        form.resize(420, form.sizeHint().height());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The long path did not widen the window.
        QVERIFY(form.width() < 600);
        auto *label = form.findChild<forms::TPathLabel *>(QStringLiteral("lblText"));
        QVERIFY(label);
        const QString text = label->text();
        // The text shown fits inside the label's content width.
        QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width(),
                 qPrintable(text));
        QVERIFY(text.startsWith(QStringLiteral("Veuillez patienter, décryptage de \"/media/")));
        QVERIFY(text.endsWith(QStringLiteral("fichier.bin\" ...")));
        // The path is shortened with the U+2026 ellipsis character.
        QVERIFY(text.contains(QChar(0x2026)));
        QCOMPARE(label->toolTip(), path);
        // fullText keeps the whole label text, the same one labelText builds.
        QCOMPARE(label->fullText(), forms::TCryptProgressForm::labelText(path, false));
    }

    void progressForm()
    {
        TCopyRun run;
        // false selects the decrypting wording.
        forms::TCryptProgressForm form(QStringLiteral("big.bin"), false, &run);
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Sarvio 4"));
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lblText"))->text(),
                 QStringLiteral("Veuillez patienter, décryptage de \"big.bin\" ..."));
        QCOMPARE(forms::TCryptProgressForm::labelText(QStringLiteral("a"), true),
                 QStringLiteral("Veuillez patienter, cryptage de \"a\" ..."));
        auto *bar = form.findChild<QProgressBar *>(QStringLiteral("pbProgress"));
        QVERIFY(form.report(40));
        QCOMPARE(bar->value(), 40);
        // A lower value is ignored; the bar stays at its highest value.
        QVERIFY(form.report(30)); // never backwards
        QCOMPARE(bar->value(), 40);

        auto *cancel = form.findChild<QPushButton *>(QStringLiteral("btnCancel"));
        // No at the abandon question lets the work go on.
        forms::setNextAnswer(MsgAnswer::No);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(forms::lastText(), forms::kAbandonQuestion);
        QVERIFY(form.report(50));
        // Yes at the abandon question makes the next report answer stop.
        forms::setNextAnswer(MsgAnswer::Yes);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(!form.report(60));

        // The run's own cancellation stops it too.
        forms::TCryptProgressForm other(QStringLiteral("x"), true, &run);
        other.show();
        QVERIFY(other.report(1));
        // A cancellation set on the run stops a window that was never clicked.
        run.cancelRequested = true;
        QVERIFY(!other.report(2));
    }

    // Without a visible window nobody can cancel: the answer is always "go on".
    void hiddenProgressWindowGoesOn()
    {
        TCopyRun run;
        run.cancelRequested = true;
        // The last argument false gives no form, and report goes on even though the run asked to
        // cancel.
        forms::FormCryptProgress hidden(QStringLiteral("x"), true, &run, false);
        QVERIFY(!hidden.form());
        QVERIFY(hidden.report(10));
        forms::WidgetCryptUi ui;
        // With every display flag off, the window UI gives a progress that also goes on; the flags
        // are set back afterwards because m_ui serves every test.
        m_ui.setDisplayFlags(false, false, false);
        auto window = ui.progressWindow(QStringLiteral("x"), true, &run);
        QVERIFY(window->report(10));
        m_ui.setDisplayFlags(true, true, true);
    }

    // The strong method: every size around the chunk boundaries comes back, the file announces
    // its format, and its size is the one the copy engine expects from the plain size.
    void strongRoundTrip_data()
    {
        QTest::addColumn<int>("size");
        // Rows: empty, one byte, one below, at and one above 65536, and three times 65536 plus
        // 100.
        for (int size : {0, 1, 65535, 65536, 65537, 3 * 65536 + 100})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void strongRoundTrip()
    {
        QFETCH(int, size);
        const QByteArray plain = randomBytes(size, 11);
        const QString file = path(QStringLiteral("f.bin"));
        writeFile(file, plain);
        TDuvarelRec rec = strongRec(QStringLiteral("phrase forte"));
        QString error;
        const qint64 encrypted = CryptFileInPlace(file, rec, true, true, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QByteArray stored = readFile(file);
        // The returned size is the stored length.
        QCOMPARE(encrypted, qint64(stored.size()));
        // encryptedSize predicts the stored length from the plain size, and plainSize turns it
        // back.
        QCOMPARE(encrypted, strongcrypt::encryptedSize(size));
        QCOMPARE(strongcrypt::plainSize(encrypted), qint64(size));
        QVERIFY(strongcrypt::hasMagic(stored));
        if (size > 16)
            QVERIFY(!stored.contains(plain.mid(size / 2, 16)));
        CryptHooks hooks(rec);
        QCOMPARE(hooks.plainSize(file), qint64(size));
        // Decrypting without writing back only returns the plain size.
        QCOMPARE(CryptFileInPlace(file, rec, false, false, &error), qint64(size));

        // Decryption tells the method from the file, whatever the record says.
        rec.options.encrypt.method = kCryptMethod;
        QCOMPARE(CryptFileInPlace(file, rec, false, true, &error), qint64(size));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(readFile(file), plain);
        QCOMPARE(entriesOf(m_tmp->path()), QStringList{QStringLiteral("f.bin")});
    }

    // A wrong password, a changed byte anywhere, a cut file, or pieces put together are errors
    // with the file's French text; the file stays exactly as it was and nothing else is left.
    void strongRefusesDamage_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("text");
        const QString damaged = QStringLiteral("Le fichier crypté \"f.bin\" est endommagé ou incomplet");
        const QString wrong =
            QStringLiteral("Le mot de passe ne permet pas de décrypter le fichier \"f.bin\"");
        QTest::newRow("wrong password") << QStringLiteral("password") << wrong;
        QTest::newRow("password differing in case") << QStringLiteral("case") << wrong;
        QTest::newRow("salt changed") << QStringLiteral("byte:20") << wrong;
        QTest::newRow("limits changed") << QStringLiteral("ops") << wrong;
        QTest::newRow("hostile memory limit") << QStringLiteral("memory") << damaged;
        QTest::newRow("stream header changed") << QStringLiteral("byte:60") << damaged;
        QTest::newRow("first chunk changed") << QStringLiteral("byte:100") << damaged;
        QTest::newRow("last tag changed") << QStringLiteral("byte:-1") << damaged;
        QTest::newRow("cut inside a chunk") << QStringLiteral("cut:100000") << damaged;
        QTest::newRow("final chunk missing") << QStringLiteral("cut:131178") << damaged;
        QTest::newRow("cut inside the header") << QStringLiteral("cut:40") << damaged;
        QTest::newRow("a byte appended") << QStringLiteral("append") << damaged;
        QTest::newRow("a chunk dropped") << QStringLiteral("drop") << damaged;
        QTest::newRow("a later format")
            << QStringLiteral("version") << QStringLiteral("version plus récente");
    }
    void strongRefusesDamage()
    {
        QFETCH(QString, damage);
        QFETCH(QString, text);
        const QByteArray plain = randomBytes(2 * 65536 + 5000, 12); // two full chunks and a short one
        const QString file = path(QStringLiteral("f.bin"));
        writeFile(file, plain);
        TDuvarelRec rec = strongRec(QStringLiteral("Phrase Forte"));
        QString error;
        QVERIFY(CryptFileInPlace(file, rec, true, true, &error) > 0);
        QByteArray bytes = readFile(file);
        // One stored chunk: its data followed by its tag.
        const qint64 chunk = strongcrypt::kChunkSize + strongcrypt::kTagSize;
        if (damage == QLatin1String("password"))
            rec.options.encrypt.key = QStringLiteral("Phrase Forte!");
        else if (damage == QLatin1String("case"))
            rec.options.encrypt.key = QStringLiteral("phrase forte");
        else if (damage.startsWith(QLatin1String("byte:"))) {
            // byte:N flips bit 4 of byte N, counting from the end when N is negative. Byte 20 lies
            // in the 16 bytes at offset 16 that strongDerivesOncePerPassword reads as the salt, so
            // that row ends with the wrong-password text.
            const int at = damage.mid(5).toInt();
            const qsizetype i = at < 0 ? bytes.size() + at : at;
            bytes[i] = static_cast<char>(bytes.at(i) ^ 0x10);
        } else if (damage == QLatin1String("memory")) {
            // Bytes 12 to 15 all become 0xFF, the "hostile memory limit" row, refused with the
            // damaged text.
            for (int i = 12; i < 16; ++i)
                bytes[i] = '\xFF';
        } else if (damage.startsWith(QLatin1String("cut:")))
            bytes.truncate(damage.mid(4).toInt());
        else if (damage == QLatin1String("append"))
            bytes.append('\0');
        else if (damage == QLatin1String("drop"))
            bytes.remove(strongcrypt::kHeaderSize + chunk, chunk);
        else if (damage == QLatin1String("version"))
            bytes[6] = 2;
        else if (damage == QLatin1String("ops"))
            bytes[8] = 2;
        // One header and two stored chunks; "drop" removes the second of those chunks, so the
        // short final chunk moves up into its place.
        QCOMPARE(strongcrypt::kHeaderSize + 2 * chunk, qint64(131178)); // the "final chunk missing" cut
        writeFile(file, bytes);

        error.clear();
        // Decryption returns 0, and the error holds the row's text.
        QCOMPARE(CryptFileInPlace(file, rec, false, true, &error), qint64(0));
        QVERIFY2(error.contains(text), qPrintable(error));
        // The damaged bytes are left exactly as written.
        QCOMPARE(readFile(file), bytes);
        QCOMPARE(entriesOf(m_tmp->path()), QStringList{QStringLiteral("f.bin")});
        // The same refusal through the other readers: into another file, and as a stream.
        const QString other = path(QStringLiteral("g.bin"));
        // CryptFileTo refuses in the same way and creates no target file.
        QCOMPARE(CryptFileTo(file, other, rec, false, &error), qint64(0));
        QVERIFY(!QFileInfo::exists(other));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // CryptTransform with the strong method refuses the stream as well.
        QVERIFY(!CryptTransform(kCryptMethodStrong, in, out, rec.options.encrypt.key, false, nullptr, nullptr,
                                &error));
    }

    // Argon2id runs once per password for any number of files, yet every file has its own nonce;
    // reading them back derives once per salt.
    void strongDerivesOncePerPassword()
    {
        // forgetKeys drops the derived keys so that counting starts with none kept.
        strongcrypt::forgetKeys();
        const int before = strongcrypt::derivationCount();
        TDuvarelRec rec = strongRec(QStringLiteral("une seule fois"));
        QSet<QByteArray> nonces;
        QSet<QByteArray> salts;
        for (int i = 0; i < 50; ++i) {
            const QString file = path(QStringLiteral("f%1").arg(i));
            writeFile(file, QByteArray("même contenu"));
            QVERIFY(CryptFileInPlace(file, rec, true, true) > 0);
            const QByteArray bytes = readFile(file);
            // The salt is 16 bytes at offset 16, and the nonce 24 bytes at offset 48.
            salts.insert(bytes.mid(16, 16));
            nonces.insert(bytes.mid(48, 24));
        }
        // Fifty files with one password cost a single derivation.
        QCOMPARE(strongcrypt::derivationCount() - before, 1);
        QCOMPARE(salts.size(), 1);
        QCOMPARE(nonces.size(), 50);
        strongcrypt::forgetKeys();
        // After the keys are forgotten, decrypting all fifty derives only once more, since they
        // share one salt.
        for (int i = 0; i < 50; ++i)
            QVERIFY(CryptFileInPlace(path(QStringLiteral("f%1").arg(i)), rec, false, true) > 0);
        QCOMPARE(strongcrypt::derivationCount() - before, 2);
        QCOMPARE(readFile(path(QStringLiteral("f49"))), QByteArray("même contenu"));
    }

    // Content comparison of a strong job: equal only for a copy of its own format that
    // authenticates; an original-cipher copy or a damaged one is different (copied again), not an
    // unreadable file.
    void strongSameContent()
    {
        const QByteArray plain = randomBytes(70000, 13);
        const QString source = path(QStringLiteral("source"));
        const QString copy = path(QStringLiteral("copy"));
        writeFile(source, plain);
        writeFile(copy, plain);
        TDuvarelRec rec = strongRec(QStringLiteral("secret"));
        // The copy is encrypted in the strong format with the same password.
        QVERIFY(CryptFileInPlace(copy, rec, true, true) > 0);
        FakeCryptUi ui;
        bool ok = false;
        QVERIFY(CryptSameContent(source, copy, rec, &ok, &ui));
        QVERIFY(ok);
        QByteArray bytes = readFile(copy);
        // Flipping a bit in the third byte from the end makes the copy fail authentication: it
        // reports different, with ok still true.
        bytes[bytes.size() - 3] = static_cast<char>(bytes.at(bytes.size() - 3) ^ 1);
        writeFile(copy, bytes);
        QVERIFY(!CryptSameContent(source, copy, rec, &ok, &ui));
        QVERIFY(ok);
        // An original-cipher copy of the same content is different, not unreadable.
        writeFile(copy, CryptBytes(plain, QStringLiteral("secret"), true));
        QVERIFY(!CryptSameContent(source, copy, rec, &ok, &ui));
        QVERIFY(ok);
        CryptHooks hooks(rec);
        QVERIFY(hooks.plainSize(copy) != plain.size()); // a date comparison copies it again too
    }

    // The run's password step of a strong job: its Argon2id verifier, never an MD5 digest.
    void strongCheckPassword_data()
    {
        QTest::addColumn<QString>("verifierOf"); // empty: no verifier
        QTest::addColumn<bool>("ok");
        QTest::newRow("matching verifier") << QStringLiteral("clé forte") << true;
        QTest::newRow("verifier of another password") << QStringLiteral("clé faible") << false;
        QTest::newRow("no verifier") << QString() << false;
    }
    void strongCheckPassword()
    {
        QFETCH(QString, verifierOf);
        QFETCH(bool, ok);
        TDuvarelRec rec = strongRec(QStringLiteral("clé forte"));
        // The verifier comes from the row's password, or is left empty.
        rec.options.encrypt.verifier =
            verifierOf.isEmpty() ? QString() : sv::shared::MakePasswordVerifier(verifierOf);
        // The MD5 digest of the right password does not stand in for the verifier.
        rec.options.encrypt.hash = sv::shared::PasswordDigest(QStringLiteral("clé forte"));
        // No UI is passed; the password is checked against the verifier only.
        QCOMPARE(CryptCheckPassword(rec), ok ? QString() : kPasswordCheckFailed);
    }

    void strongAskModeMakesAVerifier()
    {
        TDuvarelRec rec = strongRec(QString());
        rec.options.encrypt.ask = true;
        // Ask mode with no verifier stored.
        rec.options.encrypt.verifier.clear();
        FakeCryptUi ui;
        ui.entryAnswer = true;
        ui.entryText = QStringLiteral("tapée à l'instant");
        QCOMPARE(CryptCheckPassword(rec, &ui), QString());
        // A strong job keeps no digest.
        QCOMPARE(rec.options.encrypt.hash, QString());
        // The new verifier accepts the typed text and refuses any other.
        QVERIFY(sv::shared::PasswordMatchesVerifier(rec.options.encrypt.verifier, ui.entryText));
        QVERIFY(!sv::shared::PasswordMatchesVerifier(rec.options.encrypt.verifier, QStringLiteral("autre")));
    }

    // A verifier found in a restore settings file may be hostile: one asking for absurd work or
    // memory is refused without being computed.
    void hostileVerifierRefused()
    {
        const QString good = sv::shared::MakePasswordVerifier(QStringLiteral("pw"));
        QVERIFY(sv::shared::PasswordMatchesVerifier(good, QStringLiteral("pw")));
        QString hostile = good;
        // The memory field is raised to 4194304.
        hostile.replace(QRegularExpression(QStringLiteral("m=\\d+")), QStringLiteral("m=4194304"));
        QVERIFY(!sv::shared::PasswordMatchesVerifier(hostile, QStringLiteral("pw")));
        hostile = good;
        // The time field is raised to 100000.
        hostile.replace(QRegularExpression(QStringLiteral("t=\\d+")), QStringLiteral("t=100000"));
        QVERIFY(!sv::shared::PasswordMatchesVerifier(hostile, QStringLiteral("pw")));
        // A string without those fields is refused too.
        QVERIFY(!sv::shared::PasswordMatchesVerifier(QStringLiteral("B9B50641948CED27744EBD835F0C55DC"),
                                                     QStringLiteral("pw")));
    }

    // Files kept under the test's folder: one encrypted by the original cipher, one in the strong
    // format. Both still decrypt to the same bytes, by the in-place decryption and by the manual
    // decryption, which tells them apart by their header.
    void committedFixturesDecrypt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("original cipher") << QStringLiteral("lettre-originale.enc");
        QTest::newRow("strong format") << QStringLiteral("lettre-forte.enc");
    }
    void committedFixturesDecrypt()
    {
        QFETCH(QString, name);
        const QByteArray plain = readFile(QStringLiteral(SV_TEST_DATA_DIR "/fixtures/lettre.txt"));
        // The fixture text exceeds 4096 bytes, so it spans at least three blocks of 2048.
        QVERIFY(plain.size() > 4096);
        const QString password = QStringLiteral("Clé d'été");
        const QString file = path(name);
        writeFile(file, readFile(QStringLiteral(SV_TEST_DATA_DIR "/fixtures/") + name));
        // The record keeps encryptingRec's method, yet the strong fixture decrypts too, since the
        // format is read from the file.
        TDuvarelRec rec = encryptingRec(password);
        QString error;
        // The in-place decryption returns the plain size and restores the text.
        QCOMPARE(CryptFileInPlace(file, rec, false, true, &error), qint64(plain.size()));
        QCOMPARE(readFile(file), plain);

        // A fresh copy of the fixture for the manual decryption.
        writeFile(file, readFile(QStringLiteral(SV_TEST_DATA_DIR "/fixtures/") + name));
        // ManualDecrypt returns an empty text on success.
        QCOMPARE(ManualDecrypt({file}, password), QString());
        QCOMPARE(readFile(file), plain);
    }

    // The manual decryption of a folder holding both kinds: each by its own cipher; a wrong
    // password is refused by the strong file, which stays as it was.
    void manualDecryptionOfBothMethods()
    {
        const QByteArray plain = randomBytes(9000, 14);
        const QString strong = path(QStringLiteral("forte.bin"));
        const QString original = path(QStringLiteral("originale.bin"));
        writeFile(strong, plain);
        TDuvarelRec rec = strongRec(QStringLiteral("mot"));
        QVERIFY(CryptFileInPlace(strong, rec, true, true) > 0);
        const QByteArray encrypted = readFile(strong);
        // The original-cipher file is made with CryptBytes from the same plain data.
        writeFile(original, CryptBytes(plain, QStringLiteral("mot"), true));

        // "mat" is the wrong password; only the strong file is given, and it is refused by name.
        const QString refused = ManualDecrypt({strong}, QStringLiteral("mat"));
        QVERIFY2(refused.contains(QStringLiteral("Le mot de passe ne permet pas de décrypter le fichier "
                                                 "\"forte.bin\"")),
                 qPrintable(refused));
        QCOMPARE(readFile(strong), encrypted);

        // The files are gathered from the folder, and both are decrypted with the right password.
        QCOMPARE(
            ManualDecrypt(ManualDecryptFiles(false, QString(), {m_tmp->path()}, true), QStringLiteral("mot")),
            QString());
        QCOMPARE(readFile(strong), plain);
        QCOMPARE(readFile(original), plain);
    }

    // A cancel confirmed in the real window during a real transformation.
    void cancelThroughTheWindow()
    {
        const QByteArray plain = randomBytes(3 * 1024 * 1024, 5);
        const QString file = path(QStringLiteral("big.bin"));
        writeFile(file, plain);
        TDuvarelRec rec = encryptingRec(QStringLiteral("secret"));
        forms::WidgetCryptUi ui;
        // The queued Yes answers the abandon question that the click raises.
        forms::setNextAnswer(MsgAnswer::Yes);
        // The first report runs the event loop once: the click lands then.
        QTimer::singleShot(0, [] {
            // The progress form is found among the top-level widgets.
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *form = qobject_cast<forms::TCryptProgressForm *>(w))
                    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("btnCancel")),
                                      Qt::LeftButton);
            }
        });
        QString error;
        // The confirmed cancel returns 0, sets the run's cancellation, and leaves the file and its
        // folder as they were.
        QCOMPARE(CryptFileInPlace(file, rec, true, true, &error, &ui), qint64(0));
        QVERIFY(rec.run.cancelRequested);
        QCOMPARE(readFile(file), plain);
        QCOMPARE(entriesOf(m_tmp->path()), QStringList{QStringLiteral("big.bin")});
    }
};

QTEST_MAIN(TestCrypt)
#include "TestCrypt.moc"
