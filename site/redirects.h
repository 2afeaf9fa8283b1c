#pragma once
// Redirect rules for a journal: one per file whose URL path the run
// changed (its own name, or the name of a folder above it), old and new
// path from the site root, percent-encoded as URLs need.

#include <QByteArray>
#include <QList>
#include <QString>

namespace tw::site {

class Journal;

enum class RedirectFormat { Apache, Nginx, Csv, Json };

struct Redirect {
    QByteArray from;   // "/DOCS/Guide.HTML", percent-encoded
    QByteArray to;     // "/docs/guide.html"
};

// The moves a journal records as done (a run cut short: the steps its
// records say were done), files only, in the journal's order.
QList<Redirect> redirectsOf(const Journal &journal);

// The rules as text in one format (lines ending in '\n').
QByteArray formatRedirects(const QList<Redirect> &redirects, RedirectFormat format);

// "/" + each name percent-encoded: unreserved characters and the sub-
// delimiters a path may hold stay; everything else (a blank, '%', '?',
// '#', bytes outside ASCII) becomes %XX.
QByteArray urlPath(const QByteArray &relativePath);

} // namespace tw::site
