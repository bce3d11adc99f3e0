#include "console/forms/ReportForm.h"

#include "console/ConsoleState.h"
#include "shared/FastReg.h"

namespace sv::console::forms {

TReportForm::TReportForm(QWidget *parent) : QWidget(parent) {}

TReportForm::~TReportForm() = default;

void TReportForm::invalidateView()
{
    m_invalidated = true;
}

bool TReportForm::isInvalidated() const
{
    return m_invalidated;
}

void TReportForm::rebuildTree(const QString &folder)
{
    m_currentFolder = folder;
    m_invalidated = false;
}

QString TReportForm::currentFolder() const
{
    return m_currentFolder;
}

int TReportForm::reportFontHeight() const
{
    return m_fontHeight;
}

} // namespace sv::console::forms
