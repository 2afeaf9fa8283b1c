// How fast the navigation lists show a large folder, against `ls` on the
// same folder in the same run.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_lists [files] [folders]
//
// Makes a temporary folder with `files` files (100000 unless given) and one
// with `folders` subfolders (100000 unless given), then times, each several
// times with warm caches (best and median):
//   - `ls` (LC_ALL=C.UTF-8, sorted) and `ls -f` (unsorted) on the files,
//     output to /dev/null;
//   - the platform listing alone and the sort alone;
//   - FileList::setPath on the big folder (coming from an empty one) up to
//     the first paint of the shown list, FileList::reread, setPattern;
//   - FolderList::setPath into the folder of subfolders and back up, up to
//     the first paint.

#include "list_sort.h"
#include "lists.h"
#include "filesystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tw;

namespace {

// Seven rounds per figure, so the median is the fourth-fastest of the sorted times.
constexpr int rounds = 7;

struct Figure {
    double best = 0;
    double median = 0;
};

// Calls prepare before the timer starts, so only work is timed; an empty prepare is skipped. After
// sorting, the front is the best round and the middle one the median.
Figure measure(const std::function<void()> &prepare, const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return Figure{ms.front(), ms[ms.size() / 2]};
}

void print(const char *what, const Figure &f)
{
    std::printf("  %-52s best %8.1f ms   median %8.1f ms\n", what, f.best, f.median);
    // Flushing prints each figure as soon as it is measured, before the next long measurement
    // starts.
    std::fflush(stdout);
}

// A mix of names as people have them: upper, lower and mixed case, numbers
// in several places, a few hidden files.
QByteArray fileName(int i)
{
    // i % 5 picks the pattern: i = 7 gives "Page7-draft.Htm" and i = 3 gives "data_3_3.csv". Case
    // 3 repeats numbers through i % 977 but stays unique because i follows. Hidden names come only
    // when i % 50 == 4, one name in fifty, which is the share the check after FileList::setPath
    // leaves room for.
    switch (i % 5) {
    case 0: return "IMG_" + QByteArray::number(i) + ".JPG";
    case 1: return "report " + QByteArray::number(i) + ".txt";
    case 2: return "Page" + QByteArray::number(i) + "-draft.Htm";
    case 3: return "data_" + QByteArray::number(i % 977) + "_" + QByteArray::number(i) + ".csv";
    default: return i % 50 == 4 ? QByteArray("." + QByteArray::number(i) + ".hidden") : QByteArray("file" + QByteArray::number(i));
    }
}

bool makeFiles(const QByteArray &folder, int count)
{
    // mkdir fails if the folder already exists, so each folder is filled once and any failure
    // stops the setup.
    if (::mkdir(folder.constData(), 0755) != 0)
        return false;
    for (int i = 0; i < count; ++i) {
        const int fd = ::open(QByteArray(folder + '/' + fileName(i)).constData(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

bool makeFolders(const QByteArray &folder, int count)
{
    if (::mkdir(folder.constData(), 0755) != 0)
        return false;
    for (int i = 0; i < count; ++i) {
        // i % 3 picks the prefix: i = 1 gives "site1", the subfolder entered in the last
        // FolderList measurement, which needs at least two folders.
        const QByteArray name = (i % 3 == 0 ? "Folder " : i % 3 == 1 ? "site" : "BACKUP_") + QByteArray::number(i);
        if (::mkdir(QByteArray(folder + '/' + name).constData(), 0755) != 0)
            return false;
    }
    return true;
}

void runLs(const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed locale keeps the sorted ls run from depending on the caller's locale settings, and
    // its output is discarded so terminal writes are not timed.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ls"), args);
    p.waitForFinished(-1);
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    // nftw calls this with FTW_DEPTH, so a folder's entries are removed before the folder itself,
    // and remove() then finds it empty.
    return ::remove(path);
}

void paint(QWidget *w)
{
    // repaint paints at once and processEvents handles what is still queued, so the timed span
    // runs up to the paint.
    w->repaint();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi yields 0 for an argument that is not a number.
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 100000;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    // QTemporaryDir's own removal takes minutes on 200,000 entries.
    dir.setAutoRemove(false);
    // The destructor runs whenever main returns, including the early failure return, and removes
    // everything under the temporary folder.
    struct Cleanup {
        QByteArray path;
        ~Cleanup()
        {
            QElapsedTimer t;
            t.start();
            ::nftw(path.constData(), removeEntry, 64, FTW_DEPTH | FTW_PHYS);
            std::printf("\nremoved the test folders in %.1f s\n", t.elapsed() / 1000.0);
        }
    } cleanup{QFile::encodeName(dir.path())};
    const QByteArray root = QFile::encodeName(dir.path());
    QElapsedTimer made;
    made.start();
    if (!makeFiles(root + "/many", files) || !makeFolders(root + "/tree", folders)
        || ::mkdir(QByteArray(root + "/empty").constData(), 0755) != 0) {
        std::fprintf(stderr, "cannot fill %s\n", root.constData());
        return 1;
    }
    std::printf("made %d files and %d folders in %.1f s under %s\n", files, folders,
                made.elapsed() / 1000.0, root.constData());

    // Drive c: is the temporary root, so "c:\many" resolves to root + "/many".
    fs().setDriveMap({DriveMapping{QLatin1Char('c'), root}});
    const QString many = QStringLiteral("c:\\many");
    const QString hostMany = QString::fromUtf8(root + "/many");

    std::printf("\nfolder of %d files:\n", files);
    // This first untimed ls brings the folder into the caches before any timing.
    runLs({hostMany});   // warm the caches
    const Figure ls = measure({}, [&] { runLs({hostMany}); });
    print("ls (LC_ALL=C.UTF-8, sorted, to /dev/null)", ls);
    const Figure lsf = measure({}, [&] { runLs({QStringLiteral("-f"), hostMany}); });
    print("ls -f (unsorted)", lsf);

    print("platform listing (listFolder)", measure({}, [&] { (void)fs().listFolder(many); }));
    auto listed = fs().listFolder(many);
    std::vector<FolderEntry> copy;
    // Each round copies the listing anew, so the sort always starts from the listing's order and
    // never from already sorted entries.
    print("sort of the listing", measure([&] { copy = *listed; }, [&] { sortEntries(copy); }));

    FileList fileList;
    fileList.resize(260, 360);
    fileList.show();
    QCoreApplication::processEvents();
    // Going to the empty folder first makes every timed setPath load the large folder from
    // scratch.
    const Figure show = measure([&] { fileList.setPath(QStringLiteral("c:\\empty")); paint(fileList.viewport()); },
                                [&] { fileList.setPath(many); paint(fileList.viewport()); });
    print("FileList::setPath + first paint", show);
    if (fileList.count() < files * 49 / 50)
        std::printf("  !! the list shows %d entries\n", fileList.count());
    print("FileList::reread + paint", measure({}, [&] { fileList.reread(); paint(fileList.viewport()); }));
    // Resetting to "*.*" before each round makes every timed setPattern an actual change of
    // pattern.
    print("FileList::setPattern(\"*.TXT\") + paint",
          measure([&] { fileList.setPattern(QStringLiteral("*.*")); },
                  [&] { fileList.setPattern(QStringLiteral("*.TXT")); paint(fileList.viewport()); }));
    fileList.setPattern(QStringLiteral("*.*"));
    // With the last entry selected, each round scrolls back to the top untimed and then times the
    // scroll to the bottom.
    fileList.setSelectedIndex(fileList.count() - 1);
    print("scroll to the end + paint",
          measure([&] { fileList.scrollToTop(); paint(fileList.viewport()); },
                  [&] { fileList.scrollToBottom(); paint(fileList.viewport()); }));

    // A ratio over 2 misses the wanted pace; for example a 300 ms list median against a 100 ms ls
    // median gives 3.00.
    std::printf("  => FileList / ls (medians): %.2f (at most 2 wanted); FileList / ls -f: %.2f\n",
                show.median / ls.median, show.median / lsf.median);

    std::printf("\nfolder of %d subfolders:\n", folders);
    const QString hostTree = QString::fromUtf8(root + "/tree");
    runLs({hostTree});
    print("ls (LC_ALL=C.UTF-8, sorted, to /dev/null)", measure({}, [&] { runLs({hostTree}); }));
    FolderList folderList;
    folderList.resize(260, 360);
    folderList.show();
    QCoreApplication::processEvents();
    // Each round starts from the drive's root, so entering "c:\tree" reads its subfolders afresh
    // every time.
    print("FolderList::setPath into it + first paint",
          measure([&] { folderList.setPath(QStringLiteral("c:\\")); paint(folderList.viewport()); },
                  [&] { folderList.setPath(QStringLiteral("c:\\tree")); paint(folderList.viewport()); }));
    print("FolderList::reread + paint", measure({}, [&] { folderList.reread(); paint(folderList.viewport()); }));
    print("FolderList::setPath into a subfolder of it + paint",
          measure([&] { folderList.setPath(QStringLiteral("c:\\tree")); paint(folderList.viewport()); },
                  [&] { folderList.setPath(QStringLiteral("c:\\tree\\site1")); paint(folderList.viewport()); }));
    return 0;
}
