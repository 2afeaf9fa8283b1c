/*
 * Parses the command line, runs one of five commands (check, apply, undo, journals, redirects) and
 * returns exit status 0, 1 or 2. run() reads options with QCommandLineParser but takes the
 * positional arguments from the raw argv bytes, checks each option against the command's allowed
 * list, then dispatches. check and apply scan DIR into a Plan, can read pages for links, print the
 * problems, ask on the terminal unless --yes is given, and hand the plan to apply() or
 * applyReadingOnce(); apply takes the SiteLock before the scan. undo picks a journal, takes the
 * lock, reads the journal again and calls undo(). Outcomes go to a fully buffered stdout as text
 * lines or JSON Lines; progress, questions and errors go to stderr after stdout is flushed, so the
 * two appear in order on one terminal.
 */
#include "cli.h"

#include "apply.h"
#include "journal.h"
#include "links.h"
#include "plan.h"
#include "redirects.h"
#include "scan.h"
#include "undo.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::site::cli {

namespace {

// Printed unchanged for --help; the exit statuses it lists are the values the command functions
// below return.
const char kUsage[] =
    "Usage:\n"
    "  tarnwick-site check     [--folders] [--links] [--exclude GLOB]... [--json] DIR\n"
    "  tarnwick-site apply     [--folders] [--links] [--exclude GLOB]... [--json] [--yes] DIR\n"
    "  tarnwick-site undo      [--json] [--yes] [DIR | JOURNAL]\n"
    "  tarnwick-site journals  [DIR]\n"
    "  tarnwick-site redirects [--format apache|nginx|csv|json] [DIR | JOURNAL]\n"
    "  tarnwick-site --help | --version\n"
    "\n"
    "Gives every file (and with --folders every folder) under DIR a lower-case\n"
    "name, at every level, for web servers that tell letter case apart.\n"
    "\n"
    "Commands:\n"
    "  check      list every rename that apply would make and every problem;\n"
    "             changes nothing\n"
    "  apply      make the renames, recorded in a journal first\n"
    "  undo       put back the names of the latest apply of DIR (default: the\n"
    "             current folder) that is not undone yet, or of the journal named\n"
    "  journals   list the journals (of DIR only, when given)\n"
    "  redirects  write redirect rules from the old to the new URL paths\n"
    "\n"
    "Options:\n"
    "  --folders         rename folders too (files are always renamed)\n"
    "  --links           also read every page and style sheet: check reports\n"
    "                    links that break on a case-sensitive server, apply\n"
    "                    rewrites them to the lowered names\n"
    "  --exclude GLOB    leave alone what matches GLOB, relative to DIR\n"
    "                    ('cgi-bin/**', '*.PDF'); may be given more than once\n"
    "  --json            JSON Lines on standard output: one object per change\n"
    "                    or problem, then a summary object\n"
    "  --yes             do not ask before changing anything\n"
    "  --format FORMAT   redirect rules for apache (default), nginx, csv or json\n"
    "  -h, --help        show this help\n"
    "  -v, --version     show the version\n"
    "\n"
    "Never touched: DIR's own name, anything reached through a symbolic link,\n"
    "the folders of version control (.git, .hg, .svn, CVS, _darcs) and what\n"
    "they hold, and excluded paths.\n"
    "\n"
    "Exit status: 0 done (or nothing to do), 1 something to change, left or\n"
    "failed, 2 usage error or a folder that cannot be read.\n"
    "\n"
    "Journals are kept in $XDG_STATE_HOME/tarnwick/journals/\n"
    "(default ~/.local/state/tarnwick/journals/).\n";

// ------------------------------------------------------------------ output

FILE *out = stdout;

void put(QByteArrayView bytes)
{
    // Only the main thread writes: no lock per line.
    fwrite_unlocked(bytes.data(), 1, size_t(bytes.size()), out);
}

void errLine(const QString &text)
{
    // stdout is flushed first, so that lines already buffered there come before this error on a
    // shared terminal.
    const QByteArray line = "tarnwick-site: " + text.toUtf8() + '\n';
    std::fflush(out);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// 1234567 -> "1,234,567"
QByteArray grouped(qint64 n)
{
    // For 1234567 the digits string has 7 characters; a comma goes before index i when (7 - i) is
    // a multiple of 3, so at i = 1 and i = 4, giving "1,234,567". The sign is added back in front
    // of the grouped digits.
    QByteArray digits = QByteArray::number(n < 0 ? -n : n);
    QByteArray outText;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0)
            outText += ',';
        outText += digits[i];
    }
    return n < 0 ? '-' + outText : outText;
}

// A line being made: appending is a copy into its buffer, nothing more
// (hundreds of thousands of lines pass through one).
struct LineBuffer {
    // Printer clears this before each line; std::string::clear keeps the capacity, so after the
    // first long lines no further allocation is needed.
    std::string bytes;

