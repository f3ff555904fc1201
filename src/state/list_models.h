// The album and picture lists: rows of cell texts with their parallel address lists (and,
// for pictures, each row's download state), guarded by one lock each. Views observe them
// through change notifications.
#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "download/row_state.h"

namespace moque {

struct ListChange {
  enum class Kind { Reset, RowsAppended, CellChanged, CheckChanged };
  Kind kind;
  int firstRow = 0;  // RowsAppended: first..lastRow; CellChanged/CheckChanged: the row (-1 = all rows)
  int lastRow = 0;
  int column = 0;
};
using ListObserver = std::function<void(const ListChange&)>;
// The text a status cell shows for a row's state (GBK). The front end decides the texts.
using RowStateTexts = std::string (*)(const RowState& state);

// A list view's rows plus its address list. Rows only grow together with their address and
// the whole list is only ever emptied at once, so row k always belongs to address k.
class ListModel {
 public:
  // statusColumn: the column that shows each row's RowState (-1: none).
  explicit ListModel(int columns, int statusColumn = -1);
  ListModel(const ListModel&) = delete;
  ListModel& operator=(const ListModel&) = delete;

  // Appends a row and its address in one step; returns the row index. Column 0 gets the
  // row's number (rows before it + 1). cells holds the texts from column 1 on, or a whole
  // row whose column 0 is replaced; missing cells stay empty.
  // referer: the page a picture row's address is requested from ("" = the default).
  int AppendRow(std::vector<std::string> cells, const std::string& address, const std::string& referer = "");
  void Clear();

  int RowCount() const;
  int ColumnCount() const { return columns_; }
  // "" out of range; the status column gives the text of the row's state (SetStateTexts),
  // "" while no texts were given.
  std::string Cell(int row, int column) const;
  // Not for the status column, whose text follows the state (SetState).
  void SetCell(int row, int column, const std::string& text);
  std::string Address(int row) const;           // "" out of range
  std::vector<std::string> Addresses() const;   // a snapshot
  std::vector<std::string> ColumnSnapshot(int column) const;

  // The status column's texts from here on; any thread.
  void SetStateTexts(RowStateTexts texts);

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

 protected:
  void Notify(const ListChange& change);
  std::string StateText(const RowState& state) const;  // under mutex_

  const int columns_;
  const int statusColumn_;
  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::string> addresses_;
  std::vector<std::string> referers_;
  std::vector<RowState> states_;
  std::vector<char> checked_;
  RowStateTexts stateTexts_ = nullptr;

 private:
  std::recursive_mutex observersMutex_;
  std::vector<std::pair<int, ListObserver>> observers_;
  int nextObserverId_ = 1;
};

// 超级列表框1 + AlbumAddresses: columns "ID", "相册名称", "数量"; rows carry a check box.
enum class AlbumColumn : int { Number, Name, Count };
class AlbumList : public ListModel {
 public:
  AlbumList() : ListModel(3) {}
  using ListModel::Cell;
  std::string Cell(int row, AlbumColumn column) const { return Cell(row, static_cast<int>(column)); }
};

// 超级列表框2 + PhotoAddresses: columns "ID", "图片标题", "所属相册", "状态".
enum class PhotoColumn : int { Number, Title, Album, Status };

// One picture row as it was at one moment, read under the list's lock.
struct PhotoRow {
  std::string title;    // GBK
  std::string album;    // GBK
  std::string address;  // GBK
  RowState state;
  std::string referer;  // the page to name as the Referer; "" = the transfer's default
};

class PhotoList : public ListModel {
 public:
  // The column of CellChanged notifications for a state change.
  static constexpr int kStatusColumn = static_cast<int>(PhotoColumn::Status);
  PhotoList() : ListModel(4, kStatusColumn) {}
  using ListModel::Cell;
  std::string Cell(int row, PhotoColumn column) const { return Cell(row, static_cast<int>(column)); }

  RowState State(int row) const;            // NotStarted out of range
  std::vector<RowState> States() const;     // a snapshot
  // Sets the state only while the row still holds address (a worker that outlives its list
  // never writes into the rows of the next one); true when set.
  bool SetStateIf(int row, const std::string& address, RowState state);
  void SetState(int row, RowState state);

  std::optional<PhotoRow> Row(int row) const;  // nullopt out of range
  std::vector<PhotoRow> Rows() const;          // every row, in one step
};

struct AppState;
void AddAlbumRow(AppState& state, const std::string& name, const std::string& count, const std::string& address);
void AddPhotoRow(AppState& state, const std::string& title, const std::string& albumName, const std::string& address,
                 const std::string& referer = "");

}  // namespace moque
