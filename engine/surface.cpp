#include "surface.h"

namespace tw {

void listRefresh(Surface &s)
{
    s.refreshTree();
    s.refreshFiles();
    s.refreshTree();
    s.repaintFilesLbl();
}

void shortListRefresh(Surface &s)
{
    s.repaintFilesLbl();
    s.refreshTree();
    s.refreshFiles();
}

} // namespace tw
