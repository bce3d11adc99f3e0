// The editor's folder choosers and the dynamic destination dialog, driven offscreen over real
// folders in a temporary tree, and a real engine for the preview.

#include "TestFiles.h"
#include "editor/forms/DynamicDestinationForm.h"
#include "editor/forms/FolderTreeModel.h"
#include "editor/forms/SourceChooserForm.h"
#include "editor/forms/TargetChooserForm.h"
#include "engine/core/FileAttributes.h"
#include "platform/DriveLetters.h"
#include "platform/FileNames.h"
#include "shared/FastReg.h"
#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <sys/stat.h>
#include <unistd.h>

using namespace sv;
using editor::forms::DynamicDestinationForm;
using editor::forms::FolderRoot;
using editor::forms::FolderTreeModel;
using editor::forms::SourceChooserForm;
using editor::forms::TargetChooserForm;
using shared::MessageBox;
using sv::test::writeFile;

namespace {

// Looks a child up by object name at any depth below `parent`. On a miss it logs the missing name
// and returns null, so a crash in a test points back to a renamed or absent widget.
template <class T> T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

// QDir::mkpath makes every missing level, so "A/sub" yields both "A" and "A/sub". A failure
// message carries the relative path that could not be made.
void makeFolders(const QString &base, const QStringList &relative)
{
    for (const QString &r : relative)
        QVERIFY2(QDir().mkpath(base + QLatin1Char('/') + r), qPrintable(r));
}

// The next folder text box that opens is answered: with the text, or cancelled when `text` is
// null.
void answerNextInput(const QString &text)
{
    // Polling is needed because the input box is modal. The click that opens it blocks in the
    // box's own event loop until it closes, and only a timer firing inside that loop can reach the
    // box.
    auto *timer = new QTimer;
    timer->setInterval(10);
    // The timer is the connection's context, so the slot goes away with it once deleteLater has
    // run.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text] {
        auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        // Any other modal widget, such as a message box shown first, is passed over and the timer
        // keeps polling. The answer can therefore be armed before a click that asks something else
        // before the folder box appears.
        if (!box || box->objectName() != QLatin1String("folderInput"))
            return;
        // Stopped before answering so the box is handled once. The timer is deleted later, not
        // here, because this slot is running inside its own timeout.
        timer->stop();
        timer->deleteLater();
        // Only a null QString cancels. QStringLiteral("") is empty but not null, so it is typed in
        // and accepted as a blank answer.
        if (text.isNull()) {
            box->reject();
        } else {
            box->setTextValue(text);
            box->accept();
        }
    });
    timer->start();
}

// Opens a folder as a click on its arrow does; the view reads it once its layout is done.
void openFolder(QTreeView *tree, const QModelIndex &index)
{
    // The expand asks the model to read the folder. Processing events lets that read finish, so
    // rowCount on the index reports its children as soon as this returns.
    tree->expand(index);
    QCoreApplication::processEvents();
}

// The index of a folder in the tree, each folder on the way opened as the user would.
QModelIndex openTo(QTreeView *tree, const QString &rootPath, const QString &relative)
{
    // Starts at the first root and switches to the root whose path equals `rootPath`. When no root
    // matches, it stays on row 0.
    auto *model = qobject_cast<FolderTreeModel *>(tree->model());
    QModelIndex at = model->index(0, 0);
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->pathOf(model->index(row, 0)) == rootPath)
            at = model->index(row, 0);
    }
    // The path is built one part at a time: "Sauvegardes/2024" looks up ROOT/Sauvegardes, then
    // ROOT/Sauvegardes/2024. Each parent is opened first, because its children do not exist in the
    // model until it has been read.
    QString path = rootPath;
    // An empty `relative` skips the loop and returns the root itself unopened, which is why
    // callers open the home themselves afterwards.
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        openFolder(tree, at);
        path += QLatin1Char('/') + part;
        at = model->childByPath(at, path);
        // An unknown part stops the walk with an invalid index that the caller checks, instead of
        // walking on from nothing.
        if (!at.isValid())
            return at;
    }
    return at;
}

// Reads the display text of the direct children in row order. It does not open `parent`, so the
// caller must have opened it.
QStringList shownNames(FolderTreeModel *model, const QModelIndex &parent)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row)
        names << model->index(row, 0, parent).data().toString();
    return names;
}

} // namespace

// Each slot runs against its own fresh home folder under one temporary directory. The choosers are
// given that folder as their only root, so the tree never shows the machine's real folders.
class TestEditorChoosers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Changes before every test function and every data row (see init); always an existing, empty
    // folder.
    QString m_root;

    // The label is the one systemRoots gives the home under the French locale.
    QList<FolderRoot> roots() const { return {{m_root, QStringLiteral("Dossier personnel")}}; }

