/*
 * Builds the three navigation lists on two list models and one shared delegate. FolderModel shows
 * the path's ancestors (depth equal to the row, open icon) and then the current folder's
 * subfolders (depth equal to the ancestor count). FileModel keeps every file of a folder sorted,
 * plus the indexes of those its DOS pattern matches, so a new pattern only re-filters. DriveList,
 * FolderList and FileList read through fs(), sort with sortEntries and reset their models. The
 * file selection is carried across rereads and pattern changes by its raw bytes and name.
 */
#include "lists.h"
#include "list_sort.h"
#include "lowering.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

namespace tw {

namespace {

// Names that cannot be carried in a drive path are drawn grey and italic
// (the italic in the delegate, so that the list's own font is kept).
const QColor unusableColour(0x80, 0x80, 0x80);

QString unusableTip(const QString &name)
{
    return name + QStringLiteral(" (this name cannot be used in a path and is left as it is)");
}

// The roles every list row of an entry answers alike: whether its name can
// be used, and the grey colour and tooltip of a name that cannot.
QVariant entryData(const FolderEntry &e, int role)
{
    // A usable entry gets an empty QVariant, so the view keeps its default colour and shows no
    // tooltip. Every role not listed is empty too, so callers handle their own roles first.
    switch (role) {
    case UnusableRole:
        return !e.usable;
    case Qt::ForegroundRole:
        return e.usable ? QVariant() : QVariant(unusableColour);
    case Qt::ToolTipRole:
        return e.usable ? QVariant() : QVariant(unusableTip(e.name));
    default:
        return {};
    }
}

bool isAllFiles(const QString &pattern)
{
    // Either spelling skips dosPatternMatch entirely, so every file is listed without matching
    // each name.
    return pattern == QLatin1String("*.*") || pattern == QLatin1String("*");
}

// ---------------------------------------------------------------- files

class FileModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // The list is flat: only the invisible root has rows.
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(m_rows.size()))
            return {};
        // A visible row indexes m_rows, which gives the entry's place in the full sorted m_all.
        const FolderEntry &e = m_all[m_rows[index.row()]];
        switch (role) {
        case Qt::DisplayRole:
            return e.name;
        default:
            return entryData(e, role);
        }
    }

    // The sorted files of a folder; shows those matching `pattern`.
    void setEntries(std::vector<FolderEntry> &&files, const QString &pattern)
    {
        beginResetModel();
        m_all = std::move(files);
        // Filtering runs between begin and end of the reset, so views never see m_rows out of step
        // with m_all.
        filter(pattern);
        endResetModel();
    }

    void setPattern(const QString &pattern)
    {
        beginResetModel();
        filter(pattern);
        endResetModel();
    }

    // There is no bounds check; row must be below rowCount().
    const FolderEntry &entry(int row) const { return m_all[m_rows[row]]; }

    // Row of the entry with these bytes, else of the single entry whose name
    // equals `name` without regard to case; -1 when none.
    int find(const QByteArray &raw, const QString &name) const
    {
        // Only the m_rows.size() visible rows are offered, so a file the pattern hides cannot be
        // found.
        return findEntryAgain(int(m_rows.size()), [this](int r) -> const FolderEntry & { return m_all[m_rows[r]]; },
                              raw, name);
    }

private:
    void filter(const QString &pattern)
    {
        // m_rows is rebuilt in ascending index order, so the shown files keep m_all's sorted
        // order.
        m_rows.clear();
        m_rows.reserve(m_all.size());
        const bool all = isAllFiles(pattern);
        for (std::size_t i = 0; i < m_all.size(); ++i) {
            if (all || dosPatternMatch(pattern, m_all[i].name))
                m_rows.push_back(int(i));
        }
    }

    std::vector<FolderEntry> m_all;   // every file of the folder, sorted
    std::vector<int> m_rows;          // indexes into m_all of the files shown
};

// -------------------------------------------------------------- folders

