#pragma once
// The order of names in the navigation lists: letter case ignored, runs of
// digits compared by their value ("file2" before "file10").

#include "filesystem.h"
#include <QString>
#include <vector>

namespace tw {

// Item roles of the folder and file list models besides Qt's own.
enum ListRole {
    UnusableRole = Qt::UserRole + 1,   // bool: the name cannot be carried in a path
    DepthRole,                         // int: indent steps in the folder list
    OpenRole,                          // bool: an open folder (the path or above it)
};

// A key that orders names as a user expects when compared with plain
// QString::compare (case sensitive, which is a fast code-unit compare): the
// name case folded, each run of ASCII digits written as '0', the count of
// its digits without leading zeros, then those digits.
QString naturalSortKey(const QString &name);

// Compares two names by their keys; names with equal keys fall back to
// their plain text so the order is total.
bool naturalLess(const QString &a, const QString &b);

// Sorts entries by naturalSortKey of their names (ties: the raw bytes).
void sortEntries(std::vector<FolderEntry> &entries);

} // namespace tw
