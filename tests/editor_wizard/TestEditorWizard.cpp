// The job wizard driven offscreen as a user drives it: methods, pages, checks, drops, the size
// count, the save in its three modes, and what the saved file makes svkernel do.

#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "editor/FolderSizeCounter.h"
#include "editor/forms/CompressionPage.h"
#include "editor/forms/FinishPage.h"
#include "editor/forms/JobWizardForm.h"
#include "engine/restore/RestoreCli.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "shared/FastReg.h"
#include "shared/JobFile.h"
#include "shared/Scrambler.h"
#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <fcntl.h>
#include <unistd.h>

using sv::editor::TJobEditorCall;
using sv::editor::forms::EditorDialogs;
using sv::editor::forms::TJobWizardForm;
using sv::platform::IniFile;
using sv::shared::Defaults;
using sv::shared::JobFile;
using sv::shared::MessageBox;
using namespace sv::test;

namespace {

template <typename T> T *find(QWidget *form, const char *name)
{
    T *widget = form->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// A check box or radio button reacts only on its box and its text: it is clicked near its left
// edge.
void click(QWidget *form, const char *name)
{
    QAbstractButton *button = find<QAbstractButton>(form, name);
    const bool push = qobject_cast<QPushButton *>(button) != nullptr;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      push ? button->rect().center() : QPoint(6, button->height() / 2));
}

void type(QWidget *form, const char *name, const QString &text)
{
    QLineEdit *edit = find<QLineEdit>(form, name);
    edit->clear();
    QTest::keyClicks(edit, text);
}

void next(QWidget *form)
{
    click(form, "nextButton");
}

void back(QWidget *form)
{
    click(form, "backButton");
}

// Drops the paths on the wizard as a file manager does: a text/uri-list of file URLs, names
// percent-encoded byte by byte.
void dropOn(QWidget *form, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromEncoded("file://" + sv::platform::encodeFileName(path).toPercentEncoding("/"));
    data.setUrls(urls);
    const QPoint at = form->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &drop);
}

QStringList errorsShown()
{
    QStringList texts;
    for (const MessageBox::Shown &shown : MessageBox::shown())
        texts << shown.text;
    return texts;
}

// Every key of every section, as the file holds it.
QMap<QString, QString> keysOf(const QString &path)
{
    const IniFile ini(path);
    QMap<QString, QString> keys;
    for (const QString &section : ini.sections()) {
        for (const QString &key : ini.keys(section))
            keys.insert(section.toLower() + QLatin1Char('/') + key.toLower(), ini.readString(section, key));
    }
    return keys;
}

QString value(const QString &path, const char *section, const char *key)
{
    return IniFile(path).readString(QString::fromLatin1(section), QString::fromLatin1(key));
}

const QString kPassword = QStringLiteral("Secret de la sauvegarde");

} // namespace

