/*
 * Keeps the window's drive, folder tree and file list in memory, read through fs(), and records
 * what the commands show. The constructor rereads the drives and moves the tree to the current
 * folder. setTreePath reloads the file list only when the folder really changes, and loadFiles
 * lists the folder, drops folders and system entries, sorts by name and rebuilds m_shown through
 * filter. m_selected indexes m_shown, not m_files, so every reload or pattern change has to find
 * the selected entry again by its raw bytes and name. setText, showProgress, hideProgress and
 * setBorder append to log in call order.
 */
#include "fake_window.h"

#include <algorithm>

namespace tw::test {

namespace {

// The lists' order: letter case ignored, ties by the bytes. (The window also
// orders runs of digits by their value; no command depends on it.)
void sortByName(std::vector<FolderEntry> &entries)
{
    // Ignoring case alone would make the order partial, so ties fall back to the raw bytes. For
    // example, "a.txt" and "A.TXT" compare equal ignoring case, and 'A' (0x41) sorts before 'a'
    // (0x61), so "A.TXT" comes first every time.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry &a, const FolderEntry &b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.raw < b.raw;
    });
}

} // namespace

FakeWindow::FakeWindow()
{
    // m_drive is chosen before the folder is, so that a failed setDrive below still leaves a
    // mapped letter.
    rereadDrives();
    const QString start = fs().currentFolder();
    if (!start.isEmpty()) {
        // The first character of an absolute path is its drive letter: "c:\sub" gives 'c'.
        setDrive(start.at(0));
        setTreePath(start);
        // setTreePath loads the files only when the tree moved, so the file list is set here when
        // it was skipped or the tree move failed.
        if (m_filePath != m_tree)
            setFilePath(m_tree);
    }
}

bool FakeWindow::setDrive(QChar letter)
{
    // Letters are kept in lower case. An unmapped letter is refused and leaves m_drive as it was.
    letter = letter.toLower();
    if (!fs().hostRoot(letter))
        return false;
    m_drive = letter;
    return true;
}

QString FakeWindow::driveText() const
{
    // For example, 'c' gives "c:\". With no drive chosen the text is empty.
    return m_drive.isNull() ? QString() : QString(m_drive) + QStringLiteral(":\\");
}

void FakeWindow::rereadDrives()
{
    // A letter that is still mapped is kept, even if the current drive is another one.
    if (!m_drive.isNull() && fs().hostRoot(m_drive))
        return;
    // The chosen letter is gone: the current drive, else the first.
    m_drive = QChar();
    QList<DriveMapping> map = fs().driveMap();
    if (map.isEmpty())
        return;
    const QChar current = fs().currentDrive().toLower();
    const bool hasCurrent = std::any_of(map.begin(), map.end(), [&](const DriveMapping &m) {
        return m.letter.toLower() == current;
    });
    if (hasCurrent) {
        m_drive = current;
        return;
    }
    // The map is a copy, so it can be sorted here. With {d, C} and no current drive among them,
    // the result is 'c'.
    std::sort(map.begin(), map.end(), [](const DriveMapping &a, const DriveMapping &b) {
        return a.letter.toLower() < b.letter.toLower();
    });
    m_drive = map.first().letter.toLower();
}

bool FakeWindow::setTreePath(const QString &path)
{
    const auto abs = fs().absolutePath(path);
    // The folder must list (folders only). Otherwise false is returned and nothing changes.
    if (!abs || !fs().listFolder(*abs, nullptr, FileSystem::Listing::Folders))
        return false;
    const bool moved = *abs != m_tree;
    m_tree = *abs;
    // When the folder is the same, the file list and its selection are left alone.
    if (moved)
        setFilePath(m_tree);   // the folder change: the file list follows
    return true;
}

bool FakeWindow::refreshTree()
{
    // Nothing is cached: each call lists the folder again to check that it can still be read.
    return !m_tree.isEmpty() && fs().listFolder(m_tree, nullptr, FileSystem::Listing::Folders).has_value();
}

