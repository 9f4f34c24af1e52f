/*
 * Turns the received paths into menu entries and turns an entry's name back into its list index.
 */
#include "AnimationList.h"

#include "FlashConstants.h"

QList<TAnimationList::TMenuEntry> TAnimationList::MenuEntries() const
{
    QList<TMenuEntry> entries;
    // Counting down puts the newest first while each name keeps its list index: three paths give
    // SUB_2, SUB_1, SUB_0.
    for (int index = int(paths.size()) - 1; index >= 0; --index)
        entries.append({paths.at(index), QLatin1String(FlashConstant::kAnimationEntryPrefix) + QString::number(index)});
    return entries;
}

int TAnimationList::IndexOfEntryName(const QString& name)
{
    const QLatin1String prefix(FlashConstant::kAnimationEntryPrefix);
    if (!name.startsWith(prefix))
        return -1;
    bool isNumber = false;
    const int index = name.mid(prefix.size()).toInt(&isNumber);
    return isNumber && index >= 0 ? index : -1;
}
