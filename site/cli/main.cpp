// tarnwick-site: the whole-site engine on the command line. Only wiring:
// the engine decides, this file prints what it reports.

#include "cli.h"

#include <QCoreApplication>

#include <malloc.h>

int main(int argc, char **argv)
{
    // Pages are read and written a batch at a time on several threads, each
    // allocating and freeing a few megabytes per batch: keep that memory
    // rather than handing it back to the system and asking again each time
    // (thousands of mprotect calls on a large site).
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 4 << 20);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick-site"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TW_VERSION));
    return tw::site::cli::run(argc, argv);
}
