#include "TranslatableStrings.h"

namespace sv::shared::Txt {

namespace {
QString pick(const QStringList &names, int index)
{
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}
} // namespace

QStringList methodNames()
{
    return {MethodStandard, MethodMirror, MethodSync};
}
QStringList modeNames()
{
    return {ModeAllFiles, ModeByDate, ModeByContent};
}
QStringList endActionNames()
{
    return {EndNothing, EndShutdown, EndRestart, EndLogOff, EndStandby, EndHibernate};
}
QString methodName(int method)
{
    return pick(methodNames(), method);
}
QString modeName(int mode)
{
    return pick(modeNames(), mode);
}
QString endActionName(int action)
{
    return pick(endActionNames(), action);
}

QString toDialogFilter(const QString &pipeFilter)
{
    // Pairs of "caption|patterns". The file dialog takes its patterns from the parentheses of
    // the caption, so a caption without them gets them appended.
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList captions;
    for (int i = 0; i < parts.size(); i += 2) {
        QString caption = parts.at(i);
        if (!caption.contains(QLatin1Char('(')) && i + 1 < parts.size())
            caption += QStringLiteral(" (%1)").arg(
                QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' ')));
        captions << caption;
    }
    return captions.join(QStringLiteral(";;"));
}

} // namespace sv::shared::Txt