class FolderModel : public QAbstractListModel {
public:
    explicit FolderModel(QObject *parent) : QAbstractListModel(parent)
    {
        // The icons are taken from the application style once, at construction.
        const QStyle *st = QApplication::style();
        m_open = st->standardIcon(QStyle::SP_DirOpenIcon);
        m_closed = st->standardIcon(QStyle::SP_DirClosedIcon);
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_ancestors.size() + m_subfolders.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const int row = index.row();
        const int a = int(m_ancestors.size());
        // Ancestor rows are indented one step per level: for "c:\docs\old", rows 0, 1 and 2 have
        // depths 0, 1 and 2.
        if (row < a) {
            switch (role) {
            case Qt::DisplayRole:
                return m_ancestors[row];
            case Qt::DecorationRole:
                return m_open;
            case DepthRole:
                return row;
            case OpenRole:
                return true;
            default:
                return {};
            }
        }
        // A row past the end of both lists has no data.
        if (row - a >= int(m_subfolders.size()))
            return {};
        const FolderEntry &e = m_subfolders[row - a];
        switch (role) {
        case Qt::DisplayRole:
            return e.name;
        case Qt::DecorationRole:
            return m_closed;
        case DepthRole:
            // Subfolders sit one step below the last ancestor: with three ancestors (depths 0 to
            // 2) they get depth 3.
            return a;
        case OpenRole:
            return false;
        default:
            // Ancestors have no FolderEntry, so only subfolders answer the usability roles.
            return entryData(e, role);
        }
    }

    // `parts`: the root ("c:\") and then each folder down to the current one.
    void set(QStringList &&parts, std::vector<FolderEntry> &&subfolders)
    {
        beginResetModel();
        m_ancestors = std::move(parts);
        m_subfolders = std::move(subfolders);
        endResetModel();
    }

    int ancestorCount() const { return int(m_ancestors.size()); }
    const QStringList &ancestors() const { return m_ancestors; }
    const FolderEntry *subfolder(int row) const
    {
        // Ancestor rows and rows past the end give nullptr.
        const int i = row - int(m_ancestors.size());
        if (i < 0 || i >= int(m_subfolders.size()))
            return nullptr;
        return &m_subfolders[i];
    }

private:
    QStringList m_ancestors;
    std::vector<FolderEntry> m_subfolders;
    QIcon m_open;
    QIcon m_closed;
};

// Draws each row indented by its depth, unusable names in italics.
class ListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Pixels of left indent per depth step.
    static constexpr int indent = 12;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        // Moving the rect's left edge shifts the whole item, icon included: depth 2 starts it 24
        // pixels in.
        opt.rect.adjust(index.data(DepthRole).toInt() * indent, 0, 0, 0);
        QStyledItemDelegate::paint(painter, opt, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Italic is set on the option's font rather than through a font role, so the list's own
        // font is kept.
        if (index.data(UnusableRole).toBool())
            option->font.setItalic(true);
    }

public:

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The hint is widened by the same indent the paint applies.
        s.rwidth() += index.data(DepthRole).toInt() * indent;
        return s;
    }
};

// The root and folder names of an absolute drive path: "c:\docs\old" ->
// ("c:\", "docs", "old").
QStringList pathParts(const QString &path)
{
    QStringList out;
    // Only the first backslash ends the root, which keeps its separator. The rest is split with
    // empty pieces dropped, so "c:\" gives just ("c:\") and doubled or trailing backslashes add no
    // rows. A path with no backslash is a single part.
    const qsizetype sep = path.indexOf(QLatin1Char('\\'));
    if (sep < 0) {
        out << path;
        return out;
    }
    out << path.left(sep + 1);
    const QStringList rest = path.mid(sep + 1).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    out += rest;
    return out;
}

} // namespace

// ================================================================ DriveList

DriveList::DriveList(QWidget *parent) : QComboBox(parent)
{
    // The items are filled before setDrive looks up the current drive. If that drive is not
    // mapped, reread's own choice stays.
    reread();
    setDrive(fs().currentDrive());
    // activated is raised only by the user's choice. Picking the drive already chosen raises
    // nothing.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QChar letter = itemData(index).toChar();
        if (letter == m_letter)
            return;
        m_letter = letter;
        emit driveChanged(drive());
    });
}

