// The editor's filter library: the input is the library file. The window lists it, each filter is
// shown and used (its masks go into a memo), one is renamed by letter case only (the section is
// written again), one is deleted and one added. Each filter's masks are then compiled as the
// engine compiles a job's masks and tried on a few names, against a plain wildcard matcher: a
// mask list that answers otherwise stops the target.
#include "FuzzCommon.h"
#include "editor/forms/FilterLibraryForm.h"
#include "engine/core/MaskList.h"
#include "platform/IniFile.h"
#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using sv::editor::forms::TFilterLibraryForm;

// The characters of a text: a surrogate pair is one character, a lone surrogate (a byte of a name
// that is not UTF-8) one of its own.
std::vector<char32_t> charactersOf(const QString &text)
{
    std::vector<char32_t> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else {
            out.push_back(c.unicode());
        }
    }
    return out;
}

// "*" any run of characters, "?" one character, the rest itself, the whole name; both sides in
// upper case, as the engine compares them. Dynamic programming: no backtracking, no limits.
bool wildcardMatch(const QString &mask, const QString &name)
{
    const std::vector<char32_t> m = charactersOf(mask.trimmed().toUpper());
    const std::vector<char32_t> n = charactersOf(name.toUpper());
    std::vector<char> row(n.size() + 1, 0);
    row[0] = 1;
    for (const char32_t c : m) {
        std::vector<char> next(row.size(), 0);
        if (c == U'*') {
            char any = 0;
            for (size_t j = 0; j < row.size(); ++j)
                next[j] = any = char(any | row[j]);
        } else {
            for (size_t j = 1; j < row.size(); ++j)
                next[j] = char(row[j - 1] && (c == U'?' || n[j - 1] == c));
        }
        row.swap(next);
    }
    return row.back() != 0;
}

void checkMasks(const QString &text)
{
    QStringList masks;
    for (const QString &mask : text.split(QLatin1Char(';'))) {
        if (!mask.trimmed().isEmpty())
            masks << mask;
    }
    sv::engine::MaskList list;
    list.setFromText(text);
    QStringList names = {QStringLiteral("rapport.tmp"), QStringLiteral("Photo Été.JPG"), QStringLiteral("a")};
    // Each mask with its wildcards filled in is a name it must match.
    for (const QString &mask : std::as_const(masks).mid(0, 8)) {
        QString name = mask.trimmed();
        name.replace(QLatin1Char('*'), QStringLiteral("xy")).replace(QLatin1Char('?'), QLatin1Char('z'));
        names << name << name + QChar(0xDC80); // and one ending with a byte that is not UTF-8
    }
    for (const QString &name : std::as_const(names)) {
        bool expected = false;
        for (const QString &mask : std::as_const(masks))
            expected = expected || wildcardMatch(mask, name);
        if (list.matchesAny(name) != expected) {
            std::fprintf(stderr, "filter library: the mask list %s \"%s\"\n",
                         expected ? "misses" : "wrongly matches", qPrintable(name));
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv,
                    [](int &count, char **values) { return std::make_unique<QApplication>(count, values); });
    QDir().mkpath(QFileInfo(TFilterLibraryForm::libraryPath()).path());
    TFilterLibraryForm::setInputHook([](const QString &label, QString *text) {
        // The description box keeps the name in upper case, the masks box takes one mask more.
        if (label == TFilterLibraryForm::descriptionPrompt())
            *text = text->isEmpty() ? QStringLiteral("Nouveau filtre") : text->toUpper();
        else
            *text += QStringLiteral(";*.bak");
        return true;
    });
    // The first window loads fonts and icons: paid here, not by the first input's time limit.
    {
        QPlainTextEdit memo;
        TFilterLibraryForm warmUp(&memo);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = TFilterLibraryForm::libraryPath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    using sv::shared::MessageBox;
    for (int i = 0; i < 8; ++i)
        MessageBox::setNextAnswer(QMessageBox::Ok);

    QPlainTextEdit memo;
    {
        TFilterLibraryForm form(&memo);
        auto *list = form.findChild<QListWidget *>();
        if (!list)
            std::abort();
        for (int row = 0; row < list->count() && row < 32; ++row) {
            list->setCurrentRow(row);
            list->item(row)->setSelected(true);
            form.useSelected();
        }
        if (list->count() > 0) {
            list->setCurrentRow(0);
            list->item(0)->setSelected(true);
            form.modifyFilter();
        }
        if (list->count() > 1) {
            list->setCurrentRow(1);
            list->item(1)->setSelected(true);
            form.deleteFilter();
        }
        form.addFilter();
    }

    const sv::platform::IniFile library(path);
    const QStringList keys = library.keys(QStringLiteral("Filters"));
    for (qsizetype i = 0; i < keys.size() && i < 32; ++i)
        checkMasks(library.readString(QStringLiteral("Filters"), keys.at(i)));
    MessageBox::clearNextAnswers();
    MessageBox::clearShown();
    return 0;
}