    LineBuffer &operator+=(QByteArrayView b)
    {
        bytes.append(b.data(), size_t(b.size()));
        return *this;
    }
    LineBuffer &operator+=(const QByteArray &b) { return *this += QByteArrayView(b); }
    LineBuffer &operator+=(const char *text)
    {
        bytes.append(text);
        return *this;
    }
    LineBuffer &operator+=(char c)
    {
        bytes.push_back(c);
        return *this;
    }
    void append(const char *p, qsizetype n) { bytes.append(p, size_t(n)); }
};

// Whether a path is shown as it is: printable ASCII without a backslash.
// Eight bytes at a time.
bool plainPath(QByteArrayView raw)
{
    // Works on whole words; a set high bit in any byte of the combined mask rejects the path.
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 high = 0x8080808080808080ull;
    const char *p = raw.data();
    qsizetype n = raw.size();
    // memcpy reads eight bytes at any alignment; the remaining 0 to 7 bytes are checked one at a
    // time below. In `below`, a borrow can only start at a byte under 0x20, so stray high bits
    // appear only in words that are rejected anyway.
    for (; n >= 8; p += 8, n -= 8) {
        quint64 v;
        std::memcpy(&v, p, 8);
        // High bit of a byte set where it is below 0x20, at or above 0x7F
        // (0x7F itself: +1 carries into the high bit), or a backslash.
        const quint64 below = (v - ones * 0x20) & ~v;
        // A byte 0xFF carries into the next byte, but it already has its own high bit set in v, so
        // the word is rejected either way.
        const quint64 above = (v + ones) | v;
        const quint64 backslash = ~(v ^ (ones * '\\'));
        // For a backslash byte 0x5C, `backslash` holds 0xFF there and (0x7F + 0x01) & 0xFF leaves
        // 0x80. Any other byte either lacks the high bit in `backslash` or has a zero among its
        // low seven bits, so its sum stays at or below 0x7F and no carry reaches the next byte.
        const quint64 isBackslash = ((backslash & ~high) + ones) & backslash;
        if ((below | above | isBackslash) & high)
            return false;
    }
    for (; n > 0; ++p, --n) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x7F || c == '\\')
            return false;
    }
    return true;
}

// Appends a path for showing (see shownBytes), without a copy when it is
// plain.
template <typename Buffer>
void appendShown(Buffer &o, QByteArrayView raw)
{
    // A plain path is appended as a view of its bytes; any other path goes through shownBytes
    // first.
    if (plainPath(raw))
        o += raw;
    else
        o += shownBytes(raw);
}

template <typename Buffer>
void appendJsonString(Buffer &o, QByteArrayView s)
{
    static const char hex[] = "0123456789abcdef";
    o += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            o += '\\';
            o += char(c);
        } else if (c < 0x20) {
            o += "\\u00";
            o += hex[c >> 4];
            o += hex[c & 15];
        } else {
            o += char(c);
        }
    }
    o += '"';
}

// Progress on standard error, only on a terminal, only for work that
// lasts longer than half a second; cleared at the end.
class Progress {
public:
    // Drawing is on only when file descriptor 2 is a terminal. The clock starts here, so the
    // half-second delay counts from the moment the work begins.
    explicit Progress(const char *label) : m_label(label), m_enabled(::isatty(2))
    {
        m_clock.start();
    }
    ~Progress() { clear(); }

    void update(qint64 done, qint64 total)
    {
        if (!m_enabled)
            return;
        const qint64 ms = m_clock.elapsed();
        // The first draw happens only after 500 ms, then at most every 100 ms; m_lastDraw starts
        // at -1000 so that the first call past 500 ms is not held back by the 100 ms gap.
        if (ms < 500 || ms - m_lastDraw < 100)
            return;
        m_lastDraw = ms;
        std::fflush(out);
        // A negative total means it is unknown, and only the count is drawn. \r returns to the
        // start of the line so each draw overwrites the last one.
        QByteArray line = "\r" + QByteArray(m_label) + ' ' + grouped(done);
        if (total >= 0)
            line += " / " + grouped(total);
        // The rate is steps per second since the start, e.g. 30000 done at 1500 ms draws
        // "(20,000/s)". \x1b[K erases what is left of a longer earlier line.
        line += " (" + grouped(qint64(double(done) * 1000.0 / double(ms))) + "/s)\x1b[K";
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        m_shown = true;
    }
    // Before a line on a terminal that also shows the progress.
    void clear()
    {
        if (!m_shown)
            return;
        // Erases the progress line and returns the cursor to its start, so the next line on stderr
        // or a shared terminal begins clean.
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        m_shown = false;
    }
    bool shown() const { return m_shown; }

private:
    const char *m_label;
    bool m_enabled;
    bool m_shown = false;
    QElapsedTimer m_clock;
    qint64 m_lastDraw = -1000;
};

