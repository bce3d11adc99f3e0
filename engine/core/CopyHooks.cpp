/*
 * Filters and stores the report lines of a copy run by the job's report switch and level.
 */
#include "CopyHooks.h"

#include "DuvarelRec.h"

namespace sv::engine {

// Warnings pass at any level. A level at or below ReportMinimal keeps only Begin and End.
// ReportStandard drops only UpToDate. Any other level keeps every kind.
bool ReportSink::keptAtLevel(int level, ReportLineKind kind)
{
    if (kind == ReportLineKind::Warning)
        return true;
    if (level <= ReportMinimal)
        return kind == ReportLineKind::End || kind == ReportLineKind::Begin;
    if (level == ReportStandard)
        return kind != ReportLineKind::UpToDate;
    return true;
}

bool ReportSink::accepts(const TDuvarelRec &rec, ReportLineKind kind) const
{
    return rec.options.report.use && keptAtLevel(rec.log.level, kind);
}

void ReportSink::addLine(const TDuvarelRec &rec, const QString &text, ReportLineKind kind)
{
    if (text.isEmpty() || !accepts(rec, kind))
        return;
    lines.append(ReportLine{text, kind});
}

} // namespace sv::engine
