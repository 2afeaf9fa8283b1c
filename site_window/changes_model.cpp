/*
 * Serves the rows of changes and problems to a flat Qt table view. `m_rows` holds every row in the
 * order it was appended. `m_order` is a permutation of row indices for the current sort, and
 * `m_visible` is the part of `m_order` that `shows` lets through; view row numbers index
 * `m_visible`. `applyOutcomes` finds each outcome's row by its op and old path: first by a short
 * scan from a cursor, then through a hash built once. Outcomes with no row become new rows.
 * `m_problems` is kept up to date through both paths, so the problems-only filter can size its
 * list.
 */
#include "changes_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

namespace tw {

using site::Op;
using site::Status;

// Rows of the problem kinds are always problems. Renames, edits and relinks become problems only
// when the engine or the later outcome left them or failed.
bool ChangeRow::isProblem() const
{
    switch (op) {
    case Op::Clash:
    case Op::Undecodable:
    case Op::Unreadable:
    case Op::Dangling:
    case Op::Ambiguous:
    case Op::CaseDiffers:
        return true;
    case Op::Rename:
    case Op::Edit:
    case Op::Relink:
        break;
    }
    return status == Status::Left || status == Status::Failed || result == Result::Left
        || result == Result::Failed;
}

ChangesModel::ChangesModel(QObject *parent) : QAbstractItemModel(parent) {}

ChangeRow ChangesModel::rowOf(const site::Outcome &o)
{
    ChangeRow r;
    r.from = o.from;
    r.to = o.to;
    r.reason = o.reason;
    r.line = o.line;
    r.op = o.op;
    r.status = o.status;
    return r;
}

QString ChangesModel::kindText(const ChangeRow &r)
{
    auto withReason = [&r](const QString &kind) {
        return r.reason.isEmpty() ? kind : kind + QStringLiteral(": ") + r.reason;
    };
    auto atLine = [&r](const QString &text) {
        return r.line > 0 ? text + tr(" (line %1)").arg(r.line) : text;
    };
    switch (r.op) {
    case Op::Rename:
        // A rename shows its reason only when it was left or failed; a plain rename reads
        // "rename".
        return r.status == Status::Left || r.status == Status::Failed ? withReason(tr("left alone")) : tr("rename");
    case Op::Edit:
        return r.reason.isEmpty() ? tr("link fix") : tr("link fix (%1)").arg(r.reason);
    case Op::Relink:
        return tr("link fix (symbolic link)");
    case Op::Clash:
        return withReason(tr("clash, left alone"));
    case Op::Undecodable:
    case Op::Unreadable:
        return withReason(tr("left alone"));
    case Op::Dangling:
        return atLine(withReason(tr("dangling link")));
    case Op::Ambiguous:
        return atLine(withReason(tr("ambiguous link")));
    case Op::CaseDiffers:
        return atLine(withReason(tr("link case differs")));
    }
    return QString();
}

QString ChangesModel::outcomeText(const ChangeRow &r)
{
    switch (r.result) {
    case ChangeRow::Result::None: return QString();
    case ChangeRow::Result::Done: return tr("done");
    case ChangeRow::Result::PutBack: return tr("put back");
    case ChangeRow::Result::Left:
        return r.resultReason.isEmpty() ? tr("left") : tr("left: %1").arg(r.resultReason);
    case ChangeRow::Result::Failed:
        return r.resultReason.isEmpty() ? tr("failed") : tr("failed: %1").arg(r.resultReason);
    }
    return QString();
}

// Also resets the cursor and the hash, so lookups after a clear start over on the new rows.
void ChangesModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_order.clear();
    m_visible.clear();
    m_byChange.clear();
    m_cursor = 0;
    m_problems = 0;
    endResetModel();
}

// New rows go at the end of `m_order` and `m_visible` whatever the current sort; they take their
// sorted place on the next `resort`. The rows in `rows` are moved from.
void ChangesModel::append(std::vector<ChangeRow> &&rows)
{
    if (rows.empty())
        return;
    std::vector<int> shown;
    const int base = int(m_rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        ChangeRow &r = rows[i];
        const int index = base + int(i);
        m_order.push_back(index);
        if (r.isProblem())
            ++m_problems;
        if (shows(r))
            shown.push_back(index);
        m_rows.push_back(std::move(r));
    }
    // The hash is extended only when it already exists; otherwise it is built from all rows on the
    // first lookup that needs it. Its key is the op's byte followed by the old path.
    if (!m_byChange.isEmpty()) {
        for (int i = base; i < int(m_rows.size()); ++i)
            m_byChange.insert(QByteArray(1, char(m_rows[size_t(i)].op)) + m_rows[size_t(i)].from, i);
    }
    if (shown.empty())
        return;
    const int first = int(m_visible.size());
    // Only rows the filter lets through are announced to the view.
    beginInsertRows({}, first, first + int(shown.size()) - 1);
    m_visible.insert(m_visible.end(), shown.begin(), shown.end());
    endInsertRows();
}