// Prints outcomes as lines or JSON Lines.
struct Printer {
    // json selects JSON Lines over text lines; progress, when set, is cleared before a line is
    // written if stdout is a terminal too.
    bool json = false;
    bool undoing = false;   // "restored" rather than "renamed"
    Progress *progress = nullptr;
    bool stdoutIsTerminal = ::isatty(1);
    LineBuffer line;
    // Holding a copy keeps the shared Qt data alive, so a later QByteArray with the same data
    // pointer and size can only be that same text. The plainPath result is then reused without
    // scanning the bytes again.
    QByteArray lastFrom;   // the last `from`, and whether it is shown as it is
    bool lastFromPlain = false;
    // The last reason as UTF-8: findings of one kind share one text.
    QString lastReason;
    QByteArray lastReasonUtf8;

    const QByteArray &reasonUtf8(const QString &reason)
    {
        // The identity check on the data pointer and size works like lastFrom: a reason sharing
        // the held string's data is encoded to UTF-8 only once.
        if (reason.constData() != lastReason.constData() || reason.size() != lastReason.size()) {
            lastReason = reason;
            lastReasonUtf8 = reason.toUtf8();
        }
        return lastReasonUtf8;
    }

    static void appendNumber(LineBuffer &o, qint64 n)
    {
        char digits[24];
        int k = sizeof digits;
        const bool negative = n < 0;
        // Negating in unsigned arithmetic gives the magnitude even for the lowest qint64, which
        // has no positive counterpart. 24 characters hold the 20 digits of the largest magnitude
        // plus a sign.
        quint64 v = negative ? quint64(0) - quint64(n) : quint64(n);
        do {
            digits[--k] = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative)
            digits[--k] = '-';
        // Digits are written from the end backwards: for -305 the buffer ends in '5', '0', '3',
        // then '-', and the last four characters "-305" are appended.
        o.append(digits + k, qsizetype(sizeof digits) - k);
    }

    static const char *word(const Outcome &o, bool undoing)
    {
        // Done when undoing is reported as "restored" whatever the op. Left is reported as "left"
        // for rename, edit and relink; for any other op it keeps the op's own name, as findings
        // and planned steps do.
        switch (o.status) {
        case Status::Planned:
            return opName(o.op);
        case Status::Done:
            if (undoing)
                return "restored";
            return o.op == Op::Rename ? "renamed" : o.op == Op::Edit ? "edited" : "relinked";
        case Status::Left:
            return (o.op == Op::Rename || o.op == Op::Edit || o.op == Op::Relink) ? "left" : opName(o.op);
        case Status::Failed:
            return "failed";
        case Status::Finding:
            return opName(o.op);
        }
        return "?";
    }

    void print(const Outcome &o)
    {
        // The progress line is cleared only when stdout shares the terminal with it; when stdout
        // is redirected, the progress line on stderr is left in place.
        if (progress && progress->shown() && stdoutIsTerminal)
            progress->clear();
        line.bytes.clear();   // keeps the buffer
        // Keys are always written in the same order. "to" is null when there is no new name, and
        // "line" is present only for a positive line number.
        if (json) {
            line += "{\"op\":\"";
            line += opName(o.op);
            line += "\",\"from\":";
            appendJsonString(line, shownBytes(o.from));
            line += ",\"to\":";
            if (o.to.isEmpty())
                line += "null";
            else
                appendJsonString(line, shownBytes(o.to));
            line += ",\"status\":\"";
            line += statusName(o.status);
            line += "\",\"reason\":";
            if (o.reason.isEmpty())
                line += "\"\"";
            else
                appendJsonString(line, reasonUtf8(o.reason));
            if (o.line > 0) {
                line += ",\"line\":";
                appendNumber(line, o.line);
            }
            line += "}\n";
        } else {
            line += word(o, undoing);
            line += ' ';
            // Findings come many to a page: the page's path is looked at once.
            if (o.from.constData() != lastFrom.constData() || o.from.size() != lastFrom.size()) {
                lastFrom = o.from;
                lastFromPlain = plainPath(o.from);
            }
            // A non-plain path is rebuilt with shownBytes on each line, because only the
            // plain/non-plain decision is cached.
            if (lastFromPlain)
                line += QByteArrayView(o.from);
            else
                line += shownBytes(o.from);
            if (o.line > 0) {
                line += ':';
                appendNumber(line, o.line);
            }
            // A clash names its wanted name in the reason; an edit stays put.
            if (!o.to.isEmpty() && o.op != Op::Edit && o.op != Op::Clash) {
                line += " -> ";
                appendShown(line, o.to);
            }
            if (!o.reason.isEmpty()) {
                line += ": ";
                line += reasonUtf8(o.reason);
            }
            line += '\n';
        }
        // Written as a view over the buffer, with no copy into a QByteArray.
        put(QByteArrayView(line.bytes.data(), qsizetype(line.bytes.size())));
    }
};

