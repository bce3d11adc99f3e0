/*
 * Drives the restore engine's Qt windows as a user would, and checks what they show, write to disk
 * and ask in message boxes. The windows covered are the three-page restore wizard, the file
 * selection and its special selection, the progress list, the restore report and the decryption
 * window. Before each test, init() builds a temporary job with three versions, each holding a
 * backed-up a.txt, an RG4 and an RL4 listing, and cleanup() deletes the whole tree afterward.
 * initTestCase() runs once: it installs the mount, unmount and FTP drive scripts and points the
 * settings at them. Message boxes go through sv::shared::MessageBox, whose answers are queued
 * before a click and whose shown boxes are compared after it. Modal windows opened by a click are
 * driven from timers that fire inside their own event loop, because the click returns only once
 * they close.
 */
#include "TestFiles.h"
#include "engine/core/FileAttributes.h"
#include "engine/restore/RestoreChecks.h"
#include "engine/restore/RestoreInfo.h"
#include "engine/restore/forms/DecryptForm.h"
#include "engine/restore/forms/RestoreProgressForm.h"
#include "engine/restore/forms/RestoreReportForm.h"
#include "engine/restore/forms/RestoreSelectForm.h"
#include "engine/restore/forms/RestoreWin.h"
#include "engine/storage/Crypt.h"
#include "engine/storage/NetDrives.h"
#include "platform/DriveLetters.h"
#include "platform/IniFile.h"
#include "shared/FastReg.h"
#include "shared/JobFile.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/StxWizard.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace sv::engine;
using namespace sv::engine::forms;

namespace {

using sv::test::readFileOrMissing;
using sv::test::writeFile;

// A line of the file selection's list, as the user sees it.
QString cellText(const QTreeView *list, int row, int column)
{
    // Reads through the model, so the row is taken as currently sorted, not in listing order; an
    // invalid row or column gives an invalid index and so an empty string.
    return list->model()->index(row, column).data().toString();
}

// Counts as ticked only when the check state is exactly Qt::Checked; a partial or absent state
// reads as unticked.
bool isTicked(const QTreeView *list, int row)
{
    return list->model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void setTicked(QTreeView *list, int row, bool ticked)
{
    // Goes through setData with CheckStateRole, as a click on the box would; if the model refuses,
    // QVERIFY marks the test failed and returns from this helper only, so the caller keeps
    // running.
    QVERIFY(list->model()->setData(list->model()->index(row, 0), ticked ? Qt::Checked : Qt::Unchecked,
                                   Qt::CheckStateRole));
}

bool hasIcon(const QTreeView *list, int row)
{
    // A row without a decoration converts to a null QIcon, so it counts as having no icon.
    return !list->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>().isNull();
}

// The column rule of the engine's lists, as a user sees it: every title whole,
// the columns filling the list exactly (the last one stretching), and a column
// that has room as wide as its widest line so nothing in it is cut.
void checkColumnRule(QTreeView *view, const QStringList &titles)
{
    QHeaderView *header = view->header();
    QCOMPARE(header->count(), titles.size());
    int total = 0;
    // Each column must carry its title and be at least as wide as its title's size hint; the
    // widths are summed for the fill check below.
    for (int i = 0; i < header->count(); ++i) {
        QCOMPARE(view->model()->headerData(i, Qt::Horizontal).toString(), titles.at(i));
        QVERIFY2(header->sectionSize(i) >= header->sectionSizeHint(i),
                 qPrintable(QStringLiteral("column %1 narrower than its title").arg(i)));
        total += header->sectionSize(i);
    }
    // With the last section stretching, any gap or overflow between the columns and the viewport
    // shows up as a mismatch here.
    QCOMPARE(total, view->viewport()->width());
    // Where everything fits, the columns are exactly as wide as they need.
    QList<int> wanted;
    // The sum starts from the last column's title hint only, since that column stretches and just
    // its title must fit; each other column adds the wider of its title and its widest cell.
    int needed = header->sectionSizeHint(header->count() - 1);
    for (int i = 0; i + 1 < header->count(); ++i) {
        // sizeHintForColumn is called through QAbstractItemView, where it is public; virtual
        // dispatch still reaches the tree view's own version, which measures the widest cell.
        wanted << std::max(header->sectionSizeHint(i),
                           static_cast<QAbstractItemView *>(view)->sizeHintForColumn(i));
        needed += wanted.last();
    }
    // Exact widths are required only when everything fits. For example, wanted widths 300 and 250
    // plus a last title of 120 need 670 in a 900-pixel viewport, so the first two columns must be
    // exactly 300 and 250 and the last takes 350. Past the viewport, only the title and fill
    // checks above apply.
    if (needed <= view->viewport()->width()) {
        for (int i = 0; i + 1 < header->count(); ++i)
            QCOMPARE(header->sectionSize(i), wanted.at(i));
    }
}

// The suite's header band: across the top of the window, edge to edge, with
// the application's picture and the given title.
void checkHeaderBand(QWidget *window, const QString &title)
{
    auto *band = window->findChild<sv::shared::TStxWizard *>(QStringLiteral("stxHeader"));
    // A null result fails the test here, before the band is used.
    QVERIFY(band);
    QVERIFY(band->isVisible());
    // The band is pinned to the window's top-left corner at full window width and at the band's
    // fixed height.
    QCOMPARE(band->geometry(), QRect(0, 0, window->width(), sv::shared::TStxWizard::kBandHeight));
    // The picture label must hold a pixmap, and the title label must read exactly the given title.
    QVERIFY(!band->findChild<QLabel *>(QStringLiteral("imgHeader"))->pixmap().isNull());
    QCOMPARE(band->findChild<QLabel *>(QStringLiteral("lblHeaderTitle"))->text(), title);
}

// Answers every message box with Yes and ignores tray messages, the final pause and wait
// indicators, so a restore started by the wizard runs to its end without waiting for a person.
class QuietRestoreUi : public RestoreUi
{
public:
    MsgAnswer messageBox(const QString &, MsgIcon, MsgButtons) override { return MsgAnswer::Yes; }
    void trayMessage(const QString &) override {}
    void finalPause() override {}
    void showWait(WaitKind) override {}
    void hideWait() override {}
};

// The stand-ins for the mount commands and WebDrive: fake-*.sh beside this test.
using sv::test::installScript;

QStringList readLogLines(const QString &path)
{
    // Reads the log written by the scripts the wizard runs, one call per line. A missing log gives
    // an empty list, which is how a test sees that nothing ran; empty lines, such as after a final
    // newline, are dropped.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The texts of the boxes shown, with the catalogue's line breaks.
QStringList shownTexts()
{
    QStringList texts;
    const auto shown = sv::shared::MessageBox::shown();
    for (const auto &box : shown)
        texts << QString(box.text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return texts;
}

// Runs `drive` on the modal window that the next click opens.
void whenModalOpens(QObject *context, const QString &objectName, std::function<void(QDialog *)> drive)
{
    // A zero-delay timer fires once an event loop runs again, which is inside the dialog's own
    // modal loop after the click opens it. If the active modal window is missing or has another
    // object name, drive is not called, so a test's own flag stays false and shows it.
    QTimer::singleShot(0, context, [objectName, drive] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->objectName() == objectName)
            drive(dialog);
    });
}

} // namespace

// QtTest runs each private slot as a test: initTestCase once first, then init before and cleanup
// after every test. The fields hold the scripts' directory for the whole run and, for each test,
// the temporary tree, the source path and the job file.
class TestRestoreForms : public QObject
{
    Q_OBJECT

private:
    // Lives for the whole run, so the script paths written into the settings stay valid in every
    // test.
    QTemporaryDir m_scripts;
    // Created in init and deleted in cleanup, so each test gets a fresh tree and deleting it
    // removes everything the test wrote.
    QTemporaryDir *m_dir = nullptr;
    // The source folder named in the job and in each version's RG4; init only names it and does
    // not create it.
    QString m_src;
    // The job file written by init and opened by most of the wizard tests.
    QString m_job;

