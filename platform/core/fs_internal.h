#pragma once
// Pieces of the drive-letter file system shared between its source files.
// Not for use outside platform/.

#include "filesystem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct stat;

namespace tw::fsdetail {

// A drive path taken apart, before anything is looked up on disk.
struct ParsedPath {
    QChar letter;          // lower case; null when the path names no drive and none is current
    QStringList parts;     // components below the root; "." dropped, ".." applied
    bool ok = false;
    QString problem;       // why not ok
};

// Split `path` into drive and parts; relative forms are taken against the
// current folder of their drive.
ParsedPath parseDrivePath(const FileSystem &fs, const QString &path);

// Where a drive path leads, found part by part.
struct Resolution {
    RenameError error = RenameError::None;   // None when resolved
    int sysErrno = 0;
    QString problem;       // one line for a person when not resolved
    QChar letter;
    QByteArray hostRoot;
    HostPath host;         // folder + name (name empty for a root)
    QStringList spelled;   // each part as stored on disk (the last as given when missing)
    bool exists = false;   // the last part exists
    bool isFolder = false; // the last part is a folder (or a link to one)
    bool ok() const { return error == RenameError::None; }
    QString drivePath() const;
};

Resolution resolveDrivePath(const FileSystem &fs, const QString &path, bool mustExist);

// "a" + "/" + "b", without doubling the '/' of the host root.
QByteArray joinHost(const QByteArray &folder, const QByteArray &name);

// Drops the listings a ListingReuse keeps: a rename has changed a folder.
void forgetListings();

RenameError errorFromErrno(int e);
QString errnoText(int e);

// The attribute word from an entry's name, its own status (lstat) and, for
// a symbolic link, the status of what it points to (nullptr when broken).
int attributeWord(const QByteArray &name, const struct stat &own, const struct stat *target,
                  bool fileSystemReadOnly);

} // namespace tw::fsdetail
