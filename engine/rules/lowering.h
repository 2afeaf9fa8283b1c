#pragma once
// The lowering rule, the path joins and the root guard every rename follows.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace tw {

// The whole text lower-cased by Unicode rules; nothing trimmed, added or
// reordered ("Read Me.Txt" -> "read me.txt", "ÄRGER.DOC" -> "ärger.doc").
QString lowered(const QString &text);

// A name's bytes with A-Z lowered when every byte is ASCII; nothing when
// any is not. For ASCII the rule above and Unicode case folding agree, so
// the rule and the site's link index both take this short way first.
std::optional<QByteArray> loweredAscii(QByteArrayView name);

// Join of the batch rename command: the lowered folder counts as a root only
// when it is one of "a:\" .. "j:\" less "b:\"; every other folder gets "\".
QString joinBatch(const QString &folder, const QString &name);
bool isBatchJoinRoot(const QString &folder);
// Join of the single-file rename and the viewer: "\" unless the folder
// already ends in one.
QString joinSingle(const QString &folder, const QString &name);

// Root guard: true when `folder` equals one of `roots` exactly (case counts).
bool rootGuard(const QString &folder, const QStringList &roots);

// The batch rename command's list: "c:\" .. "z:\" ("a:\" and "b:\" not on it).
const QStringList &batchGuardRoots();

} // namespace tw
