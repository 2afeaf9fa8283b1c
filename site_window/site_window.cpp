/*
 * Runs each job of the site window (Check, Lower, finding a journal, Undo) on a worker thread made
 * by startWorker, while the window's thread keeps the controls and the table. The worker hands
 * back progress through m_done and m_total, which a 50 ms timer shows. It hands back outcomes
 * through a mutex-guarded pending list, which drainOutcomes moves into the ChangesModel a batch at
 * a time. When the thread's finished signal arrives, threadEnded marks it, and the drain that
 * takes the last row calls finishJob, which reads the job's Result and writes the summary. A Check
 * keeps its plan for Lower, and Undo first reads the journal on a worker, then asks, then starts
 * the undo as a job of its own.
 */
#include "site_window.h"

#include "apply.h"
#include "changes_model.h"
#include "journal.h"
#include "links.h"
#include "plan.h"
#include "scan.h"
#include "services.h"
#include "undo.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <climits>
#include <cstdlib>

namespace tw {

using site::Outcome;

namespace {

// Outcomes taken into the table per turn of the event loop: enough to
// fill it quickly, few enough that the window never stalls.
constexpr size_t kRowsPerTurn = 5000;

// Uses a fixed English (United States) locale so that counts are grouped the same way whatever the
// system locale is, e.g. 100000 becomes "100,000".
QString number(qint64 n)
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(n);
}

// A timer started just now reports the monotonic clock's current reading through
// msecsSinceReference, so this returns a time stamp in milliseconds that can be compared with
// other stamps from it.
qint64 monotonicMs()
{
    QElapsedTimer t;
    t.start();
    return t.msecsSinceReference();
}

// Resolves links and dot segments with realpath; when that fails (for example a folder that does
// not exist) the path is returned unchanged.
QByteArray realPath(const QByteArray &path)
{
    char real[PATH_MAX];
    return ::realpath(path.constData(), real) ? QByteArray(real) : path;
}

// A Yes/No question shown through the dialogs service; callers act only on Answer::Yes.
Answer ask(const QString &text)
{
    Message m;
    m.text = text;
    m.title = SiteWindow::tr("Site");
    m.buttons = Buttons::YesNo;
    return dialogs().show(m);
}

// Same dialog as ask, but with its default buttons, and its answer is ignored.
void tell(const QString &text)
{
    Message m;
    m.text = text;
    m.title = SiteWindow::tr("Site");
    dialogs().show(m);
}

} // namespace

// What a job leaves for the window's thread: written by the worker before
// it ends, read after its thread finished.
struct SiteWindow::Result {
    QString error;
    bool cancelled = false;
    qint64 entries = 0;
    qint64 pages = -1;   // pages read for links (-1: links not asked for)
    qint64 links = 0;
    // Shared so that finishJob can keep the worker's plan in m_plan after the Result itself is
    // dropped.
    std::shared_ptr<site::Plan> plan;
    site::ApplyResult apply;
    site::UndoResult undo;
    // Set only after site::undo has returned, so it stays empty when the lock could not be taken.
    QByteArray undoSite;
    std::shared_ptr<site::Journal> journal;   // FindJournal
};

SiteWindow::SiteWindow(QWidget *parent) : QDialog(parent, Qt::Window)
{
    setWindowTitle(tr("Site"));
    setAccessibleName(tr("Site"));
    setModal(false);
    createControls();
    createLayout();
    bindEvents();
    // Called last so that the controls start idle, and Lower starts disabled because there is no
    // plan yet.
    setWorking(Job::None);
    resize(760, 520);
}

SiteWindow::~SiteWindow()
{
    // The worker reads m_stop through cb.cancel and stops at its next step; waiting before the
    // delete is needed because the worker's callbacks write into this window.
    if (m_thread) {
        m_stop = true;
        m_thread->wait();
        delete m_thread;
    }
}

