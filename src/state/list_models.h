// The album and picture lists: rows of cell texts with their parallel address lists,
// guarded by one lock each. Views observe them through change notifications.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace moque {

struct ListChange {
  enum class Kind { Reset, RowsAppended, CellChanged, CheckChanged };
  Kind kind;
  int firstRow = 0;  // RowsAppended: first..lastRow; CellChanged/CheckChanged: the row (-1 = all rows)
  int lastRow = 0;
  int column = 0;
};
using ListObserver = std::function<void(const ListChange&)>;

// A list view's rows plus its address list. Rows only grow together with their address and
// the whole list is only ever emptied at once, so row k always belongs to address k.
class ListModel {
 public:
  explicit ListModel(int columns);
  ListModel(const ListModel&) = delete;
  ListModel& operator=(const ListModel&) = delete;

  // Appends a row and its address in one step; returns the row index. Column 0 gets the
  // row's number (rows before it + 1). cells holds the texts from column 1 on, or a whole
  // row whose column 0 is replaced; missing cells stay empty.
  int AppendRow(std::vector<std::string> cells, const std::string& address);
  void Clear();

  int RowCount() const;
  int ColumnCount() const { return columns_; }
  std::string Cell(int row, int column) const;  // "" out of range
  void SetCell(int row, int column, const std::string& text);
  std::string Address(int row) const;           // "" out of range
  std::vector<std::string> Addresses() const;   // a snapshot
  std::vector<std::string> ColumnSnapshot(int column) const;

  bool Checked(int row) const;
  void SetChecked(int row, bool checked);
  void SetAllChecked(bool checked);
  bool AnyChecked() const;

  // Observers are called on the thread that made the change, after the lock is released.
  // They must not block on the window thread; a view queues the change and batches it.
  // Appends of different threads may be told out of order: RowCount() is the truth.
  // Once RemoveObserver returns, that observer is not called again.
  int AddObserver(ListObserver observer);
  void RemoveObserver(int id);

 private:
  void Notify(const ListChange& change);

  const int columns_;
  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::string> addresses_;
  std::vector<char> checked_;
  std::recursive_mutex observersMutex_;
  std::vector<std::pair<int, ListObserver>> observers_;
  int nextObserverId_ = 1;
};

// 超级列表框1 + AlbumAddresses: columns "ID", "相册名称", "数量"; rows carry a check box.
class AlbumList : public ListModel {
 public:
  AlbumList() : ListModel(3) {}
};

// 超级列表框2 + PhotoAddresses: columns "ID", "图片标题", "所属相册", "状态".
class PhotoList : public ListModel {
 public:
  static constexpr int kStatusColumn = 3;
  PhotoList() : ListModel(4) {}
};

struct AppState;
void AddAlbumRow(AppState& state, const std::string& name, const std::string& count, const std::string& address);
void AddPhotoRow(AppState& state, const std::string& title, const std::string& albumName, const std::string& address);

}  // namespace moque
