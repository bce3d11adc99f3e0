#include "CopyHooks.h"

#include "DuvarelRec.h"

namespace sv::engine {

bool ReportSink::keptAtLevel(int level, int kind)
{
    if (level <= ReportMinimal)
        return kind == ReportEnd || kind == ReportBegin;
    if (level == ReportStandard)
        return kind != ReportUpToDate;
    return true;
}

void ReportSink::addLine(const TDuvarelRec &rec, const QString &text, int kind)
{
    if (!rec.options.report.use || text.isEmpty() || !keptAtLevel(rec.log.level, kind))
        return;
    lines.append(ReportLine{text, kind});
}

} // namespace sv::engine