// The JSON form names the count doneKey and adds the journal path only when one was written. The
// text form reads, for example, "1,204 changed, 3 left, 0 failed, 0.42 s".
void summary(bool json, const char *command, const char *doneKey, qint64 done, qint64 left, qint64 failed,
             double seconds, const QByteArray &journal = {})
{
    QByteArray s;
    if (json) {
        s = "{\"op\":\"summary\",\"command\":\"" + QByteArray(command) + "\",\"" + doneKey + "\":"
            + QByteArray::number(done) + ",\"left\":" + QByteArray::number(left)
            + ",\"failed\":" + QByteArray::number(failed) + ",\"seconds\":" + QByteArray::number(seconds, 'f', 3);
        if (!journal.isEmpty()) {
            s += ",\"journal\":";
            appendJsonString(s, shownBytes(journal));
        }
        s += "}\n";
    } else {
        // "planned" (check) gives " to change, ", the undo command gives " put back, ", and
        // everything else gives " changed, ".
        const char *verb = std::strcmp(doneKey, "planned") == 0 ? " to change, "
                         : std::strcmp(command, "undo") == 0    ? " put back, "
                                                                : " changed, ";
        s = grouped(done) + verb + grouped(left) + " left, " + grouped(failed) + " failed, "
            + QByteArray::number(seconds, 'f', 2) + " s\n";
    }
    put(s);
}

// Asks once on the terminal. True for yes.
bool ask(const QString &question)
{
    std::fflush(out);
    // The prompt goes to stderr so that stdout stays free for results. Only the first character of
    // the answer counts; end of input or a read error counts as no.
    const QByteArray q = question.toUtf8() + " [y/N] ";
    std::fwrite(q.constData(), 1, size_t(q.size()), stderr);
    std::fflush(stderr);
    char answer[64] = {};
    if (!std::fgets(answer, sizeof answer, stdin))
        return false;
    return answer[0] == 'y' || answer[0] == 'Y';
}

bool terminalToAsk()
{
    // Asking needs stdin for the answer and stderr for the question, and both must be terminals.
    return ::isatty(0) && ::isatty(2);
}

QByteArray resolvedPath(const QByteArray &path)
{
    char buf[PATH_MAX];
    // Returns the path with symbolic links and relative parts resolved; when realpath fails (e.g.
    // the path does not exist), the path is returned as it was given.
    if (::realpath(path.constData(), buf))
        return QByteArray(buf);
    return path;
}

// The positional arguments exactly as their bytes were given (Qt's own
// argument list cannot carry names that are not valid UTF-8).
QList<QByteArray> rawPositionals(int argc, char **argv)
{
    QList<QByteArray> out;
    bool onlyPositional = false;
    // Mirrors the parser's rules: "--" ends options, --exclude and --format consume the next
    // argument, and any other argument beginning with '-' is skipped. A lone "-" counts as
    // positional. The --exclude=GLOB form is a single argument and consumes nothing more.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (!onlyPositional) {
            if (a == "--") {
                onlyPositional = true;
                continue;
            }
            if (a == "--exclude" || a == "--format") {
                ++i;
                continue;
            }
            if (a.startsWith('-') && a.size() > 1)
                continue;
        }
        out.append(a);
    }
    return out;
}

#ifdef TW_SITE_TEST_SEAMS
// Test builds only: stop for good after this many changes
// (TARNWICK_SITE_TEST_PAUSE_AFTER) or pages read
// (TARNWICK_SITE_TEST_PAUSE_READING), so that a test can kill the process
// in the middle of its work at a known point.
qint64 pauseAfter(const char *variable = "TARNWICK_SITE_TEST_PAUSE_AFTER")
{
    bool ok = false;
    // -1 when the variable is unset or is not a whole number, which no count ever reaches.
    const qint64 n = qEnvironmentVariable(variable).toLongLong(&ok);
    return ok ? n : -1;
}
#endif

struct Context {
    // The parser is held by reference and must outlive the command it is passed to; json is read
    // once from --json.
    QCommandLineParser &parser;
    QList<QByteArray> positionals;   // after the command
    bool json = false;
};

int usage(const QString &problem)
{
    // Exit status 2 is the usage error of the help text.
    errLine(problem + QStringLiteral(" (see tarnwick-site --help)"));
    return 2;
}

// ------------------------------------------------------------------ commands

// Prints the plan's problems from *shown on (those added since the last
// call), and moves *shown past them.
void showNewProblems(Printer &printer, const Plan &plan, qsizetype *shown)
{
    // Problems can be appended to the plan while work runs; the index lets each caller print only
    // the new ones, and each of them exactly once.
    for (; *shown < plan.problems.size(); ++*shown)
        printer.print(Plan::outcomeOf(plan.problems[*shown]));
}