bool FakeWindow::setFilePath(const QString &path)
{
    // A path that cannot be made absolute is kept as given. Its listing then fails and loadFiles
    // returns false with an empty list.
    m_filePath = fs().absolutePath(path).value_or(path);
    return loadFiles(false);
}

bool FakeWindow::loadFiles(bool keepSelection)
{
    QByteArray selRaw;
    QString selName;
    // The selection has to be captured here, because m_selected points into the m_shown that
    // filter() is about to rebuild.
    if (keepSelection && m_selected >= 0) {
        selRaw = m_files[m_shown[m_selected]].raw;
        selName = m_files[m_shown[m_selected]].name;
    }
    const auto list = m_filePath.isEmpty() ? std::nullopt : fs().listFolder(m_filePath);
    m_files.clear();
    if (list) {
        for (const FolderEntry &e : *list) {
            if (!(e.attributes & (AttrFolder | AttrSystem)))
                m_files.push_back(e);
        }
    }
    sortByName(m_files);
    filter();
    // Without keepSelection, selName stays empty, so a reload always clears the selection.
    m_selected = selName.isEmpty() ? -1 : find(selRaw, selName);
    // True means the folder could be listed, even when it held no files.
    return list.has_value();
}

void FakeWindow::filter()
{
    m_shown.clear();
    // These two patterns show everything without calling dosPatternMatch.
    const bool all = m_pattern == QLatin1String("*.*") || m_pattern == QLatin1String("*");
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (all || dosPatternMatch(m_pattern, m_files[i].name))
            m_shown.push_back(int(i));
    }
}

int FakeWindow::find(const QByteArray &raw, const QString &name) const
{
    return findEntryAgain(fileCount(), [this](int r) -> const FolderEntry & { return m_files[m_shown[r]]; }, raw, name);
}

FolderEntry FakeWindow::fileEntry(int index) const
{
    // Out-of-range indexes, -1 among them, give a default entry. setFilePattern relies on this
    // when nothing is selected.
    if (index < 0 || index >= fileCount())
        return {};
    return m_files[m_shown[index]];
}

QString FakeWindow::selectedFile() const
{
    return m_selected < 0 ? QString() : fileEntry(m_selected).name;
}

void FakeWindow::setFilePattern(const QString &pattern)
{
    if (pattern == m_pattern)
        return;
    const FolderEntry sel = fileEntry(m_selected);
    m_pattern = pattern;
    filter();
    // If the selected file does not match the new pattern, find reports that it is absent.
    m_selected = m_selected < 0 ? -1 : find(sel.raw, sel.name);
}

bool FakeWindow::select(const QString &name)
{
    // Takes the first shown entry whose name matches exactly, case included.
    for (int i = 0; i < fileCount(); ++i) {
        if (fileEntry(i).name == name) {
            m_selected = i;
            return true;
        }
    }
    return false;
}

void FakeWindow::selectIndex(int index)
{
    m_selected = index >= 0 && index < fileCount() ? index : -1;
}

void FakeWindow::setText(const QString &text)
{
    m_text = text;
    texts << text;
    log << QStringLiteral("text ") + text;
    if (onText)
        onText(text);
}

void FakeWindow::showProgress(int twips)
{
    barVisible = true;
    bar << twips;
    log << QStringLiteral("bar %1").arg(twips);
}

void FakeWindow::hideProgress()
{
    barVisible = false;
    ++barHides;
    log << QStringLiteral("bar hidden");
}

void FakeWindow::setBorder(MenuLabel label, bool single)
{
    // Removing before adding keeps each label in the list at most once.
    m_borders.removeAll(int(label));
    if (single)
        m_borders << int(label);
    log << QStringLiteral("border %1 %2").arg(int(label)).arg(single ? QStringLiteral("on") : QStringLiteral("off"));
}

bool FakeWindow::hasBorder(MenuLabel label) const
{
    return m_borders.contains(int(label));
}

} // namespace tw::test
