/* The floor for lowering a whole tree: one walk with nftw, deepest first,
 * links not followed, and one rename() per entry whose name holds an
 * upper-case ASCII letter. No checks, no journal, no output: what the work
 * costs at the least.
 *
 *   site_rename_floor DIR
 */
#define _XOPEN_SOURCE 700
#include <ftw.h>
#include <stdio.h>
#include <string.h>

static int lower_one(const char *path, const struct stat *st, int flag, struct FTW *ftw)
{
    (void)st;
    (void)flag;
    if (ftw->level == 0)
        return 0;
    char to[4096];
    const size_t len = strlen(path);
    if (len >= sizeof to)
        return 0;
    memcpy(to, path, len + 1);
    int changed = 0;
    for (size_t i = (size_t)ftw->base; i < len; ++i) {
        if (to[i] >= 'A' && to[i] <= 'Z') {
            to[i] = (char)(to[i] + ('a' - 'A'));
            changed = 1;
        }
    }
    if (changed && rename(path, to) != 0)
        perror(path);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    return nftw(argv[1], lower_one, 64, FTW_DEPTH | FTW_PHYS) == 0 ? 0 : 1;
}