#ifdef TW_SITE_TEST_SEAMS
// Says the test pause on standard error (what a test waits for), after
// what was printed so far.
void announceTestPause()
{
    std::fflush(out);
    std::fputs("tarnwick-site: test pause\n", stderr);
    std::fflush(stderr);
}
#endif

// Prints each change as apply makes it. (In the testing build, it stops
// dead after as many changes as TARNWICK_SITE_TEST_PAUSE_AFTER says, to be
// killed there.)
std::function<void(const Outcome &)> changesShown(Printer &printer)
{
#ifdef TW_SITE_TEST_SEAMS
    // Only Done outcomes are counted, starting at 1, so an unset pause (-1) is never reached. The
    // process then waits in pause() until it is killed.
    return [&printer, stopAt = pauseAfter(), renamed = qint64(0)](const Outcome &o) mutable {
        printer.print(o);
        if (o.status == Status::Done && ++renamed == stopAt) {
            announceTestPause();
            for (;;)
                ::pause();
        }
    };
#else
    return [&printer](const Outcome &o) { printer.print(o); };
#endif
}

// The summary and exit status of an apply.
int applied(const Context &c, const ApplyResult &result, const QElapsedTimer &clock)
{
    // An error with no journal means the run never started and nothing was changed: exit 2.
    // Otherwise the summary is printed first, then the error, and only a fully clean result gives
    // 0.
    if (!result.error.isEmpty() && result.journal.isEmpty()) {
        errLine(result.error);
        return 2;
    }
    summary(c.json, "apply", "done", result.done, result.left, result.failed, double(clock.elapsed()) / 1000.0,
            result.journal);
    if (!result.error.isEmpty())
        errLine(result.error);
    return result.ok() ? 0 : 1;
}

// apply --links --yes: nothing is asked between the plan and the change,
// so each page is rewritten as soon as it is read. The problems of the
// names first, then each page's link findings as it is read, then the
// changes.
int applyAsRead(const Context &c, Plan &plan, Printer &printer, const QElapsedTimer &clock)
{
    qsizetype problemsShown = 0;
    showNewProblems(printer, plan, &problemsShown);
    Progress progress("reading pages and lowering");
    printer.progress = &progress;
    Callbacks shown;
    shown.outcome = [&](const Outcome &o) { printer.print(o); };
    LinkOptions linkOptions;
    // Each outcome goes straight to the printer, while the reading runs.
    linkOptions.reportCaseDiffers = false;   // fixed with their page's edit
    linkOptions.findings = [&](const PageFindings &page) { Plan::reportFindings(page, shown); };
    Callbacks cb;
#ifdef TW_SITE_TEST_SEAMS
    qint64 stopReading = pauseAfter("TARNWICK_SITE_TEST_PAUSE_READING");
    cb.progress = [&](qint64 done, qint64 total) {
        // Set to -1 so that the test stop happens at most once.
        if (stopReading >= 0 && done >= stopReading) {
            stopReading = -1;
            announceTestPause();
            ::raise(SIGSTOP);   // every thread, where it is
        }
        progress.update(done, total);
    };
#else
    cb.progress = [&](qint64 done, qint64 total) { progress.update(done, total); };
#endif
    // The problems the reading adds (the site's pages cannot be read at
    // all) come before the changes.
    auto showChange = changesShown(printer);
    // Before each change is printed, any problems the reading has added are printed first, so they
    // come out ahead of the changes.
    cb.outcome = [&](const Outcome &o) {
        showNewProblems(printer, plan, &problemsShown);
        showChange(o);
    };
    const ApplyResult result = tw::site::applyReadingOnce(plan, linkOptions, cb);
    // Problems added after the last change, or in a run with no changes at all, are printed here.
    showNewProblems(printer, plan, &problemsShown);
    progress.clear();
    printer.progress = nullptr;
    return applied(c, result, clock);
}