private slots:
    void initTestCase()
    {
        // Set as the default before any form is built, so every caption, prompt and message
        // compared below is the French text.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        // A static counter gives home1, home2, … across all tests and data rows. Folders made for
        // one row are never seen by the next, and QTemporaryDir removes the whole tree at the end.
        static int n = 0;
        m_root = m_dir.filePath(QStringLiteral("home%1").arg(++n));
        QVERIFY(QDir().mkpath(m_root));
        // The queued answers and the record of shown boxes are emptied, so each test's counts of
        // MessageBox calls start from zero.
        MessageBox::clearNextAnswers();
        MessageBox::clearShown();
    }

    // Opening a folder reads that folder and nothing below it: a home with ten thousand
    // folders opens with one listing, and a sub-folder is read when it is opened in turn.
    void openingReadsOneLevel()
    {
        // 10 folders of 1000 sub-folders each make the ten thousand folders the test is about. A
        // listing that read more than one level would be seen in the signal count.
        for (int i = 0; i < 10; ++i) {
            const QString folder = m_root + QStringLiteral("/dossier%1").arg(i);
            QVERIFY(QDir().mkpath(folder));
            // ::mkdir makes one level only; its parent was just made by mkpath, and each call must
            // return 0.
            for (int j = 0; j < 1000; ++j)
                QVERIFY(::mkdir(QFile::encodeName(folder + QStringLiteral("/sous%1").arg(j)).constData(),
                                0700) == 0);
        }
        // A plain file at the top must not be listed: the home shows exactly 10 rows below.
        writeFile(m_root + QStringLiteral("/fichier.txt"), "not a folder");

        SourceChooserForm form(roots(), nullptr);
        // Each emission carries the path of the folder just read, so its count is the number of
        // listings.
        QSignalSpy listed(form.model(), &FolderTreeModel::folderListed);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTreeView *tree = form.tree();
        FolderTreeModel *model = form.model();
        QCOMPARE(listed.count(), 0); // the roots show without being read

        const QModelIndex home = model->index(0, 0);
        // The model answers hasChildren for the root before anything has been listed.
        QVERIFY(model->hasChildren(home));
        tree->expand(home);
        QCoreApplication::processEvents();
        // A single listing of the home alone, although ten thousand folders lie below it.
        QCOMPARE(listed.count(), 1);
        QCOMPARE(listed.at(0).at(0).toString(), m_root);
        // Folders only, in natural order; none of them read.
        QCOMPARE(model->rowCount(home), 10);
        QCOMPARE(model->index(0, 0, home).data().toString(), QStringLiteral("dossier0"));
        QCOMPARE(model->index(9, 0, home).data().toString(), QStringLiteral("dossier9"));
        for (int row = 0; row < 10; ++row) {
            // Each child folder is still unread, yet already claims children so the view draws an
            // arrow for it.
            QVERIFY(!model->isLoaded(model->index(row, 0, home)));
            QVERIFY(model->hasChildren(model->index(row, 0, home)));
        }

        const QModelIndex third = model->index(3, 0, home);
        tree->expand(third);
        QCoreApplication::processEvents();
        QCOMPARE(listed.count(), 2);
        QCOMPARE(listed.at(1).at(0).toString(), m_root + QStringLiteral("/dossier3"));
        QCOMPARE(model->rowCount(third), 1000);
        // These two lines prove natural order. In plain text order "sous10" would come right after
        // "sous1" and sort ahead of "sous2", while here "sous2" is row 2 and "sous10" is row 10.
        QCOMPARE(model->index(2, 0, third).data().toString(), QStringLiteral("sous2"));
        QCOMPARE(model->index(10, 0, third).data().toString(), QStringLiteral("sous10"));
    }

    // Hidden folders are shown only on request, and a checked hidden folder that is hidden
    // again is not chosen.
    void hiddenFoldersOnRequest()
    {
        // ".config" is hidden with both a visible child "sub" and a hidden one ".secret". ".cache"
        // is a second hidden folder, next to the visible "Documents" and "zeta".
        makeFolders(m_root,
                    {QStringLiteral(".cache"), QStringLiteral("Documents"), QStringLiteral(".config/sub"),
                     QStringLiteral(".config/.secret"), QStringLiteral("zeta")});
        SourceChooserForm form(roots(), nullptr);
        form.show();
        FolderTreeModel *model = form.model();
        // An empty relative path gives the home index without opening it, so it is opened on the
        // next line.
        const QModelIndex home = openTo(form.tree(), m_root, QString());
        openFolder(form.tree(), home);
        // Folders whose names start with a dot are left out while the box is unchecked.
        QCOMPARE(shownNames(model, home), (QStringList{QStringLiteral("Documents"), QStringLiteral("zeta")}));

        QCheckBox *showHidden = child<QCheckBox>(&form, "showHidden");
        QCOMPARE(showHidden->text(), QStringLiteral("Afficher les dossiers cachés"));
        showHidden->setChecked(true);
        // Checking the box adds the hidden folders into the already opened home, sorted ahead of
        // "Documents".
        QCOMPARE(shownNames(model, home), (QStringList{QStringLiteral(".cache"), QStringLiteral(".config"),
                                                       QStringLiteral("Documents"), QStringLiteral("zeta")}));
        // Row 1 is ".config" in the list just compared.
        const QModelIndex config = model->index(1, 0, home);
        openFolder(form.tree(), config);
        QCOMPARE(shownNames(model, config), (QStringList{QStringLiteral(".secret"), QStringLiteral("sub")}));
        // Row 1 under ".config" is "sub" (".secret" is row 0), and row 3 under the home is "zeta".
        QVERIFY(model->setData(model->index(1, 0, config), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model->setData(model->index(3, 0, home), Qt::Checked, Qt::CheckStateRole));
        // Both checks are reported by full path in tree order.
        QCOMPARE(model->checkedPaths(),
                 (QStringList{m_root + QStringLiteral("/.config/sub"), m_root + QStringLiteral("/zeta")}));

        // Hiding removes the rows of the opened folders the view shows, and no others: the
        // opened hidden ".config" has left the view with its own hidden ".secret".
        QSignalSpy removed(model, &QAbstractItemModel::rowsAboutToBeRemoved);
        // Unchecking removes the hidden rows that are now shown.
        showHidden->setChecked(false);
        // One removal covers both hidden rows, because ".cache" and ".config" sit together at rows
        // 0 to 1 of the home. The first and last rows in the signal are both inclusive.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).value<QModelIndex>(), home);
        QCOMPARE(removed.at(0).at(1).toInt(), 0);
        QCOMPARE(removed.at(0).at(2).toInt(), 1);
        // Top level: still the single home root.
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->rowCount(home), 2);
        // The hidden "sub" is no longer returned, although it stays checked in the model.
        QCOMPARE(model->checkedPaths(), QStringList{m_root + QStringLiteral("/zeta")});
        // Showing hidden folders again brings ".config/sub" back as checked, so the check survived
        // the hiding.
        showHidden->setChecked(true);
        QCOMPARE(model->checkedPaths(),
                 (QStringList{m_root + QStringLiteral("/.config/sub"), m_root + QStringLiteral("/zeta")}));
    }

    // "OK" of the source chooser: what the wizard's list becomes. Folders are named relative to
    // the temporary home; "@" marks the home itself.
    void sourceChooserOk_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("listBefore");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<bool>("singleOnly");
        QTest::addColumn<int>("answer"); // to the one-source warning, 0 when none is expected
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("listAfter");

        // "A/sub" can only be checked after "A" is opened, which exercises openTo on a nested
        // path.
        const QStringList abc{QStringLiteral("A/sub"), QStringLiteral("B"), QStringLiteral("C")};
        QTest::newRow("nothing checked empties the list")
            << abc << QStringList{QStringLiteral("/ailleurs")} << QStringList{} << false << 0 << true
            << QStringList{};
        // "C" is checked before "A/sub", yet the list gains "A/sub" first: checks are appended in
        // tree order, after the entries already listed.
        QTest::newRow("checked folders added in tree order")
            << abc << QStringList{QStringLiteral("/ailleurs")}
            << QStringList{QStringLiteral("C"), QStringLiteral("A/sub")} << false << 0 << true
            << QStringList{QStringLiteral("/ailleurs"), QStringLiteral("@/A/sub"), QStringLiteral("@/C")};
        // One source only and two checks: the warning's Ok keeps "B", the first in tree order, not
        // "C", which was checked first. The list is replaced, not added to.
        QTest::newRow("synchronisation, two checked, OK takes the first")
            << abc << QStringList{} << QStringList{QStringLiteral("C"), QStringLiteral("B")} << true
            << int(QMessageBox::Ok) << true << QStringList{QStringLiteral("@/B")};
        // Cancel on the warning leaves the dialog open and the earlier list unchanged.
        QTest::newRow("synchronisation, two checked, Cancel stays")
            << abc << QStringList{QStringLiteral("/ailleurs")}
            << QStringList{QStringLiteral("C"), QStringLiteral("B")} << true << int(QMessageBox::Cancel)
            << false << QStringList{QStringLiteral("/ailleurs")};
        // A single check needs no warning, even in the one-source mode.
        QTest::newRow("synchronisation, one checked, no question")
            << abc << QStringList{} << QStringList{QStringLiteral("B")} << true << 0 << true
            << QStringList{QStringLiteral("@/B")};
        // "@/B/" names the same folder as the checked "B", so only "C" is added. The listed
        // spelling with its slash is kept.
        QTest::newRow("already listed with a trailing slash")
            << abc << QStringList{QStringLiteral("@/B/")}
            << QStringList{QStringLiteral("B"), QStringLiteral("C")} << false << 0 << true
            << QStringList{QStringLiteral("@/B/"), QStringLiteral("@/C")};
        // "docs" is a link to "Docs": the same folder under another letter case.
        QTest::newRow("same folder in another case not added twice")
            << QStringList{QStringLiteral("Docs"), QStringLiteral("docs->Docs")}
            << QStringList{QStringLiteral("@/docs")} << QStringList{QStringLiteral("Docs")} << false << 0
            << true << QStringList{QStringLiteral("@/docs")};
        // Two real folders whose names differ in case are two sources on Linux.
        QTest::newRow("two folders differing in case both kept")
            << QStringList{QStringLiteral("Photos"), QStringLiteral("photos")}
            << QStringList{QStringLiteral("@/photos")} << QStringList{QStringLiteral("Photos")} << false << 0
            << true << QStringList{QStringLiteral("@/photos"), QStringLiteral("@/Photos")};
    }

    void sourceChooserOk()
    {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, listBefore);
        QFETCH(QStringList, checked);
        QFETCH(bool, singleOnly);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(QStringList, listAfter);

        // An entry "name->target" makes a symbolic link instead of a folder. The target "Docs" is
        // relative, so it resolves inside the home next to the link.
        for (const QString &folder : folders) {
            if (folder.contains(QStringLiteral("->"))) {
                const QString link = m_root + QLatin1Char('/') + folder.section(QStringLiteral("->"), 0, 0);
                // QFile::link takes the target first, then the name of the link to create.
                QVERIFY(QFile::link(folder.section(QStringLiteral("->"), 1), link));
            } else {
                makeFolders(m_root, {folder});
            }
        }
        // Takes the list by value, so the data row's list is left as it was; every "@" becomes the
        // home path.
        auto resolve = [this](QStringList list) {
            for (QString &item : list)
                item.replace(QStringLiteral("@"), m_root);
            return list;
        };

        SourceChooserForm form(roots(), nullptr);
        form.setSingleSourceOnly(singleOnly);
        // One-source mode and the current list are set before the form is shown.
        form.setSourceList(resolve(listBefore));
        form.show();
        // Each checked folder is reached by opening its parents in the tree, as a user would,
        // before it is checked.
        for (const QString &name : checked) {
            const QModelIndex at = openTo(form.tree(), m_root, name);
            QVERIFY2(at.isValid(), qPrintable(name));
            QVERIFY(form.model()->setData(at, Qt::Checked, Qt::CheckStateRole));
        }
        // An answer is queued only when the warning is expected.
        if (answer)
            MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
        QTest::mouseClick(child<QPushButton>(&form, "okButton"), Qt::LeftButton);

        // The queue must be empty afterwards. A warning that never came would leave the answer
        // unused, and any box without a queued answer is checked by the count of shown boxes.
        QCOMPARE(MessageBox::pendingAnswers(), 0);
        if (answer) {
            QCOMPARE(MessageBox::shown().size(), 1);
            QCOMPARE(MessageBox::shown().at(0).kind, MessageBox::Kind::Warning);
            QCOMPARE(
                MessageBox::shown().at(0).text,
                QStringLiteral("Le mode de copie choisi n'autorise qu'un seul répertoire source. \nSouhaitez "
                               "vous prendre uniquement le premier répertoire coché \nde l'arborescence ?"));
        } else {
            QCOMPARE(MessageBox::shown().size(), 0);
        }
        // Accepting hides the dialog, so visibility tells whether "OK" closed it.
        QCOMPARE(form.isVisible(), !closes);
        if (closes)
            QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.sourceList(), resolve(listAfter));
    }

    // "Ajout manuel..." of both choosers: a typed text is taken as typed and closes the dialog;
    // a blank text or a cancelled box leaves everything as it was, the dialog open.
    void manualAdd_data()
    {
        QTest::addColumn<bool>("target");
        QTest::addColumn<QString>("typed"); // null: the box is cancelled
        QTest::addColumn<bool>("closes");

        // The typed path is a Windows-style one for the target chooser and a path with an accent
        // here; neither has to exist.
        QTest::newRow("source, typed path") << false << QStringLiteral("/mnt/partage/Données") << true;
        // Spaces only count as blank.
        QTest::newRow("source, blank") << false << QStringLiteral("   ") << false;
        QTest::newRow("source, cancelled") << false << QString() << false;
        QTest::newRow("target, typed path") << true << QStringLiteral("E:\\Sauvegardes") << true;
        // Empty but not null: the box is accepted with no text rather than cancelled.
        QTest::newRow("target, blank") << true << QStringLiteral("") << false;
        QTest::newRow("target, cancelled") << true << QString() << false;
    }

    void manualAdd()
    {
        QFETCH(bool, target);
        QFETCH(QString, typed);
        QFETCH(bool, closes);

        // Held as a QDialog so both choosers go through the same clicks. The qobject_cast below
        // tells which one was built.
        std::unique_ptr<QDialog> form;
        if (target)
            form = std::make_unique<TargetChooserForm>(roots(), nullptr);
        else
            form = std::make_unique<SourceChooserForm>(roots(), nullptr);
        auto *source = qobject_cast<SourceChooserForm *>(form.get());
        if (source)
            source->setSourceList({QStringLiteral("/existant")});
        form->show();
        QPushButton *manual = child<QPushButton>(form.get(), "manualButton");
        // In the target chooser's caption the "&" marks "m" as the keyboard shortcut letter, so
        // the two captions differ only by it.
        QCOMPARE(manual->text(),
                 target ? QStringLiteral("Ajout &manuel...") : QStringLiteral("Ajout manuel..."));

        QString prompt;
        QString title;
        // A second poller captures the title and prompt of whichever input box becomes modal, then
        // stops. It runs inside the same modal loop as answerNextInput's timer.
        auto *timer = new QTimer(this);
        timer->setInterval(10);
        // Captured by reference so that `prompt` and `title` are filled in here while the click is
        // still blocked.
        connect(timer, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
                prompt = box->labelText();
                title = box->windowTitle();
                timer->stop();
            }
        });
        timer->start();
        // Armed before the click, because the click does not return until the box is closed.
        answerNextInput(typed);
        QTest::mouseClick(manual, Qt::LeftButton);
        // Deleted only after the click has returned, once the capture has happened.
        delete timer;

        // The window title is the same in both choosers; only the prompt inside the box differs.
        QCOMPARE(title, QStringLiteral("Entrez un répertoire :"));
        QCOMPARE(prompt, target ? QStringLiteral("Entrez un répertoire cible :")
                                : QStringLiteral("Entrez un répertoire à sauvegarder :"));
        QCOMPARE(form->isVisible(), !closes);
        if (source) {
            QStringList expected{QStringLiteral("/existant")};
            if (closes)
                expected << typed;
            QCOMPARE(source->sourceList(), expected);
        } else {
            // qobject_cast gave null, so the form is the target chooser.
            auto *chooser = static_cast<TargetChooserForm *>(form.get());
            QCOMPARE(chooser->wasCancelled(), !closes);
            // This result() gives the chosen path as a string, not QDialog's int code: the typed
            // text when accepted, empty otherwise.
            QCOMPARE(chooser->result(), closes ? typed : QString());
        }
    }

    // The target chooser returns the selected folder; "OK" without a selection chooses nothing,
    // so the wizard keeps its target.
    void targetChooserResult()
    {
        // Makes both "Sauvegardes" and "Sauvegardes/2024".
        makeFolders(m_root, {QStringLiteral("Sauvegardes/2024")});
        {
            TargetChooserForm form(roots(), nullptr);
            QCOMPARE(form.windowTitle(), QStringLiteral("Sélection du dossier cible"));
            form.show();
            // The target is taken from the current index, not from check boxes.
            form.tree()->setCurrentIndex(openTo(form.tree(), m_root, QStringLiteral("Sauvegardes/2024")));
            QTest::mouseClick(child<QPushButton>(&form, "okButton"), Qt::LeftButton);
            QVERIFY(!form.wasCancelled());
            QCOMPARE(form.result(), m_root + QStringLiteral("/Sauvegardes/2024"));
        }
        {
            TargetChooserForm form(roots(), nullptr);
            form.show();
            // "OK" with nothing selected still closes the dialog.
            QTest::mouseClick(child<QPushButton>(&form, "okButton"), Qt::LeftButton);
            QVERIFY(!form.isVisible());
            // It reports itself as cancelled, so the wizard keeps its earlier target.
            QVERIFY(form.wasCancelled());
            QCOMPARE(form.result(), QString());
        }
        {
            TargetChooserForm form(roots(), nullptr);
            form.show();
            // Even with a selection, Cancel gives no path.
            form.tree()->setCurrentIndex(openTo(form.tree(), m_root, QStringLiteral("Sauvegardes")));
            QTest::mouseClick(child<QPushButton>(&form, "cancelButton"), Qt::LeftButton);
            QVERIFY(form.wasCancelled());
            QCOMPARE(form.result(), QString());
        }
    }

    // "Créer dossier" makes the folder and its missing parents under the selected folder (the
    // desktop when none is), shows it in the tree selected, and says so; a folder that is there
    // already or cannot be made is refused with its reason.
    void createFolder_data()
    {
        QTest::addColumn<QString>("selected"); // relative to the home; null: nothing selected
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("made"); // relative to the home; empty: nothing made
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");

        // The typed "Photos/2024" has two levels, and both are made under the selected
        // "Sauvegardes". The message names the deepest one with its full path.
        QTest::newRow("under the selection, with parents")
            << QStringLiteral("Sauvegardes") << QStringLiteral("Photos/2024")
            << QStringLiteral("Sauvegardes/Photos/2024") << int(MessageBox::Kind::Information)
            << QStringLiteral("Le dossier \"@/Sauvegardes/Photos/2024\" a été crée.");
        // With no selection the folder goes to HOME/Desktop. HOME is pointed at the temporary home
        // below, so this becomes ROOT/Desktop/Nouveau, and the missing "Desktop" is made too.
        QTest::newRow("nothing selected: on the desktop")
            << QString() << QStringLiteral("Nouveau") << QStringLiteral("Desktop/Nouveau")
            << int(MessageBox::Kind::Information)
            << QStringLiteral("Le dossier \"@/Desktop/Nouveau\" a été crée.");
        // "Sauvegardes/Ancien" is made before every row, so this name is always taken.
        QTest::newRow("already there") << QStringLiteral("Sauvegardes") << QStringLiteral("Ancien")
                                       << QString() << int(MessageBox::Kind::Error)
                                       << QStringLiteral("Le dossier \"@/Sauvegardes/Ancien\" existe déjà.");
        // A file where a parent should be: no folder can be made, not even by root.
        QTest::newRow("a file in the way")
            << QStringLiteral("Sauvegardes") << QStringLiteral("notes.txt/Nouveau") << QString()
            << int(MessageBox::Kind::Error)
            << QStringLiteral("Impossible de créer le dossier \"@/Sauvegardes/notes.txt/Nouveau\" : ");
    }

    void createFolder()
    {
        QFETCH(QString, selected);
        QFETCH(QString, typed);
        QFETCH(QString, made);
        QFETCH(int, kind);
        QFETCH(QString, message);
        // Every row starts from the same layout: "Sauvegardes/Ancien" and a 5-byte file
        // "notes.txt" beside it.
        makeFolders(m_root, {QStringLiteral("Sauvegardes/Ancien")});
        writeFile(m_root + QStringLiteral("/Sauvegardes/notes.txt"), "notes");
        // HOME is saved and pointed at the temporary home, so the desktop fallback lands inside
        // the test tree.
        const QByteArray oldHome = qgetenv("HOME");
        // Set before the form is built and the button is clicked, so the desktop path is read
        // while HOME points at the test tree.
        qputenv("HOME", QFile::encodeName(m_root));

        TargetChooserForm form(roots(), nullptr);
        form.show();
        if (!selected.isNull())
            form.tree()->setCurrentIndex(openTo(form.tree(), m_root, selected));
        // The one message box, information or error, is answered with Ok.
        MessageBox::setNextAnswer(QMessageBox::Ok);
        answerNextInput(typed);
        QTest::mouseClick(child<QPushButton>(&form, "createButton"), Qt::LeftButton);
        // Restored right after the click, before any check can end the test early and leave HOME
        // changed.
        qputenv("HOME", oldHome);

        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(int(MessageBox::shown().at(0).kind), kind);
        QVERIFY2(
            MessageBox::shown().at(0).text.startsWith(QString(message).replace(QStringLiteral("@"), m_root)),
            qPrintable(MessageBox::shown().at(0).text));
        // In every case the dialog stays open after creating or refusing.
        QVERIFY(form.isVisible());
        // The refused rows change nothing on disk: no nested "Ancien" exists, and "notes.txt"
        // still holds its 5 bytes.
        if (made.isEmpty()) {
            QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("/Sauvegardes/Ancien/Ancien")));
            QCOMPARE(QFileInfo(m_root + QStringLiteral("/Sauvegardes/notes.txt")).size(), 5);
            return;
        }
        QVERIFY(QFileInfo(m_root + QLatin1Char('/') + made).isDir());
        if (!selected.isNull()) {
            // The tree shows the new folder, selected: "OK" takes it.
            const QString first =
                m_root + QLatin1Char('/') + selected + QLatin1Char('/') + typed.section('/', 0, 0);
            QCOMPARE(form.model()->pathOf(form.tree()->currentIndex()), first);
            // "OK" then returns that selected new folder as the target.
            QTest::mouseClick(child<QPushButton>(&form, "okButton"), Qt::LeftButton);
            QCOMPARE(form.result(), first);
        }
    }

    // A folder whose name is not UTF-8 shows with its odd byte spelled out, and the path the
    // chooser gives back names that very folder.
    void nonUtf8FolderRoundTrips()
    {
        // The work is done in bytes, because such a name has no exact QString spelling.
        const QByteArray base = QFile::encodeName(m_root);
        // The explicit length keeps exactly these four bytes, the last of which is not valid
        // UTF-8.
        const QByteArray name("caf\xe9", 4);
        QCOMPARE(::mkdir((base + '/' + name).constData(), 0700), 0);
        QCOMPARE(::mkdir((base + '/' + name + "/dans").constData(), 0700), 0);

        SourceChooserForm form(roots(), nullptr);
        form.show();
        const QModelIndex home = openTo(form.tree(), m_root, QString());
        openFolder(form.tree(), home);
        QCOMPARE(form.model()->rowCount(home), 1);
        const QModelIndex odd = form.model()->index(0, 0, home);
        // The byte that is not UTF-8 is shown as a backslash, "x" and two upper-case hex digits.
        QCOMPARE(odd.data().toString(), QStringLiteral("caf\\xE9"));
        openFolder(form.tree(), odd);
        QCOMPARE(form.model()->rowCount(odd), 1);
        // The check goes on "dans", the only child of the oddly named folder.
        QVERIFY(form.model()->setData(form.model()->index(0, 0, odd), Qt::Checked, Qt::CheckStateRole));
        QTest::mouseClick(child<QPushButton>(&form, "okButton"), Qt::LeftButton);
        QCOMPARE(form.sourceList().size(), 1);
        // Encoding the returned path gives back the exact bytes on disk, so the path names the
        // real folder rather than a look-alike.
        QCOMPARE(platform::encodeFileName(form.sourceList().first()), base + '/' + name + "/dans");
        // The engine's own stat finds it too, as a folder.
        QVERIFY(engine::FileAttributes::stat(form.sourceList().first()).isDir);
        // Qt's own removal cannot name such a folder.
        QCOMPARE(::rmdir((base + '/' + name + "/dans").constData()), 0);
        // The child goes first, because rmdir only removes empty folders.
        QCOMPARE(::rmdir((base + '/' + name).constData()), 0);
    }

    // The roots of this machine: home and "/" with its drive letter, a removable volume with the
    // letter the drive table gives it.
    void systemRoots()
    {
        // A folder inside the temporary tree stands for the removable volume.
        const QString media = m_dir.filePath(QStringLiteral("media"));
        makeFolders(media, {QStringLiteral("CLE")});
        // The mount list is made to return nothing, so only the home, "/" and folders named in the
        // drive table can appear as roots.
        platform::setMountSource([] { return QList<platform::MountedVolume>{}; });
        QList<FolderRoot> roots = FolderTreeModel::systemRoots();
        // At least the home and "/"; more may follow.
        QVERIFY(roots.size() >= 2);
        QCOMPARE(roots.at(0).path, QString::fromLocal8Bit(qgetenv("HOME")));
        QVERIFY(roots.at(0).label.startsWith(QStringLiteral("Dossier personnel")));
        QCOMPARE(roots.at(1).path, QStringLiteral("/"));
        // "/" is always given the letter C.
        QCOMPARE(roots.at(1).label, QStringLiteral("Système de fichiers (C:)"));

        // A folder the drive table names is a root with its letter.
        platform::DriveLetters drives;
        // Giving letter K to the folder makes it a root, labelled with that letter at the end.
        QVERIFY(drives.setLetter(QLatin1Char('K'), media + QStringLiteral("/CLE")));
        roots = FolderTreeModel::systemRoots();
        bool found = false;
        for (const FolderRoot &root : roots) {
            if (root.path == media + QStringLiteral("/CLE")) {
                found = true;
                QVERIFY2(root.label.endsWith(QStringLiteral("(K:)")), qPrintable(root.label));
            }
        }
        QVERIFY(found);
        // The letter is taken away again and the mount source reset with an empty function, so
        // later tests do not see this volume.
        QVERIFY(drives.removeLetter(QLatin1Char('K')));
        platform::setMountSource({});
    }

    // The shares gvfs shows are roots wherever its folder is: in its cache folder when the
    // session has no runtime folder.
    void sharesWithoutARuntimeFolder()
    {
        // Saved so it can be put back. The share folder is made under XDG_CACHE_HOME/gvfs, where
        // the roots must find it once there is no runtime folder.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QString share = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME")) +
                              QStringLiteral("/gvfs/smb-share:server=nas,share=photos");
        QVERIFY(QDir().mkpath(share));
        // Without XDG_RUNTIME_DIR, the cache folder is the only place the share can be found.
        qunsetenv("XDG_RUNTIME_DIR");
        platform::setMountSource([] { return QList<platform::MountedVolume>{}; });
        // The roots are read first; the mount source, the environment and the folder are then all
        // restored before any check can end the test.
        const QList<FolderRoot> roots = FolderTreeModel::systemRoots();
        platform::setMountSource({});
        qputenv("XDG_RUNTIME_DIR", runtime);
        QDir(share).removeRecursively();
        QString label;
        for (const FolderRoot &root : roots) {
            if (root.path == share)
                label = root.label;
        }
        // The label starts with the network prefix and contains the share name "photos" from the
        // folder name.
        QVERIFY2(label.startsWith(QStringLiteral("Réseau : ")) && label.contains(QStringLiteral("photos")),
                 qPrintable(label));
    }

    // Every entry of the variable menu inserts its text and one blank in place of the selection.
    void variableMenu_data()
    {
        QTest::addColumn<QString>("submenu");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("inserted");
        const QString advanced = QStringLiteral("Avancés");
        // Entries with an empty submenu sit at the top of the menu. They insert several variables
        // at once; hours and minutes carry the suffixes "h" and "m".
        QTest::newRow("ymd") << QString() << QStringLiteral("Année - Mois - Jour")
                             << QStringLiteral("%SV_YEAR% %SV_MONTH% %SV_DAYDATE% ");
        QTest::newRow("mdh") << QString() << QStringLiteral("Mois - Jour - Heure")
                             << QStringLiteral("%SV_DAYDATE% %SV_MONTH% %SV_HOUR%h ");
        QTest::newRow("dhm") << QString() << QStringLiteral("Jour - Heure - Minutes")
                             << QStringLiteral("%SV_DAYDATE% %SV_MONTH% %SV_HOUR%h %SV_MIN%m ");
        // The entries of the "Avancés" submenu: each caption with the single variable it inserts.
        // Each variable also names its data row.
        const QList<QPair<const char *, const char *>> rows{
            {"Date du jour (00..31)", "%SV_DAYDATE%"},
            {"Jour littéral (lundi..dimanche)", "%SV_DAY%"},
            {"Jours courts (Lun..Dim)", "%SV_SHDAYNAME%"},
            {"Mois numérique (01..12)", "%SV_MONTHNUM%"},
            {"Mois littéral (janvier..décembre)", "%SV_MONTH%"},
            {"Année sur 2 chiffres (00.99)", "%SV_YEAR2%"},
            {"Année sur 4 chiffres (0000..9999)", "%SV_YEAR%"},
            {"Heure 24 (00..23)", "%SV_HOUR%"},
            {"Heure 12 (00..12)", "%SV_HOUR12%"},
            {"Minutes (00..59)", "%SV_MIN%"},
            {"Secondes (00..59)", "%SV_SEC%"},
        };
        // Each advanced entry inserts its variable followed by one blank.
        for (const auto &[caption, text] : rows)
            QTest::newRow(text) << advanced << QString::fromUtf8(caption)
                                << QString::fromUtf8(text) + QLatin1Char(' ');
    }

    void variableMenu()
    {
        QFETCH(QString, submenu);
        QFETCH(QString, caption);
        QFETCH(QString, inserted);

        // Each entry is tried twice: once into an empty field, and once replacing a selection in
        // the middle of a path.
        for (const QString &before : {QString(), QStringLiteral("/save/ANCIEN/x")}) {
            QLineEdit target(QStringLiteral("/x/"));
            DynamicDestinationForm form;
            // The expander returns the text unchanged, so no engine is needed for this test.
            form.setExpander([](const QString &text, QString *) { return text; });
            // A blank text would check the dynamic box and disable the field, as dynamicState
            // shows. So "/tmp/" is set first and the field is cleared afterwards.
            form.setDynamicText(before.isEmpty() ? QStringLiteral("/tmp/") : before);
            form.show();
            auto *destination = child<QLineEdit>(&form, "destination");
            // Cleared here, once the field is enabled, so the insertion lands in an empty field.
            if (before.isEmpty())
                destination->clear();
            else
                destination->setSelection(6, 6); // "ANCIEN"
            QMenu *menu = form.variableMenu();
            // For advanced entries the menu is replaced by the submenu whose action text is
            // "Avancés".
            if (!submenu.isEmpty()) {
                menu = nullptr;
                for (QAction *action : form.variableMenu()->actions()) {
                    if (action->menu() && action->text() == submenu)
                        menu = action->menu();
                }
                QVERIFY(menu);
            }
            QAction *entry = nullptr;
            for (QAction *action : menu->actions()) {
                if (action->text() == caption)
                    entry = action;
            }
            QVERIFY2(entry, qPrintable(caption));
            // Triggering the action is what a click on the entry does.
            entry->trigger();
            // The six selected characters are replaced and the text around them kept. For
            // %SV_SEC%, for example, the result is "/save/%SV_SEC% /x".
            QCOMPARE(destination->text(), before.isEmpty()
                                              ? inserted
                                              : QStringLiteral("/save/") + inserted + QStringLiteral("/x"));
        }
    }

    // The dynamic box as the dialog opens and as it changes, and what the wizard's target field
    // and its "Parcourir" button become; "Annuler" gives the wizard its target back.
    void dynamicState()
    {
        QLineEdit wizardTarget;
        QPushButton browse(QStringLiteral("Parcourir"));
        const QString placeholder = QStringLiteral("Répertoire dynamique choisi par l'utilisateur.");

        // A blank target: the box is checked, "Destination" shows the placeholder.
        {
            DynamicDestinationForm form;
            // Attaching gives the form the wizard's field and button. It enables and disables
            // them, and clears and restores the field's text.
            form.attachWizardTarget(&wizardTarget, &browse);
            form.setDynamicText(QString());
            form.show();
            auto *destination = child<QLineEdit>(&form, "destination");
            QCheckBox *box = child<QCheckBox>(&form, "dynamicBox");
            QVERIFY(box->isChecked());
            QCOMPARE(destination->text(), placeholder);
            // While the box is checked, the destination, both buttons and the preview are all
            // disabled.
            QVERIFY(!destination->isEnabled());
            QVERIFY(!child<QPushButton>(&form, "variablesButton")->isEnabled());
            QVERIFY(!child<QPushButton>(&form, "expandButton")->isEnabled());
            QVERIFY(!child<QLineEdit>(&form, "preview")->isEnabled());
            // The wizard's own target field and "Parcourir" are disabled too, as soon as the form
            // is shown with the box checked.
            QVERIFY(!wizardTarget.isEnabled());
            QVERIFY(!browse.isEnabled());
            QTest::mouseClick(child<QPushButton>(&form, "okButton"), Qt::LeftButton);
            QVERIFY(!form.wasCancelled());
            // OK with the box checked returns an empty dynamic text.
            QCOMPARE(form.dynamicResult(), QString());
        }

        // A fixed target, made dynamic and back.
        wizardTarget.setEnabled(true);
        // Re-enabled by hand, because the first form left them disabled.
        browse.setEnabled(true);
        wizardTarget.setText(QStringLiteral("/save/%SV_YEAR%"));
        {
            DynamicDestinationForm form;
            form.attachWizardTarget(&wizardTarget, &browse);
            form.setDynamicText(wizardTarget.text());
            form.show();
            auto *destination = child<QLineEdit>(&form, "destination");
            QCheckBox *box = child<QCheckBox>(&form, "dynamicBox");
            QVERIFY(!box->isChecked());
            QCOMPARE(destination->text(), QStringLiteral("/save/%SV_YEAR%"));
            // The cursor is placed at the end of the text, so typing appends.
            QCOMPARE(destination->cursorPosition(), destination->text().size());
            QCOMPARE(wizardTarget.text(), QStringLiteral("/save/%SV_YEAR%"));

            // Checking the box puts the placeholder in place of the text and empties the wizard's
            // target.
            box->setChecked(true);
            QCOMPARE(destination->text(), placeholder);
            QCOMPARE(wizardTarget.text(), QString());
            QVERIFY(!wizardTarget.isEnabled());
            QVERIFY(!browse.isEnabled());

            // Unchecking brings back the text that was there before. The wizard's field is enabled
            // again but stays empty.
            box->setChecked(false);
            QCOMPARE(destination->text(), QStringLiteral("/save/%SV_YEAR%"));
            QVERIFY(destination->isEnabled());
            QVERIFY(wizardTarget.isEnabled());
            QVERIFY(browse.isEnabled());
            // The wizard's target is not restored by unchecking, only by Cancel (see the next
            // block).
            QCOMPARE(wizardTarget.text(), QString());

            destination->setText(QStringLiteral("/save/%SV_DATE%"));
            QTest::mouseClick(child<QPushButton>(&form, "okButton"), Qt::LeftButton);
            QVERIFY(!form.wasCancelled());
            QCOMPARE(form.dynamicResult(), QStringLiteral("/save/%SV_DATE%"));
        }

        // Cancelled after checking the box: the wizard keeps its target, enabled.
        wizardTarget.setText(QStringLiteral("/fixe/"));
        {
            // Box checked, then Cancel: the wizard's text and enabled state come back as they were
            // before the form opened.
            DynamicDestinationForm form;
            form.attachWizardTarget(&wizardTarget, &browse);
            form.setDynamicText(wizardTarget.text());
            form.show();
            child<QCheckBox>(&form, "dynamicBox")->setChecked(true);
            QCOMPARE(wizardTarget.text(), QString());
            QTest::mouseClick(child<QPushButton>(&form, "cancelButton"), Qt::LeftButton);
            QVERIFY(form.wasCancelled());
            QCOMPARE(form.dynamicResult(), QString());
            // "/fixe/" is back after it was emptied on checking.
            QCOMPARE(wizardTarget.text(), QStringLiteral("/fixe/"));
            QVERIFY(wizardTarget.isEnabled());
            QVERIFY(browse.isEnabled());
        }
    }

    // "Gestionnaire de  versions" opens the version dialog only for a dynamic destination.
    void versionManager_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("opens");
        QTest::newRow("fixed") << QStringLiteral("/save/fixe") << false;
        // The variable is in lower case, yet it still counts as dynamic: the check ignores case.
        QTest::newRow("dynamic") << QStringLiteral("/save/%sv_year%") << true;
    }

    void versionManager()
    {
        QFETCH(QString, destination);
        QFETCH(bool, opens);
        DynamicDestinationForm form;
        int opened = 0;
        // The opener only counts calls, standing in for the version dialog; it gets the parent
        // widget.
        form.setVersionManagerOpener([&opened](QWidget *) { ++opened; });
        form.setDynamicText(destination);
        form.show();
        QPushButton *button = child<QPushButton>(&form, "versionsButton");
        // The caption has two spaces, and it is compared exactly.
        QCOMPARE(button->text(), QStringLiteral("Gestionnaire de  versions"));
        // Only the fixed destination raises the error box, so only that row queues an answer.
        if (!opens)
            MessageBox::setNextAnswer(QMessageBox::Ok);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(opened, opens ? 1 : 0);
        if (opens) {
            QCOMPARE(MessageBox::shown().size(), 0);
        } else {
            QCOMPARE(MessageBox::shown().size(), 1);
            QCOMPARE(MessageBox::shown().at(0).kind, MessageBox::Kind::Error);
            QCOMPARE(
                MessageBox::shown().at(0).text,
                QStringLiteral("Impossible de démarrer le gestionnaire de versions car aucune \nvariable "
                               "Sarvio a été trouvé dans le répertoire cible."));
        }
    }

    // The preview is the engine's expansion: a real svkernel, started by the client from BinDir,
    // expands "Destination" on "Développer" and, in real time, after each change. On closing, the
    // preview is emptied and the real-time choice kept.
    void previewThroughEngine()
    {
        qputenv("SV_AUTOMATION_IDLE_MS", "3000");
        // The client starts the engine from BinDir in the setup key. This points it at the build's
        // binaries, with a trailing slash.
        QVERIFY(shared::RegWriteString(shared::kSetupKey, QStringLiteral("BinDir"),
                                       QStringLiteral(SV_BIN_DIR "/")));
        // Real-time off at the start, so the box opens unchecked and typing does not expand.
        QVERIFY(shared::writeSetting(shared::Setting::DynExpand, false));
        // The expected expansion of %SV_YEAR% is the current year, taken from the clock at run
        // time.
        const QString year = QString::number(QDate::currentDate().year());

        DynamicDestinationForm form;
        form.setDynamicText(QStringLiteral("/save/%SV_YEAR%"));
        form.show();
        auto *destination = child<QLineEdit>(&form, "destination");
        auto *preview = child<QLineEdit>(&form, "preview");
        QCheckBox *realTime = child<QCheckBox>(&form, "realTime");
        QVERIFY(!realTime->isChecked());
        QVERIFY(preview->isReadOnly());
        QTest::mouseClick(child<QPushButton>(&form, "expandButton"), Qt::LeftButton);
        QCOMPARE(preview->text(), QStringLiteral("/save/") + year);

        // keyClicks types at the cursor, which is at the end, giving "/save/%SV_YEAR%-x".
        QTest::keyClicks(destination, QStringLiteral("-x"));
        QCOMPARE(preview->text(), QStringLiteral("/save/") + year); // not in real time
        // Checking real-time expands straight away, with no key pressed.
        realTime->setChecked(true);
        QCOMPARE(preview->text(), QStringLiteral("/save/") + year + QStringLiteral("-x"));
        QTest::keyClicks(destination, QStringLiteral("y"));
        QCOMPARE(preview->text(), QStringLiteral("/save/") + year + QStringLiteral("-xy"));

        // Closing empties the preview, and the real-time choice is written to the DynExpand
        // setting.
        QTest::mouseClick(child<QPushButton>(&form, "okButton"), Qt::LeftButton);
        QCOMPARE(preview->text(), QString());
        // Stored as on because the box was left checked.
        QVERIFY(shared::readSetting(shared::Setting::DynExpand));

        // Opened again, the real-time choice is back.
        DynamicDestinationForm again;
        again.setDynamicText(QStringLiteral("/a"));
        again.show();
        QVERIFY(child<QCheckBox>(&again, "realTime")->isChecked());
        // Rejected, then the setting is put back to off, so later tests start unchecked.
        again.reject();
        QVERIFY(shared::writeSetting(shared::Setting::DynExpand, false));
    }

    // An engine that cannot be reached: the preview says why instead of showing the text as if
    // it were expanded, and typing stops calling it until "Développer" is pressed again.
    void previewWithoutEngine()
    {
        // Real-time is on from the start, so the first key typed calls the expander.
        QVERIFY(shared::writeSetting(shared::Setting::DynExpand, true));
        DynamicDestinationForm form;
        int calls = 0;
        // The expander reports an error and returns the text unchanged. The preview must show the
        // error, not that text.
        form.setExpander([&calls](const QString &text, QString *error) {
            ++calls;
            *error = QStringLiteral("Le moteur Sarvio (absent) n'a pu être démarré.");
            return text;
        });
        form.setDynamicText(QStringLiteral("/save/"));
        form.show();
        auto *destination = child<QLineEdit>(&form, "destination");
        auto *preview = child<QLineEdit>(&form, "preview");
        // One key, one call; the preview shows the error message.
        QTest::keyClicks(destination, QStringLiteral("a"));
        QCOMPARE(calls, 1);
        QCOMPARE(preview->text(), QStringLiteral("Le moteur Sarvio (absent) n'a pu être démarré."));
        // After the error, further typing makes no calls.
        QTest::keyClicks(destination, QStringLiteral("bc"));
        QCOMPARE(calls, 1);
        // "Développer" calls the expander again, even after the error.
        QTest::mouseClick(child<QPushButton>(&form, "expandButton"), Qt::LeftButton);
        QCOMPARE(calls, 2);
        form.reject();
        QVERIFY(shared::writeSetting(shared::Setting::DynExpand, false));
    }
};

// Builds the application object this widget test needs and runs each private slot, with init
// before each slot and each data row. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TestEditorChoosers)
#include "TestEditorChoosers.moc"
