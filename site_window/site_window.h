#pragma once
// The site window: the whole-site engine's desktop face. A folder, "Folders
// too" and "Fix links in pages", then Check: the engine reads the whole
// tree on a worker thread and the "Changes" table shows every rename, link
// fix and problem before anything changes. Lower carries the plan out,
// Undo puts back the latest lowering (of this window, of tarnwick-site or
// of a main-window command), Export Redirects writes rules for the latest
// one. The window only shows what the engine reports; it decides nothing
// the command line would decide differently.
//
// Engine calls run on one worker thread at a time. Their outcomes are
// gathered under a lock and handed to the window's thread in batches (one
// queued call per batch, never one per entry); progress is read from
// counters by a timer, so the window's event loop stays free however many
// entries the site holds.

#include "redirects.h"
#include "report.h"

#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;
class QTreeView;

namespace tw {

namespace site {
class Plan;
class Journal;
}
class ChangesModel;

// Controls are named for tests: "folder", "browse", "foldersToo", "links",
// "check", "progress", "cancel", "summary", "filter", "Changes" (the
// table), "lower", "undo", "exportRedirects".
class SiteWindow : public QDialog {
    Q_OBJECT
public:
    explicit SiteWindow(QWidget *parent = nullptr);
    ~SiteWindow() override;

    // The folder the next check reads (a host path).
    void setFolder(const QString &hostFolder);
    QString folder() const;

    // The commands, as the buttons run them. Each returns at once; the
    // work goes on in the background (working() is true until it ends).
    void check();
    void lower();
    // Undo of the latest lowering of the folder; with `anySite`, of the
    // latest lowering of any folder (the main window's "Undo Last
    // Lowering"), whose folder then becomes the window's folder.
    void undo(bool anySite = false);
    // Export Redirects: asks where and in which format, then writes.
    void exportRedirects(bool anySite = false);
    // Writes the rules of the latest lowering of the folder (or any site).
    // false with a message shown through the dialog service.
    bool writeRedirects(const QString &file, site::RedirectFormat format, bool anySite = false);
    void cancel();   // thread-safe: the engine stops at its next step

    bool working() const { return m_working; }
    ChangesModel *changes() const { return m_model; }
    QString summary() const;

    // Test and benchmark seams.
    // Asks where to save the redirects: the file and the format, or nullopt.
    std::function<std::optional<std::pair<QString, site::RedirectFormat>>()> askSaveFile;
    // Called on the worker thread at every progress call and every outcome
    // of the engine (e.g. to cancel after a given step).
    std::function<void(qint64 done, qint64 total)> onWorkerProgress;
    std::function<void(const site::Outcome &)> onWorkerOutcome;
    // Monotonic times (QElapsedTimer::msecsSinceReference) of the last
    // check: the end of its scan, and when its first rows reached the table.
    qint64 scanEndedAt() const { return m_scanEndedAt.load(); }
    qint64 firstRowsAt() const { return m_firstRowsAt; }

signals:
    // A job ended (check, lower, undo).
    void finished();
    // Names on disk changed (after Lower or Undo): lists showing them
    // should read again.
    void namesChanged();

protected:
    void reject() override;   // Escape: cancels while working, else closes
    void closeEvent(QCloseEvent *e) override;

private:
    enum class Job { None, Check, Lower, FindJournal, Undo };

    void createControls();
    void createLayout();
    void bindEvents();
    void setWorking(Job job);
    struct Result;
    void startWorker(Job job, std::function<void(const site::Callbacks &, Result &)> work);
    void drainOutcomes();
    void showProgress();
    void threadEnded();
    void finishJob();
    void browse();
    QByteArray siteRoot() const;
    // The latest journal of the site folder `root`, or of any site when
    // `root` is empty. Runs on any thread.
    static std::optional<site::Journal> findJournal(const QByteArray &root, bool includeUndone, QString *error);
    // Asks, then starts the undo of `journal`; false when declined.
    bool confirmUndo(std::shared_ptr<site::Journal> journal);

    // Controls.
    QLineEdit *m_folder = nullptr;
    QPushButton *m_browse = nullptr;
    QCheckBox *m_foldersToo = nullptr;
    QCheckBox *m_links = nullptr;
    QPushButton *m_check = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_summary = nullptr;
    QComboBox *m_filter = nullptr;
    QTreeView *m_table = nullptr;
    QPushButton *m_lower = nullptr;
    QPushButton *m_undo = nullptr;
    QPushButton *m_export = nullptr;
    ChangesModel *m_model = nullptr;
    QTimer *m_progressTimer = nullptr;

    // The running job.
    Job m_job = Job::None;
    bool m_working = false;
    QThread *m_thread = nullptr;
    std::atomic_bool m_stop{false};
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    enum class Phase { Scan, Pages, Rows };   // of a check
    std::atomic_int m_phase{0};
    QMutex m_lock;                         // guards m_pending and m_drainPosted
    std::vector<site::Outcome> m_pending;  // outcomes not yet in the table
    bool m_drainPosted = false;
    std::vector<site::Outcome> m_inbox;    // taken from m_pending, entered a batch per turn
    size_t m_inboxPos = 0;
    bool m_threadEnded = false;
    std::atomic<qint64> m_scanEndedAt{0};
    qint64 m_firstRowsAt = 0;

    // What the jobs leave for the window's thread (set by the worker
    // before it ends, read after).
    std::unique_ptr<Result> m_result;
    std::shared_ptr<site::Plan> m_plan;   // the plan shown, until it is lowered
    QByteArray m_planRoot;
    bool m_undoAnySite = false;
};

} // namespace tw