int checkOrApply(Context &c, bool applying)
{
    QElapsedTimer clock;
    clock.start();
    // Exactly one DIR is accepted; none and several each get their own usage message.
    if (c.positionals.size() != 1)
        return usage(c.positionals.isEmpty() ? QStringLiteral("DIR is missing") : QStringLiteral("only one DIR may be given"));
    const QByteArray dir = c.positionals.first();
    ScanOptions scanOptions;
    for (const QString &g : c.parser.values(QStringLiteral("exclude")))
        scanOptions.excludes.append(QFile::encodeName(g));
    PlanOptions planOptions;
    planOptions.folders = c.parser.isSet(QStringLiteral("folders"));

    // Empty for check, which only reads and takes no lock.
    std::optional<SiteLock> lock;
    if (applying) {
        // Lock first, so that the tree read is the tree renamed.
        QString error;
        // The lock is requested for the path as realpath resolves it; failing to get it gives exit
        // 2 before anything is read.
        lock = SiteLock::acquire(resolvedPath(dir), &error);
        if (!lock) {
            errLine(error);
            return 2;
        }
    }

    // The plan lives as long as the process (reachable from here): a large
    // site's plan is a million small pieces, and handing them back one by
    // one would only delay the exit.
    static Plan *kept = nullptr;
    // Each call replaces the previous plan; the last one is kept until the process exits.
    delete kept;
    kept = new Plan;
    Plan &plan = *kept;
    {
        Progress progress("reading");
        Callbacks cb;
        cb.progress = [&](qint64 done, qint64 total) { progress.update(done, total); };
        ScanResult scanned = scan(dir, scanOptions, cb);
        // A tree that cannot be read gives exit 2; the progress line is cleared first so the error
        // starts on a clean line.
        if (!scanned.tree) {
            progress.clear();
            errLine(scanned.error);
            return 2;
        }
        plan = makePlan(std::move(*scanned.tree), planOptions);
    }
    Printer printer;
    printer.json = c.json;
    Callbacks show;
    show.outcome = [&](const Outcome &o) { printer.print(o); };

    // check prints the problems of the names first, then each page's link
    // findings as soon as it is read (while other pages are being read),
    // then the changes.
    qsizetype problemsShown = 0;
    // check prints the name problems now; apply prints them later through plan.report, after the
    // links are read.
    if (!applying)
        showNewProblems(printer, plan, &problemsShown);
    const bool links = c.parser.isSet(QStringLiteral("links"));
    const bool asking = !c.parser.isSet(QStringLiteral("yes"));
    // --links with --yes on apply reads and rewrites the pages in one pass, and nothing more of
    // this function runs.
    if (applying && links && !asking)
        return applyAsRead(c, plan, printer, clock);

    LinkCounts linkCounts;
    if (links) {
        Progress progress("reading pages");
        Callbacks cb;
        cb.progress = [&](qint64 done, qint64 total) { progress.update(done, total); };
        LinkOptions linkOptions;
        // keepEdits holds each page's edits in the plan so apply can write them later; check shows
        // findings as they come and keeps no edits.
        linkOptions.reportCaseDiffers = !applying;   // apply fixes them with their page's edit
        linkOptions.keepEdits = applying;
        if (!applying) {
            printer.progress = &progress;
            linkOptions.findings = [&](const PageFindings &page) { Plan::reportFindings(page, show); };
        }
        linkCounts = planLinks(plan, linkOptions, cb);
        printer.progress = nullptr;
    }

    if (!applying) {
        showNewProblems(printer, plan, &problemsShown);
        // With false as its second argument, report lists the whole plan for check, changes as
        // well as problems.
        plan.report(show, false);
        // Pages that could not be read are left; their findings were
        // shown, not kept.
        const qint64 left = plan.leftCount() + linkCounts.unreadable;
        // Unreadable pages move from the findings count to the left count. With 5 problems of
        // which 2 are left, and 4 link findings of which 1 is an unreadable page, left is 3 and
        // findings is 3 + 4 - 1 = 6.
        const qint64 findings = plan.problemCount() - plan.leftCount() + linkCounts.findingsGiven - linkCounts.unreadable;
        summary(c.json, "check", "planned", plan.changeCount(), left, 0, double(clock.elapsed()) / 1000.0);
        // check exits 0 only when there is nothing to change, nothing left and no finding;
        // anything else gives 1.
        return plan.changeCount() == 0 && left == 0 && findings == 0 ? 0 : 1;
    }

    // apply: the problems first, then the question, then the changes.
    {
        Callbacks problemsOnly;
        // Only problems (Left and Finding) are printed here; the changes are printed as apply
        // makes them, after the question.
        problemsOnly.outcome = [&](const Outcome &o) {
            if (o.status == Status::Left || o.status == Status::Finding)
                printer.print(o);
        };
        plan.report(problemsOnly);
    }
    // The question is asked only when something would change and --yes is not given. Without a
    // terminal the result is exit 2, and a refusal is exit 1.
    if (plan.changeCount() > 0 && asking) {
        if (!terminalToAsk()) {
            std::fflush(out);
            errLine(QStringLiteral("not changing anything: there is no terminal to ask on; give --yes to lower %1 names under %2")
                        .arg(QString::fromUtf8(grouped(plan.changeCount())), shownPath(plan.tree.root)));
            return 2;
        }
        if (!ask(QStringLiteral("Lower %1 names under %2?")
                     .arg(QString::fromUtf8(grouped(plan.changeCount())), shownPath(plan.tree.root)))) {
            errLine(QStringLiteral("nothing changed"));
            return 1;
        }
    }

    Progress progress("lowering");
    printer.progress = &progress;
    Callbacks cb;
    cb.progress = [&](qint64 done, qint64 total) { progress.update(done, total); };
    cb.outcome = changesShown(printer);
    // With no journal passed in, apply makes one itself; its path comes back in result.journal.
    const ApplyResult result = apply(plan, cb);
    progress.clear();
    return applied(c, result, clock);
}

