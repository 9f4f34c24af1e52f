#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The animations received while the feature runs, in order of arrival, and the
// entries of the animations menu built from them: newest first, each named
// "SUB_" and its index in the list. The same file received twice is listed twice.
class TAnimationList
{
public:
    struct TMenuEntry
    {
        QString Caption; // the file's path
        QString Name;    // "SUB_<index>"
    };

    void Append(const QString& path) { paths.append(path); }
    int Count() const { return int(paths.size()); }
    // The path at index, empty when there is none.
    QString At(int index) const { return index >= 0 && index < paths.size() ? paths.at(index) : QString(); }
    QList<TMenuEntry> MenuEntries() const;
    // The list index a menu entry's name stands for; -1 when the name is not
    // "SUB_" followed by a number.
    static int IndexOfEntryName(const QString& name);

private:
    QStringList paths;
};
