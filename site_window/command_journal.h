#pragma once
// The journal of one command of the main window. The batch, the single-file
// rename (double click and command-line mode), the subfolder walk and the
// folder-name lowering rename one entry at a time, with pauses and
// questions between renames; they know nothing of journals. While a
// CommandJournal lives, it hears every rename the platform's primitive
// makes on this thread and records it in a journal of the same place and
// form as tarnwick-site's, so that "Undo Last Lowering" and
// `tarnwick-site undo` can put the names back.
//
// One object per command run, on the stack around the command. The journal
// is made at the first rename (a command that renames nothing leaves none)
// and every rename is written through as it is made, so a program ended in
// the middle of a command (the exit path, a kill) leaves a journal that
// undo completes. A journal that cannot be written never stops the
// command: it says so once on standard error.

#include "filesystem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

namespace tw::site {
class JournalWriter;
}

namespace tw {

class CommandJournal : public RenameListener {
public:
    // `siteFolder`: the host folder the command works on (the folder the
    // main window's folder list shows). Empty: the folder of the first
    // rename (command-line mode).
    explicit CommandJournal(const QByteArray &siteFolder = {});
    ~CommandJournal() override;
    CommandJournal(const CommandJournal &) = delete;
    CommandJournal &operator=(const CommandJournal &) = delete;

    void renamed(const QByteArray &hostFolder, const QByteArray &oldName, const QByteArray &newName) override;

    // The journals written so far (normally one; a second when a rename fell
    // outside the site folder, e.g. after a recovery moved elsewhere).
    QList<QByteArray> files() const { return m_files; }

private:
    void end();
    // The path of `hostFolder` relative to the site before the command,
    // with the folders it renamed meanwhile given their old names.
    QByteArray relativeBefore(const QByteArray &relativeNow) const;

    RenameListener *m_previous = nullptr;
    QByteArray m_site;                 // real path of the site folder
    std::unique_ptr<site::JournalWriter> m_writer;
    QList<std::pair<QByteArray, QByteArray>> m_movedFolders;   // relative path now -> before
    QList<QByteArray> m_files;
    bool m_failed = false;
};

// Runs `command` with a journal of its renames rooted at `siteFolder`.
template <typename F>
void journaled(const QByteArray &siteFolder, F &&command)
{
    CommandJournal journal(siteFolder);
    command();
}

} // namespace tw