class TestEditorWizard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_source; // "<tmp>/Documents" with a few files
    QString m_jobs;   // an existing folder for created jobs

    // A wizard that creates its job in m_jobs (or as `call` says), without a burner.
    std::unique_ptr<TJobWizardForm> makeWizard(const TJobEditorCall &call, const EditorDialogs &dialogs = {})
    {
        auto form = std::make_unique<TJobWizardForm>(call, dialogs);
        form->setBurnerProbe([] { return QString(); });
        form->setSaveFileAsker([](QWidget *, const QString &) { return QString(); });
        return form;
    }

    TJobEditorCall createIn(const QString &folder) const
    {
        TJobEditorCall call;
        call.mode = TJobEditorCall::CreateInFolder;
        call.folder = folder;
        return call;
    }

    QString fresh(const QString &name) const
    {
        const QString path = m_dir.filePath(name);
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        m_source = m_dir.filePath(QStringLiteral("Documents"));
        writeFile(m_source + QStringLiteral("/notes.txt"), "des notes\n");
        writeFile(m_source + QStringLiteral("/Photos/plage.jpg"), QByteArray(70000, 'p'));
        writeFile(m_source + QStringLiteral("/Photos/Vacances/ete.txt"), "soleil\n");
        m_jobs = m_dir.filePath(QStringLiteral("Copies"));
        QVERIFY(QDir().mkpath(m_jobs));
        // The close question would stop every test that closes a wizard.
        QVERIFY(sv::shared::writeSetting(sv::shared::Setting::ShowWarnDlgOnCC, false));
    }

    void init()
    {
        MessageBox::clearNextAnswers();
        MessageBox::clearShown();
    }

    // Each method through every page, saved, then run by svkernel: what the backup holds (or,
    // for an archive or encrypted files, what its restore gives back) is the source.
    void methodEndToEnd_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("zip");
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<bool>("dynamic");
        QTest::newRow("standard") << "standardMethod" << 1 << false << false << false;
        QTest::newRow("mirror") << "mirrorMethod" << 2 << false << false << false;
        QTest::newRow("synchronisation") << "syncMethod" << 1 << false << false << false;
        QTest::newRow("standard with ZIP") << "standardMethod" << 0 << true << false << false;
        QTest::newRow("mirror with encryption") << "mirrorMethod" << 1 << false << true << false;
        QTest::newRow("standard with dynamic target") << "standardMethod" << 1 << false << false << true;
    }

    void methodEndToEnd()
    {
        QFETCH(QString, method);
        QFETCH(int, mode);
        QFETCH(bool, zip);
        QFETCH(bool, encrypt);
        QFETCH(bool, dynamic);
        const bool standard = method == QLatin1String("standardMethod");
        const bool sync = method == QLatin1String("syncMethod");
        const QString target = fresh(QStringLiteral("Cible"));
        const QString restored = fresh(QStringLiteral("Restauration"));
        const QString jobs = fresh(QStringLiteral("Travaux"));
        // A file the source does not have: the mirror takes it away, synchronisation brings it
        // back into the source (whose content goes straight into the target), the others keep it.
        const QString layout = sync ? target : target + QStringLiteral("/Documents");
        writeFile(layout + QStringLiteral("/disparu.txt"), "plus dans la source\n");

        auto form = makeWizard(createIn(jobs));
        form->startNewJob(QStringLiteral("Propriétaire"), {});
        form->show();
        QCOMPARE(form->windowTitle(), QString::fromUtf8("Sarvio - Créateur de copie"));
        QVERIFY(!find<QPushButton>(form.get(), "backButton")->isEnabled());

        click(form.get(), method.toLatin1().constData());
        const char *prefix = standard ? "standard" : "mirror";
        if (!sync) {
            find<QComboBox>(form.get(), QByteArray(prefix + QByteArray("Mode")).constData())
                ->setCurrentIndex(mode);
            if (zip)
                click(form.get(), QByteArray(prefix + QByteArray("Compress")).constData());
            if (encrypt)
                click(form.get(), QByteArray(prefix + QByteArray("Encrypt")).constData());
        }
        next(form.get());
        QCOMPARE(form->currentPage(), int(TJobWizardForm::PageSources));
        dropOn(form.get(), {m_source});
        QCOMPARE(form->sourceList(), QStringList{m_source});
        next(form.get());
        QCOMPARE(form->currentPage(), int(TJobWizardForm::PageTarget));
        const QString destination = dynamic ? target + QStringLiteral("/%SV_YEAR%-%SV_MONTHNUM%") : target;
        type(form.get(), "targetEdit", destination);
        next(form.get());
        if (zip) {
            QCOMPARE(form->currentPage(), int(TJobWizardForm::PageCompression));
            next(form.get());
        }
        if (encrypt) {
            QCOMPARE(form->currentPage(), int(TJobWizardForm::PageEncryption));
            type(form.get(), "encryptPassword", kPassword);
            type(form.get(), "encryptConfirm", kPassword);
            next(form.get());
        }
        QCOMPARE(form->currentPage(), int(TJobWizardForm::PageCopyOptions));
        next(form.get());
        QCOMPARE(form->currentPage(), int(TJobWizardForm::PageSchedule));
        next(form.get());
        QCOMPARE(form->currentPage(), int(TJobWizardForm::PageFinish));
        QCOMPARE(find<QPushButton>(form.get(), "nextButton")->text(), QStringLiteral("Terminer"));
        type(form.get(), "jobName", QStringLiteral("Ma copie"));
        next(form.get());
        QVERIFY2(form->saved(), qPrintable(errorsShown().join(QLatin1Char('\n'))));
        QVERIFY(MessageBox::shown().isEmpty());

        const QString job = jobs + QStringLiteral("/Ma copie.SV4");
        QCOMPARE(form->savedFile(), job);
        const int methodValue = standard ? 0 : sync ? 2 : 1;
        QCOMPARE(value(job, "Copy", "Method"), QString::number(methodValue));
        QCOMPARE(value(job, "Copy", "Mode"), QString::number(sync ? 1 : mode));
        QCOMPARE(value(job, "Copy", "Source"), m_source);
        QCOMPARE(value(job, "Copy", "Destination"), destination);
        QCOMPARE(value(job, "Copy", "Recursive"), QStringLiteral("1"));
        QCOMPARE(value(job, "ZipOpt", "Use"), zip ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(value(job, "EncryptOpt", "Use"), encrypt ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(value(job, "RstOpt", "Use"), sync ? QStringLiteral("0") : QStringLiteral("1"));
        QCOMPARE(value(job, "Infos", "Owner"), QString::fromUtf8("Propriétaire"));
        QVERIFY(JobFile::isGuid(value(job, "Infos", "GUID")));
        QVERIFY(!value(job, "Infos", "CreationDate").isEmpty());
        if (!sync)
            QCOMPARE(value(job, "ZipOpt", "ZFileName"), QStringLiteral("Sauvegarde.zip"));
        if (encrypt) {
            QCOMPARE(value(job, "EncryptOpt", "Hash"), JobFile::passwordDigest(kPassword));
            QCOMPARE(sv::shared::decodeStoredPassword(value(job, "EncryptOpt", "Key"),
                                                      value(job, "Infos", "GUID")),
                     kPassword);
        }

        const SvkernelRun run = runSvkernel({job, QStringLiteral("-unattended")});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.stderrText));

        QString backup = target;
        if (dynamic) {
            const QString month = QDate::currentDate().toString(QStringLiteral("yyyy-MM"));
            const QStringList made = QDir(target).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            QVERIFY2(made.contains(month), qPrintable(made.join(QLatin1Char(','))));
            backup = target + QLatin1Char('/') + month;
        }
        if (!zip && !encrypt) {
            QMap<QString, QByteArray> copied = treeOf(sync ? backup : backup + QStringLiteral("/Documents"));
            if (sync) {
                QCOMPARE(readFile(m_source + QStringLiteral("/disparu.txt")),
                         QByteArray("plus dans la source\n"));
                QVERIFY(QFile::remove(m_source + QStringLiteral("/disparu.txt")));
            }
            if (method == QLatin1String("mirrorMethod"))
                QVERIFY2(!copied.contains(QStringLiteral("disparu.txt")),
                         "the mirror kept a file the source lost");
            else if (!dynamic)
                QCOMPARE(copied.take(QStringLiteral("disparu.txt")), QByteArray("plus dans la source\n"));
            QCOMPARE(copied, treeOf(m_source));
        } else {
            if (zip)
                QVERIFY(QFile::exists(backup + QStringLiteral("/Sauvegarde.zip")));
            QMap<QString, QString> env;
            env.insert(QString::fromLatin1(sv::engine::kRestorePasswordVariable), kPassword);
            const SvkernelRun restore = runSvkernel(
                {job, QStringLiteral("/restoreto"), restored, QStringLiteral("-unattended")}, env);
            QVERIFY2(restore.finished && restore.exitCode == 0, qPrintable(restore.stderrText));
            QCOMPARE(treeOf(restored + QStringLiteral("/Documents")), treeOf(m_source));
        }
    }
};

QTEST_MAIN(TestEditorWizard)
#include "TestEditorWizard.moc"
