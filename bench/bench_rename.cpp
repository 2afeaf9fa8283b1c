// Lowering the names of many files in one folder: our rename primitive
// against the usual command-line tools (mmv, perl rename) on identical
// copies of the folder; and, on the side, how long a large folder takes to
// list. See bench/README.md.
//
//   bench_rename [--files N] [--list N] [--dir PATH]

#include "lowering.h"
#include "filesystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tw;

namespace {

QByteArray upperName(int i)
{
    return QByteArray("REPORT_") + QByteArray::number(i).rightJustified(5, '0') + ".HTM";
}

// A folder of n empty-ish files with upper-case names.
bool makeFolder(const QByteArray &folder, int n)
{
    if (::mkdir(folder.constData(), 0755) != 0)
        return false;
    for (int i = 0; i < n; ++i) {
        const QByteArray path = folder + '/' + upperName(i);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            return false;
        const QByteArray body = "<p>" + QByteArray::number(i) + "</p>\n";
        if (::write(fd, body.constData(), size_t(body.size())) != body.size()) {
            ::close(fd);
            return false;
        }
        ::close(fd);
    }
    ::sync();
    return true;
}

// Every name in the folder is the lower-case form of one we made.
bool allLowered(const QByteArray &folder, int n)
{
    const auto entries = FileSystem::listHostFolder(folder);
    if (!entries || int(entries->size()) != n)
        return false;
    for (const FolderEntry &e : *entries) {
        if (e.raw != e.raw.toLower())
            return false;
    }
    return true;
}

struct Figure {
    QString what;
    double ms = -1;      // < 0: not run
    QString note;
};

Figure runTool(const QString &what, const QString &program, const QStringList &args, const QByteArray &folder, int n)
{
    Figure f{what, -1, {}};
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty()) {
        f.note = program + QStringLiteral(" not installed");
        return f;
    }
    QProcess p;
    p.setWorkingDirectory(QString::fromUtf8(folder));
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(exe, args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        f.note = program + QStringLiteral(" failed");
        return f;
    }
    f.ms = double(t.nsecsElapsed()) / 1e6;
    if (!allLowered(folder, n))
        f.note = QStringLiteral("names not all lowered!");
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int files = 10000;
    int listed = 100000;
    QString base = QDir::tempPath();
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--files"))
            files = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--list"))
            listed = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--dir"))
            base = args.at(i + 1);
    }
    QTemporaryDir tmp(base + QStringLiteral("/bench_rename-XXXXXX"));
    if (!tmp.isValid() || files <= 0) {
        std::fprintf(stderr, "cannot make a work folder under %s\n", qPrintable(base));
        return 1;
    }
    // The drive b: is the folder that holds the work folder, so that drive
    // paths have a folder part in mixed case (the work folder's name), as
    // on the disks this program is for.
    const QByteArray root = QFile::encodeName(tmp.path());
    fs().setDriveMap({DriveMapping{QLatin1Char('b'), QFile::encodeName(QDir(base).absolutePath())}});
    const QString rootDrive = fs().toDrivePath(root).value_or(QString());
    std::printf("%d files named like %s, in %s (%s)\n\n", files, upperName(0).constData(), root.constData(),
                qPrintable(rootDrive));

    QList<Figure> figures;

    // Ours, as the batch command does it: full drive paths, the folder part
    // lowered along with the name, each path resolved.
    auto viaDrivePaths = [&](const QByteArray &name, bool lowerFolder, const QString &what) {
        const QByteArray folder = root + '/' + name;
        if (!makeFolder(folder, files))
            return false;
        const QString folderDrive = rootDrive + QLatin1Char('\\') + QString::fromUtf8(name);
        const QString oldFolder = lowerFolder ? lowered(folderDrive) : folderDrive;
        const auto entries = FileSystem::listHostFolder(folder);
        QElapsedTimer t;
        t.start();
        int failed = 0;
        for (const FolderEntry &e : *entries) {
            const QString from = oldFolder + QLatin1Char('\\') + e.name;
            if (!fs().rename(from, lowered(from)).ok())
                ++failed;
        }
        Figure f{what, double(t.nsecsElapsed()) / 1e6, {}};
        if (failed || !allLowered(folder, files))
            f.note = QStringLiteral("%1 failed").arg(failed);
        figures << f;
        return true;
    };
    if (!viaDrivePaths("Batch", true, QStringLiteral("rename primitive, drive paths, folder part lowered")))
        return 1;
    if (!viaDrivePaths("Ours", false, QStringLiteral("rename primitive, drive paths as on disk")))
        return 1;
    // Ours, the primitive alone on host names.
    {
        const QByteArray folder = root + "/primitive";
        if (!makeFolder(folder, files))
            return 1;
        const auto entries = FileSystem::listHostFolder(folder);
        QElapsedTimer t;
        t.start();
        int failed = 0;
        for (const FolderEntry &e : *entries) {
            if (!renameInFolder(folder, e.raw, e.raw.toLower()).ok())
                ++failed;
        }
        Figure f{QStringLiteral("rename primitive alone (renameInFolder)"), double(t.nsecsElapsed()) / 1e6, {}};
        if (failed || !allLowered(folder, files))
            f.note = QStringLiteral("%1 failed").arg(failed);
        figures << f;
    }
    // mmv, on a fresh copy.
    {
        const QByteArray folder = root + "/mmv";
        if (!makeFolder(folder, files))
            return 1;
        figures << runTool(QStringLiteral("mmv -r '*' '#l1'"), QStringLiteral("mmv"),
                           {QStringLiteral("-r"), QStringLiteral("*"), QStringLiteral("#l1")}, folder, files);
    }
    // perl rename, on a fresh copy; the names as arguments.
    {
        const QByteArray folder = root + "/perl";
        if (!makeFolder(folder, files))
            return 1;
        QStringList toolArgs{QStringLiteral("$_ = lc")};
        for (int i = 0; i < files; ++i)
            toolArgs << QString::fromUtf8(upperName(i));
        figures << runTool(QStringLiteral("rename '$_ = lc' FILES... (perl)"), QStringLiteral("rename"), toolArgs,
                           folder, files);
    }

    std::printf("%-52s %10s %12s\n", "lowering every name", "ms", "us per file");
    for (const Figure &f : figures) {
        if (f.ms < 0)
            std::printf("%-52s %10s %12s  %s\n", qPrintable(f.what), "-", "-", qPrintable(f.note));
        else
            std::printf("%-52s %10.1f %12.1f  %s\n", qPrintable(f.what), f.ms, f.ms * 1000.0 / files,
                        qPrintable(f.note));
    }

    // Listing a large folder, as the file list and the entry walk read it.
    if (listed > 0) {
        const QByteArray folder = root + "/list";
        if (!makeFolder(folder, listed))
            return 1;
        QList<double> runs;
        size_t count = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            const auto entries = fs().listFolder(rootDrive + QStringLiteral("\\list"));
            runs << double(t.nsecsElapsed()) / 1e6;
            count = entries ? entries->size() : 0;
        }
        const double first = runs.first();
        std::sort(runs.begin(), runs.end());
        std::printf("\nlisting %zu entries (FileSystem::listFolder): first %.1f ms, median %.1f ms, best %.1f ms of 5\n",
                    count, first, runs.at(2), runs.first());
    }
    return 0;
}