QString DriveList::drive() const
{
    // A null letter means no drive is mapped, and drive() is then "".
    if (m_letter.isNull())
        return {};
    return QString(m_letter) + QStringLiteral(":\\");
}

bool DriveList::setDrive(QChar letter)
{
    // Item data are lower-case letters, so "D" finds the "d" item.
    letter = letter.toLower();
    const int i = findData(letter);
    if (i < 0)
        return false;
    const QSignalBlocker block(this);
    setCurrentIndex(i);
    m_letter = letter;
    return true;
}

void DriveList::reread()
{
    // Clearing and refilling moves the current index through -1 and back; the blocker keeps those
    // changes from leaving the box.
    const QSignalBlocker block(this);
    clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    QList<DriveMapping> map = fs().driveMap();
    // Sorted by lower-case letter, so the order does not depend on how the map spells the letters.
    std::sort(map.begin(), map.end(), [](const DriveMapping &a, const DriveMapping &b) {
        return a.letter.toLower() < b.letter.toLower();
    });
    for (const DriveMapping &m : map) {
        const QString text = QString(m.letter.toLower()) + QStringLiteral(": [")
                + displayName(m.hostRoot) + QLatin1Char(']');
        addItem(icon, text, m.letter.toLower());
    }
    // The earlier choice is kept when its letter is still mapped.
    int i = m_letter.isNull() ? -1 : findData(m_letter);
    if (i < 0) {
        // The chosen letter is gone: show the current drive, else the first.
        i = findData(fs().currentDrive().toLower());
        if (i < 0 && count() > 0)
            i = 0;
    }
    setCurrentIndex(i);
    // m_letter follows what is shown. With no drives the index is -1 and the letter becomes null.
    m_letter = i >= 0 ? itemData(i).toChar() : QChar();
}

// =============================================================== FolderList

