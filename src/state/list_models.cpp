/*
 * Keeps rows, addresses, referers, states and check marks as parallel vectors that AppendRow
 * extends and Clear empties under one hold of mutex_, so one index fits them all. A changing
 * method takes the lock, checks the row where one is given, writes, releases the lock and then
 * calls Notify. That order matters because mutex_ is not recursive and an observer may read the
 * list while it is told. Observers have a lock of their own, held while they are called. Status
 * text is not stored but made from the row's state on reading.
 */
#include "state/list_models.h"

#include <algorithm>

#include "state/app_state.h"
#include "text/text_ops.h"

namespace moque {

ListModel::ListModel(int columns, int statusColumn) : columns_(columns), statusColumn_(statusColumn) {}

// A short row is taken to lack its number and is shifted right by one. With 4 columns, {title,
// album, ""} becomes {"", title, album, ""} and then gets its number; {title} alone ends as
// number, title and two blanks. A row of 4 or more is not shifted: its first cell is overwritten
// and cells past the fourth are dropped.
int ListModel::AppendRow(std::vector<std::string> cells, const std::string& address, const std::string& referer) {
  int row;
  {
    std::lock_guard lock(mutex_);
    // Read under the same lock as the push below, so two threads appending at once get different
    // rows and numbers.
    row = static_cast<int>(rows_.size());
    if (static_cast<int>(cells.size()) < columns_) cells.insert(cells.begin(), std::string());
    cells.resize(columns_);
    cells[0] = std::to_string(row + 1);
    if (statusColumn_ >= 0) cells[statusColumn_].clear();  // shown from the state
    rows_.push_back(std::move(cells));
    states_.emplace_back();
    addresses_.push_back(address);
    referers_.push_back(referer);
    checked_.push_back(0);
  }
  // Sent only after the block has released mutex_; an observer that calls RowCount() would
  // otherwise deadlock.
  Notify({ListChange::Kind::RowsAppended, row, row, 0});
  return row;
}

// All five vectors go under one lock, so no reader sees rows without their addresses. Observers
// and the status texts stay.
void ListModel::Clear() {
  {
    std::lock_guard lock(mutex_);
    // New empty containers: nothing of the old lists is kept around.
    std::vector<std::vector<std::string>>().swap(rows_);
    std::vector<std::string>().swap(addresses_);
    std::vector<std::string>().swap(referers_);
    std::vector<char>().swap(checked_);
    std::vector<RowState>().swap(states_);
  }
  Notify({ListChange::Kind::Reset, 0, 0, 0});
}

int ListModel::RowCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_.size());
}

std::string ListModel::Cell(int row, int column) const {
  std::lock_guard lock(mutex_);
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= columns_) return {};
  // The stored cell of this column is kept blank, so the text has to come from the state. The text
  // function runs under mutex_ and must not call back into this list.
  if (column == statusColumn_) return StateText(states_[row]);
  return rows_[row][column];
}

void ListModel::SetCell(int row, int column, const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= columns_) return;
    // Leaves before Notify, so views hear nothing of a refused write.
    if (column == statusColumn_) return;
    rows_[row][column] = text;
  }
  Notify({ListChange::Kind::CellChanged, row, row, column});
}

std::string ListModel::Address(int row) const {
  std::lock_guard lock(mutex_);
  if (row < 0 || row >= static_cast<int>(addresses_.size())) return {};
  return addresses_[row];
}

std::vector<std::string> ListModel::Addresses() const {
  std::lock_guard lock(mutex_);
  return addresses_;
}

// One lock for the whole column, so the cells belong to one moment, which a loop over Cell() could
// not promise.
std::vector<std::string> ListModel::ColumnSnapshot(int column) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> cells;
  if (column < 0 || column >= columns_) return cells;
  cells.reserve(rows_.size());
  if (column == statusColumn_) {
    for (const RowState& state : states_) cells.push_back(StateText(state));
    return cells;
  }
  for (const auto& r : rows_) cells.push_back(r[column]);
  return cells;
}

void ListModel::SetStateTexts(RowStateTexts texts) {
  {
    std::lock_guard lock(mutex_);
    stateTexts_ = texts;
  }
  // A view shows the new texts.
  if (statusColumn_ >= 0) Notify({ListChange::Kind::CellChanged, -1, -1, statusColumn_});
}

std::string ListModel::StateText(const RowState& state) const { return stateTexts_ ? stateTexts_(state) : std::string(); }

bool ListModel::Checked(int row) const {
  std::lock_guard lock(mutex_);
  return row >= 0 && row < static_cast<int>(checked_.size()) && checked_[row] != 0;
}