int ChangesModel::rowOfChange(const site::Outcome &o)
{
    // Apply reports its changes in the order the check listed them, so the
    // row is almost always at the cursor or a few rows after it (rows of
    // problems lie between). Only an outcome out of that order needs the
    // index, which is then built once.
    const int n = int(m_rows.size());
    // Looks at no more than 64 rows from the cursor. For example, with the cursor at 10 and a
    // match at 13, the cursor moves to 14.
    for (int i = m_cursor, end = std::min(n, m_cursor + 64); i < end; ++i) {
        const ChangeRow &r = m_rows[size_t(i)];
        if (r.op == o.op && r.from == o.from) {
            m_cursor = i + 1;
            return i;
        }
    }
    // Built from every row when first needed. When two rows share an op and old path, `insert`
    // keeps the later one.
    if (m_byChange.isEmpty()) {
        m_byChange.reserve(n);
        for (int i = 0; i < n; ++i)
            m_byChange.insert(QByteArray(1, char(m_rows[size_t(i)].op)) + m_rows[size_t(i)].from, i);
    }
    return m_byChange.value(QByteArray(1, char(o.op)) + o.from, -1);
}

void ChangesModel::applyOutcomes(const std::vector<site::Outcome> &outcomes)
{
    if (outcomes.empty())
        return;
    std::vector<ChangeRow> extra;
    bool problemsChanged = false;
    for (const site::Outcome &o : outcomes) {
        const int row = rowOfChange(o);
        if (row < 0) {
            // An outcome with no row of its own becomes a new row. Its result is taken from its
            // status, and any status other than done or failed reads as left.
            ChangeRow r = rowOf(o);
            r.result = o.status == Status::Done ? ChangeRow::Result::Done
                : o.status == Status::Failed    ? ChangeRow::Result::Failed
                                                : ChangeRow::Result::Left;
            extra.push_back(std::move(r));
            continue;
        }
        ChangeRow &r = m_rows[size_t(row)];
        const bool wasProblem = r.isProblem();
        switch (o.status) {
        case Status::Done: r.result = ChangeRow::Result::Done; break;
        case Status::Failed: r.result = ChangeRow::Result::Failed; break;
        case Status::Left: r.result = ChangeRow::Result::Left; break;
        // These statuses keep the row's result as it was, though the reason below is still
        // replaced.
        case Status::Planned:
        case Status::Finding: break;
        }
        r.resultReason = o.reason;
        if (r.isProblem() != wasProblem) {
            m_problems += r.isProblem() ? 1 : -1;
            problemsChanged = true;
        }
    }
    // With the problems-only filter on, a changed problem count changes which rows are visible, so
    // the view is reset.
    if (problemsChanged && m_problemsOnly) {
        beginResetModel();
        rebuildVisible();
        endResetModel();
    } else {
        // Telling a view of 100,000 changed rows costs it a walk over all of
        // them: the rows it shows are told (rowsTouched), the others are
        // read afresh when they come into view.
        emit rowsTouched();
    }
    // Added after the matching loop, so the outcomes above were only matched against rows that
    // existed before them.
    append(std::move(extra));
}

void ChangesModel::touchRows(int first, int last)
{
    first = std::max(first, 0);
    // Clamped to the visible rows, so a range from the view that runs past the end is still safe
    // to signal.
    last = std::min(last, int(m_visible.size()) - 1);
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}

void ChangesModel::setProblemsOnly(bool only)
{
    if (only == m_problemsOnly)
        return;
    beginResetModel();
    m_problemsOnly = only;
    rebuildVisible();
    endResetModel();
}

void ChangesModel::rebuildVisible()
{
    m_visible.clear();
    // With the filter on, only problem rows are kept, so their count is enough room.
    m_visible.reserve(m_problemsOnly ? size_t(m_problems) : m_order.size());
    for (int i : m_order) {
        if (shows(m_rows[size_t(i)]))
            m_visible.push_back(i);
    }
}

