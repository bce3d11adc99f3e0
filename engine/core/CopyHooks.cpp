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

bool ReportSink::accepts(const TDuvarelRec &rec, int kind) const
{
    return rec.options.report.use && keptAtLevel(rec.log.level, kind);
}

void ReportSink::addLine(const TDuvarelRec &rec, const QString &text, int kind)
{
    if (text.isEmpty() || !accepts(rec, kind))
        return;
    lines.append(ReportLine{text, kind});
}

} // namespace sv::engine