void SiteWindow::createControls()
{
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("folder"));
    m_folder->setAccessibleName(tr("Folder"));
    m_browse = new QPushButton(tr("&Browse..."), this);
    m_browse->setObjectName(QStringLiteral("browse"));
    m_browse->setAccessibleName(tr("Browse..."));

    m_foldersToo = new QCheckBox(tr("&Folders too"), this);
    m_foldersToo->setObjectName(QStringLiteral("foldersToo"));
    m_foldersToo->setAccessibleName(tr("Folders too"));
    m_links = new QCheckBox(tr("Fix l&inks in pages"), this);
    m_links->setObjectName(QStringLiteral("links"));
    m_links->setAccessibleName(tr("Fix links in pages"));
    m_links->setToolTip(tr("Read every page and style sheet, report links that break on a case-sensitive "
                           "server, and rewrite them to the lowered names when lowering."));
    m_check = new QPushButton(tr("&Check"), this);
    m_check->setObjectName(QStringLiteral("check"));
    m_check->setAccessibleName(tr("Check"));
    m_check->setDefault(true);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setAccessibleName(tr("Progress"));
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setFormat(QString());
    m_cancel = new QPushButton(tr("Ca&ncel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAccessibleName(tr("Cancel"));

    m_summary = new QLabel(tr("Choose a folder and press Check to see what would change."), this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setAccessibleName(tr("Summary"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    m_filter = new QComboBox(this);
    m_filter->setObjectName(QStringLiteral("filter"));
    m_filter->addItem(tr("All rows"));
    m_filter->addItem(tr("Problems only"));
    m_filter->setAccessibleName(tr("Show"));

    m_model = new ChangesModel(this);
    m_model->setProblemIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    m_table = new QTreeView(this);
    m_table->setObjectName(QStringLiteral("Changes"));
    m_table->setAccessibleName(tr("Changes"));
    m_table->setRootIsDecorated(false);
    m_table->setUniformRowHeights(true);
    m_table->setItemsExpandable(false);
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setModel(m_model);
    // Section -1 means no column is sorted and rows stay in the engine's order; with sorting
    // enabled, a click on a header calls ChangesModel::sort.
    m_table->header()->setSortIndicator(-1, Qt::AscendingOrder);   // the engine's order
    m_table->setSortingEnabled(true);
    m_table->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->header()->resizeSection(ChangesModel::OldPath, 230);
    m_table->header()->resizeSection(ChangesModel::NewPath, 230);
    m_table->header()->resizeSection(ChangesModel::Kind, 260);

    m_lower = new QPushButton(tr("&Lower"), this);
    m_lower->setObjectName(QStringLiteral("lower"));
    m_lower->setAccessibleName(tr("Lower"));
    m_undo = new QPushButton(tr("&Undo"), this);
    m_undo->setObjectName(QStringLiteral("undo"));
    m_undo->setAccessibleName(tr("Undo"));
    m_export = new QPushButton(tr("&Export Redirects..."), this);
    m_export->setObjectName(QStringLiteral("exportRedirects"));
    m_export->setAccessibleName(tr("Export Redirects..."));

    m_progressTimer = new QTimer(this);
    // Progress is read from the shared counters 20 times a second rather than on each worker
    // callback.
    m_progressTimer->setInterval(50);
}

void SiteWindow::createLayout()
{
    auto *folderLabel = new QLabel(tr("Fol&der:"), this);
    folderLabel->setBuddy(m_folder);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_browse);

    auto *optionRow = new QHBoxLayout;
    optionRow->addWidget(m_foldersToo);
    optionRow->addWidget(m_links);
    optionRow->addStretch(1);
    optionRow->addWidget(m_check);

    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(m_cancel);

    auto *showLabel = new QLabel(tr("&Show:"), this);
    showLabel->setBuddy(m_filter);
    auto *tableLabel = new QLabel(tr("C&hanges:"), this);
    tableLabel->setBuddy(m_table);
    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(tableLabel);
    filterRow->addStretch(1);
    filterRow->addWidget(showLabel);
    filterRow->addWidget(m_filter);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_lower);
    buttonRow->addWidget(m_undo);
    buttonRow->addWidget(m_export);
    buttonRow->addStretch(1);

    auto *all = new QVBoxLayout(this);
    all->addLayout(folderRow);
    all->addLayout(optionRow);
    all->addLayout(progressRow);
    all->addWidget(m_summary);
    all->addLayout(filterRow);
    all->addWidget(m_table, 1);
    all->addLayout(buttonRow);

    setTabOrder(m_folder, m_browse);
    setTabOrder(m_browse, m_foldersToo);
    setTabOrder(m_foldersToo, m_links);
    setTabOrder(m_links, m_check);
    setTabOrder(m_check, m_cancel);
    setTabOrder(m_cancel, m_filter);
    setTabOrder(m_filter, m_table);
    setTabOrder(m_table, m_lower);
    setTabOrder(m_lower, m_undo);
    setTabOrder(m_undo, m_export);
}

void SiteWindow::bindEvents()
{
    connect(m_browse, &QPushButton::clicked, this, &SiteWindow::browse);
    connect(m_check, &QPushButton::clicked, this, &SiteWindow::check);
    connect(m_cancel, &QPushButton::clicked, this, &SiteWindow::cancel);
    connect(m_lower, &QPushButton::clicked, this, &SiteWindow::lower);
    connect(m_undo, &QPushButton::clicked, this, [this] { undo(false); });
    connect(m_export, &QPushButton::clicked, this, [this] { exportRedirects(false); });
    // Index 1 is "Problems only"; the model rebuilds its visible rows from this flag.
    connect(m_filter, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model->setProblemsOnly(index == 1); });
    connect(m_progressTimer, &QTimer::timeout, this, &SiteWindow::showProgress);
    // Turns the model's signal into the range of rows now on screen: from the row at the
    // viewport's top to the row at its bottom, or to the last row when the bottom is past the
    // table's end. An empty table has no top row and touches nothing.
    connect(m_model, &ChangesModel::rowsTouched, this, [this] {
        const QRect area = m_table->viewport()->rect();
        const QModelIndex top = m_table->indexAt(area.topLeft());
        if (!top.isValid())
            return;
        const QModelIndex bottom = m_table->indexAt(QPoint(0, area.bottom()));
        m_model->touchRows(top.row(), bottom.isValid() ? bottom.row() : m_model->rowCount() - 1);
    });
}

void SiteWindow::setFolder(const QString &hostFolder)
{
    m_folder->setText(hostFolder);
}

QString SiteWindow::folder() const
{
    return m_folder->text().trimmed();
}

QString SiteWindow::summary() const
{
    return m_summary->text();
}

QByteArray SiteWindow::siteRoot() const
{
    return realPath(QFile::encodeName(folder()));
}

void SiteWindow::setWorking(Job job)
{
    m_job = job;
    m_working = job != Job::None;
    const bool idle = !m_working;
    m_folder->setEnabled(idle);
    m_browse->setEnabled(idle);
    m_foldersToo->setEnabled(idle);
    m_links->setEnabled(idle);
    m_check->setEnabled(idle);
    // The filter stays usable while a job runs, because it only changes which rows are shown.
    m_filter->setEnabled(true);
    // Lower needs an idle window and a kept plan with at least one change.
    m_lower->setEnabled(idle && m_plan && m_plan->changeCount() > 0);
    m_undo->setEnabled(idle);
    m_export->setEnabled(idle);
    m_cancel->setEnabled(m_working);
    if (m_working) {
        m_progressTimer->start();
    } else {
        m_progressTimer->stop();
        // A range of 0..1 at value 0 shows an empty bar, where 0..0 would show the busy indicator.
        m_progress->setRange(0, 1);
        m_progress->setValue(0);
        m_progress->setFormat(QString());   // nothing running: no figure
    }
}

void SiteWindow::startWorker(Job job, std::function<void(const site::Callbacks &, Result &)> work)
{
    // Every piece of shared state is reset before the thread starts, so nothing from the previous
    // job leaks into this one.
    m_stop = false;
    m_done = 0;
    // -1 tells showProgress that the count is unknown (a check starts by reading the site), so the
    // bar shows busy; other jobs start at 0.
    m_total = job == Job::Check ? -1 : 0;
    m_phase = int(Phase::Scan);
    m_threadEnded = false;
    m_inbox.clear();
    m_inboxPos = 0;
    // The window owns the Result, and the worker writes into it through a raw pointer; it is read
    // only after the thread has finished.
    m_result = std::make_unique<Result>();
    setWorking(job);
    showProgress();

    site::Callbacks cb;
    cb.cancel = &m_stop;
    // Runs on the worker thread, as do the optional onWorkerProgress and onWorkerOutcome hooks.
    cb.progress = [this](qint64 done, qint64 total) {
        m_done = done;
        m_total = total;
        if (onWorkerProgress)
            onWorkerProgress(done, total);
    };
    // Queues the outcome under the lock and posts a drain only when none is posted yet, so a flood
    // of outcomes leaves at most one queued call at a time.
    cb.outcome = [this](const Outcome &o) {
        if (onWorkerOutcome)
            onWorkerOutcome(o);
        bool post = false;
        {
            QMutexLocker locker(&m_lock);
            m_pending.push_back(o);
            post = !m_drainPosted;
            m_drainPosted = true;
        }
        if (post)
            QMetaObject::invokeMethod(this, &SiteWindow::drainOutcomes, Qt::QueuedConnection);
    };
    Result *result = m_result.get();
    m_thread = QThread::create([work = std::move(work), cb, result] { work(cb, *result); });
    // Queued so that threadEnded runs on the window's thread once the worker has returned.
    connect(m_thread, &QThread::finished, this, &SiteWindow::threadEnded, Qt::QueuedConnection);
    m_thread->start();
}

void SiteWindow::cancel()
{
    m_stop = true;
}

void SiteWindow::showProgress()
{
    const qint64 done = m_done.load();
    const qint64 total = m_total.load();
    // The journal search reports no counts, so the bar stays busy with a fixed message.
    if (m_job == Job::FindJournal) {
        m_progress->setRange(0, 0);
        m_summary->setText(tr("Reading the journal of the latest lowering..."));
        return;
    }
    if (total < 0) {   // reading: the number of entries is not known yet
        m_progress->setRange(0, 0);
        m_summary->setText(tr("Reading the site: %1 entries read").arg(number(done)));
        m_progress->setAccessibleDescription(m_summary->text());
        return;
    }
    // QProgressBar takes int, so both values are clamped to INT_MAX, and the maximum is at least 1
    // so that a total of 0 gives range 0..1 rather than the busy indicator.
    m_progress->setRange(0, int(qMax<qint64>(1, qMin<qint64>(total, INT_MAX))));
    m_progress->setValue(int(qMin<qint64>(done, INT_MAX)));
    // Undo and Lower name their job; a check shows page counts while it reads pages, and otherwise
    // only that rows are being listed.
    const QString text = m_job == Job::Undo ? tr("Putting back: %1 of %2").arg(number(done), number(total))
        : m_job == Job::Lower              ? tr("Lowering: %1 of %2").arg(number(done), number(total))
        : m_phase == int(Phase::Pages)     ? tr("Reading pages: %1 of %2").arg(number(done), number(total))
                                           : tr("Listing the changes");
    m_progress->setFormat(text);
    m_progress->setAccessibleDescription(text);
}

void SiteWindow::drainOutcomes()
{
    {
        // From here on a new outcome of the worker posts a drain of its own.
        QMutexLocker locker(&m_lock);
        m_drainPosted = false;
        // m_inbox is touched only on this thread; it takes the worker's pending outcomes only once
        // it has been used up, so rows keep their order.
        if (m_inboxPos >= m_inbox.size()) {
            m_inbox.clear();
            m_inboxPos = 0;
            m_inbox.swap(m_pending);
        }
    }
    // At most kRowsPerTurn outcomes are taken per call, e.g. 12,000 waiting outcomes go in as
    // 5,000, 5,000 and 2,000 over three turns of the event loop.
    const size_t end = std::min(m_inbox.size(), m_inboxPos + kRowsPerTurn);
    if (m_inboxPos < end) {
        // Lower's outcomes update the rows its plan already listed rather than adding new ones.
        if (m_job == Job::Lower) {
            std::vector<Outcome> batch(std::make_move_iterator(m_inbox.begin() + qsizetype(m_inboxPos)),
                                       std::make_move_iterator(m_inbox.begin() + qsizetype(end)));
            m_model->applyOutcomes(batch);
        } else {
            std::vector<ChangeRow> rows;
            rows.reserve(end - m_inboxPos);
            for (size_t i = m_inboxPos; i < end; ++i) {
                ChangeRow r = ChangesModel::rowOf(m_inbox[i]);
                if (m_job == Job::Undo) {
                    // An undo's outcome is shown as a result: Done becomes PutBack, Failed stays
                    // Failed and any other status becomes Left; its reason moves to the result's
                    // reason.
                    r.result = m_inbox[i].status == site::Status::Done ? ChangeRow::Result::PutBack
                        : m_inbox[i].status == site::Status::Failed    ? ChangeRow::Result::Failed
                                                                       : ChangeRow::Result::Left;
                    r.resultReason = r.reason;
                    r.reason.clear();
                    r.status = site::Status::Done;
                }
                rows.push_back(std::move(r));
            }
            m_model->append(std::move(rows));
            // Records when the first rows of a check reached the table.
            if (m_job == Job::Check && m_firstRowsAt == 0)
                m_firstRowsAt = monotonicMs();
        }
        m_inboxPos = end;
    }
    // Another drain is posted when outcomes remain and none is queued; when nothing remains,
    // nothing is queued and the thread has ended, the job is finished here.
    bool more = m_inboxPos < m_inbox.size();
    bool queued = false;
    {
        QMutexLocker locker(&m_lock);
        more = more || !m_pending.empty();
        queued = m_drainPosted;
        if (more)
            m_drainPosted = true;
    }
    if (more && !queued)
        QMetaObject::invokeMethod(this, &SiteWindow::drainOutcomes, Qt::QueuedConnection);
    else if (!more && !queued && m_threadEnded)
        finishJob();   // every row is in: the job's result can be shown
}

void SiteWindow::threadEnded()
{
    m_threadEnded = true;
    // The thread has already sent finished, so the wait only joins it before the delete.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    bool queued = false;
    {
        QMutexLocker locker(&m_lock);
        queued = m_drainPosted;
    }
    // A drain already posted finishes the job when it has taken every row.
    if (!queued)
        drainOutcomes();
}

void SiteWindow::finishJob()
{
    // A second call after the job was finished finds Job::None and does nothing.
    if (m_job == Job::None)
        return;
    const Job job = m_job;
    // Takes the Result from the window, so a job started from here (Undo after FindJournal) gets a
    // fresh one.
    std::unique_ptr<Result> r = std::move(m_result);
    switch (job) {
    case Job::Check:
        if (!r->error.isEmpty()) {
            m_model->clear();
            m_summary->setText(tr("Cannot check %1: %2").arg(folder(), r->error));
        } else if (r->cancelled || !r->plan) {
            m_model->clear();
            m_summary->setText(tr("Check cancelled. Nothing was changed."));
        } else {
            m_plan = r->plan;
            m_planRoot = m_plan->tree.root;
            // Rows came in the engine's order during the check, so a column the user sorted by is
            // sorted once, now that every row is in.
            if (m_model->sortColumn() >= 0)   // rows came in the engine's order
                m_model->resort();
            qint64 links = 0;
            for (const site::FileEdit &e : m_plan->fileEdits)
                links += e.edits.size();
            const qint64 renames = qint64(m_plan->renames.size());
            const qint64 problems = m_plan->problemCount();
            QString text = renames == 1 ? tr("1 rename") : tr("%1 renames").arg(number(renames));
            text += tr(", %1 link fixes in %2 pages").arg(number(links), number(m_plan->fileEdits.size()));
            text += problems == 1 ? tr(", 1 problem") : tr(", %1 problems").arg(number(problems));
            // pages is -1 when links were not asked for, and then only the entries read are
            // reported.
            text += r->pages < 0 ? tr(" (%1 entries read).").arg(number(r->entries))
                                 : tr(" (%1 entries read, %2 links in %3 pages).")
                                       .arg(number(r->entries), number(r->links), number(r->pages));
            if (m_plan->changeCount() == 0)
                text += tr(" Nothing to lower.");
            m_summary->setText(text);
        }
        break;
    case Job::Lower: {
        const site::ApplyResult &a = r->apply;
        // Reset whatever the outcome, so Lower is disabled until another check.
        m_plan.reset();   // a plan is carried out once; check again for more
        // An error with nothing done means Lower did not start; otherwise the counts are shown,
        // with any error after them.
        if (!a.error.isEmpty() && a.done == 0)
            m_summary->setText(tr("Lower did not start: %1").arg(a.error));
        else if (a.cancelled)
            m_summary->setText(tr("Lower cancelled after %1 changes; Undo puts them back.").arg(number(a.done)));
        else
            m_summary->setText(tr("Lowered: %1 done, %2 left, %3 failed.")
                                   .arg(number(a.done), number(a.left), number(a.failed))
                               + (a.error.isEmpty() ? QString() : QLatin1Char(' ') + a.error));
        emit namesChanged();
        break;
    }
    case Job::Undo: {
        const site::UndoResult &u = r->undo;
        if (u.alreadyUndone)
            m_summary->setText(tr("That lowering was undone already; nothing was changed."));
        else if (!u.error.isEmpty())
            m_summary->setText(tr("Undo did not run: %1").arg(u.error));
        else if (u.cancelled)
            m_summary->setText(tr("Undo cancelled after putting back %1 names; Undo again to go on.").arg(number(u.done)));
        else
            m_summary->setText(tr("Put back %1, left %2, failed %3.")
                                   .arg(number(u.done), number(u.left), number(u.failed)));
        emit namesChanged();
        break;
    }
    case Job::FindJournal:
        // The window goes idle before the question; when the undo is confirmed, its own job
        // starts, and returning skips finished so that it is emitted when the undo ends.
        setWorking(Job::None);
        if (!r->journal) {
            tell(tr("Nothing to undo: %1.").arg(r->error));
        } else if (confirmUndo(r->journal)) {
            return;   // the undo itself runs now and ends with finished()
        }
        emit finished();
        return;
    case Job::None:
        break;
    }
    setWorking(Job::None);
    emit finished();
}

void SiteWindow::check()
{
    if (m_working)
        return;
    if (folder().isEmpty()) {
        tell(tr("Choose the folder of the site first."));
        return;
    }
    // Clearing the table and the plan first makes the new check's rows start a fresh table.
    m_model->clear();
    m_plan.reset();
    m_scanEndedAt = 0;
    m_firstRowsAt = 0;
    const QByteArray root = QFile::encodeName(folder());
    site::PlanOptions planOptions;
    planOptions.folders = m_foldersToo->isChecked();
    const bool links = m_links->isChecked();
    // Captures this so that the worker can set m_scanEndedAt and m_phase as it goes.
    startWorker(Job::Check, [this, root, planOptions, links](const site::Callbacks &cb, Result &r) {
        site::ScanResult scanned = site::scan(root, site::ScanOptions(), cb);
        m_scanEndedAt = monotonicMs();
        if (!scanned.tree) {
            r.error = scanned.error;
            return;
        }
        // Cancellation is checked after each phase; a cancelled result has no plan, and finishJob
        // then clears the table.
        if (scanned.cancelled || cb.cancelled()) {
            r.cancelled = true;
            return;
        }
        r.entries = scanned.tree->size() - 1;
        auto plan = std::make_shared<site::Plan>(site::makePlan(std::move(*scanned.tree), planOptions));
        if (cb.cancelled()) {
            r.cancelled = true;
            return;
        }
        if (links) {
            m_phase = int(Phase::Pages);
            site::LinkOptions linkOptions;   // findings reported, edits kept for Lower
            const site::LinkCounts counts = site::planLinks(*plan, linkOptions, cb);
            r.pages = counts.pages;
            r.links = counts.links;
            if (cb.cancelled()) {
                r.cancelled = true;
                return;
            }
        }
        // report sends every planned outcome through cb.outcome, which is what fills the table.
        m_phase = int(Phase::Rows);
        plan->report(cb);
        if (cb.cancelled()) {
            r.cancelled = true;
            return;
        }
        r.plan = std::move(plan);
    });
}

void SiteWindow::lower()
{
    if (m_working || !m_plan || m_plan->changeCount() == 0)
        return;
    const site::Plan &plan = *m_plan;
    // The question is built from the plan: renames, pages whose links are fixed, and entries left
    // alone because of problems.
    QString text = tr("Lower %1 names under %2?").arg(number(qint64(plan.renames.size())), site::shownPath(plan.tree.root));
    if (!plan.fileEdits.isEmpty())
        text += QLatin1Char(' ') + tr("Links are fixed in %1 pages.").arg(number(plan.fileEdits.size()));
    if (plan.leftCount() > 0)
        text += QLatin1Char(' ') + tr("%1 entries with problems are left alone.").arg(number(plan.leftCount()));
    text += QLatin1Char(' ') + tr("Undo puts every name back.");
    if (ask(text) != Answer::Yes)
        return;
    // The copy keeps the plan alive on the worker even though finishJob resets m_plan.
    std::shared_ptr<site::Plan> shared = m_plan;
    startWorker(Job::Lower, [shared](const site::Callbacks &cb, Result &r) {
        QString error;
        // The lock is held for the whole apply; when it cannot be taken, the error with done still
        // 0 shows as "Lower did not start".
        std::optional<site::SiteLock> lock = site::SiteLock::acquire(shared->tree.root, &error);
        if (!lock) {
            r.apply.error = error;
            return;
        }
        r.apply = site::apply(*shared, cb);
    });
}

std::optional<site::Journal> SiteWindow::findJournal(const QByteArray &root, bool includeUndone, QString *error)
{
    // With a root, the latest journal of that site is asked for.
    if (!root.isEmpty())
        return site::latestJournal(root, includeUndone, error);
    // With no root, the list is walked from its end, returning the first journal that is not
    // undone, or any journal when includeUndone is set.
    QList<site::Journal> all = site::listJournals();
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        if (includeUndone || !all[i].undone)
            return std::move(all[i]);
    }
    // The error tells an empty list apart from one whose lowerings are all undone.
    if (error)
        *error = all.isEmpty() ? tr("no lowering has been recorded") : tr("every lowering is undone already");
    return std::nullopt;
}

