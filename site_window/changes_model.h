#pragma once
// The rows of the site window's "Changes" table: what a check plans (every
// rename, link fix and problem), and then what Lower or Undo made of each.
// A flat model of its own: rows are kept in the engine's order, and the
// view sees a permutation of them (its sort) filtered to problems when
// asked, so sorting and filtering 100,000 rows is one pass over indexes.

#include "report.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QString>
#include <vector>

namespace tw {

// One row: an engine outcome, and what became of it.
struct ChangeRow {
    enum class Result : quint8 { None, Done, PutBack, Left, Failed };
    QByteArray from;          // relative to the site, the name's own bytes
    QByteArray to;
    QString reason;
    qint64 line = 0;
    site::Op op = site::Op::Rename;
    site::Status status = site::Status::Planned;
    Result result = Result::None;
    QString resultReason;

    bool isProblem() const;
};

class ChangesModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { OldPath, NewPath, Kind, Outcome, ColumnCount };

    explicit ChangesModel(QObject *parent = nullptr);

    // Every row goes; the next rows start a new table.
    void clear();
    // Rows at the end (in the engine's order; a sorted view sorts them in
    // when `resort` is called).
    void append(std::vector<ChangeRow> &&rows);
    // What an apply did to the planned change of each outcome (matched by
    // the change and its old path); outcomes without a row are appended.
    void applyOutcomes(const std::vector<site::Outcome> &outcomes);
    // Tells the views that rows first..last (as shown) changed.
    void touchRows(int first, int last);
    // Sorts again by the current column (after rows were appended).
    void resort();

    void setProblemsOnly(bool only);
    bool problemsOnly() const { return m_problemsOnly; }
    void setProblemIcon(const QIcon &icon) { m_problemIcon = icon; }

    qsizetype totalRows() const { return qsizetype(m_rows.size()); }
    qsizetype problemRows() const { return m_problems; }
    const ChangeRow &rowAt(int visibleRow) const { return m_rows[size_t(m_visible[size_t(visibleRow)])]; }

    static ChangeRow rowOf(const site::Outcome &o);
    static QString kindText(const ChangeRow &r);
    static QString outcomeText(const ChangeRow &r);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }

signals:
    // The outcomes of rows changed (applyOutcomes): the view tells
    // touchRows which of them it shows.
    void rowsTouched();

private:
    bool shows(const ChangeRow &r) const { return !m_problemsOnly || r.isProblem(); }
    void rebuildVisible();
    void sortOrder();
    int rowOfChange(const site::Outcome &o);

    std::vector<ChangeRow> m_rows;
    std::vector<int> m_order;     // all rows, in the sort's order
    std::vector<int> m_visible;   // the rows the view shows, in that order
    QHash<QByteArray, int> m_byChange;   // op + from -> row, built when first needed
    int m_cursor = 0;                    // where the next outcome's row is looked for first
    qsizetype m_problems = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_problemsOnly = false;
    QIcon m_problemIcon;
};

} // namespace tw
