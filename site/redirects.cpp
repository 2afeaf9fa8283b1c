/*
 * Turns a journal into redirect rules and writes them out in one of four formats. redirectsOf
 * compares each file's path before the run with its path after every folder rename the journal
 * records, and urlPath percent-encodes both sides. formatRedirects then writes the pairs as Apache
 * or nginx directives, or as CSV or JSON. For the two server formats the old path is decoded
 * again, because those servers match decoded request paths.
 */
#include "redirects.h"

#include "journal.h"
#include "links_url.h"

#include <QHash>

namespace tw::site {

// Each byte is tested on its own, so a multi-byte UTF-8 character becomes one upper-case %XX per
// byte. For example, "Docs/a b.html" gives "/Docs/a%20b.html", and the root's empty path gives
// "/".
QByteArray urlPath(const QByteArray &relativePath)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out = "/";
    out.reserve(relativePath.size() + 8);
    for (const char ch : relativePath) {
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == '!' || c == '$' || c == '&'
            || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == ';' || c == '='
            || c == ':' || c == '@';
        if (keep) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// pathAfter caches journal.folderPathAfter per folder number. join treats an empty folder path as
// the site root, so a file there is just its name.
QList<Redirect> redirectsOf(const Journal &journal)
{
    QList<Redirect> out;
    QHash<int, QByteArray> after;   // folder no -> path after the run
    auto pathAfter = [&](int folder) {
        auto it = after.constFind(folder);
        if (it != after.cend())
            return *it;
        const QByteArray p = journal.folderPathAfter(folder);
        after.insert(folder, p);
        return p;
    };
    auto join = [](const QByteArray &folder, const QByteArray &name) {
        return folder.isEmpty() ? name : folder + '/' + name;
    };
    // folderPathAfter looks at every step: compute each folder once.
    for (const JournalStep &s : journal.steps) {
        // Only Rename steps are turned into rules; a step whose ownFolder is not negative is
        // skipped as well.
        if (s.kind != JournalStep::Rename || s.ownFolder >= 0)
            continue;
        const QByteArray before = join(journal.folderPath(s.folder), s.name);
        // A step that was not Done keeps its old name. The file can still have moved, though,
        // because a folder above it may have been renamed.
        const QByteArray now = join(pathAfter(s.folder), s.state == JournalStep::Done ? s.newName : s.name);
        // Equal paths give no rule, for example a failed rename under folders that all kept their
        // names.
        if (before != now)
            out.append({urlPath(before), urlPath(now)});
    }
    // Entries listed in kept keep their own name, so they get a rule only when some folder above
    // them ends up at another path.
    for (const auto &[folder, name] : journal.kept) {
        const QByteArray before = join(journal.folderPath(folder), name);
        const QByteArray now = join(pathAfter(folder), name);
        if (before != now)
            out.append({urlPath(before), urlPath(now)});
    }
    return out;
}

namespace {

// The path as the server compares it: both Apache's Redirect and nginx's
// location match the request's path after percent-decoding, so the old
// path is written decoded (in double quotes, with '"' and '\' escaped);
// the new URL stays encoded.
QByteArray decodedQuoted(const QByteArray &encoded)
{
    // Only '%' followed by two hex digits is decoded; a lone or malformed '%' is copied through.
    // For example, "/a%20b" becomes "/a b".
    QByteArray decoded;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            const int hi = links::hexDigitValue(encoded[i + 1]), lo = links::hexDigitValue(encoded[i + 2]);
            if (hi >= 0 && lo >= 0) {
                decoded += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        decoded += encoded[i];
    }
    // Any blank, control byte, quote or character that the directive syntax treats specially
    // forces quoting. "/a b" thus becomes "\"/a b\"".
    bool plain = true;
    for (const char ch : decoded) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == '"' || c == '\\' || c == '\'' || c == ';' || c == '{' || c == '}' || c == '#'
            || c == '$' || c == 0x7F) {
            plain = false;
            break;
        }
    }
    if (plain)
        return decoded;
    QByteArray out = "\"";
    for (const char c : decoded) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Uses CSV quoting: a field holding a comma, quote or line break is wrapped in quotes, with inner
// quotes doubled. For example, a"b becomes "a""b".
QByteArray csvField(const QByteArray &s)
{
    if (!s.contains(',') && !s.contains('"') && !s.contains('\n') && !s.contains('\r'))
        return s;
    QByteArray out = "\"";
    for (const char c : s) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

QByteArray jsonString(const QByteArray &s)
{
    QByteArray out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;   // percent-encoded: plain ASCII only
    }
    out += '"';
    return out;
}

} // namespace

// CSV gets an "old,new" header and CRLF line ends. JSON writes one object per line, and an empty
// list gives "[]\n".
QByteArray formatRedirects(const QList<Redirect> &redirects, RedirectFormat format)
{
    QByteArray out;
    switch (format) {
    case RedirectFormat::Apache:
        for (const Redirect &r : redirects)
            out += "Redirect 301 " + decodedQuoted(r.from) + ' ' + r.to + '\n';
        break;
    case RedirectFormat::Nginx:
        for (const Redirect &r : redirects)
            out += "location = " + decodedQuoted(r.from) + " { return 301 " + r.to + "; }\n";
        break;
    case RedirectFormat::Csv:
        out += "old,new\r\n";
        for (const Redirect &r : redirects)
            out += csvField(r.from) + ',' + csvField(r.to) + "\r\n";
        break;
    case RedirectFormat::Json:
        out += '[';
        for (qsizetype i = 0; i < redirects.size(); ++i) {
            out += i ? ",\n " : "\n ";
            out += "{\"from\": " + jsonString(redirects[i].from) + ", \"to\": " + jsonString(redirects[i].to) + '}';
        }
        out += redirects.isEmpty() ? "]\n" : "\n]\n";
        break;
    }
    return out;
}

} // namespace tw::site
