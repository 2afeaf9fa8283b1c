/*
 * Writes and reads the journal of a run that renames entries, rewrites pages and relinks symbolic
 * links in a site, so that undo can work from it later. JournalWriter buffers checksummed text
 * lines: the magic line, a header, numbered folders, the plan's steps (R, W, Y) and kept files
 * (K), then a P line with the step count that is synced before any change, then outcome lines (D,
 * X, B) and a closing C line. Journal::read parses such a file back, checks each line's CRC and
 * the order of records, and treats a damaged or unended last line as a write cut short. SiteLock
 * keeps two runs off one site with an flock, and markUndone appends a U line to a journal.
 */
#include "journal.h"

#include "fsutil.h"
#include "links_url.h"
#include "plan.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>
#include <openssl/evp.h>
#include <xxhash.h>
#include <array>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tw::site {

using fsutil::joined;

// ------------------------------------------------------------------ helpers

quint32 crc32(QByteArrayView data, quint32 crc)
{
    // Eight tables, eight bytes a step ("slicing by 8"): table[k][b] is the
    // CRC of byte b followed by k zero bytes.
    static const auto table = [] {
        std::array<std::array<quint32, 256>, 8> t{};
        // Row 0 is the usual bytewise table of the reflected CRC-32 polynomial: eight
        // shift-and-xor steps per byte value.
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        // Each further row extends the row before it by one zero byte: shift out the low byte and
        // fold it back in through row 0, so row k needs row k-1 to be built first.
        for (quint32 i = 0; i < 256; ++i)
            for (size_t k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        return t;
    }();
    // The CRC is kept inverted while it runs, so passing 0 starts a new checksum and passing an
    // earlier result continues it over more bytes, as if both pieces were one.
    crc = ~crc;
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    qsizetype n = data.size();
    for (; n >= 8; n -= 8, p += 8) {
        // The four low bytes are read little-endian and merged with the running CRC; as seven to
        // four bytes of the step still follow them, they go through rows 7 to 4, while bytes 4 to
        // 7 go through rows 3 to 0.
        const quint32 lo = crc ^ (quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
        crc = table[7][lo & 0xFF] ^ table[6][(lo >> 8) & 0xFF] ^ table[5][(lo >> 16) & 0xFF] ^ table[4][lo >> 24]
            ^ table[3][p[4]] ^ table[2][p[5]] ^ table[1][p[6]] ^ table[0][p[7]];
    }
    // The last zero to seven bytes are folded in one at a time through row 0.
    for (; n > 0; --n, ++p)
        crc = table[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

namespace {

const char kMagic[] = "TARNWICK-JOURNAL 3";
const char kMagicVersion2[] = "TARNWICK-JOURNAL 2";
const char kMagicVersion1[] = "TARNWICK-JOURNAL 1";

QString sysText(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

// Bytes as a journal field: printable ASCII stays, '%', the blank and
// everything else becomes %XX; an empty name is "%".
void appendEscaped(QByteArray &out, QByteArrayView bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    // An empty field would vanish when a line is split, since fieldsOf drops empty fields, so it
    // is written as the lone "%" that unescapeInto reads back as empty.
    if (bytes.isEmpty()) {
        out += '%';
        return;
    }
    // Runs of plain bytes are copied as they are.
    qsizetype plain = 0;
    for (qsizetype k = 0; k < bytes.size(); ++k) {
        const auto c = static_cast<unsigned char>(bytes[k]);
        // Bytes above the blank and below DEL, other than '%', stay as they are; for example "a
        // b%" becomes "a%20b%25".
        if (c > 0x20 && c < 0x7F && c != '%')
            continue;
        // The plain run before this byte is copied, then the byte's three-byte escape with
        // uppercase digits.
        out.append(bytes.data() + plain, k - plain);
        const char escape[3] = {'%', hex[c >> 4], hex[c & 15]};
        out.append(escape, 3);
        plain = k + 1;
    }
    out.append(bytes.data() + plain, bytes.size() - plain);
}

// A journal field's bytes (see appendEscaped), written to `to` (room for
// field.size() bytes); the number of bytes written, or -1 when it is not
// a field.
qsizetype unescapeInto(char *to, QByteArrayView field)
{
    // The lone "%" is the empty field; anywhere else a '%' must be followed by two hex digits.
    if (field == "%")
        return 0;
    qsizetype n = 0;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            to[n++] = field[i];
            continue;
        }
        // A '%' without two bytes after it makes the whole field invalid, e.g. "ab%4".
        if (i + 2 >= field.size())
            return -1;
        const int hi = links::hexDigitValue(field[i + 1]), lo = links::hexDigitValue(field[i + 2]);
        if (hi < 0 || lo < 0)
            return -1;
        // Each escape shrinks three bytes to one, so the output never outgrows the field.
        to[n++] = char(hi * 16 + lo);
        i += 2;
    }
    return n;
}

std::optional<QByteArray> unescaped(QByteArrayView field)
{
    // Unescaping never lengthens, so a buffer of the field's size is enough; it is cut to the real
    // length afterwards.
    QByteArray out(field.size(), Qt::Uninitialized);
    const qsizetype n = unescapeInto(out.data(), field);
    if (n < 0)
        return std::nullopt;
    if (n == 0)
        return QByteArray();   // "%"
    out.truncate(n);
    return out;
}

// The fields of a line's body: what stands between blanks.
QList<QByteArrayView> fieldsOf(QByteArrayView body)
{
    QList<QByteArrayView> out;
    qsizetype from = 0;
    // Repeated blanks give no empty fields: "R  0 a" yields the same three fields as "R 0 a". The
    // loop runs one place past the end so that the last field, which has no blank after it, is
    // taken.
    while (from <= body.size()) {
        qsizetype blank = body.indexOf(' ', from);
        if (blank < 0)
            blank = body.size();
        if (blank > from)
            out.append(body.sliced(from, blank - from));
        from = blank + 1;
    }
    return out;
}

void appendLineEnd(QByteArray &out, qsizetype lineStart)
{
    static const char hex[] = "0123456789abcdef";
    // The checksum covers the line from lineStart up to here, without the " *" and the newline,
    // which is what Journal::read recomputes over line.first(star).
    const quint32 c = crc32(QByteArrayView(out).sliced(lineStart));
    out += " *";
    // Eight lowercase hex digits, highest first, so every whole line ends in " *" plus eight
    // digits: the ten bytes the reader checks for.
    for (int shift = 28; shift >= 0; shift -= 4)
        out += hex[(c >> shift) & 15];
    out += '\n';
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    // Short writes continue from where they stopped and EINTR is retried; any other failure
    // returns false with errno as write set it.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool syncFolderOf(const QByteArray &file)
{
    const qsizetype slash = file.lastIndexOf('/');
    // For "/s/j/x.journal" this syncs "/s/j"; a file directly under "/" syncs "/". Syncing the
    // folder makes the file's entry in it durable, not only its contents.
    const QByteArray folder = slash > 0 ? file.left(slash) : QByteArray("/");
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool makeFolders(const QByteArray &path)
{
    // Works like mkdir -p with mode 0700: an existing entry counts as success, and only a missing
    // parent (ENOENT) leads to making the parent first and trying again.
    if (::mkdir(path.constData(), 0700) == 0 || errno == EEXIST)
        return true;
    if (errno != ENOENT)
        return false;
    const qsizetype slash = path.lastIndexOf('/');
    // A path with no slash after its first byte has no parent to make, so it fails here.
    if (slash <= 0 || !makeFolders(path.left(slash)))
        return false;
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

QByteArray sha256Hex(QByteArrayView data)
{
    // OpenSSL's SHA-256 is some three times as fast as Qt's (the lock's
    // name, and the pages of a journal of version 1).
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success; on any failure Qt's hash gives the same text. Either way
    // the result is 64 lowercase hex digits.
    if (EVP_Digest(data.data(), size_t(data.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

} // namespace

QByteArray journalFolder()
{
    QByteArray base = qgetenv("XDG_STATE_HOME");
    // XXDG_STATE_HOME is used only when it is an absolute path; otherwise the state folder below
    // HOME, or below Qt's home path when HOME is empty. With HOME=/home/u and no XDG_STATE_HOME
    // the base is /home/u/.local/state, followed by the program's fixed subfolder.
    if (!base.startsWith('/')) {
        base = qgetenv("HOME");
        if (base.isEmpty())
            base = QFile::encodeName(QDir::homePath());
        base += "/.local/state";
    }
    return base + "/tarnwick/journals";
}

// ------------------------------------------------------------------ Journal

QByteArray Journal::folderPath(int folder) const
{
    QList<QByteArray> parts;
    // Walks from the folder up through its parents, putting each name in front; folder 0 (the
    // site) or a number out of range ends the walk. With folders 1 "a" (parent 0) and 2 "b"
    // (parent 1), folder 2 gives "a/b" and folder 0 gives "".
    for (int at = folder; at > 0 && at < folders.size(); at = folders[at].parent)
        parts.prepend(folders[at].name);
    return parts.join('/');
}

QByteArray Journal::folderPathAfter(int folder) const
{
    QHash<int, QByteArray> renamedTo;
    // Only rename steps marked Done that rename a folder count, and a later step for the same
    // folder overwrites an earlier one in the hash. If a Done step renamed folder 1 from "a" to
    // "c", folder 2 above gives "c/b"; if that step was left or failed, "a/b".
    for (const JournalStep &s : steps) {
        if (s.kind == JournalStep::Rename && s.ownFolder >= 0 && s.state == JournalStep::Done)
            renamedTo.insert(s.ownFolder, s.newName);
    }
    QList<QByteArray> parts;
    for (int at = folder; at > 0 && at < folders.size(); at = folders[at].parent)
        parts.prepend(renamedTo.value(at, folders[at].name));
    return parts.join('/');
}

QByteArray Journal::backupPath(qsizetype step) const
{
    // One backup per step, in a folder beside the journal named after it: step 7 of "x.journal"
    // has "x.journal.d/7".
    return file + ".d/" + QByteArray::number(step);
}

QList<ByteEdit> JournalStep::edits(QByteArray *bytes) const
{
    // <offset> <old bytes> <new bytes>, again and again, blank between.
    const QList<QByteArrayView> fields = fieldsOf(editRecord);
    QList<ByteEdit> out;
    // A field count that is not a multiple of three is not a list of edits; the empty list
    // returned lets Journal::read detect it by comparing counts.
    if (fields.size() % 3 != 0)
        return out;
    // The bytes of all edits in one array, the edits views into it.
    qsizetype room = 0;
    // Room for the unescaped old and new bytes: every field but the offsets, at their escaped
    // sizes, which are never too small since unescaping never lengthens.
    for (qsizetype k = 0; k < fields.size(); ++k)
        room += k % 3 ? fields[k].size() : 0;
    // The edits point into *bytes through fromRawData without copying, so the caller must keep it
    // alive and unchanged while it uses them.
    bytes->resize(room);
    char *to = bytes->data();
    out.reserve(fields.size() / 3);
    for (qsizetype k = 0; k + 2 < fields.size(); k += 3) {
        bool ok = false;
        ByteEdit e;
        e.offset = fields[k].toLongLong(&ok);
        const qsizetype original = unescapeInto(to, fields[k + 1]);
        // An offset must be a number of zero or more and the old bytes must not be empty ("%"
        // fails here), while the new bytes may be empty. Any bad field discards the whole list.
        if (!ok || e.offset < 0 || original <= 0)
            return {};
        e.original = QByteArray::fromRawData(to, original);
        to += original;
        const qsizetype replacement = unescapeInto(to, fields[k + 2]);
        if (replacement < 0)
            return {};
        e.replacement = QByteArray::fromRawData(to, replacement);
        to += replacement;
        out.append(std::move(e));
    }
    return out;
}

const char *stateName(Journal::State s)
{
    switch (s) {
    case Journal::State::Complete: return "complete";
    case Journal::State::Interrupted: return "interrupted";
    case Journal::State::Undone: return "undone";
    }
    // Reached only for a value outside the three named states.
    return "?";
}

std::optional<Journal> Journal::read(const QByteArray &fileName, QString *error)
{
    // Every error names the journal's shown path, and the read then yields nothing.
    auto fail = [&](const QString &why) -> std::optional<Journal> {
        if (error)
            *error = QStringLiteral("journal %1: %2").arg(shownPath(fileName), why);
        return std::nullopt;
    };
    QFile f(QFile::decodeName(fileName));
    if (!f.open(QIODevice::ReadOnly))
        return fail(f.errorString());
    const QByteArray all = f.readAll();
    f.close();

    Journal j;
    j.file = fileName;
    qsizetype pos = 0;
    int lineNo = 0;
    bool headerSeen = false;
    while (pos < all.size()) {
        const qsizetype nl = all.indexOf('\n', pos);
        // A final line with no newline is a write cut short: it is ignored and the journal marked
        // truncated rather than refused.
        if (nl < 0) {   // cut short: the last line never got its end
            j.truncated = true;
            break;
        }
        const QByteArrayView line = QByteArrayView(all).sliced(pos, nl - pos);
        ++lineNo;
        const qsizetype star = line.lastIndexOf(" *");
        // A whole line ends in " *" and eight hex digits, ten bytes from the star on. The last "
        // *" is taken because a field that starts with '*' can also follow a blank.
        bool whole = star >= 0 && line.size() - star == 10;
        if (whole) {
            bool ok = false;
            const quint32 sum = line.sliced(star + 2).toByteArray().toUInt(&ok, 16);
            whole = ok && sum == crc32(line.first(star));
        }
        if (!whole) {
            // Damage in the last line is a write cut short; anywhere else
            // it is damage, and nothing of the journal can be trusted.
            if (nl + 1 >= all.size()) {
                j.truncated = true;
                break;
            }
            return fail(QStringLiteral("line %1 is damaged (its checksum does not match); the journal is not used").arg(lineNo));
        }
        pos = nl + 1;
        // The length up to the end of the last whole line; markUndone cuts the file back to it
        // before appending.
        j.wholeLength = pos;
        const QList<QByteArrayView> fields = fieldsOf(line.first(star));
        if (lineNo == 1) {
            if (line.first(star) == kMagicVersion1)
                j.version = 1;
            else if (line.first(star) == kMagicVersion2)
                j.version = 2;
            else if (line.first(star) != kMagic)
                return fail(QStringLiteral("not a journal of this program, or of a newer version"));
            continue;
        }
        if (fields.isEmpty())
            return fail(QStringLiteral("line %1 is empty").arg(lineNo));
        const QByteArrayView tag = fields[0];
        auto bad = [&]() { return fail(QStringLiteral("line %1 cannot be read").arg(lineNo)); };
        // number and bytes clear *ok for a missing field, and bytes also for a badly escaped one,
        // so a record reads all its fields and is judged once at the end.
        auto number = [&](qsizetype i, bool *ok) -> qint64 {
            if (i >= fields.size()) {
                *ok = false;
                return 0;
            }
            return fields[i].toLongLong(ok);
        };
        auto bytes = [&](qsizetype i, bool *ok) -> QByteArray {
            if (i >= fields.size()) {
                *ok = false;
                return {};
            }
            auto u = unescaped(fields[i]);
            if (!u)
                *ok = false;
            return u.value_or(QByteArray());
        };
        bool ok = true;
        // H: site, time in milliseconds since the epoch, tool and options. No record other than
        // the magic line may come before it.
        if (tag == "H") {
            j.site = bytes(1, &ok);
            j.time = QDateTime::fromMSecsSinceEpoch(number(2, &ok));
            j.tool = bytes(3, &ok);
            j.options = bytes(4, &ok);
            headerSeen = true;
        } else if (!headerSeen) {
            return fail(QStringLiteral("the header is missing"));
        } else if (tag == "F") {
            JournalFolder folder;
            // F: parent folder number, or "-" for the site folder, then the name. Only the first F
            // may lack a parent, and a parent must already have been read, so parents always come
            // before their children.
            folder.parent = fields.size() > 1 && fields[1] == "-" ? -1 : int(number(1, &ok));
            folder.name = bytes(2, &ok);
            if (ok && (folder.parent >= j.folders.size() || (folder.parent < 0 && !j.folders.isEmpty())))
                ok = false;
            j.folders.append(folder);
        } else if (tag == "R" || tag == "W" || tag == "Y") {
            // After the plan's end only renames recorded as they were made,
            // and (since version 3) pages rewritten as they were read.
            if (j.planComplete && tag != "R" && (tag != "W" || j.version < 3))
                return bad();
            JournalStep s;
            // The kind is the tag's letter itself, so R, W and Y map straight onto JournalStep's
            // kinds.
            s.kind = JournalStep::Kind(tag[0]);
            s.folder = int(number(1, &ok));
            s.name = bytes(2, &ok);
            // R: folder, old name, new name and, for a folder being renamed, its own folder number
            // ("-" or absent for a file). Y: folder, name, old and new link target. W: folder and
            // name only.
            if (tag == "R") {
                s.newName = bytes(3, &ok);
                if (fields.size() > 4 && fields[4] != "-")
                    s.ownFolder = int(number(4, &ok));
            } else if (tag == "Y") {
                s.oldTarget = bytes(3, &ok);
                s.newTarget = bytes(4, &ok);
            }
            // The step's folder must already be known, and so must an own folder when one is
            // given.
            if (ok && (s.folder < 0 || s.folder >= j.folders.size() || s.ownFolder >= j.folders.size()))
                ok = false;
            // Steps are numbered by their order in the file, the same count JournalWriter keeps in
            // steps.
            j.steps.push_back(std::move(s));
        } else if (tag == "K") {
            // K: a file that keeps its name below a renamed folder; it is not a step and adds to
            // no count.
            const int folder = int(number(1, &ok));
            const QByteArray name = bytes(2, &ok);
            if (ok && (folder < 0 || folder >= j.folders.size()))
                ok = false;
            j.kept.emplace_back(folder, name);
        } else if (tag == "P") {
            // P ends the plan: its count must equal the steps read so far, which tells a complete
            // plan from one cut short. After it only outcome lines, R lines and, from version 3, W
            // lines are accepted.
            j.planComplete = number(1, &ok) == qint64(j.steps.size()) && ok;
            if (!j.planComplete)
                return fail(QStringLiteral("the plan does not hold the number of steps its end line says"));
        } else if (tag == "D" || tag == "X" || tag == "B") {
            const qint64 step = number(1, &ok);
            // D, X and B name a step by number and are valid only after P, and only for a step
            // that exists.
            if (!j.planComplete || !ok || step < 0 || step >= qint64(j.steps.size()))
                return bad();
            JournalStep &s = j.steps[size_t(step)];
            if (tag == "D") {
                s.state = JournalStep::Done;
            } else if (tag == "X") {
                // X: the word "failed" marks the step Failed, any other word Left; the escaped
                // reason follows.
                s.state = fields.size() > 2 && fields[2] == "failed" ? JournalStep::Failed : JournalStep::Left;
                s.reason = QString::fromUtf8(bytes(3, &ok));
            } else {
                // B: digests of the page before and after, then, from version 2, its edits as
                // triples of fields. Only a rewrite step may have one, and from version 2 it must
                // have both digests and whole triples.
                s.digestBefore = fields.size() > 2 ? fields[2].toByteArray() : QByteArray();
                s.digestAfter = fields.size() > 3 ? fields[3].toByteArray() : QByteArray();
                if (s.kind != JournalStep::Rewrite || (j.version >= 2 && (fields.size() < 4 || (fields.size() - 4) % 3 != 0)))
                    return bad();
                if (j.version >= 2 && fields.size() > 4) {
                    const QByteArrayView body = line.first(star);
                    // The edit record is kept as the raw text from the first offset to the end of
                    // the body, found by pointer difference, and parsed once here to prove it
                    // holds one edit per triple.
                    s.editRecord = body.sliced(fields[4].data() - body.data()).toByteArray();
                    QByteArray check;
                    ok = ok && s.edits(&check).size() == (fields.size() - 4) / 3;
                } else {
                    s.editRecord.clear();
                }
            }
        } else if (tag == "C") {
            // C: time, then "cancelled" or another word; a C line makes the journal complete
            // unless it says cancelled.
            j.cancelled = fields.size() > 2 && fields[2] == "cancelled";
            j.complete = !j.cancelled;
        } else if (tag == "U") {
            j.undone = true;
        } else {
            return fail(QStringLiteral("line %1 is of a kind this version does not know").arg(lineNo));
        }
        if (!ok)
            return bad();
    }
    // A file with only the magic line, or cut short right after it, has no header and is refused.
    if (!headerSeen)
        return fail(j.truncated ? QStringLiteral("cut short before its header was written")
                                : QStringLiteral("the header is missing"));
    return j;
}

QList<Journal> listJournals(const QByteArray &site, QStringList *problems)
{
    QList<Journal> out;
    const QByteArray folder = journalFolder();
    DIR *dir = ::opendir(folder.constData());
    // A missing or unreadable journal folder yields an empty list, with nothing added to problems.
    if (!dir)
        return out;
    QList<QByteArray> names;
    while (const struct dirent *d = ::readdir(dir)) {
        const QByteArray name(d->d_name);
        // Only names ending in ".journal" count; lock files and the ".journal.d" backup folders
        // beside them are skipped.
        if (name.endsWith(".journal"))
            names.append(name);
    }
    ::closedir(dir);
    // Names are sorted first so that journals with equal times keep a fixed order through the
    // stable sort by time below.
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : names) {
        QString error;
        auto j = Journal::read(folder + '/' + name, &error);
        // A journal that cannot be read goes into problems and is skipped, so one damaged file
        // does not hide the others.
        if (!j) {
            if (problems)
                problems->append(error);
            continue;
        }
        // An empty site lists the journals of every site.
        if (!site.isEmpty() && j->site != site)
            continue;
        out.append(std::move(*j));
    }
    std::stable_sort(out.begin(), out.end(), [](const Journal &a, const Journal &b) { return a.time < b.time; });
    return out;
}

std::optional<Journal> latestJournal(const QByteArray &site, bool includeUndone, QString *error)
{
    QStringList problems;
    QList<Journal> all = listJournals(site, &problems);
    // The list is in time order, so walking from its end finds the newest journal, skipping undone
    // ones unless includeUndone is set.
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        if (includeUndone || !all[i].undone)
            return std::move(all[i]);
    }
    if (error) {
        *error = all.isEmpty() ? QStringLiteral("no journal of %1 in %2").arg(shownPath(site), shownPath(journalFolder()))
                               : QStringLiteral("every journal of %1 is undone already").arg(shownPath(site));
        if (!problems.isEmpty())
            *error += QStringLiteral(" (") + problems.join(QStringLiteral("; ")) + QLatin1Char(')');
    }
    return std::nullopt;
}

bool markUndone(const QByteArray &journalFile, QString *error)
{
    // Reading first both checks the journal and gives wholeLength; a journal damaged before its
    // last line is never marked.
    auto j = Journal::read(journalFile, error);
    if (!j)
        return false;
    const int fd = ::open(journalFile.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(shownPath(journalFile), sysText(errno));
        return false;
    }
    // A line cut short at the end is dropped first, so that the new line
    // is whole and the last one.
    QByteArray line;
    line += "U ";
    line += QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    appendLineEnd(line, 0);
    // Cut back to the last whole line, append at the end, then sync; the chain stops at the first
    // failure.
    const bool ok = ::ftruncate(fd, j->wholeLength) == 0 && ::lseek(fd, 0, SEEK_END) >= 0
        && writeAll(fd, line.constData(), line.size()) && ::fsync(fd) == 0;
    // errno is saved before close, which may change it.
    const int e = errno;
    ::close(fd);
    if (!ok && error)
        *error = QStringLiteral("cannot write %1: %2").arg(shownPath(journalFile), sysText(e));
    return ok;
}

// ------------------------------------------------------------------ lock

SiteLock::SiteLock(SiteLock &&other) noexcept : m_fd(other.m_fd)
{
    // The moved-from lock gives up its descriptor so that only one destructor closes it.
    other.m_fd = -1;
}

SiteLock &SiteLock::operator=(SiteLock &&other) noexcept
{
    // Swapping hands this lock's old descriptor to other, whose destructor then closes it and
    // releases that flock.
    std::swap(m_fd, other.m_fd);
    return *this;
}

SiteLock::~SiteLock()
{
    if (m_fd >= 0)
        ::close(m_fd);   // releases the flock
}

std::optional<SiteLock> SiteLock::acquire(const QByteArray &site, QString *error)
{
    const QByteArray folder = journalFolder();
    if (!makeFolders(folder)) {
        if (error)
            *error = QStringLiteral("cannot make the journal folder %1: %2").arg(shownPath(folder), sysText(errno));
        return std::nullopt;
    }
    // One lock file per site: its name is the first 24 hex digits of the SHA-256 of the site path,
    // so the same site always maps to the same file. O_CREAT without O_TRUNC leaves an existing
    // lock file as it is.
    const QByteArray file = folder + '/' + sha256Hex(site).left(24) + ".lock";
    SiteLock lock;
    lock.m_fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock.m_fd < 0) {
        if (error)
            *error = QStringLiteral("cannot make the lock %1: %2").arg(shownPath(file), sysText(errno));
        return std::nullopt;
    }
    // Non-blocking: when another open descriptor holds the exclusive flock, acquire fails at once
    // with EWOULDBLOCK instead of waiting. The lock is held for as long as the returned SiteLock
    // keeps its descriptor.
    if (::flock(lock.m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (error) {
            *error = errno == EWOULDBLOCK
                ? QStringLiteral("another run is working on %1 (it holds %2); try again when it has finished")
                      .arg(shownPath(site), shownPath(file))
                : QStringLiteral("cannot lock %1: %2").arg(shownPath(file), sysText(errno));
        }
        return std::nullopt;
    }
    return lock;
}

// ------------------------------------------------------------------ writer

struct JournalWriter::Private {
    QByteArray file;
    int fd = -1;
    QByteArray buffer;            // lines not yet written
    // Site-relative folder path to its number in the journal; numbers follow the order of first
    // use, 0 being the site.
    QHash<QByteArray, int> folderNo;
    // Plan steps so far (R, W and Y lines): the next step's number and the count the P line
    // states.
    int steps = 0;
    // Set once the P line is synced; addRename, addRelink and addKept assert that it is still
    // false.
    bool started = false;
    bool cancelled = false;
    int writeErrno = 0;           // first write failure, 0 when none

    // Returns the folder's number, first writing an F line for it and, recursively, for each
    // ancestor not yet written, so a parent's line always comes first. On a writer holding only
    // the site, folder("a/b") writes "F 0 a" as no. 1, then "F 1 b" as no. 2.
    int folder(const QByteArray &path)
    {
        auto it = folderNo.constFind(path);
        if (it != folderNo.cend())
            return *it;
        int parent = -1;
        QByteArrayView name;
        if (!path.isEmpty()) {
            const qsizetype slash = path.lastIndexOf('/');
            // A path with no slash lies directly in the site, folder 0.
            parent = folder(slash < 0 ? QByteArray() : path.left(slash));
            name = QByteArrayView(path).sliced(slash + 1);
        }
        const qsizetype start = buffer.size();
        buffer += "F ";
        if (parent < 0)
            buffer += '-';
        else
            buffer += QByteArray::number(parent);
        buffer += ' ';
        appendEscaped(buffer, name);
        appendLineEnd(buffer, start);
        const int no = int(folderNo.size());
        folderNo.insert(path, no);
        return no;
    }

    void flush()
    {
        if (buffer.isEmpty() || fd < 0)
            return;
        // Only the first failure's errno is kept (EIO when errno is 0); the buffered lines are
        // dropped even when their write failed.
        if (!writeAll(fd, buffer.constData(), buffer.size()) && !writeErrno)
            writeErrno = errno ? errno : EIO;
        buffer.resize(0);   // keeps its memory for the next records
    }

    void record(QByteArrayView line)
    {
        const qsizetype start = buffer.size();
        buffer += line;
        appendLineEnd(buffer, start);
    }

    // Step records are written as they come but in batches (one write per
    // 64 KiB, a few thousand steps) and synced only at the end. That is
    // safe because undo never relies on a step record: it looks at the
    // disk for each step of the plan, and the plan itself is synced before
    // the first change. A crash loses at most the batch's records, which
    // only tell `journals` and `redirects` how far the run got.
    void recordStep(QByteArrayView line)
    {
        record(line);
        if (buffer.size() >= 65536)
            flush();
    }
};

JournalWriter::JournalWriter() : d(std::make_unique<Private>()) {}

JournalWriter::~JournalWriter()
{
    if (d->fd >= 0) {
        // Lines still buffered are written but not synced; only startSteps, sync and finish sync
        // the file.
        d->flush();
        ::close(d->fd);
    }
}

std::unique_ptr<JournalWriter> JournalWriter::begin(const QByteArray &site, const QByteArray &tool,
                                                    const QByteArray &options, QString *error)
{
    const QByteArray folder = journalFolder();
    if (!makeFolders(folder)) {
        if (error)
            *error = QStringLiteral("cannot make the journal folder %1: %2").arg(shownPath(folder), sysText(errno));
        return nullptr;
    }
    std::unique_ptr<JournalWriter> w(new JournalWriter);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The name is the UTC time to the millisecond, then the process id. O_EXCL never reuses an
    // existing file, so a clash tries suffixes "-1" to "-99", and any error other than EEXIST ends
    // the attempts.
    const QByteArray stem = folder + '/' + now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")).toLatin1() + '-'
        + QByteArray::number(qint64(::getpid()));
    for (int attempt = 0; attempt < 100 && w->d->fd < 0; ++attempt) {
        w->d->file = stem + (attempt ? '-' + QByteArray::number(attempt) : QByteArray()) + ".journal";
        w->d->fd = ::open(w->d->file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (w->d->fd < 0 && errno != EEXIST)
            break;
    }
    if (w->d->fd < 0) {
        if (error)
            *error = QStringLiteral("cannot make a journal in %1: %2").arg(shownPath(folder), sysText(errno));
        return nullptr;
    }
    QByteArray &b = w->d->buffer;
    // The magic and header lines are only buffered here; they reach the disk at the first flush,
    // at the latest in startSteps.
    b += kMagic;
    appendLineEnd(b, 0);
    const qsizetype start = b.size();
    b += "H ";
    appendEscaped(b, site);
    b += ' ';
    b += QByteArray::number(now.toMSecsSinceEpoch());
    b += ' ';
    appendEscaped(b, tool);
    b += ' ';
    appendEscaped(b, options);
    appendLineEnd(b, start);
    // The site becomes folder 0 with an "F - %" line, the parentless first F that Journal::read
    // requires.
    w->d->folder(QByteArray());   // no. 0: the site
    return w;
}

int JournalWriter::addRename(const QByteArray &folder, const QByteArray &oldName, const QByteArray &newName,
                             bool isFolder)
{
    // Plan time only; recordRename clears started around its call to add a rename made during the
    // run.
    Q_ASSERT(!d->started);
    const int f = d->folder(folder);
    // A renamed folder also gets a number of its own, by its old path, so that folderPathAfter can
    // map it to its new name.
    const int own = isFolder ? d->folder(joined(folder, oldName)) : -1;
    return addRenameLine(f, oldName, newName, own);
}

int JournalWriter::addRenameLine(int folder, QByteArrayView oldName, QByteArrayView newName, int ownFolder)
{
    QByteArray &b = d->buffer;
    const qsizetype start = b.size();
    b += "R ";
    b += QByteArray::number(folder);
    b += ' ';
    appendEscaped(b, oldName);
    b += ' ';
    appendEscaped(b, newName);
    b += ' ';
    if (ownFolder < 0)
        b += '-';
    else
        b += QByteArray::number(ownFolder);
    appendLineEnd(b, start);
    // Returns this step's number; steps counts only R, W and Y lines, matching the reader's count
    // at P.
    return d->steps++;
}

int JournalWriter::addRewrite(const QByteArray &folder, const QByteArray &name)
{
    // Unlike the other add calls it asserts nothing about started, and Journal::read accepts a W
    // line after P from version 3, for pages rewritten as they were read.
    const int f = d->folder(folder);
    QByteArray &b = d->buffer;
    const qsizetype start = b.size();
    b += "W ";
    b += QByteArray::number(f);
    b += ' ';
    appendEscaped(b, name);
    appendLineEnd(b, start);
    return d->steps++;
}

int JournalWriter::addRelink(const QByteArray &folder, const QByteArray &name, const QByteArray &oldTarget,
                             const QByteArray &newTarget)
{
    Q_ASSERT(!d->started);
    const int f = d->folder(folder);
    QByteArray &b = d->buffer;
    const qsizetype start = b.size();
    b += "Y ";
    b += QByteArray::number(f);
    b += ' ';
    appendEscaped(b, name);
    b += ' ';
    appendEscaped(b, oldTarget);
    b += ' ';
    appendEscaped(b, newTarget);
    appendLineEnd(b, start);
    return d->steps++;
}

void JournalWriter::addKept(const QByteArray &folder, const QByteArray &name)
{
    Q_ASSERT(!d->started);
    // K lines add no step, so they never shift step numbers.
    const int f = d->folder(folder);
    QByteArray &b = d->buffer;
    const qsizetype start = b.size();
    b += "K ";
    b += QByteArray::number(f);
    b += ' ';
    appendEscaped(b, name);
    appendLineEnd(b, start);
}

namespace {

std::pair<QByteArray, QByteArray> splitPath(const QByteArray &path)
{
    // Splits at the last slash: "a/b/c.html" gives "a/b" and "c.html"; "c.html" gives "" and
    // itself.
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray(), path};
    return {path.left(slash), path.mid(slash + 1)};
}

} // namespace

int JournalWriter::addPlan(const Plan &plan)
{
    // Steps are numbered in this order: rewrites, relinks, then renames group by group, and the
    // return value is the first rename's number. With three file edits and two relinks on a fresh
    // writer, the renames start at step 5.
    for (const FileEdit &e : plan.fileEdits) {
        const auto [folder, name] = splitPath(e.path);
        addRewrite(folder, name);
    }
    for (const Relink &l : plan.relinks) {
        const auto [folder, name] = splitPath(l.path);
        addRelink(folder, name, l.oldTarget, l.newTarget);
    }
    const int firstRename = d->steps;
    const Tree &tree = plan.tree;
    for (const RenameGroup &g : plan.groups) {
        const QByteArray folder = tree.path(g.folder);
        const int f = d->folder(folder);
        for (std::uint32_t i = g.first; i < g.first + g.count; ++i) {
            const Rename &r = plan.renames[i];
            // A renamed folder's own number is taken by its path joined from the tree's names,
            // before any renaming.
            const int own = tree.isFolder(r.entry) ? d->folder(joined(folder, tree.name(r.entry))) : -1;
            addRenameLine(f, tree.nameView(r.entry), plan.newNameView(r), own);
        }
    }
    // The files that keep their names below a renamed folder: their URLs
    // change all the same. Parents come before their entries in the tree.
    std::vector<bool> moved(size_t(tree.size()), false);
    // moved marks entries at or below a renamed folder. Each entry reads its parent's mark,
    // already set since parents come first, and entry 0 stays false.
    for (qsizetype i = 1; i < tree.size(); ++i) {
        const Tree::Entry &e = tree.entry(i);
        const bool renamed = plan.renameOf(i) != nullptr;
        moved[size_t(i)] = moved[e.parent] || (renamed && e.kind == Kind::Folder);
        // An entry that is not a folder, is not renamed itself and lies below a moved folder gets
        // a K line with its parent's path and its name.
        if (e.kind != Kind::Folder && !renamed && moved[e.parent])
            addKept(tree.path(e.parent), tree.name(i));
    }
    return firstRename;
}

bool JournalWriter::startSteps(QString *error)
{
    // The P line states the number of plan steps. Then the plan is written, the file synced and
    // its folder synced so that the new journal's entry survives a crash, all before started is
    // set and any change is made.
    QByteArray line = "P " + QByteArray::number(d->steps);
    d->record(line);
    d->flush();
    if (d->writeErrno || ::fsync(d->fd) != 0 || !syncFolderOf(d->file)) {
        // A buffered write failure takes precedence over errno from fsync or the folder sync.
        const int e = d->writeErrno ? d->writeErrno : errno;
        if (error)
            *error = QStringLiteral("cannot write the journal %1: %2").arg(shownPath(d->file), sysText(e));
        return false;
    }
    d->started = true;
    return true;
}

int JournalWriter::recordRename(const QByteArray &folder, const QByteArray &oldName, const QByteArray &newName,
                                bool isFolder)
{
    // A rename decided during the run: its R line goes after P, where Journal::read accepts it,
    // followed at once by its D line, and both are written now rather than batched, though not
    // synced.
    Q_ASSERT(d->started);
    const bool started = std::exchange(d->started, false);
    const int step = addRename(folder, oldName, newName, isFolder);
    d->started = started;
    done(step);
    d->flush();
    return step;
}

void JournalWriter::done(int step)
{
    // Built on the stack with snprintf, avoiding a heap allocation for each step; 24 bytes hold "D
    // " and any int.
    char line[24] = "D ";
    const int n = std::snprintf(line + 2, sizeof line - 2, "%d", step);
    d->recordStep(QByteArrayView(line, 2 + n));
}

void JournalWriter::left(int step, bool failed, const QString &reason)
{
    // The word after the number is what Journal::read uses to tell Failed from Left; the reason is
    // escaped UTF-8, so its blanks do not split fields.
    QByteArray line = "X " + QByteArray::number(step) + (failed ? " failed " : " left ");
    appendEscaped(line, reason.toUtf8());
    d->recordStep(line);
}

void JournalWriter::appendRewriteRecord(QByteArray &b, int step, QByteArrayView digestBefore,
                                        QByteArrayView digestAfter, const QList<ByteEdit> &edits)
{
    // The reservation is an estimate, since escaping can triple a byte; the appends grow the array
    // when it falls short.
    qsizetype size = 100;
    for (const ByteEdit &e : edits)
        size += 24 + e.original.size() + e.replacement.size();
    b.reserve(b.size() + size);
    const qsizetype start = b.size();
    char number[24];
    // Digits of a number that is not negative.
    auto digits = [&number](qint64 v) {
        int k = sizeof number;
        do {
            number[--k] = char('0' + v % 10);
            v /= 10;
        } while (v > 0);
        return QByteArrayView(number + k, qsizetype(sizeof number) - k);
    };
    // The line has the shape Journal::read expects of B: step, two digests, then offset, old and
    // new bytes per edit. It goes into the caller's b, not the journal, to reach it later through
    // addRecords.
    b += "B ";
    b += digits(step);
    b += ' ';
    b += digestBefore;
    b += ' ';
    b += digestAfter;
    for (const ByteEdit &e : edits) {
        b += ' ';
        b += digits(e.offset);
        b += ' ';
        appendEscaped(b, e.original);
        b += ' ';
        appendEscaped(b, e.replacement);
    }
    appendLineEnd(b, start);
}

void JournalWriter::addRecords(QByteArrayView records)
{
    // The records must already be whole lines, as appendRewriteRecord makes them; they join the
    // buffer without the 64 KiB check and are written at the next flush.
    d->buffer += records;
}

bool JournalWriter::sync(QString *error)
{
    // Writes and syncs what is buffered, without syncing the folder; a failure of an earlier batch
    // is reported here too.
    d->flush();
    if (d->writeErrno || ::fsync(d->fd) != 0) {
        if (error)
            *error = QStringLiteral("cannot write the journal %1: %2")
                         .arg(shownPath(d->file), sysText(d->writeErrno ? d->writeErrno : errno));
        return false;
    }
    return true;
}

QByteArray rewriteDigest(QByteArrayView bytes, int version)
{
    // Journals of version 1 use SHA-256 as 64 hex digits, later ones XXH3 128-bit in canonical
    // byte order as 32 hex digits. A digest compared with a journal's must use that journal's
    // version.
    if (version < 2)
        return sha256Hex(bytes);
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.data(), size_t(bytes.size())));
    return QByteArray(reinterpret_cast<const char *>(canonical.digest), int(sizeof canonical.digest)).toHex();
}

void JournalWriter::markCancelled()
{
    // Only chooses the word of the C line that finish writes.
    d->cancelled = true;
}

bool JournalWriter::finish(QString *error)
{
    // C line: time, then "cancelled" or "ended"; the reader takes any word but "cancelled" as
    // complete.
    QByteArray line = "C " + QByteArray::number(QDateTime::currentMSecsSinceEpoch())
        + (d->cancelled ? " cancelled" : " ended");
    d->record(line);
    d->flush();
    // The file stays open after this; the destructor closes it.
    const bool ok = !d->writeErrno && ::fsync(d->fd) == 0;
    if (!ok && error)
        *error = QStringLiteral("cannot write the journal %1: %2")
                     .arg(shownPath(d->file), sysText(d->writeErrno ? d->writeErrno : errno));
    return ok;
}

QByteArray JournalWriter::file() const
{
    return d->file;
}

qsizetype JournalWriter::stepCount() const
{
    return d->steps;
}

} // namespace tw::site
