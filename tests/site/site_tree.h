#pragma once
// Trees on disk for the whole-site tests: laid out from a short list, and
// read back as an inventory on the names' own bytes (every folder, file
// with its contents, and symbolic link with its target), so that a name
// lost, added or changed, or a byte changed, fails a comparison.

#include <QByteArray>
#include <QList>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::test {

// Entries: "NAME/" a folder, "NAME=contents" a file, "NAME->target" a
// symbolic link; parents are made as needed. Names are bytes ("caf\xE9").
inline void layOut(const QByteArray &root, const QList<QByteArray> &entries)
{
    auto makeParents = [&](const QByteArray &relative) {
        qsizetype slash = relative.indexOf('/');
        while (slash > 0) {
            ::mkdir(QByteArray(root + '/' + relative.left(slash)).constData(), 0755);
            slash = relative.indexOf('/', slash + 1);
        }
    };
    for (const QByteArray &e : entries) {
        if (e.endsWith('/')) {
            makeParents(e);
            continue;
        }
        const qsizetype arrow = e.indexOf("->");
        const qsizetype eq = e.indexOf('=');
        if (arrow > 0 && (eq < 0 || arrow < eq)) {
            makeParents(e.left(arrow));
            QVERIFY2(::symlink(e.mid(arrow + 2).constData(), QByteArray(root + '/' + e.left(arrow)).constData()) == 0,
                     std::strerror(errno));
            continue;
        }
        const QByteArray name = eq < 0 ? e : e.left(eq);
        makeParents(name);
        const int fd = ::open(QByteArray(root + '/' + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY2(fd >= 0, std::strerror(errno));
        const QByteArray contents = eq < 0 ? QByteArray() : e.mid(eq + 1);
        QCOMPARE(::write(fd, contents.constData(), size_t(contents.size())), ssize_t(contents.size()));
        ::close(fd);
    }
}

// Every entry below `root`, sorted: "path/" for a folder, "path=contents"
// for a file, "path->target" for a link, "path?" for anything else.
inline QList<QByteArray> inventory(const QByteArray &root, const QByteArray &prefix = QByteArray())
{
    QList<QByteArray> out;
    DIR *dir = ::opendir(root.constData());
    if (!dir)
        return {"<cannot read " + root + '>'};
    while (const struct dirent *d = ::readdir(dir)) {
        const QByteArray name(d->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = root + '/' + name;
        const QByteArray shown = prefix + name;
        struct stat st;
        if (::lstat(path.constData(), &st) != 0) {
            out << shown + '!';
        } else if (S_ISDIR(st.st_mode)) {
            out << shown + '/';
            out += inventory(path, shown + '/');
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(path.constData(), target, sizeof target);
            out << shown + "->" + QByteArray(target, n < 0 ? 0 : qsizetype(n));
        } else if (S_ISREG(st.st_mode)) {
            QByteArray contents;
            const int fd = ::open(path.constData(), O_RDONLY);
            char buf[4096];
            ssize_t n = 0;
            while (fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0)
                contents.append(buf, n);
            if (fd < 0 || n < 0)
                contents = "<unreadable>";
            if (fd >= 0)
                ::close(fd);
            out << shown + '=' + contents;
        } else {
            out << shown + '?';
        }
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

// Removes a tree whatever its names (QTemporaryDir skips names that are
// not valid UTF-8).
inline void removeTree(const QByteArray &root)
{
    DIR *dir = ::opendir(root.constData());
    if (!dir)
        return;
    while (const struct dirent *d = ::readdir(dir)) {
        const QByteArray name(d->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = root + '/' + name;
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            removeTree(path);
        else
            ::unlink(path.constData());
    }
    ::closedir(dir);
    ::rmdir(root.constData());
}

inline QByteArray joinedInventory(const QByteArray &root)
{
    return inventory(root).join('\n');
}

} // namespace tw::test