FolderList::FolderList(QWidget *parent) : QListView(parent)
{
    auto *model = new FolderModel(this);
    setModel(model);
    setItemDelegate(new ListDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

QString FolderList::path() const
{
    return m_path;
}

bool FolderList::setPath(const QString &path)
{
    // The path as spelled on disk, relative forms made absolute.
    const auto abs = fs().absolutePath(path);
    // An empty result from absolutePath means the path cannot be resolved, and nothing changes.
    if (!abs)
        return false;
    const QString old = m_path;
    // With keepPath false, load sets m_path only after the folder has been read, so a failed read
    // leaves the old path and rows untouched.
    if (!load(*abs, *abs, false))
        return false;
    // Setting the path already shown refreshes the rows without a signal.
    if (m_path != old)
        emit pathChanged(m_path);
    return true;
}

bool FolderList::reread()
{
    // Before any setPath there is nothing to read again.
    if (m_path.isEmpty())
        return false;
    // The folders as now spelled on disk (a refresh after a change of case
    // shows the new spelling); the path itself stays as it is.
    return load(m_path, fs().absolutePath(m_path).value_or(m_path), true);
}

bool FolderList::load(const QString &path, const QString &shown, bool keepPath)
{
    // The cast relies on the FolderModel installed by the constructor.
    auto *model = static_cast<FolderModel *>(this->model());
    auto list = fs().listFolder(path, nullptr, FileSystem::Listing::Folders);
    if (!list) {
        // Only a refresh replaces the rows on failure. A failed setPath keeps showing the previous
        // folder.
        if (keepPath) {
            // The folder has gone: show where it was, without subfolders.
            model->set(pathParts(shown), {});
            selectCurrent();
        }
        return false;
    }
    std::vector<FolderEntry> folders;
    for (FolderEntry &e : *list) {
        // Only folders without the hidden attribute are kept.
        if (e.isFolder() && !(e.attributes & AttrHidden))
            folders.push_back(std::move(e));
    }
    // Natural order: "file2" before "file10", letter case ignored.
    sortEntries(folders);
    if (!keepPath)
        m_path = path;
    // The rows come from `shown`, so a refresh can show the on-disk spelling while m_path keeps
    // the path as it was set.
    model->set(pathParts(shown), std::move(folders));
    selectCurrent();
    return true;
}

void FolderList::selectCurrent()
{
    auto *model = static_cast<FolderModel *>(this->model());
    // The last ancestor is the current folder: for "c:\docs" that is row 1.
    const int row = model->ancestorCount() - 1;
    if (row < 0)
        return;
    const QModelIndex idx = model->index(row);
    setCurrentIndex(idx);
    scrollTo(idx);
}

QString FolderList::pathOfRow(int row) const
{
    auto *model = static_cast<FolderModel *>(this->model());
    const QStringList &parts = model->ancestors();
    if (row < 0 || parts.isEmpty())
        return {};
    if (row < parts.size()) {
        // An ancestor's path is rebuilt by joining the parts from the root: row 1 of ("c:\",
        // "docs", "old") is joinSingle("c:\", "docs").
        QString p = parts.first();
        for (int i = 1; i <= row; ++i)
            p = joinSingle(p, parts[i]);
        return p;
    }
    const FolderEntry *e = model->subfolder(row);
    // Unusable names and rows past the end give "", which openRow treats as nothing to open.
    if (!e || !e->usable)
        return {};
    // Subfolder paths are built from m_path, not from the shown spelling of the ancestors.
    return joinSingle(m_path, e->name);
}

bool FolderList::openRow(int row)
{
    const QString p = pathOfRow(row);
    if (p.isEmpty())
        return false;
    // setPath resolves the path again and raises pathChanged when it differs.
    return setPath(p);
}

void FolderList::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The row under the pointer is opened, not the current one. Double clicks on empty space or
    // with another button go to the base class.
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && idx.isValid()) {
        e->accept();
        openRow(idx.row());
        return;
    }
    QListView::mouseDoubleClickEvent(e);
}

