/*
 * Lets a Qt view show a core list that worker threads change. Changes are merged under a mutex
 * into one pending record, and a queued call arms a single-shot timer; when it fires, Flush on the
 * window thread turns the record into a reset, or into an insert and one dataChanged span. Cell
 * texts and check states are not kept here: data() reads them from the core list when the view
 * asks. shown_ is the row count the view was last told, and it moves only inside the begin/end
 * calls.
 */
#include "gui/list_table_model.h"

#include <algorithm>

#include "gui/paced_timer.h"
#include "text/text_ops.h"

namespace moque {

ListTableModel::ListTableModel(ListModel& list, QStringList headings, bool checkable, QObject* parent)
    : QAbstractTableModel(parent), list_(list), headings_(std::move(headings)), checkable_(checkable) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &ListTableModel::Flush);
  shown_ = list_.RowCount();
  observer_ = list_.AddObserver([this](const ListChange& change) { Queue(change); });
}

// The observer's callback holds this, so it has to be gone before the members it writes to are
// destroyed.
ListTableModel::~ListTableModel() { list_.RemoveObserver(observer_); }

void ListTableModel::Queue(const ListChange& change) {
  std::lock_guard lock(mutex_);
  switch (change.kind) {
    case ListChange::Kind::Reset:
      pending_.reset = true;
      break;
    case ListChange::Kind::RowsAppended:
      break;  // the row count is read at the flush
    case ListChange::Kind::CellChanged:
    case ListChange::Kind::CheckChanged:
      // A negative row stands for the whole list, not for one row.
      if (change.firstRow < 0) {
        pending_.allCells = true;
      } else {
        // Changes are merged into a single span: row 3 and then rows 7 to 9 give 3 to 9, so the
        // rows between are told as well.
        pending_.firstRow = std::min(pending_.firstRow, change.firstRow);
        pending_.lastRow = std::max(pending_.lastRow, std::max(change.firstRow, change.lastRow));
      }
      break;
  }
  // One posted ArmTimer serves every change until Flush clears the flag; later changes only widen
  // the record.
  if (scheduled_) return;
  scheduled_ = true;
  // Never wait for the window thread here: the change is told, not applied.
  QMetaObject::invokeMethod(this, &ListTableModel::ArmTimer, Qt::QueuedConnection);
}

void ListTableModel::ArmTimer() { ArmPaced(timer_, sinceFlush_, kFlushMs); }

void ListTableModel::Flush() {
  Pending changes;
  {
    // Record and flag are cleared together, before the list is read, so a change arriving after
    // this sets the flag again and gets a flush of its own.
    std::lock_guard lock(mutex_);
    changes = pending_;
    pending_ = Pending{};
    scheduled_ = false;
  }
  timer_.stop();
  sinceFlush_.start();
  ++flushes_;

  const int rows = list_.RowCount();
  // A shorter list cannot be told as an insert, so it counts as a reset even when none was queued.
  if (changes.reset || rows < shown_) {
    beginResetModel();
    shown_ = rows;
    endResetModel();
    return;
  }
  const int known = shown_;
  if (rows > shown_) {
    beginInsertRows(QModelIndex(), shown_, rows - 1);
    shown_ = rows;
    endInsertRows();
  }
  // Rows just inserted are painted fresh; only the older ones need telling.
  int first = changes.allCells ? 0 : changes.firstRow;
  // With 10 known rows, 3 appended and changes on rows 8 to 12, the insert covers 10 to 12 and
  // dataChanged covers 8 to 9. An untouched record has first INT_MAX and last -1, so the test
  // below sends nothing.
  int last = changes.allCells ? known - 1 : std::min(changes.lastRow, known - 1);
  if (visibleRows_) {
    const auto [top, bottom] = visibleRows_();
    first = std::max(first, top);
    last = std::min(last, bottom);
  }
  if (first <= last && last >= 0) emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

int ListTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int ListTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant ListTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shown_) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    const std::string text = list_.Cell(index.row(), index.column());
    // An invalid tooltip value keeps an empty cell from showing a tooltip.
    if (text.empty()) return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    return QString::fromStdString(GbkToUtf8(text));
  }
  if (role == Qt::CheckStateRole && checkable_ && index.column() == 0)
    return list_.Checked(index.row()) ? Qt::Checked : Qt::Unchecked;
  return {};
}

QVariant ListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headings_.size())
    return headings_[section];
  return {};
}

Qt::ItemFlags ListTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (checkable_ && index.column() == 0) result |= Qt::ItemIsUserCheckable;
  return result;
}

bool ListTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!checkable_ || role != Qt::CheckStateRole || !index.isValid() || index.column() != 0 ||
      index.row() >= shown_)
    return false;
  // A partly checked value counts as unchecked.
  list_.SetChecked(index.row(), value.toInt() == Qt::Checked);
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

}  // namespace moque