// An undo takes two jobs: FindJournal reads the journal here, and finishJob passes it to
// confirmUndo, which asks and starts the Undo job.
void SiteWindow::undo(bool anySite)
{
    if (m_working)
        return;
    // Reading a journal of 100,000 steps takes a while: on the worker too.
    const QByteArray root = anySite ? QByteArray() : siteRoot();
    m_undoAnySite = anySite;
    startWorker(Job::FindJournal, [root](const site::Callbacks &, Result &r) {
        QString error;
        std::optional<site::Journal> journal = findJournal(root, false, &error);
        if (journal)
            r.journal = std::make_shared<site::Journal>(std::move(*journal));
        else
            r.error = error;
    });
}

bool SiteWindow::confirmUndo(std::shared_ptr<site::Journal> journal)
{
    qint64 count = 0;
    for (const site::JournalStep &s : journal->steps)
        count += s.state == site::JournalStep::Done;
    if (count == 0)   // step records not written (a run killed): undo looks at the disk
        count = journal->changeCount();
    const QString when = journal->time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (ask(tr("Put back the %1 names changed in %2 by the lowering of %3?")
                .arg(number(count), site::shownPath(journal->site), when))
        != Answer::Yes)
        return false;
    // With any site, the folder field is set to the journal's site so that the window shows where
    // the names went back.
    if (m_undoAnySite)
        setFolder(QFile::decodeName(journal->site));
    // The table is cleared because Undo's outcomes come in as new rows, not as updates.
    m_model->clear();
    m_plan.reset();
    startWorker(Job::Undo, [journal](const site::Callbacks &cb, Result &r) {
        QString error;
        std::optional<site::SiteLock> lock = site::SiteLock::acquire(journal->site, &error);
        if (!lock) {
            r.undo.error = error;
            return;
        }
        r.undo = site::undo(*journal, cb);
        r.undoSite = journal->site;
    });
    return true;
}

