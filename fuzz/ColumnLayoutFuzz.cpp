// The reports explorer's column layout file ("jobconsole.cln"): the input is the file. The view
// reads it when it is made and writes its layout back when it goes; a second view must then show
// the layout the first one showed (a layout the reader took, or the default one).
#include "FuzzCommon.h"
#include "console/forms/ReportForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

using sv::console::forms::TReportForm;

// Each column's place and width.
QList<std::pair<int, int>> layoutOf(const TReportForm &form)
{
    const QHeaderView *header = form.findChild<QTreeWidget *>()->header();
    QList<std::pair<int, int>> layout;
    for (int column = 0; column < header->count(); ++column)
        layout.append({header->visualIndex(column), header->sectionSize(column)});
    return layout;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv,
                    [](int &count, char **values) { return std::make_unique<QApplication>(count, values); });
    QDir().mkpath(QFileInfo(TReportForm::columnLayoutPath()).path());
    // The first view loads fonts and icons: paid here, not by the first input's time limit.
    QFile::remove(TReportForm::columnLayoutPath());
    {
        TReportForm warmUp;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(TReportForm::columnLayoutPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QList<std::pair<int, int>> first;
    {
        TReportForm form;
        first = layoutOf(form);
    }
    TReportForm again;
    if (layoutOf(again) != first) {
        std::fprintf(stderr, "column layout: the layout saved is not the layout shown\n");
        std::abort();
    }
    return 0;
}
