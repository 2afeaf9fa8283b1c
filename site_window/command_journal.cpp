#include "command_journal.h"

#include "journal.h"
#include "report.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace tw {

namespace {

QByteArray realFolder(const QByteArray &path)
{
    char real[PATH_MAX];
    return ::realpath(path.constData(), real) ? QByteArray(real) : path;
}

// `path` below `root` ("" for root itself), or nullopt outside it.
std::optional<QByteArray> below(const QByteArray &root, const QByteArray &path)
{
    if (path == root)
        return QByteArray();
    const QByteArray prefix = root.endsWith('/') ? root : QByteArray(root + '/');
    if (path.startsWith(prefix))
        return path.mid(prefix.size());
    return std::nullopt;
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.isEmpty() ? name : QByteArray(folder + '/' + name);
}

} // namespace

CommandJournal::CommandJournal(const QByteArray &siteFolder)
    : m_site(siteFolder.isEmpty() ? QByteArray() : realFolder(siteFolder))
{
    m_previous = setRenameListener(this);
}

CommandJournal::~CommandJournal()
{
    setRenameListener(m_previous);
    end();
}

void CommandJournal::end()
{
    if (m_writer) {
        QString error;
        if (!m_writer->finish(&error) && !m_failed)
            std::fprintf(stderr, "tarnwick: %s\n", error.toLocal8Bit().constData());
        m_writer.reset();
    }
    m_movedFolders.clear();
}

QByteArray CommandJournal::relativeBefore(const QByteArray &relativeNow) const
{
    // The latest move that holds the path decides (a folder renamed inside a
    // folder renamed before it is listed after it); its old path is already
    // the one before the command.
    for (qsizetype i = m_movedFolders.size() - 1; i >= 0; --i) {
        const auto &[now, before] = m_movedFolders[i];
        if (relativeNow == now)
            return before;
        if (relativeNow.startsWith(QByteArray(now + '/')))
            return before + relativeNow.mid(now.size());
    }
    return relativeNow;
}

void CommandJournal::renamed(const QByteArray &hostFolder, const QByteArray &oldName, const QByteArray &newName)
{
    const QByteArray folder = realFolder(hostFolder);
    std::optional<QByteArray> relative = m_site.isEmpty() ? std::nullopt : below(m_site, folder);
    if (!relative) {
        // The first rename of command-line mode, or one outside the site:
        // a journal of its own folder.
        end();
        m_site = folder;
        relative = QByteArray();
    }
    struct stat st;
    const bool isFolder = ::fstatat(AT_FDCWD, joined(folder, newName).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(st.st_mode);
    if (!m_writer) {
        if (m_failed)
            return;
        QString error;
        m_writer = site::JournalWriter::begin(m_site, "tarnwick", "", &error);
        if (!m_writer || !m_writer->startSteps(&error)) {
            m_writer.reset();
            m_failed = true;
            std::fprintf(stderr, "tarnwick: the rename is not journaled and cannot be undone: %s\n",
                         error.toLocal8Bit().constData());
            return;
        }
        m_files.append(m_writer->file());
    }
    const QByteArray before = relativeBefore(*relative);
    m_writer->recordRename(before, oldName, newName, isFolder);
    if (isFolder)
        m_movedFolders.append({joined(*relative, newName), joined(before, oldName)});
}

} // namespace tw
