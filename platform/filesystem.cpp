// STUB: replaced by the issue that builds the drive-letter file system.
#include "platform/filesystem.h"
#include <QCoreApplication>
#include <QFile>

namespace tw {
// A root's HostPath has an empty name, so full() gives the folder alone, with no trailing '/'.
QByteArray HostPath::full() const { return name.isEmpty() ? folder : folder + '/' + name; }
// These four answer -1 without calling into the system, so every move a Mover tries through them
// fails.
int RenameSyscalls::renameNoReplace(int, const char *, const char *) { return -1; }
int RenameSyscalls::renamePlain(int, const char *, const char *) { return -1; }
int RenameSyscalls::link(int, const char *, const char *) { return -1; }
int RenameSyscalls::unlink(int, const char *) { return -1; }
// Answers Other with errno 0 and an empty detail, whatever the names.
RenameResult renameInFolder(const QByteArray &, const QByteArray &, const QByteArray &, RenameSyscalls *) { return {RenameError::Other, 0, {}}; }
// One FileSystem per process, built on first use; a function-local static is initialised once even
// when threads race to it.
FileSystem &FileSystem::instance() { static FileSystem f; return f; }
// Drive c is current from the start, and the drive map begins empty.
FileSystem::FileSystem() : m_current(QLatin1Char('c')) {}
std::optional<QList<DriveMapping>> FileSystem::parseDriveMap(const QString &, QString *) { return std::nullopt; }
QList<DriveMapping> FileSystem::defaultDriveMap() { return {}; }
// The list is stored as given, with no check of its letters; driveMap hands back that same list.
void FileSystem::setDriveMap(const QList<DriveMapping> &map) { m_map = map; }
QList<DriveMapping> FileSystem::driveMap() const { return m_map; }
// Every lookup from here on answers as though no drive were mapped: nullopt, false or an empty
// string.
bool FileSystem::addDrive(QChar, const QByteArray &) { return false; }
std::optional<QByteArray> FileSystem::hostRoot(QChar) const { return std::nullopt; }
std::optional<QString> FileSystem::toDrivePath(const QByteArray &) const { return std::nullopt; }
std::optional<HostPath> FileSystem::resolve(const QString &, bool, QString *) const { return std::nullopt; }
std::optional<QString> FileSystem::absolutePath(const QString &) const { return std::nullopt; }
QChar FileSystem::currentDrive() const { return m_current; }
QString FileSystem::currentFolder() const { return {}; }
QString FileSystem::currentFolderOf(QChar) const { return {}; }
bool FileSystem::changeDrive(const QString &) { return false; }
bool FileSystem::changeFolder(const QString &) { return false; }
bool FileSystem::setCurrentHostFolder(const QByteArray &) { return false; }
std::optional<int> FileSystem::attributes(const QString &) const { return std::nullopt; }
std::optional<std::vector<FolderEntry>> FileSystem::listFolder(const QString &, int *) const { return std::nullopt; }
std::optional<std::vector<FolderEntry>> FileSystem::listHostFolder(const QByteArray &, int *) { return std::nullopt; }
RenameResult FileSystem::rename(const QString &, const QString &, RenameSyscalls *) const { return {RenameError::Other, 0, {}}; }
// The application's folder as host bytes, encoded by QFile::encodeName from Qt's path string.
QByteArray FileSystem::applicationHostFolder() { return QFile::encodeName(QCoreApplication::applicationDirPath()); }
QString FileSystem::applicationFolder() const { return {}; }
// Every name matches every pattern.
bool dosPatternMatch(const QString &, const QString &) { return true; }
// The raw bytes are read as UTF-8 and always reported usable; QString::fromUtf8 turns invalid
// sequences into replacement characters.
QString displayName(const QByteArray &raw, bool *usable) { if (usable) *usable = true; return QString::fromUtf8(raw); }
// Both start and next give an empty string.
QString EntryWalk::start(const QString &, int) { return {}; }
QString EntryWalk::next() { return {}; }
} // namespace tw