void ListModel::SetChecked(int row, bool checked) {
  {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(checked_.size())) return;
    checked_[row] = checked ? 1 : 0;
  }
  Notify({ListChange::Kind::CheckChanged, row, row, 0});
}

// Sends one notification for the whole list instead of one for each row, even when the list is
// empty.
void ListModel::SetAllChecked(bool checked) {
  {
    std::lock_guard lock(mutex_);
    std::fill(checked_.begin(), checked_.end(), checked ? 1 : 0);
  }
  Notify({ListChange::Kind::CheckChanged, -1, -1, 0});
}

bool ListModel::AnyChecked() const {
  std::lock_guard lock(mutex_);
  return std::any_of(checked_.begin(), checked_.end(), [](char c) { return c != 0; });
}

int ListModel::AddObserver(ListObserver observer) {
  std::lock_guard lock(observersMutex_);
  // Numbers only go up, so the id of a removed observer is not given to a later one.
  int id = nextObserverId_++;
  observers_.emplace_back(id, std::move(observer));
  return id;
}

void ListModel::RemoveObserver(int id) {
  // Waits for a notification in progress on another thread, so the observer is not called
  // once this returns.
  std::lock_guard lock(observersMutex_);
  // An unknown id removes nothing. An observer may remove itself while it is told, since the mutex
  // is recursive and its own thread gets through.
  std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

// The lock is held through all the calls, so changes on other threads wait here for their turn. An
// observer added during the round is first told of the next change.
void ListModel::Notify(const ListChange& change) {
  std::lock_guard lock(observersMutex_);
  // A copy, so that an observer may add or remove observers while it is told.
  auto observers = observers_;
  for (const auto& [id, observer] : observers) {
    // Looks in the live list, not the copy: if the first observer removes the second, the second
    // is skipped in this same round.
    bool present = std::any_of(observers_.begin(), observers_.end(), [id = id](const auto& e) { return e.first == id; });
    if (present) observer(change);
  }
}

RowState PhotoList::State(int row) const {
  std::lock_guard lock(mutex_);
  if (row < 0 || row >= static_cast<int>(states_.size())) return {};
  return states_[row];
}

std::vector<RowState> PhotoList::States() const {
  std::lock_guard lock(mutex_);
  return states_;
}

// The address test and the write share one lock, so Clear() cannot come between them. If row 2
// held address A and the refilled list has B there, the result is false and no view is told.
bool PhotoList::SetStateIf(int row, const std::string& address, RowState state) {
  {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(states_.size()) || addresses_[row] != address) return false;
    states_[row] = state;
  }
  Notify({ListChange::Kind::CellChanged, row, row, kStatusColumn});
  return true;
}

// Goes by the row number alone; a caller whose list may have been refilled meanwhile needs
// SetStateIf.
void PhotoList::SetState(int row, RowState state) {
  {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(states_.size())) return;
    states_[row] = state;
  }
  Notify({ListChange::Kind::CellChanged, row, row, kStatusColumn});
}

// Cells, address, state and referer are copied under one lock; separate getters could mix two
// lists if a Clear() fell between them.
std::optional<PhotoRow> PhotoList::Row(int row) const {
  std::lock_guard lock(mutex_);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return std::nullopt;
  const auto& cells = rows_[row];
  // The values follow the order of PhotoRow's fields, with the referer last.
  return PhotoRow{cells[static_cast<int>(PhotoColumn::Title)], cells[static_cast<int>(PhotoColumn::Album)],
                  addresses_[row], states_[row], referers_[row]};
}

std::vector<PhotoRow> PhotoList::Rows() const {
  std::lock_guard lock(mutex_);
  std::vector<PhotoRow> rows;
  rows.reserve(rows_.size());
  for (size_t k = 0; k < rows_.size(); ++k)
    rows.push_back({rows_[k][static_cast<int>(PhotoColumn::Title)], rows_[k][static_cast<int>(PhotoColumn::Album)],
                    addresses_[k], states_[k], referers_[k]});
  return rows;
}

// Two texts for three columns: AppendRow puts the number in front.
void AddAlbumRow(AppState& state, const std::string& name, const std::string& count, const std::string& address) {
  state.Albums.AppendRow({name, count}, address);
}

void AddPhotoRow(AppState& state, const std::string& title, const std::string& albumName, const std::string& address,
                 const std::string& referer) {
  // Only the album name goes through SanitizeFileName; the title is stored as given. The blank
  // third text holds the place of the status column.
  state.Photos.AppendRow({title, SanitizeFileName(albumName), std::string()}, address, referer);
}

}  // namespace moque