    // A version as a run leaves it: backup tree, RG4 and RL4.
    void makeVersion(const QString &folder, const QByteArray &content)
    {
        // The backed-up a.txt sits under the version's own "Mes Docs" folder and holds the given
        // content, so a test can tell which version was restored.
        writeFile(folder + QStringLiteral("/Mes Docs/a.txt"), content);
        // The RG4 names the version folder as its destination, the job's source as its sources,
        // and the listing beside it.
        sv::platform::IniFile ini(folder + QStringLiteral("/Docs.RG4"));
        ini.writeString(kRestoreSection, QStringLiteral("Destination"), folder);
        ini.writeString(kRestoreSection, QStringLiteral("Sources"), m_src);
        ini.writeString(kRestoreSection, QStringLiteral("ListFile"), folder + QStringLiteral("/Docs.RL4"));
        // On failure, QVERIFY inside this void helper returns from the helper only; the calling
        // test is marked failed but goes on.
        QVERIFY(ini.save());
        // The listing holds one line for a.txt, built from the source root and the file's full
        // path.
        QVERIFY(RestoreListing::writeLines(folder + QStringLiteral("/Docs.RL4"),
                                           {MakeListingLine(m_src, m_src + QStringLiteral("/a.txt"))}));
    }

private slots:
    void initTestCase()
    {
        // The default locale is set to French before any window is built; the texts compared
        // throughout the tests are the French ones.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QVERIFY(m_scripts.isValid());
        // The three scripts are copied into the run-wide directory so their paths stay the same in
        // every test.
        const QString mount = m_scripts.filePath(QStringLiteral("mount.sh"));
        const QString unmount = m_scripts.filePath(QStringLiteral("unmount.sh"));
        const QString webdrive = m_scripts.filePath(QStringLiteral("webdrive"));
        QVERIFY(installScript(QStringLiteral("fake-mount.sh"), mount));
        QVERIFY(installScript(QStringLiteral("fake-unmount.sh"), unmount));
        QVERIFY(installScript(QStringLiteral("fake-webdrive.sh"), webdrive));
        using namespace sv::shared;
        // The settings point the mount command, the unmount command and the FTP drive program at
        // the installed scripts; the mount test expects these to be what the wizard runs.
        QVERIFY(writeSetting(NetSetting::MountCmd, mount));
        QVERIFY(writeSetting(NetSetting::UnmountCmd, unmount));
        QVERIFY(writeSetting(Setting::WebDriveAppPath, webdrive));
    }

    void init()
    {
        // Builds the job with one source, a destination under v/ using the %SV_DATE% placeholder,
        // and restore options turned on.
        m_dir = new QTemporaryDir;
        m_src = m_dir->filePath(QStringLiteral("data/Mes Docs"));
        m_job = m_dir->filePath(QStringLiteral("Docs.sv4"));
        sv::platform::IniFile ini(m_job);
        ini.writeString(QStringLiteral("Copy"), QStringLiteral("Source"), m_src);
        ini.writeString(QStringLiteral("Copy"), QStringLiteral("Destination"),
                        m_dir->filePath(QStringLiteral("v/%SV_DATE%")));
        ini.writeBool(QStringLiteral("RstOpt"), QStringLiteral("Use"), true);
        QVERIFY(ini.save());
        // Base time for the copy-list entries; version i is dated i days after it, so v/3 is the
        // newest.
        const QDateTime t0(QDate(2024, 3, 1), QTime(10, 0, 0));
        for (int i = 1; i <= 3; ++i) {
            const QString folder = m_dir->filePath(QStringLiteral("v/%1").arg(i));
            // Versions v/1 to v/3 hold "version 1" to "version 3", and each is added to the job's
            // copy list.
            makeVersion(folder, QByteArray("version ") + QByteArray::number(i));
            QVERIFY(sv::shared::JobFile::addCopyListEntry(m_job, t0.addDays(i), folder));
        }
        // Answers queued but not used by an earlier test must not leak into this one.
        sv::shared::MessageBox::clearNextAnswers();
    }

    void cleanup()
    {
        // Deleting the QTemporaryDir removes the whole tree, including the job and every version.
        delete m_dir;
        m_dir = nullptr;
    }