void FolderList::keyPressEvent(QKeyEvent *e)
{
    // With no current row, Enter falls through to the base class.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        e->accept();
        openRow(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(e);
}

// ================================================================= FileList

FileList::FileList(QWidget *parent) : QListView(parent), m_pattern(QStringLiteral("*.*"))
{
    // m_pattern starts as "*.*", so every file shows until a pattern is set.
    setModel(new FileModel(this));
    setItemDelegate(new ListDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

QString FileList::path() const
{
    return m_path;
}

bool FileList::setPath(const QString &path)
{
    // Unlike FolderList, a path that cannot be resolved is still taken as given; load then empties
    // the list and returns false.
    m_path = fs().absolutePath(path).value_or(path);
    return load(false);
}

bool FileList::reread()
{
    // A refresh keeps the selection; setPath drops it.
    return load(true);
}

bool FileList::load(bool keepSelection)
{
    auto *model = static_cast<FileModel *>(this->model());
    QByteArray selRaw;
    QString selName;
    // The selection is read before the model reset clears it. Its raw bytes and name let find
    // place it again afterwards.
    const int sel = selectedIndex();
    if (keepSelection && sel >= 0) {
        selRaw = model->entry(sel).raw;
        selName = model->entry(sel).name;
    }
    // With an empty path nothing is listed, the list is emptied, and the result is false.
    auto list = m_path.isEmpty() ? std::nullopt : fs().listFolder(m_path);
    std::vector<FolderEntry> files;
    if (list) {
        files.reserve(list->size());
        for (FolderEntry &e : *list) {
            // Folders and system files are left out; hidden files stay.
            if (!(e.attributes & (AttrFolder | AttrSystem)))
                files.push_back(std::move(e));
        }
    }
    // The same files in the same order as the last read of this folder (a
    // refresh with nothing changed): the sorted list is still right.
    const bool unchanged = list && !m_readOrder.empty() && m_readPath == m_path
        && std::equal(files.begin(), files.end(), m_readOrder.begin(), m_readOrder.end(),
                      [](const FolderEntry &e, const ReadEntry &r) {
                          // Entries are compared pairwise in listing order by attributes and raw
                          // bytes. A rename, attribute change, addition, removal or new order
                          // forces a fresh sort.
                          return e.attributes == r.attributes && e.raw == r.raw;
                      });
    if (unchanged) {
        // The sorted entries already held stand; only the pattern is applied again, which still
        // resets the model.
        model->setPattern(m_pattern);
    } else {
        // The unsorted listing is remembered for the next comparison. A failed read leaves it
        // empty, so the next read always sorts.
        m_readOrder.clear();
        m_readPath = m_path;
        if (list) {
            m_readOrder.reserve(files.size());
            for (const FolderEntry &e : files)
                m_readOrder.push_back(ReadEntry{e.raw, e.attributes});
        }
        sortEntries(files);
        model->setEntries(std::move(files), m_pattern);
    }
    // This runs only when something was selected and kept. find gives -1 when the file is gone or
    // filtered out, and -1 clears the selection.
    if (!selName.isEmpty())
        setSelectedIndex(model->find(selRaw, selName));
    // The result says whether the folder could be read; an empty but readable folder gives true.
    return bool(list);
}

QString FileList::pattern() const
{
    return m_pattern;
}

void FileList::setPattern(const QString &pattern)
{
    // The same pattern neither re-filters nor touches the selection.
    if (pattern == m_pattern)
        return;
    auto *model = static_cast<FileModel *>(this->model());
    QByteArray selRaw;
    QString selName;
    const int sel = selectedIndex();
    if (sel >= 0) {
        selRaw = model->entry(sel).raw;
        selName = model->entry(sel).name;
    }
    m_pattern = pattern;
    // The re-filter resets the model, so the selection saved above is placed again by find.
    model->setPattern(pattern);
    if (!selName.isEmpty())
        setSelectedIndex(model->find(selRaw, selName));
}

int FileList::count() const
{
    // Only the rows the pattern shows are counted.
    return model()->rowCount();
}

FolderEntry FileList::entry(int index) const
{
    // An index out of range gives a default FolderEntry.
    if (index < 0 || index >= count())
        return {};
    return static_cast<FileModel *>(model())->entry(index);
}

int FileList::selectedIndex() const
{
    const QModelIndexList sel = selectionModel()->selectedIndexes();
    // Single selection, so the first selected index is the only one.
    return sel.isEmpty() ? -1 : sel.first().row();
}

QString FileList::selectedName() const
{
    const int i = selectedIndex();
    return i < 0 ? QString() : entry(i).name;
}

void FileList::setSelectedIndex(int index)
{
    // Any index out of range, -1 included, clears the selection.
    if (index < 0 || index >= count()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex idx = model()->index(index, 0);
    // ClearAndSelect makes the row both current and the only selected one.
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    scrollTo(idx);
}

void FileList::mousePressEvent(QMouseEvent *e)
{
    // The right button opens the selected file for viewing; it never moves
    // the selection.
    if (e->button() == Qt::RightButton) {
        // The press is swallowed, so the row under the pointer is never selected.
        e->accept();
        return;
    }
    QListView::mousePressEvent(e);
}

void FileList::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::RightButton) {
        e->accept();
        // The action belongs to the release, not the press.
        emit rightButtonReleased();
        return;
    }
    QListView::mouseReleaseEvent(e);
}

void FileList::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Double clicks with other buttons are swallowed and raise nothing.
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    // The row is taken from the pointer before the base class handles the click.
    const QModelIndex idx = indexAt(e->position().toPoint());
    QListView::mouseDoubleClickEvent(e);
    if (idx.isValid()) {
        // The clicked row is selected explicitly before the signal, so handlers reading
        // selectedName() see it.
        setSelectedIndex(idx.row());
        emit entryDoubleClicked();
    }
}

} // namespace tw
