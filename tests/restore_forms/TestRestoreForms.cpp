#include "engine/core/FileAttributes.h"
#include "engine/restore/RestoreInfo.h"
#include "engine/restore/forms/DecryptForm.h"
#include "engine/restore/forms/RestoreWizard.h"
#include "engine/storage/Crypt.h"
#include "platform/IniFile.h"
#include "shared/FastReg.h"
#include "shared/JobFile.h"
#include "shared/widgets/MessageBox.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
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

class QuietRestoreUi : public RestoreUi
{
public:
    MsgAnswer messageBox(const QString &, MsgIcon, MsgButtons) override { return MsgAnswer::Yes; }
    void trayMessage(const QString &) override {}
    void finalPause() override {}
    void showWait(int) override {}
    void hideWait() override {}
};

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestRestoreForms : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *m_dir = nullptr;
    QString m_src;
    QString m_job;

    // A version as a run leaves it: backup tree, RG4 and RL4.
    void makeVersion(const QString &folder, const QByteArray &content)
    {
        writeFile(folder + QStringLiteral("/Mes Docs/a.txt"), content);
        sv::platform::IniFile ini(folder + QStringLiteral("/Docs.RG4"));
        ini.writeString(kRestoreSection, QStringLiteral("Destination"), folder);
        ini.writeString(kRestoreSection, QStringLiteral("Sources"), m_src);
        ini.writeString(kRestoreSection, QStringLiteral("ListFile"), folder + QStringLiteral("/Docs.RL4"));
        QVERIFY(ini.save());
        QVERIFY(RestoreListing::writeLines(folder + QStringLiteral("/Docs.RL4"),
                                           {MakeListingLine(m_src, m_src + QStringLiteral("/a.txt"))}));
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    void init()
    {
        m_dir = new QTemporaryDir;
        m_src = m_dir->filePath(QStringLiteral("data/Mes Docs"));
        m_job = m_dir->filePath(QStringLiteral("Docs.sv4"));
        sv::platform::IniFile ini(m_job);
        ini.writeString(QStringLiteral("Copy"), QStringLiteral("Source"), m_src);
        ini.writeString(QStringLiteral("Copy"), QStringLiteral("Destination"),
                        m_dir->filePath(QStringLiteral("v/%SV_DATE%")));
        ini.writeBool(QStringLiteral("RstOpt"), QStringLiteral("Use"), true);
        QVERIFY(ini.save());
        const QDateTime t0(QDate(2024, 3, 1), QTime(10, 0, 0));
        for (int i = 1; i <= 3; ++i) {
            const QString folder = m_dir->filePath(QStringLiteral("v/%1").arg(i));
            makeVersion(folder, QByteArray("version ") + QByteArray::number(i));
            QVERIFY(sv::shared::JobFile::addCopyListEntry(m_job, t0.addDays(i), folder));
        }
        sv::shared::MessageBox::clearNextAnswers();
    }

    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    void wizardRestoresTheLastVersionAndRemembersChoices()
    {
        const QString elsewhere = m_dir->filePath(QStringLiteral("ailleurs"));
        TRestoreResult seen;
        {
            TRestoreWin wizard;
            wizard.makeRestoreUi = [] { return std::make_unique<QuietRestoreUi>(); };
            wizard.showReport = [&seen](const TRestoreResult &r) {
                seen = r;
                return false;
            };
            wizard.open(m_job);
            QCOMPARE(wizard.page(), 0);
            QCOMPARE(wizard.versions()->count(), 3);
            QCOMPARE(wizard.versions()->currentRow(), 2);
            QVERIFY(!wizard.previousButton()->isEnabled());
            QVERIFY(wizard.next());
            QCOMPARE(wizard.page(), 1);
            QCOMPARE(wizard.folders()->topLevelItemCount(), 1);
            QCOMPARE(wizard.folders()->topLevelItem(0)->text(0), m_src);
            wizard.setTarget(0, elsewhere);
            QVERIFY(wizard.next());
            QCOMPARE(wizard.page(), 2);
            QCOMPARE(wizard.nextButton()->text(), QStringLiteral("Restaurer"));
            wizard.modeButton(2)->setChecked(true);
            QVERIFY(wizard.next());
            QCOMPARE(seen.restored, 1);
            QCOMPARE(readFile(elsewhere + QStringLiteral("/a.txt")), QByteArray("version 3"));
            QCOMPARE(wizard.page(), 2);
            wizard.reject();
        }
        QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("v/3/Docs.svp"))));
        {
            TRestoreWin wizard;
            wizard.open(m_job);
            QVERIFY(wizard.next());
            QVERIFY(wizard.next());
            QVERIFY(wizard.modeButton(2)->isChecked());
        }
    }

    void deleteKeyRemovesTheSelectedVersion()
    {
        TRestoreWin wizard;
        wizard.open(m_job);
        auto *list = wizard.findChild<QListWidget *>(QStringLiteral("lbVersions"));
        QVERIFY(list);
        QCOMPARE(list->count(), 3);
        // Another key leaves the versions alone.
        QTest::keyClick(list, Qt::Key_Backspace);
        QCOMPARE(list->count(), 3);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->count(), 2);
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("v/3/Docs.RG4"))));
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("v/3/Docs.RL4"))));
        QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("v/2/Docs.RG4"))));
        QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("v/1/Docs.RG4"))));
    }

    void oneVersionOpensOnFolders()
    {
        TRestoreWin wizard;
        wizard.open(m_dir->filePath(QStringLiteral("v/2/Docs.RG4")));
        QCOMPARE(wizard.page(), 1);
        QVERIFY(!wizard.previousButton()->isEnabled());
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
        QCOMPARE(form.list()->topLevelItem(0)->text(1), QStringLiteral("a.txt"));
        form.list()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        QVERIFY(form.save());
        QCOMPARE(RestoreListing::readLines(selection), QStringList({lines.at(0), lines.at(2)}));
        // Reopened, the saved ticks come back.
        TRestoreSelectForm again(listing, selection);
        int ticked = 0;
        for (int i = 0; i < again.list()->topLevelItemCount(); ++i)
            ticked += again.list()->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
        QCOMPARE(ticked, 2);
    }

    void selectionTypeAndIconColumnsFollowTheSettings()
    {
        QFile::remove(m_src + QStringLiteral("/a.txt"));
        writeFile(m_src + QStringLiteral("/Z.txt"), "z");
        const QString listing = m_dir->filePath(QStringLiteral("l.RL4"));
        const QStringList lines = {MakeListingLine(m_src, m_src + QStringLiteral("/Z.txt")),
                                   MakeListingLine(m_src, m_src + QStringLiteral("/b.qqzz")),
                                   MakeListingLine(m_src, m_src + QStringLiteral("/a.txt"))};
        QVERIFY(RestoreListing::writeLines(listing, lines));
        const QString selection = m_dir->filePath(QStringLiteral("l.cache"));
        using namespace sv::shared;
        QVERIFY(writeSetting(Setting::RstLoadIcons, false));
        QVERIFY(writeSetting(Setting::RstLoadDescription, false));
        {
            TRestoreSelectForm form(listing, selection);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            auto *list = form.findChild<QTreeWidget *>(QStringLiteral("lvFiles"));
            QVERIFY(list);
            QCOMPARE(list->topLevelItem(0)->text(2), QString());
            QVERIFY(list->topLevelItem(0)->icon(0).isNull());
            // Without descriptions the type column does not sort; the others sort
            // without case.
            QHeaderView *header = list->header();
            const auto clickHeader = [header](int section) {
                QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                  QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
            };
            clickHeader(2);
            QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("Z.txt"));
            clickHeader(1);
            QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("a.txt"));
            QCOMPARE(list->topLevelItem(2)->text(1), QStringLiteral("Z.txt"));
            // Ticking both boxes loads the columns; closing stores the choices.
            form.findChild<QCheckBox *>(QStringLiteral("cbLoadIcons"))->setChecked(true);
            form.findChild<QCheckBox *>(QStringLiteral("cbLoadDescriptions"))->setChecked(true);
            QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
        }
        QVERIFY(readSetting(Setting::RstLoadIcons));
        QVERIFY(readSetting(Setting::RstLoadDescription));
        TRestoreSelectForm form(listing, selection);
        QVERIFY(form.findChild<QCheckBox *>(QStringLiteral("cbLoadIcons"))->isChecked());
        QVERIFY(form.findChild<QCheckBox *>(QStringLiteral("cbLoadDescriptions"))->isChecked());
        auto *list = form.findChild<QTreeWidget *>(QStringLiteral("lvFiles"));
        QTreeWidgetItem *present = list->topLevelItem(0);
        QTreeWidgetItem *unknown = list->topLevelItem(1);
        QTreeWidgetItem *missing = list->topLevelItem(2);
        QVERIFY(!present->text(2).isEmpty());
        QVERIFY(present->text(2) != QStringLiteral("Type inconnu"));
        QCOMPARE(missing->text(2), present->text(2));
        QCOMPARE(unknown->text(2), QStringLiteral("Type inconnu"));
        // Icons only for the source files still on disk.
        QVERIFY(!present->icon(0).isNull());
        QVERIFY(unknown->icon(0).isNull());
        QVERIFY(missing->icon(0).isNull());
        form.reject();
    }

    void specialSelection_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("match");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("fullPaths");
        QTest::addColumn<QString>("ticked");
        // Start: every line ticked but the first one.
        QTest::newRow("tick matching, keep") << "rbKeepTicks"
                                             << "rbTickMatching"
                                             << "TXT" << false << "11111";
        QTest::newRow("untick all then tick") << "rbUntickAll"
                                              << "rbTickMatching"
                                              << ".txt" << false << "10010";
        QTest::newRow("untick matching") << "rbTickAll"
                                         << "rbUntickMatching"
                                         << "r?ppo" << false << "01111";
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
        QVERIFY(RestoreListing::writeLines(selection, lines.mid(1)));
        TRestoreSelectForm form(listing, selection);
        bool seen = false;
        QTimer::singleShot(0, &form, [&] {
            auto *special = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!special || special->objectName() != QStringLiteral("TSpecialSelectForm"))
                return;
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
        auto *list = form.findChild<QTreeWidget *>(QStringLiteral("lvFiles"));
        QString result;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            result +=
                list->topLevelItem(i)->checkState(0) == Qt::Checked ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(result, ticked);
    }

    void decryptFolderTree()
    {
        const QString root = m_dir->filePath(QStringLiteral("chiffre"));
        const QStringList files = {root + QStringLiteral("/un.txt"), root + QStringLiteral("/a/deux.txt"),
                                   root + QStringLiteral("/a/b/trois.txt")};
        for (const QString &f : files)
            writeFile(f, CryptBytes(QFileInfo(f).fileName().toUtf8(), QStringLiteral("clé"), true));
        QVERIFY(QFile::setPermissions(files.last(), QFileDevice::ReadOwner));

        TDecryptForm form;
        form.password()->setText(QStringLiteral("clé"));
        form.confirmation()->setText(QStringLiteral("clé"));
        form.folderMode()->setChecked(true);
        form.addFolder(root);
        sv::shared::MessageBox::clearShown();
        sv::shared::MessageBox::setNextAnswer(QMessageBox::Ok);
        QTest::mouseClick(form.decryptButton(), Qt::LeftButton);
        for (const QString &f : files)
            QCOMPARE(readFile(f), QFileInfo(f).fileName().toUtf8());
        QVERIFY(!FileAttributes::isReadOnly(FileAttributes::stat(files.last()).mode));
        QCOMPARE(sv::shared::MessageBox::shown().last().text, QStringLiteral("Le décryptage est terminé."));
    }

    void decryptRefusesDifferentPasswords()
    {
        TDecryptForm form;
        form.password()->setText(QStringLiteral("a"));
        form.confirmation()->setText(QStringLiteral("A"));
        sv::shared::MessageBox::clearShown();
        sv::shared::MessageBox::setNextAnswer(QMessageBox::Ok);
        QTest::mouseClick(form.decryptButton(), Qt::LeftButton);
        QCOMPARE(sv::shared::MessageBox::shown().last().text,
                 QStringLiteral("Les mots de passe ne concordent pas. Veuillez recommencer."));
    }
};

QTEST_MAIN(TestRestoreForms)
#include "TestRestoreForms.moc"