// The journal an argument names: a journal file, or the latest of a site.
std::optional<Journal> journalOf(const QList<QByteArray> &positionals, bool includeUndone, QString *error)
{
    // With no argument the current folder is used. A regular file is read as a journal; anything
    // else is resolved and taken as a site whose latest journal is wanted.
    const QByteArray arg = positionals.isEmpty() ? QByteArray(".") : positionals.first();
    struct stat st;
    if (::stat(arg.constData(), &st) != 0) {
        *error = QStringLiteral("cannot read %1: %2").arg(shownPath(arg), QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    if (S_ISREG(st.st_mode))
        return Journal::read(arg, error);
    return latestJournal(resolvedPath(arg), includeUndone, error);
}

int undoCommand(Context &c)
{
    QElapsedTimer clock;
    clock.start();
    if (c.positionals.size() > 1)
        return usage(QStringLiteral("only one DIR or JOURNAL may be given"));
    QString error;
    // The first search skips journals that are already undone.
    std::optional<Journal> journal = journalOf(c.positionals, false, &error);
    if (!journal) {
        // Every journal of the folder undone already: say so, change nothing.
        QString ignored;
        // The second search includes undone journals only to tell "all undone already" apart from
        // a real error; the first error is the one reported.
        journal = journalOf(c.positionals, true, &ignored);
        if (!journal || !journal->undone) {
            errLine(error);
            return 2;
        }
    }
    if (journal->undone) {
        // Already undone counts as success: a zero summary or a note, exit 0, and no lock is
        // taken.
        put(c.json ? QByteArray("{\"op\":\"summary\",\"command\":\"undo\",\"done\":0,\"left\":0,\"failed\":0,"
                                "\"seconds\":0.000,\"undone\":\"already\"}\n")
                   : "nothing to do: " + shownBytes(journal->file) + " of " + shownBytes(journal->site)
                       + " is undone already\n");
        return 0;
    }
    // The lock is for the site recorded in the journal, not for the argument given.
    std::optional<SiteLock> lock = SiteLock::acquire(journal->site, &error);
    if (!lock) {
        errLine(error);
        return 2;
    }
    // Read again under the lock: a run may have ended meanwhile.
    journal = Journal::read(journal->file, &error);
    if (!journal) {
        errLine(error);
        return 2;
    }
    if (!c.parser.isSet(QStringLiteral("yes"))) {
        if (!terminalToAsk()) {
            errLine(QStringLiteral("not changing anything: there is no terminal to ask on; give --yes to put back the names under %1")
                        .arg(shownPath(journal->site)));
            return 2;
        }
        if (!ask(QStringLiteral("Put back %1 names under %2?")
                     .arg(QString::fromUtf8(grouped(journal->changeCount())), shownPath(journal->site)))) {
            errLine(QStringLiteral("nothing changed"));
            return 1;
        }
    }
    Progress progress("putting back");
    Printer printer;
    printer.json = c.json;
    printer.undoing = true;
    printer.progress = &progress;
    Callbacks cb;
    cb.progress = [&](qint64 done, qint64 total) { progress.update(done, total); };
    cb.outcome = [&](const Outcome &o) { printer.print(o); };
    // Each restored name is printed as it is put back, reported as "restored".
    const UndoResult result = undo(*journal, cb);
    progress.clear();
    // An error with nothing done, left or failed means nothing was attempted: exit 2. Otherwise
    // the summary comes first, then the error.
    if (!result.error.isEmpty() && result.done == 0 && result.left == 0 && result.failed == 0) {
        errLine(result.error);
        return 2;
    }
    summary(c.json, "undo", "done", result.done, result.left, result.failed, double(clock.elapsed()) / 1000.0,
            journal->file);
    if (!result.error.isEmpty())
        errLine(result.error);
    return result.ok() ? 0 : 1;
}

int journalsCommand(Context &c)
{
    if (c.positionals.size() > 1)
        return usage(QStringLiteral("only one DIR may be given"));
    QStringList problems;
    // With no DIR an empty site is passed; a given DIR is resolved first.
    const QByteArray site = c.positionals.isEmpty() ? QByteArray() : resolvedPath(c.positionals.first());
    const QList<Journal> all = listJournals(site, &problems);
    for (const QString &p : problems)
        errLine(p);
    for (const Journal &j : all) {
        // Columns: local time, the state padded to 11 characters, then the count right-aligned in
        // 15, then the site and the journal file.
        QByteArray line = j.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() + "  ";
        line += QByteArray(stateName(j.state())).leftJustified(11, ' ') + ' ';
        // "change " carries a trailing space so that it is as wide as "changes" and the columns
        // stay aligned.
        line += QByteArray(grouped(j.changeCount()) + (j.changeCount() == 1 ? " change " : " changes")).rightJustified(15, ' ');
        line += "  " + shownBytes(j.site) + "  " + shownBytes(j.file) + '\n';
        put(line);
    }
    return 0;
}

int redirectsCommand(Context &c)
{
    if (c.positionals.size() > 1)
        return usage(QStringLiteral("only one DIR or JOURNAL may be given"));
    // apache is the default when --format is absent; any other unknown name is a usage error with
    // exit 2.
    const QString format = c.parser.isSet(QStringLiteral("format")) ? c.parser.value(QStringLiteral("format"))
                                                                     : QStringLiteral("apache");
    RedirectFormat f;
    if (format == QLatin1String("apache"))
        f = RedirectFormat::Apache;
    else if (format == QLatin1String("nginx"))
        f = RedirectFormat::Nginx;
    else if (format == QLatin1String("csv"))
        f = RedirectFormat::Csv;
    else if (format == QLatin1String("json"))
        f = RedirectFormat::Json;
    else
        return usage(QStringLiteral("unknown format '%1': apache, nginx, csv or json").arg(format));
    QString error;
    std::optional<Journal> journal = journalOf(c.positionals, false, &error);
    if (!journal) {
        errLine(error);
        return 2;
    }
    // Works from the newest journal not yet undone, or from the named journal file.
    put(formatRedirects(redirectsOf(*journal), f));
    return 0;
}

} // namespace

int run(int argc, char **argv)
{
    // Static so that the buffer outlives run() until stdout is flushed at exit; 64 KiB full
    // buffering turns many short lines into few writes.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

    QCommandLineParser parser;
    // A single dash with a word is read as a long option, so -folders means --folders; options may
    // also come after DIR.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Show the version."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption({QStringLiteral("folders"), QStringLiteral("Rename folders too.")});
    parser.addOption({QStringLiteral("links"), QStringLiteral("Rewrite links in pages.")});
    parser.addOption({QStringLiteral("exclude"), QStringLiteral("Leave alone what matches GLOB."), QStringLiteral("GLOB")});
    parser.addOption({QStringLiteral("json"), QStringLiteral("JSON Lines output.")});
    parser.addOption({QStringLiteral("yes"), QStringLiteral("Do not ask.")});
    parser.addOption({QStringLiteral("format"), QStringLiteral("Redirect format."), QStringLiteral("FORMAT")});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("check, apply, undo, journals or redirects"));

    // The parser sees Qt's argument list, which is enough for option values; names come from
    // rawPositionals below.
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText());
    // --help and --version are answered before any command is checked, whatever else is given.
    if (parser.isSet(help)) {
        put(kUsage);
        std::fflush(stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        put("tarnwick-site " TW_VERSION "\n");
        std::fflush(stdout);
        return 0;
    }
    QList<QByteArray> positionals = rawPositionals(argc, argv);
    if (positionals.isEmpty())
        return usage(QStringLiteral("a command is missing"));
    const QByteArray command = positionals.takeFirst();

    struct Allowed {
        const char *command;
        QStringList options;
    };
    const QStringList scanOptions = {QStringLiteral("folders"), QStringLiteral("links"), QStringLiteral("exclude"),
                                     QStringLiteral("json")};
    // The options each command accepts; any other option set on the command line is rejected
    // before the command runs, e.g. undo --folders.
    const Allowed table[] = {
        {"check", scanOptions},
        {"apply", scanOptions + QStringList{QStringLiteral("yes")}},
        {"undo", {QStringLiteral("json"), QStringLiteral("yes")}},
        {"journals", {}},
        {"redirects", {QStringLiteral("format")}},
    };
    const Allowed *allowed = nullptr;
    for (const Allowed &a : table) {
        // The command is compared as raw bytes, so a name that is not valid UTF-8 can reach the
        // error message only through shownPath.
        if (command == a.command)
            allowed = &a;
    }
    if (!allowed)
        return usage(QStringLiteral("unknown command '%1'").arg(shownPath(command)));
    for (const QString &name : parser.optionNames()) {
        const QString longName = name == QLatin1String("h") ? QStringLiteral("help")
                               : name == QLatin1String("v") ? QStringLiteral("version")
                                                            : name;
        if (!allowed->options.contains(longName))
            return usage(QStringLiteral("--%1 is not an option of %2").arg(longName, QString::fromUtf8(command)));
    }

    Context c{parser, positionals, parser.isSet(QStringLiteral("json"))};
    int code;
    if (command == "check")
        code = checkOrApply(c, false);
    else if (command == "apply")
        code = checkOrApply(c, true);
    else if (command == "undo")
        code = undoCommand(c);
    else if (command == "journals")
        code = journalsCommand(c);
    else
        code = redirectsCommand(c);
    // Output errors from buffered writes (a full disk, a closed pipe) surface only at this flush,
    // and they turn the exit status into 2.
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "tarnwick-site: cannot write the output: %s\n", std::strerror(errno));
        return 2;
    }
    return code;
}

} // namespace tw::site::cli