void SiteWindow::exportRedirects(bool anySite)
{
    if (m_working)
        return;
    QString error;
    // A journal must exist before the file dialog is shown; writeRedirects looks it up again when
    // writing.
    if (!findJournal(anySite ? QByteArray() : siteRoot(), false, &error)) {
        tell(tr("No redirects to export: %1.").arg(error));
        return;
    }
    std::optional<std::pair<QString, site::RedirectFormat>> target;
    // When the askSaveFile hook is set, it chooses the file and format in place of the dialog.
    if (askSaveFile) {
        target = askSaveFile();
    } else {
        QFileDialog dialog(this, tr("Export Redirects"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        const QStringList filters = {tr("Apache (*.conf *.htaccess)"), tr("nginx (*.conf)"), tr("CSV (*.csv)")};
        dialog.setNameFilters(filters);
        dialog.selectFile(QStringLiteral("redirects.conf"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            // The format follows the chosen filter's position: 1 is nginx, 2 is CSV, and anything
            // else, including a filter not found (-1), is Apache.
            const int kind = int(filters.indexOf(dialog.selectedNameFilter()));
            const site::RedirectFormat format = kind == 1 ? site::RedirectFormat::Nginx
                : kind == 2                              ? site::RedirectFormat::Csv
                                                         : site::RedirectFormat::Apache;
            target = std::make_pair(dialog.selectedFiles().constFirst(), format);
        }
    }
    if (target)
        writeRedirects(target->first, target->second, anySite);
}

bool SiteWindow::writeRedirects(const QString &file, site::RedirectFormat format, bool anySite)
{
    QString error;
    std::optional<site::Journal> journal = findJournal(anySite ? QByteArray() : siteRoot(), false, &error);
    if (!journal) {
        tell(tr("No redirects to export: %1.").arg(error));
        return false;
    }
    const QList<site::Redirect> rules = site::redirectsOf(*journal);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // open, write or commit leaves any existing file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(site::formatRedirects(rules, format)) < 0 || !out.commit()) {
        tell(tr("Cannot write %1: %2").arg(file, out.errorString()));
        return false;
    }
    m_summary->setText(tr("Wrote %1 redirect rules for %2 to %3.")
                           .arg(number(rules.size()), site::shownPath(journal->site), file));
    return true;
}

void SiteWindow::browse()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("Site Folder"), folder());
    if (!chosen.isEmpty())
        setFolder(chosen);
}

// Escape while a job runs cancels the job instead of closing the window.
void SiteWindow::reject()
{
    if (m_working)
        cancel();
    else
        QDialog::reject();
}

void SiteWindow::closeEvent(QCloseEvent *e)
{
    // Closing stops the work at its next step; what was done is journaled.
    if (m_working)
        cancel();
    QDialog::closeEvent(e);
}

} // namespace tw