void ChangesModel::sortOrder()
{
    // Any mismatch in size resets `m_order` to the identity before sorting.
    if (m_order.size() != m_rows.size()) {
        m_order.resize(m_rows.size());
        for (size_t i = 0; i < m_order.size(); ++i)
            m_order[i] = int(i);
    }
    // Sorting the indices brings back the order in which rows were appended.
    if (m_sortColumn < 0) {   // the engine's order: the order apply works in
        std::sort(m_order.begin(), m_order.end());
        return;
    }
    const std::vector<ChangeRow> &rows = m_rows;
    if (m_sortColumn == OldPath || m_sortColumn == NewPath) {
        // The paths' bytes side by side with their rows: the sort compares
        // without reaching into the rows (100,000 rows sort in tens of ms).
        std::vector<std::pair<QByteArrayView, int>> keys(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            keys[i] = {m_sortColumn == OldPath ? QByteArrayView(rows[i].from) : QByteArrayView(rows[i].to), int(i)};
        const bool up = m_sortOrder == Qt::AscendingOrder;
        std::sort(keys.begin(), keys.end(), [up](const auto &a, const auto &b) {
            const int c = a.first.compare(b.first);
            if (c != 0)
                return up ? c < 0 : c > 0;
            // Ties fall back to the row index, so the order is total and the same on every sort.
            return a.second < b.second;   // equal paths keep the engine's order
        });
        for (size_t i = 0; i < keys.size(); ++i)
            m_order[i] = keys[i].second;
        return;
    }
    // Kind and Outcome: a small number per row, then its reason.
    struct Key {
        unsigned rank;
        const QString *text;
        int row;
    };
    std::vector<Key> keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const ChangeRow &r = rows[i];
        // The op is weighted by 16, so rows group by op and then by status; for example, op 2 with
        // status 1 ranks 33. The Outcome column ranks by result alone.
        keys[i] = m_sortColumn == Kind ? Key{unsigned(r.op) * 16 + unsigned(r.status), &r.reason, int(i)}
                                       : Key{unsigned(r.result), &r.resultReason, int(i)};
    }
    const bool up = m_sortOrder == Qt::AscendingOrder;
    std::sort(keys.begin(), keys.end(), [up](const Key &a, const Key &b) {
        if (a.rank != b.rank)
            return up ? a.rank < b.rank : a.rank > b.rank;
        // The text is compared only when at least one side has a reason; otherwise the row index
        // decides.
        if (!a.text->isEmpty() || !b.text->isEmpty()) {
            const int c = a.text->compare(*b.text);
            if (c != 0)
                return up ? c < 0 : c > 0;
        }
        return a.row < b.row;
    });
    for (size_t i = 0; i < keys.size(); ++i)
        m_order[i] = keys[i].row;
}

void ChangesModel::sort(int column, Qt::SortOrder order)
{
    // A column outside the table, such as -1, means the engine's order.
    m_sortColumn = column >= 0 && column < ColumnCount ? column : -1;
    m_sortOrder = order;
    resort();
}

void ChangesModel::resort()
{
    beginResetModel();
    sortOrder();
    rebuildVisible();
    endResetModel();
}

QModelIndex ChangesModel::index(int row, int column, const QModelIndex &parent) const
{
    // The model is flat: a valid parent has no children, and rows count only the visible ones.
    if (parent.isValid() || row < 0 || row >= int(m_visible.size()) || column < 0 || column >= ColumnCount)
        return {};
    return createIndex(row, column);
}

QModelIndex ChangesModel::parent(const QModelIndex &) const
{
    return {};
}

int ChangesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

int ChangesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ChangesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_visible.size()))
        return {};
    const ChangeRow &r = rowAt(index.row());
    switch (role) {
    // Display, tool tip and accessible text all give the same text for a cell.
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        switch (index.column()) {
        case OldPath: return site::shownPath(r.from);
        case NewPath: return site::shownPath(r.to);
        case Kind: return kindText(r);
        case Outcome: return outcomeText(r);
        }
        break;
    case Qt::DecorationRole:
        if (index.column() == OldPath && r.isProblem())
            return m_problemIcon;
        break;
    // Problem rows are drawn in dark red in every column, and carry an icon in the old path
    // column.
    case Qt::ForegroundRole:
        if (r.isProblem())
            return QBrush(QColor(0xA0, 0x00, 0x00));
        break;
    default:
        break;
    }
    return {};
}

QVariant ChangesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal header has labels, given for display and accessible text.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    switch (section) {
    case OldPath: return tr("Old path");
    case NewPath: return tr("New path");
    case Kind: return tr("Kind");
    case Outcome: return tr("Outcome");
    }
    return {};
}

} // namespace tw
