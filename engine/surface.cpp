#include "surface.h"

namespace tw {

// Both refreshes read the lists' folders once: nothing happens between
// their steps that could change them.
void listRefresh(NavigationLists &s)
{
    const ListingReuse once;
    s.refreshTree();
    s.refreshFiles();
    s.refreshTree();
    s.repaintFilesLbl();
}

void shortListRefresh(NavigationLists &s)
{
    const ListingReuse once;
    s.repaintFilesLbl();
    s.refreshTree();
    s.refreshFiles();
}

} // namespace tw