    void wizardRestoresTheLastVersionAndRemembersChoices()
    {
        // A target outside the version tree, so a file found there can only have come from the
        // restore.
        const QString elsewhere = m_dir->filePath(QStringLiteral("ailleurs"));
        TRestoreResult seen;
        {
            TRestoreWin wizard;
            // The restore answers its own questions, and the report callback keeps the result and
            // returns false instead of showing a window.
            wizard.makeRestoreUi = [] { return std::make_unique<QuietRestoreUi>(); };
            wizard.showReport = [&seen](const TRestoreResult &r) {
                seen = r;
                return false;
            };
            wizard.open(m_job);
            // The wizard opens on the version list with the newest version, row 2 of 3, selected,
            // and Previous disabled on the first page.
            QCOMPARE(wizard.page(), 0);
            QCOMPARE(wizard.versions()->count(), 3);
            QCOMPARE(wizard.versions()->currentRow(), 2);
            QVERIFY(!wizard.previousButton()->isEnabled());
            QVERIFY(wizard.next());
            QCOMPARE(wizard.page(), 1);
            QCOMPARE(wizard.folders()->topLevelItemCount(), 1);
            QCOMPARE(wizard.folders()->topLevelItem(0)->text(0), m_src);
            // Folder row 0 is redirected to elsewhere before moving on to the options page.
            wizard.setTarget(0, elsewhere);
            QVERIFY(wizard.next());
            QCOMPARE(wizard.page(), 2);
            // On the last page the Next button reads as the restore button, and next() runs the
            // restore.
            QCOMPARE(wizard.nextButton()->text(), QStringLiteral("Restaurer"));
            // Mode 2 is the choice the second wizard below must find already checked.
            wizard.modeButton(2)->setChecked(true);
            QVERIFY(wizard.next());
            // Exactly one file is restored, and it holds version 3's content, so the latest
            // version was used; the wizard then stays on page 2.
            QCOMPARE(seen.restored, 1);
            QCOMPARE(readFileOrMissing(elsewhere + QStringLiteral("/a.txt")), QByteArray("version 3"));
            QCOMPARE(wizard.page(), 2);
            // Rejecting closes the wizard, and the end of the block destroys it before the .svp
            // check.
            wizard.reject();
        }
        // The choices are expected in a .svp file beside the chosen version's RG4 once the wizard
        // is gone.
        QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("v/3/Docs.svp"))));
        {
            // A fresh wizard on the same job reaches the options page with mode 2 already checked,
            // without any choice being set.
            TRestoreWin wizard;
            wizard.open(m_job);
            QVERIFY(wizard.next());
            QVERIFY(wizard.next());
            QVERIFY(wizard.modeButton(2)->isChecked());
        }
    }

    // A job kept on a share (drive Q:) or on an FTP site (drive W:, through WebDrive) that is not
    // mounted: the wizard offers to mount it before it lists the versions, and offers to unmount
    // it when it closes, after the choices are saved beside the backup.
    void wizardOffersToMountAndUnmount_data()
    {
        // ftp selects the W: drive through the FTP drive program instead of the Q: share;
        // mountAgreed is the answer given to the mount question.
        QTest::addColumn<bool>("ftp");
        QTest::addColumn<bool>("mountAgreed");
        QTest::newRow("share, mounted") << false << true;
        QTest::newRow("FTP site, mounted") << true << true;
        QTest::newRow("share, refused") << false << false;
    }
    void wizardOffersToMountAndUnmount()
    {
        QFETCH(bool, ftp);
        QFETCH(bool, mountAgreed);
        using sv::platform::DriveLetters;
        // Q: is used for the share and W: for the FTP site.
        const QChar letter = ftp ? QLatin1Char('W') : QLatin1Char('Q');
        // The server's side: a version as a run on the drive left it, its paths on the letter.
        const QString server = m_dir->filePath(QStringLiteral("serveur"));
        const QString backup = server + QStringLiteral("/Sauvegarde");
        const QString onDrive = QStringLiteral("%1:\\Sauvegarde").arg(letter);
        writeFile(backup + QStringLiteral("/Mes Docs/a.txt"), "sur le serveur");
        {
            sv::platform::IniFile ini(backup + QStringLiteral("/Net.RG4"));
            ini.writeString(kRestoreSection, QStringLiteral("Destination"), onDrive);
            ini.writeString(kRestoreSection, QStringLiteral("Sources"), m_src);
            ini.writeString(kRestoreSection, QStringLiteral("ListFile"),
                            onDrive + QStringLiteral("\\Net.RL4"));
            QVERIFY(ini.save());
        }
        QVERIFY(RestoreListing::writeLines(backup + QStringLiteral("/Net.RL4"),
                                           {MakeListingLine(m_src, m_src + QStringLiteral("/a.txt"))}));
        // The job is written through JobFile, so the FTP or network fields are saved in the job's
        // own format.
        sv::shared::JobFile job;
        job.copy.Source = QStringList{m_src};
        job.copy.Destination = onDrive;
        job.rstOpt.Use = true;
        if (ftp) {
            job.ftpOptions.Use = true;
            job.ftpOptions.UseCreated = false;
            job.ftpOptions.Disk = QString(letter);
            job.ftpOptions.Server = QStringLiteral("ftp://ftp.exemple.fr");
            job.ftpOptions.User = QStringLiteral("moi");
            job.ftpOptions.Password = QStringLiteral("s3cret");
        } else {
            // The job does not unmount the share after its runs: the answer at the restore's end
            // decides.
            job.copy.NetworkDstOpt = sv::shared::NetworkConnect;
            job.copy.NetworkDstDrive = letter;
            job.copy.NetworkDstPath = QStringLiteral("\\\\srv\\data");
            job.copy.NetworkDstPwd = QStringLiteral("s3cret");
            job.copy.NetworkDstUnmount = false;
        }
        const QString jobFile = m_dir->filePath(QStringLiteral("Net.sv4"));
        QVERIFY(job.save(jobFile));

        // The log path, the served folder and the FTP drive folder are set in the environment of
        // the scripts the wizard runs.
        const QString log = m_dir->filePath(QStringLiteral("net.log"));
        qputenv("SV_NET_LOG", log.toUtf8());
        qputenv("SV_SHARE_DIR", server.toUtf8());
        const QString ftpDrive = m_dir->filePath(QStringLiteral("ftp-drive"));
        qputenv("SV_FTP_SITE", server.toUtf8());
        qputenv("SV_FTP_DRIVE", ftpDrive.toUtf8());
        // Q: is removed, and W: is mapped to the FTP drive folder, which does not exist yet, so in
        // every row the job's letter starts out missing.
        DriveLetters drives;
        QVERIFY(drives.removeLetter(QLatin1Char('Q')));
        // WebDrive's drive is a folder that exists while the site is mounted.
        QVERIFY(drives.setLetter(QLatin1Char('W'), ftpDrive));
        QVERIFY(!drives.driveExists(letter));

        // The engine's check lets the wizard open: the versions are on the missing drive.
        QCOMPARE(JobRestoreCheck(jobFile), QString());

        // The share and the FTP site each have their own mount and unmount questions, compared as
        // whole catalogue texts.
        const QString mountQuestion = ftp ? kRestoreAskFtpMount : kRestoreAskNetMount;
        const QString unmountQuestion = ftp ? kRestoreAskFtpUnmount : kRestoreAskNetUnmount;
        const QString elsewhere = m_dir->filePath(QStringLiteral("ailleurs"));
        // Boxes recorded earlier are cleared, so the comparisons below see only this wizard's
        // questions.
        sv::shared::MessageBox::clearShown();
        {
            TRestoreWin wizard;
            wizard.makeRestoreUi = [] { return std::make_unique<QuietRestoreUi>(); };
            wizard.showReport = [](const TRestoreResult &) { return false; };
            // The answer is queued before open(), because open() asks the mount question itself,
            // before it lists the versions.
            sv::shared::MessageBox::setNextAnswer(mountAgreed ? QMessageBox::Yes : QMessageBox::No);
            wizard.open(jobFile);
            // Exactly one box, a warning, holds the mount question; the letter exists afterwards
            // only if the answer was Yes.
            QCOMPARE(shownTexts(), QStringList{mountQuestion});
            QCOMPARE(sv::shared::MessageBox::shown().first().kind, sv::shared::MessageBox::Kind::Warning);
            QCOMPARE(drives.driveExists(letter), mountAgreed);
            // On refusal no version is listed, no script call is logged, and closing asks nothing
            // further.
            if (!mountAgreed) {
                QCOMPARE(wizard.versions()->count(), 0);
                QCOMPARE(wizard.page(), 0);
                QVERIFY(readLogLines(log).isEmpty());
                wizard.reject();
                // Nothing mounted, nothing to offer.
                QCOMPARE(shownTexts(), QStringList{mountQuestion});
                // The refused row ends here; its wizard is destroyed as the function returns.
                return;
            }
            // The single logged call is the mount. The drive holds one version, so the wizard
            // opens straight on the folders page.
            QCOMPARE(readLogLines(log).size(), 1);
            QCOMPARE(wizard.versions()->count(), 1);
            QCOMPARE(wizard.page(), 1);
            QCOMPARE(wizard.folders()->topLevelItem(0)->text(0), m_src);
            wizard.setTarget(0, elsewhere);
            // The first next() moves to the options page and the second runs the restore, which
            // reads the file through the mounted letter.
            QVERIFY(wizard.next());
            QVERIFY(wizard.next());
            QCOMPARE(readFileOrMissing(elsewhere + QStringLiteral("/a.txt")), QByteArray("sur le serveur"));

            // Yes is queued for the unmount question asked on closing; zero pending answers
            // afterward shows it was used.
            sv::shared::MessageBox::setNextAnswer(QMessageBox::Yes);
            wizard.reject();
            QCOMPARE(shownTexts(), (QStringList{mountQuestion, unmountQuestion}));
            QCOMPARE(sv::shared::MessageBox::pendingAnswers(), 0);
        }
        // Once the wizard is destroyed the letter is gone, and the log holds two calls, the last
        // being the unmount in the script's log format.
        QVERIFY(!drives.driveExists(letter));
        const QStringList calls = readLogLines(log);
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.last(),
                 ftp ? QStringLiteral("webdrive:W:") : QStringLiteral("unmount:smb://srv/data"));
        // The choices went beside the backup before the drive went away.
        QVERIFY(QFileInfo::exists(backup + QStringLiteral("/Net.svp")));
    }

    void deleteKeyRemovesTheSelectedVersion()
    {
        TRestoreWin wizard;
        wizard.open(m_job);
        // The version list is found by its object name and holds init's three versions.
        auto *list = wizard.findChild<QListWidget *>(QStringLiteral("lbVersions"));
        QVERIFY(list);
        QCOMPARE(list->count(), 3);
        // Another key leaves the versions alone.
        QTest::keyClick(list, Qt::Key_Backspace);
        QCOMPARE(list->count(), 3);
        // Delete removes the current version, the newest: v/3 loses its RG4 and RL4, while the
        // older versions keep theirs.
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->count(), 2);
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("v/3/Docs.RG4"))));
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("v/3/Docs.RL4"))));
        QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("v/2/Docs.RG4"))));
        QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("v/1/Docs.RG4"))));
    }

    // Enter, the key a user presses to go on, moves the wizard to its next page on every page
    // but the last; it never deletes a version's restore information, whatever has the focus
    // when the window opens.
    void enterMovesOnAndDeletesNothing()
    {
        TRestoreWin wizard;
        wizard.makeRestoreUi = [] { return std::make_unique<QuietRestoreUi>(); };
        wizard.showReport = [](const TRestoreResult &) { return false; };
        wizard.open(m_job);
        // The window must be shown and active for key presses to travel the normal focus chain.
        wizard.show();
        QVERIFY(QTest::qWaitForWindowActive(&wizard));
        QCOMPARE(wizard.page(), 0);
        // The version list has the focus on opening, the same list where Delete removes a version;
        // Return here must only move on to page 1.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(wizard.versions()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(wizard.page(), 1);
        // All three versions' RG4 and RL4 survive the key press.
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("v/%1/Docs.RG4").arg(i))));
            QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("v/%1/Docs.RL4").arg(i))));
        }
        // Return from whatever now holds the focus moves to page 2, where the restore button is
        // the default button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(wizard.page(), 2);
        QCOMPARE(wizard.nextButton()->text(), QStringLiteral("Restaurer"));
        QVERIFY(wizard.nextButton()->isDefault());
        // Return is not pressed on the last page, where it would start a restore.
        wizard.reject();
    }

    // In the file selection Enter validates; in the special selection the mask takes the typing
    // and Enter runs it.
    void selectionWindowsTakeEnterAndTyping()
    {
        const QString listing = m_dir->filePath(QStringLiteral("k.RL4"));
        QVERIFY(
            RestoreListing::writeLines(listing, {MakeListingLine(m_src, m_src + QStringLiteral("/a.txt")),
                                                 MakeListingLine(m_src, m_src + QStringLiteral("/b.odt"))}));
        const QString selection = m_dir->filePath(QStringLiteral("k.cache"));
        // A listing of two lines, a.txt and b.odt, and a selection file that does not exist yet.
        TRestoreSelectForm form(listing, selection);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // typed records whether the special selection opened with its mask field holding the
        // focus.
        bool typed = false;
        // Waits for the window to be up and active, as a person would, then types.
        QTimer poll;
        // This 5 ms poll runs inside the special window's modal loop. It waits until a modal
        // window other than the form is the active window, because keys sent before that would go
        // nowhere.
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, &poll, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == &form || QApplication::activeWindow() != modal)
                return;
            poll.stop();
            auto *mask = modal->findChild<QLineEdit *>(QStringLiteral("edMask"));
            typed = mask && QApplication::focusWidget() == mask;
            // Home puts the cursor at the start, so "odt" is typed in front of whatever the mask
            // already held; Return then runs the selection.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("odt"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // A window left open here would hold the test: close it.
            if (modal->isVisible())
                static_cast<QDialog *>(modal)->reject();
        });
        // The poll starts before the click because click() returns only once the special window
        // has closed.
        poll.start();
        form.findChild<QPushButton *>(QStringLiteral("btnSpecial"))->click();
        // Checked after the click returns, that is, after the special window has closed.
        QVERIFY(typed);
        // Only the ODT file matched "odt": the other line keeps its tick, as the default keeps the
        // selection and ticks the matching lines.
        QTest::keyClick(form.list(), Qt::Key_Return);
        // Return in the list validated the form: it is hidden with Accepted and has written both
        // lines to the selection file.
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(RestoreListing::readLines(selection).size(), 2);
    }

    void oneVersionOpensOnFolders()
    {
        TRestoreWin wizard;
        // Opening an RG4 directly gives a single version, so the wizard skips the version page,
        // starts on the folders page, and disables Previous.
        wizard.open(m_dir->filePath(QStringLiteral("v/2/Docs.RG4")));
        QCOMPARE(wizard.page(), 1);
        QVERIFY(!wizard.previousButton()->isEnabled());
    }

    // The folders page: the source column as wide as the source path, the
    // target column taking the rest.
    void foldersPageColumns()
    {
        TRestoreWin wizard;
        wizard.open(m_dir->filePath(QStringLiteral("v/2/Docs.RG4")));
        QCOMPARE(wizard.page(), 1);
        // Shown at 900 by 500 and exposed, so the layout has settled before any width is measured.
        wizard.resize(900, 500);
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        checkColumnRule(wizard.folders(), {QStringLiteral("Répertoire source de copie :"),
                                           QStringLiteral("Répertoire cible de restauration :")});
        // The source column takes under half of the list, leaving the larger share to the target
        // column.
        QVERIFY(wizard.folders()->header()->sectionSize(0) < wizard.folders()->viewport()->width() / 2);
    }

    // The file selection: fitted on show and again once the types are loaded;
    // a width the user set stays while the window lives.
    void fileSelectionColumns()
    {
        // A long nested path widens the source column past the 400 pixels checked below.
        const QString deep = m_src + QStringLiteral("/Un dossier au nom assez long/et un autre encore plus "
                                                    "long pour la largeur/rapport.pdf");
        const QString listing = m_dir->filePath(QStringLiteral("l.RL4"));
        QVERIFY(RestoreListing::writeLines(listing, {MakeListingLine(m_src, m_src + QStringLiteral("/a.txt")),
                                                     MakeListingLine(m_src, deep)}));
        // Both loads are off at first, so the window opens with an empty type column and no icons.
        QVERIFY(sv::shared::writeSetting(sv::shared::Setting::RstLoadDescription, false));
        QVERIFY(sv::shared::writeSetting(sv::shared::Setting::RstLoadIcons, false));
        TRestoreSelectForm form(listing, m_dir->filePath(QStringLiteral("l.cache")));
        form.resize(1000, 500);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QStringList titles = {QStringLiteral("Source de copie :"),
                                    QStringLiteral("Destination de restauration :"),
                                    QStringLiteral("Type du fichier :")};
        checkColumnRule(form.list(), titles);
        QVERIFY(form.list()->header()->sectionSize(0) > 400);

        auto *descriptions = form.findChild<QCheckBox *>(QStringLiteral("cbLoadDescriptions"));
        auto *icons = form.findChild<QCheckBox *>(QStringLiteral("cbLoadIcons"));
        // Ticking both boxes loads descriptions into column 2, which changes its widest cell, so
        // the column rule must hold again.
        descriptions->setChecked(true);
        icons->setChecked(true);
        QVERIFY(!cellText(form.list(), 0, 2).isEmpty());
        checkColumnRule(form.list(), titles);

        // The user narrows the destination column: loading again keeps it.
        form.list()->header()->resizeSection(1, 260);
        // The widths were set by the user, so toggling the loads afterward must not refit column 1
        // from its 260 pixels, and column 0 stays wide.
        descriptions->setChecked(false);
        descriptions->setChecked(true);
        icons->setChecked(false);
        QCOMPARE(form.list()->header()->sectionSize(1), 260);
        QVERIFY(form.list()->header()->sectionSize(0) > 400);
    }

    // The wizard and the decryption window open under the suite's header band;
    // the wizard's band names the page shown.
    void headerBands()
    {
        TRestoreWin wizard;
        wizard.open(m_job);
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        QCOMPARE(wizard.page(), 0);
        checkHeaderBand(&wizard, QStringLiteral("Sélection du point de restauration"));
        // Each page change retitles the band, and going back with Previous brings the folders page
        // title back.
        QVERIFY(wizard.next());
        QCOMPARE(wizard.page(), 1);
        checkHeaderBand(&wizard, QStringLiteral("Sélection des répertoires de restauration"));
        QVERIFY(wizard.next());
        QCOMPARE(wizard.page(), 2);
        checkHeaderBand(&wizard, QStringLiteral("Préférences de restaurations"));
        wizard.previousButton()->click();
        checkHeaderBand(&wizard, QStringLiteral("Sélection des répertoires de restauration"));

        // The decryption window opens on its own and carries its own band.
        TDecryptForm decrypt;
        decrypt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&decrypt));
        checkHeaderBand(&decrypt, QStringLiteral("Décryptage manuel"));
    }

    void selectionSavesTickedLinesInListingOrder()
    {
        const QString listing = m_dir->filePath(QStringLiteral("l.RL4"));
        const QStringList lines = {MakeListingLine(m_src, m_src + QStringLiteral("/c.txt")),
                                   MakeListingLine(m_src, m_src + QStringLiteral("/a.txt")),
                                   MakeListingLine(m_src, m_src + QStringLiteral("/b.txt"))};
        QVERIFY(RestoreListing::writeLines(listing, lines));
        const QString selection = m_dir->filePath(QStringLiteral("l.cache"));
        TRestoreSelectForm form(listing, selection);
        form.list()->sortByColumn(1, Qt::AscendingOrder);
        QCOMPARE(cellText(form.list(), 0, 1), QStringLiteral("a.txt"));
        // All three start ticked, as the saved result shows. Unticking a.txt leaves c and b, which
        // are saved in listing order c, b rather than the displayed order b, c.
        setTicked(form.list(), 0, false);
        QVERIFY(form.save());
        QCOMPARE(RestoreListing::readLines(selection), QStringList({lines.at(0), lines.at(2)}));
        // Reopened, the saved ticks come back.
        TRestoreSelectForm again(listing, selection);
        // A second form on the same files reads the saved selection back, so exactly two rows are
        // ticked.
        int ticked = 0;
        for (int i = 0; i < again.list()->model()->rowCount(); ++i)
            ticked += isTicked(again.list(), i) ? 1 : 0;
        QCOMPARE(ticked, 2);
    }

    // The progress window lists what happened to each file, but only the latest ones: a restore
    // of a million files must not grow the window by a line per file.
    void progressListKeepsLatestLines()
    {
        FormRestoreProgress progress;
        const int total = FormRestoreProgress::kShownLines + 3;
        for (int i = 0; i < total; ++i)
            progress.addLine(QDateTime::currentDateTime(), QStringLiteral("fichier %1").arg(i), RestoreDoIt);
        QTreeWidget *list = progress.form()->list();
        QCOMPARE(list->topLevelItemCount(), FormRestoreProgress::kShownLines);
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("fichier 3"));
        QCOMPARE(list->topLevelItem(list->topLevelItemCount() - 1)->text(1),
                 QStringLiteral("fichier %1").arg(total - 1));
    }

    // The selection reads its lines from the listing as the list shows them. Over thousands of
    // lines (many blocks, more than stay decoded) every row must show its own line, the saved
    // selection must tick its lines without regard to case, sorting must carry each line's tick
    // and the current line along, and saving writes the ticked lines in listing order.
    void selectionOverManyLines()
    {
        // 3000 lines spread over folders d0 to d6, with names counting down from f3000 to f0001
        // and padded to four digits, so the order by relative path differs from the listing order.
        const int count = 3000;
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << MakeListingLine(
                m_src,
                m_src + QStringLiteral("/d%1/f%2.txt").arg(i % 7).arg(count - i, 4, 10, QLatin1Char('0')));
        const QString listing = m_dir->filePath(QStringLiteral("many.RL4"));
        QVERIFY(RestoreListing::writeLines(listing, lines));
        // Every fifth line is saved in upper case; the form must still tick those lines, so
        // matching ignores case.
        QStringList saved;
        for (int i = 0; i < count; i += 5)
            saved << lines.at(i).toUpper();
        const QString selection = m_dir->filePath(QStringLiteral("many.cache"));
        QVERIFY(RestoreListing::writeLines(selection, saved));

        TRestoreSelectForm form(listing, selection);
        QTreeView *list = form.list();
        QAbstractItemModel *model = list->model();
        // Reads the listing line a row stands for through the model's LineRole.
        const auto lineAt = [model](int row) {
            return model->index(row, 0).data(RestoreSelectModel::LineRole).toString();
        };
        QCOMPARE(model->rowCount(), count);
        // Rows are read out of order, and the last row twice, and each must show its own line
        // whatever was decoded before.
        for (const int row : {0, count - 1, 64, 63, 2048, 5, count - 1})
            QCOMPARE(lineAt(row), lines.at(row));
        // Exactly the rows whose index is a multiple of 5 are ticked.
        for (int row = 0; row < count; ++row)
            QCOMPARE(isTicked(list, row), row % 5 == 0);

        // Row 10 is made current, to see that sorting carries the current line along.
        list->setCurrentIndex(model->index(10, 0));
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            // In both orders each row's ListingIndexRole names its listing line, and the row's
            // tick follows that line. Column 0 is the source root plus column 1, and column 1 is
            // strictly ordered without case, so no two rows tie.
            list->sortByColumn(1, order);
            QCOMPARE(list->currentIndex().data(RestoreSelectModel::LineRole).toString(), lines.at(10));
            for (int row = 0; row < count; ++row) {
                const int at = model->index(row, 0).data(RestoreSelectModel::ListingIndexRole).toInt();
                QCOMPARE(lineAt(row), lines.at(at));
                QCOMPARE(isTicked(list, row), at % 5 == 0);
                QCOMPARE(cellText(list, row, 0), m_src + QLatin1Char('/') + cellText(list, row, 1));
                if (row > 0) {
                    const int c =
                        cellText(list, row - 1, 1).compare(cellText(list, row, 1), Qt::CaseInsensitive);
                    QVERIFY(order == Qt::AscendingOrder ? c < 0 : c > 0);
                }
            }
        }
        // Back to the listing's order; a line unticked there leaves the saved selection.
        list->sortByColumn(-1, Qt::AscendingOrder);
        // Sorting on column -1 puts the model back in listing order, so row i is line i again.
        QCOMPARE(lineAt(0), lines.at(0));
        QCOMPARE(lineAt(count - 1), lines.at(count - 1));
        setTicked(list, 0, false);
        setTicked(list, 7, true);
        QVERIFY(form.save());
        QStringList expected;
        for (int i = 1; i < count; ++i) {
            if (i % 5 == 0 || i == 7)
                expected << lines.at(i);
        }
        QCOMPARE(RestoreListing::readLines(selection), expected);
    }

    // The file selection closed by its close box or Escape asks whether to keep the ticks: yes
    // keeps them as "Valider" does, no drops them as "Annuler" does (without a question). What the
    // wizard then restores, and the selection saved beside the backup, follow.
    void selectionClosedOtherwiseAsks_data()
    {
        // how names the way the selection is closed, answer is the reply queued for the keep
        // question (NoButton where none is expected), and kept says whether the ticks survive.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("blocked"); // a folder stands where the selection is saved
        QTest::newRow("Escape, yes") << "escape" << int(QMessageBox::Yes) << true << false;
        QTest::newRow("Escape, no") << "escape" << int(QMessageBox::No) << false << false;
        QTest::newRow("close box, yes") << "close" << int(QMessageBox::Yes) << true << false;
        QTest::newRow("close box, no") << "close" << int(QMessageBox::No) << false << false;
        QTest::newRow("Annuler") << "cancel" << int(QMessageBox::NoButton) << false << false;
        QTest::newRow("Valider") << "validate" << int(QMessageBox::NoButton) << true << false;
        // Validates, then finds a folder where the wizard saves the selection beside the backup as
        // it closes.
        QTest::newRow("Valider, cannot be saved") << "validate" << int(QMessageBox::NoButton) << true << true;
    }
    void selectionClosedOtherwiseAsks()
    {
        QFETCH(QString, how);
        QFETCH(int, answer);
        QFETCH(bool, kept);
        QFETCH(bool, blocked);
        // A version of its own under sel/, with a, b and c backed up and listed; it is opened
        // through its RG4, so the wizard starts on the folders page.
        const QString folder = m_dir->filePath(QStringLiteral("sel"));
        makeVersion(folder, "a");
        writeFile(folder + QStringLiteral("/Mes Docs/b.txt"), "b");
        writeFile(folder + QStringLiteral("/Mes Docs/c.txt"), "c");
        const QStringList lines = {MakeListingLine(m_src, m_src + QStringLiteral("/a.txt")),
                                   MakeListingLine(m_src, m_src + QStringLiteral("/b.txt")),
                                   MakeListingLine(m_src, m_src + QStringLiteral("/c.txt"))};
        QVERIFY(RestoreListing::writeLines(folder + QStringLiteral("/Docs.RL4"), lines));
        const QString elsewhere = m_dir->filePath(QStringLiteral("ailleurs"));

        TRestoreWin wizard;
        wizard.makeRestoreUi = [] { return std::make_unique<QuietRestoreUi>(); };
        wizard.showReport = [](const TRestoreResult &) { return false; };
        wizard.open(folder + QStringLiteral("/Docs.RG4"));
        QCOMPARE(wizard.page(), 1);
        wizard.setTarget(0, elsewhere);
        QVERIFY(wizard.next());
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        // On the box itself: the check box spans the page, its text does not.
        QTest::mouseClick(wizard.selective(), Qt::LeftButton, {},
                          QPoint(8, wizard.selective()->height() / 2));
        // The click at x=8 lands on the box itself; once it is checked, the file selection button
        // is enabled.
        QVERIFY(wizard.selective()->isChecked());
        auto *selectButton = wizard.findChild<QPushButton *>(QStringLiteral("btnSelectFiles"));
        QVERIFY(selectButton && selectButton->isEnabled());

        // Cleared before the selection opens, so only the keep question can be counted.
        sv::shared::MessageBox::clearShown();
        bool driven = false;
        // Runs once the selection form is the active modal window. It unticks b.txt, queues the
        // answer if one is expected, and closes the form the chosen way; driven becomes true only
        // if the form is then hidden.
        whenModalOpens(&wizard, QStringLiteral("TRestoreSelectForm"), [&](QDialog *form) {
            auto *list = form->findChild<QTreeView *>(QStringLiteral("lvFiles"));
            for (int i = 0; i < list->model()->rowCount(); ++i) {
                if (cellText(list, i, 1) == QStringLiteral("b.txt"))
                    setTicked(list, i, false);
            }
            if (answer != QMessageBox::NoButton)
                sv::shared::MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
            if (how == QStringLiteral("escape"))
                QTest::keyClick(list, Qt::Key_Escape);
            else if (how == QStringLiteral("close"))
                form->close();
            else
                QTest::mouseClick(form->findChild<QPushButton *>(how == QStringLiteral("cancel")
                                                                     ? QStringLiteral("btnCancel")
                                                                     : QStringLiteral("btnValidate")),
                                  Qt::LeftButton);
            driven = !form->isVisible();
        });
        // The click opens the form modally and returns once it has closed.
        QTest::mouseClick(selectButton, Qt::LeftButton);
        QVERIFY(driven);
        // The keep question, an information box, is asked only for Escape and the close box.
        const QStringList asked =
            answer != QMessageBox::NoButton
                ? QStringList{QStringLiteral("Mémoriser la sélection pour la restauration ?")}
                : QStringList();
        QCOMPARE(sv::shared::MessageBox::shown().size(), asked.size());
        if (!asked.isEmpty()) {
            QCOMPARE(sv::shared::MessageBox::shown().first().text, asked.first());
            QCOMPARE(sv::shared::MessageBox::shown().first().kind, sv::shared::MessageBox::Kind::Information);
        }
        // With b.txt unticked, a kept selection holds a and c in listing order; the wizard's
        // selection file exists only when kept.
        const QStringList ticked = {lines.at(0), lines.at(2)};
        QCOMPARE(QFileInfo::exists(wizard.selectionFile()), kept);
        if (kept)
            QCOMPARE(RestoreListing::readLines(wizard.selectionFile()), ticked);

        // The restore always brings back a and c. b comes back only when the ticks were dropped,
        // that is, when the whole listing is restored.
        QVERIFY(wizard.next());
        QCOMPARE(readFileOrMissing(elsewhere + QStringLiteral("/a.txt")), QByteArray("a"));
        QCOMPARE(readFileOrMissing(elsewhere + QStringLiteral("/c.txt")), QByteArray("c"));
        QCOMPARE(QFileInfo::exists(elsewhere + QStringLiteral("/b.txt")), !kept);
        // Docs.cache beside the RG4 is where the wizard saves the selection as it closes.
        const QString saved = folder + QStringLiteral("/Docs.cache");
        // In the blocked row a folder takes that path first, and OK is queued for the error box.
        if (blocked) {
            QVERIFY(QDir().mkpath(saved));
            sv::shared::MessageBox::clearShown();
            sv::shared::MessageBox::setNextAnswer(QMessageBox::Ok);
        }
        wizard.reject();
        if (blocked) {
            // Kept as asked but not written: the person is told.
            QCOMPARE(sv::shared::MessageBox::shown().size(), 1);
            QCOMPARE(sv::shared::MessageBox::shown().first().kind, sv::shared::MessageBox::Kind::Error);
            QVERIFY(QFileInfo(saved).isDir());
            return;
        }
        // Otherwise the file exists only if the selection was kept, and then holds the same two
        // lines.
        QCOMPARE(QFileInfo::exists(saved), kept);
        if (kept)
            QCOMPARE(RestoreListing::readLines(saved), ticked);
    }

    // A selection that cannot be written does not pass for saved: the window says so and stays.
    void selectionThatCannotBeSavedKeepsTheWindow()
    {
        const QString listing = m_dir->filePath(QStringLiteral("l.RL4"));
        QVERIFY(
            RestoreListing::writeLines(listing, {MakeListingLine(m_src, m_src + QStringLiteral("/a.txt"))}));
        // The selection's folder "absent" does not exist, so saving the selection fails.
        TRestoreSelectForm form(listing, m_dir->filePath(QStringLiteral("absent/l.cache")));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        sv::shared::MessageBox::clearShown();
        sv::shared::MessageBox::setNextAnswer(QMessageBox::Ok);
        // Valider shows one error box, and the form stays open.
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("btnValidate")), Qt::LeftButton);
        QVERIFY(form.isVisible());
        QCOMPARE(sv::shared::MessageBox::shown().size(), 1);
        QCOMPARE(sv::shared::MessageBox::shown().first().kind, sv::shared::MessageBox::Kind::Error);
        // Escape, yes: the same.
        sv::shared::MessageBox::setNextAnswer(QMessageBox::Yes);
        sv::shared::MessageBox::setNextAnswer(QMessageBox::Ok);
        // Escape asks the keep question, answered Yes; the save then fails with an error. That
        // makes two more boxes, three in all, and the form stays open.
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        QCOMPARE(sv::shared::MessageBox::shown().size(), 3);
        // Annuler still leaves.
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
        // Annuler leaves without saving, so nothing stops it.
        QVERIFY(!form.isVisible());
    }

    // "Enregistrer" of the restore report: the text lands whole under the chosen name (".txt"
    // added to a bare name, an earlier file replaced); a place it cannot be written to is told in
    // a box instead of passing for saved.
    void reportSavedOrFailureTold()
    {
        TRestoreResult result;
        result.restored = 2;
        result.success = true;
        // A successful report for two restored files.
        TRestoreReportForm form(result);
        const QString bare = m_dir->filePath(QStringLiteral("bilan"));
        // A 4096-byte file already has the final name; matching the report text exactly proves it
        // was replaced whole, with no old bytes left.
        writeFile(bare + QStringLiteral(".txt"), QByteArray(4096, 'x'));
        QString asked = bare;
        // askSavePath replaces the file dialog and returns whatever asked holds at the moment of
        // the click.
        form.askSavePath = [&asked](QWidget *) { return asked; };
        sv::shared::MessageBox::clearShown();
        QTest::mouseClick(form.saveButton(), Qt::LeftButton);
        QCOMPARE(QString::fromUtf8(sv::test::readFile(bare + QStringLiteral(".txt"))), form.memoText());
        QVERIFY(sv::shared::MessageBox::shown().isEmpty());

        // A folder stands where the file would go.
        asked = m_dir->filePath(QStringLiteral("dossier.txt"));
        // A folder now has the chosen name: one error box naming the path appears, and the folder
        // is left as it was.
        QVERIFY(QDir().mkpath(asked));
        sv::shared::MessageBox::setNextAnswer(QMessageBox::Ok);
        QTest::mouseClick(form.saveButton(), Qt::LeftButton);
        QCOMPARE(sv::shared::MessageBox::shown().size(), 1);
        QCOMPARE(sv::shared::MessageBox::shown().first().kind, sv::shared::MessageBox::Kind::Error);
        QVERIFY2(sv::shared::MessageBox::shown().first().text.contains(asked),
                 qPrintable(sv::shared::MessageBox::shown().first().text));
        QVERIFY(QFileInfo(asked).isDir());
    }

    void selectionTypeAndIconColumnsFollowTheSettings()
    {
        // a.txt is removed and Z.txt written, so Z.txt is on disk, b.qqzz has an unknown extension
        // and is absent, and a.txt is absent.
        QFile::remove(m_src + QStringLiteral("/a.txt"));
        writeFile(m_src + QStringLiteral("/Z.txt"), "z");
        const QString listing = m_dir->filePath(QStringLiteral("l.RL4"));
        const QStringList lines = {MakeListingLine(m_src, m_src + QStringLiteral("/Z.txt")),
                                   MakeListingLine(m_src, m_src + QStringLiteral("/b.qqzz")),
                                   MakeListingLine(m_src, m_src + QStringLiteral("/a.txt"))};
        QVERIFY(RestoreListing::writeLines(listing, lines));
        const QString selection = m_dir->filePath(QStringLiteral("l.cache"));
        using namespace sv::shared;
        // With both loads off, column 2 stays empty and no row has an icon.
        QVERIFY(writeSetting(Setting::RstLoadIcons, false));
        QVERIFY(writeSetting(Setting::RstLoadDescription, false));
        {
            TRestoreSelectForm form(listing, selection);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            auto *list = form.findChild<QTreeView *>(QStringLiteral("lvFiles"));
            QVERIFY(list);
            QCOMPARE(cellText(list, 0, 2), QString());
            QVERIFY(!hasIcon(list, 0));
            // Without descriptions the type column does not sort; the others sort
            // without case.
            QHeaderView *header = list->header();
            // Clicks 5 pixels inside a section's left edge, as a user sorting by that column
            // would.
            const auto clickHeader = [header](int section) {
                QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                  QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
            };
            // Clicking the type header leaves Z.txt first, because that column does not sort while
            // descriptions are off.
            clickHeader(2);
            QCOMPARE(cellText(list, 0, 1), QStringLiteral("Z.txt"));
            // Sorting by name ignores case, so a.txt comes before Z.txt; an ordinal comparison
            // would put Z.txt first.
            clickHeader(1);
            QCOMPARE(cellText(list, 0, 1), QStringLiteral("a.txt"));
            QCOMPARE(cellText(list, 2, 1), QStringLiteral("Z.txt"));
            // Ticking both boxes loads the columns; closing stores the choices.
            form.findChild<QCheckBox *>(QStringLiteral("cbLoadIcons"))->setChecked(true);
            form.findChild<QCheckBox *>(QStringLiteral("cbLoadDescriptions"))->setChecked(true);
            // Annuler still stores both load choices, as the readSetting checks after the block
            // show.
            QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
        }
        QVERIFY(readSetting(Setting::RstLoadIcons));
        QVERIFY(readSetting(Setting::RstLoadDescription));
        // A new form reads the settings back with both boxes ticked.
        TRestoreSelectForm form(listing, selection);
        QVERIFY(form.findChild<QCheckBox *>(QStringLiteral("cbLoadIcons"))->isChecked());
        QVERIFY(form.findChild<QCheckBox *>(QStringLiteral("cbLoadDescriptions"))->isChecked());
        auto *list = form.findChild<QTreeView *>(QStringLiteral("lvFiles"));
        // Row indices follow listing order, since this form is not sorted.
        const int present = 0, unknown = 1, missing = 2;
        // The present .txt gets a real type, the missing a.txt shares it through its extension,
        // and b.qqzz gets the form's unknown-type text.
        QVERIFY(!cellText(list, present, 2).isEmpty());
        QVERIFY(cellText(list, present, 2) != QStringLiteral("Type inconnu"));
        QCOMPARE(cellText(list, missing, 2), cellText(list, present, 2));
        QCOMPARE(cellText(list, unknown, 2), QStringLiteral("Type inconnu"));
        // Icons only for the source files still on disk.
        QVERIFY(hasIcon(list, present));
        QVERIFY(!hasIcon(list, unknown));
        QVERIFY(!hasIcon(list, missing));
        form.findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    }

    void specialSelection_data()
    {
        // before is the radio for what happens to the ticks first, match the radio for what the
        // mask does, mask the pattern, fullPaths whether the mask is tried on whole paths, and
        // ticked the expected ticks as one digit per listing line.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("match");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("fullPaths");
        QTest::addColumn<QString>("ticked");
        // Start: every line ticked but the first one.
        QTest::newRow("tick matching, keep") << "rbKeepTicks"
                                             << "rbTickMatching"
                                             << "TXT" << false << "11111";
        // Unticking everything and then ticking ".txt" ticks Rapport.TXT and Projets/y/notes.txt,
        // matched without case, giving 10010.
        QTest::newRow("untick all then tick") << "rbUntickAll"
                                              << "rbTickMatching"
                                              << ".txt" << false << "10010";
        // "r?ppo" matches only Rapport, so ticking all and then unticking the matches gives 01111.
        QTest::newRow("untick matching") << "rbTickAll"
                                         << "rbUntickMatching"
                                         << "r?ppo" << false << "01111";
        // Tried on names only, "projets" matches no file name, so nothing ends up ticked.
        QTest::newRow("name only") << "rbUntickAll"
                                   << "rbTickMatching"
                                   << "projets" << false << "00000";
        QTest::newRow("full paths") << "rbUntickAll"
                                    << "rbTickMatching"
                                    << "projets/*/" << true << "00110";
    }

    void specialSelection()
    {
        QFETCH(QString, before);
        QFETCH(QString, match);
        QFETCH(QString, mask);
        QFETCH(bool, fullPaths);
        QFETCH(QString, ticked);
        const QString listing = m_dir->filePath(QStringLiteral("l.RL4"));
        const QStringList names = {QStringLiteral("Rapport.TXT"), QStringLiteral("photo.jpg"),
                                   QStringLiteral("Projets/x/plan.pdf"),
                                   QStringLiteral("Projets/y/notes.txt"), QStringLiteral("budget.ods")};
        QStringList lines;
        for (const QString &name : names)
            lines << MakeListingLine(m_src, m_src + QLatin1Char('/') + name);
        QVERIFY(RestoreListing::writeLines(listing, lines));
        const QString selection = m_dir->filePath(QStringLiteral("l.cache"));
        // The saved selection is every line but the first, so the form starts at 01111; in the
        // first row, ticking "TXT" while keeping the ticks gives 11111.
        QVERIFY(RestoreListing::writeLines(selection, lines.mid(1)));
        TRestoreSelectForm form(listing, selection);
        bool seen = false;
        // Runs inside the special window's modal loop: it sets both radios, the mask and the check
        // box, then clicks Execute.
        QTimer::singleShot(0, &form, [&] {
            auto *special = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!special || special->objectName() != QStringLiteral("TSpecialSelectForm"))
                return;
            // seen becomes true only if the special window opened with the expected title.
            seen = special->windowTitle() == QStringLiteral("Sélection spéciale");
            special->findChild<QRadioButton *>(before)->setChecked(true);
            special->findChild<QRadioButton *>(match)->setChecked(true);
            special->findChild<QLineEdit *>(QStringLiteral("edMask"))->setText(mask);
            special->findChild<QCheckBox *>(QStringLiteral("cbFullPaths"))->setChecked(fullPaths);
            QTest::mouseClick(special->findChild<QPushButton *>(QStringLiteral("btnExecute")),
                              Qt::LeftButton);
        });
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("btnSpecial")), Qt::LeftButton);
        QVERIFY(seen);
        auto *list = form.findChild<QTreeView *>(QStringLiteral("lvFiles"));
        QString result;
        // Reads the ticks row by row in the unsorted order, one digit per listing line.
        for (int i = 0; i < list->model()->rowCount(); ++i)
            result += isTicked(list, i) ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(result, ticked);
    }

    void decryptFolderTree()
    {
        const QString root = m_dir->filePath(QStringLiteral("chiffre"));
        // Three files at depths 0, 1 and 2, each encrypted with the same password and holding its
        // own file name.
        const QStringList files = {root + QStringLiteral("/un.txt"), root + QStringLiteral("/a/deux.txt"),
                                   root + QStringLiteral("/a/b/trois.txt")};
        for (const QString &f : files)
            writeFile(f, CryptBytes(QFileInfo(f).fileName().toUtf8(), QStringLiteral("clé"), true));
        // The deepest file is made read-only for its owner; decryption must still rewrite it and
        // clear the read-only mode.
        QVERIFY(QFile::setPermissions(files.last(), QFileDevice::ReadOwner));

        TDecryptForm form;
        form.password()->setText(QStringLiteral("clé"));
        form.confirmation()->setText(QStringLiteral("clé"));
        // Folder mode with the root added decrypts the whole tree; OK is queued for the closing
        // message.
        form.folderMode()->setChecked(true);
        form.addFolder(root);
        sv::shared::MessageBox::clearShown();
        sv::shared::MessageBox::setNextAnswer(QMessageBox::Ok);
        QTest::mouseClick(form.decryptButton(), Qt::LeftButton);
        // Each file holds its plain name again.
        for (const QString &f : files)
            QCOMPARE(readFileOrMissing(f), QFileInfo(f).fileName().toUtf8());
        QVERIFY(!FileAttributes::isReadOnly(FileAttributes::stat(files.last()).mode));
        QCOMPARE(sv::shared::MessageBox::shown().last().text, QStringLiteral("Le décryptage est terminé."));
    }

    // Enter in the confirmation field, as a person ends typing, validates the window.
    void decryptEnterValidates()
    {
        TDecryptForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The decrypt button is the default button, so Return in the confirmation field triggers
        // it; "a" and "b" differ, so the one box shown is the mismatch message.
        QVERIFY(form.decryptButton()->isDefault());
        QTest::keyClicks(form.password(), QStringLiteral("a"));
        QTest::keyClicks(form.confirmation(), QStringLiteral("b"));
        sv::shared::MessageBox::clearShown();
        sv::shared::MessageBox::setNextAnswer(QMessageBox::Ok);
        QTest::keyClick(form.confirmation(), Qt::Key_Return);
        QCOMPARE(sv::shared::MessageBox::shown().size(), 1);
        QCOMPARE(sv::shared::MessageBox::shown().last().text,
                 QStringLiteral("Les mots de passe ne concordent pas. Veuillez recommencer."));
    }

    void decryptRefusesDifferentPasswords()
    {
        TDecryptForm form;
        form.password()->setText(QStringLiteral("a"));
        // "a" and "A" differ only in case and are still refused, so the password comparison is
        // case-sensitive.
        form.confirmation()->setText(QStringLiteral("A"));
        sv::shared::MessageBox::clearShown();
        sv::shared::MessageBox::setNextAnswer(QMessageBox::Ok);
        QTest::mouseClick(form.decryptButton(), Qt::LeftButton);
        QCOMPARE(sv::shared::MessageBox::shown().last().text,
                 QStringLiteral("Les mots de passe ne concordent pas. Veuillez recommencer."));
    }
};

// QTEST_MAIN builds the QApplication the widgets need and runs the private slots; the .moc include
// supplies the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(TestRestoreForms)
#include "TestRestoreForms.moc"
