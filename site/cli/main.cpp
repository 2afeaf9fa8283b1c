// tarnwick-site: the whole-site engine on the command line. Only wiring:
// the engine decides, this file prints what it reports.

#include "cli.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick-site"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TW_VERSION));
    return tw::site::cli::run(argc, argv);
}
