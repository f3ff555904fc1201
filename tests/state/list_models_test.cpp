/*
 * Tests the album and photo lists that back the window, both through the state's row helpers and
 * directly on the lists. Each row pairs its cells with an address, and column 0 holds a number the
 * list gives itself. Changes are reported to observers as they happen, so several tests compare
 * what an observer recorded with what the list then returns. The last test appends from two
 * threads while a third reads, to show that cells and addresses stay in step.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "state/app_state.h"
#include "state/list_models.h"
#include "state/memory_window.h"
#include "text/text_ops.h"

namespace moque {
namespace {

TEST(AlbumListsTest, RowsAreNumberedAndKeepTheirAddressesUntilCleared) {
  MemoryWindow port;
  AppState state(port, port);
  AddAlbumRow(state, "春游", "12", "http://a/1");
  AddAlbumRow(state, "秋色", "x", "2");
  AddPhotoRow(state, "p1", "春游", "http://p/1");

  ASSERT_EQ(state.Albums.RowCount(), 2);
  // The number is the row index plus one, so row 0 shows "1" and row 1 shows "2".
  EXPECT_EQ(state.Albums.Cell(0, 0), "1");
  EXPECT_EQ(state.Albums.Cell(1, 0), "2");
  EXPECT_EQ(state.Albums.Cell(1, 1), "秋色");
  EXPECT_EQ(state.Albums.Cell(1, 2), "x");  // the count is a text, never checked
  EXPECT_EQ(state.Albums.Addresses(), (std::vector<std::string>{"http://a/1", "2"}));
  EXPECT_FALSE(state.Albums.Checked(0));
  EXPECT_EQ(state.Photos.Cell(0, PhotoList::kStatusColumn), "");
  // Reading outside the list gives an empty text instead of failing: row 5 of a list with two
  // rows, and row -1 for the address.
  EXPECT_EQ(state.Albums.Cell(5, 1), "");
  EXPECT_EQ(state.Albums.Address(-1), "");

  state.Albums.Clear();
  EXPECT_EQ(state.Albums.RowCount(), 0);
  EXPECT_TRUE(state.Albums.Addresses().empty());
  // Numbering starts again at 1 after a clear, and the new address takes index 0.
  AddAlbumRow(state, "new", "1", "n");
  EXPECT_EQ(state.Albums.Cell(0, 0), "1");
  EXPECT_EQ(state.Albums.Address(0), "n");
}

TEST(AlbumListsTest, PhotoRowsHoldTheSanitizedAlbumName) {
  MemoryWindow port;
  AppState state(port, port);
  for (std::string name : {"a/b:c", "夏*天?", "plain", "  \"<>|"}) {
    AddPhotoRow(state, "t", name, "addr");
    // The expected text comes from SanitizeFileName itself, so this pins that the album cell goes
    // through it, not what it returns for each name.
    EXPECT_EQ(state.Photos.Cell(state.Photos.RowCount() - 1, 2), SanitizeFileName(name)) << name;
  }
}

TEST(AlbumListsTest, CheckStatesAndObserversFollowTheChanges) {
  AlbumList list;
  std::vector<ListChange> seen;
  // Observers run without the list's lock held, after the change: they can read the list
  // and find the change made.
  std::vector<int> rowsSeen;
  std::vector<std::string> cellsSeen;
  int id = list.AddObserver([&](const ListChange& change) {
    seen.push_back(change);
    rowsSeen.push_back(list.RowCount());
    if (change.kind == ListChange::Kind::CellChanged) cellsSeen.push_back(list.Cell(change.firstRow, change.column));
  });
  list.AppendRow({"a", "1"}, "x");
  list.AppendRow({"b", "2"}, "y");
  list.SetChecked(1, true);
  EXPECT_TRUE(list.AnyChecked());
  EXPECT_TRUE(list.Checked(1));
  list.SetAllChecked(false);
  EXPECT_FALSE(list.AnyChecked());
  list.SetAllChecked(true);
  EXPECT_TRUE(list.Checked(0) && list.Checked(1));
  list.SetCell(0, 2, "9");
  list.Clear();
  list.RemoveObserver(id);
  list.AppendRow({"c", "3"}, "z");

  // Two appends, one single check, two checks of the whole list, one cell and one clear make
  // seven. The third append comes after RemoveObserver and must not be told.
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[0].kind, ListChange::Kind::RowsAppended);
  EXPECT_EQ(seen[1].firstRow, 1);
  EXPECT_EQ(seen[2].kind, ListChange::Kind::CheckChanged);
  // A first row of -1 stands for the whole list, here from SetAllChecked(false).
  EXPECT_EQ(seen[3].firstRow, -1);
  EXPECT_EQ(seen[5].kind, ListChange::Kind::CellChanged);
  EXPECT_EQ(seen[5].column, 2);
  EXPECT_EQ(seen[6].kind, ListChange::Kind::Reset);
  EXPECT_EQ(rowsSeen, (std::vector<int>{1, 2, 2, 2, 2, 2, 0}));
  EXPECT_EQ(cellsSeen, std::vector<std::string>{"9"});
}

// Two cells fill columns 1 and 2. With four, the first belongs to column 0, where the list's own
// number wins: "ignored" becomes "2".
TEST(AlbumListsTest, AppendRowTakesCellsFromColumnOneOrAWholeRow) {
  PhotoList list;
  list.AppendRow({"title", "album"}, "a");
  list.AppendRow({"ignored", "title2", "album2", "status"}, "b");
  EXPECT_EQ(list.Cell(0, 1), "title");
  EXPECT_EQ(list.Cell(0, 3), "");
  EXPECT_EQ(list.Cell(1, 0), "2");
  EXPECT_EQ(list.Cell(1, 1), "title2");
  EXPECT_EQ(list.Cell(1, 3), "");  // the status column shows the row's state, not a text given
}

// Two readers append while a third thread reads: every row it sees is the row of the
// address beside it, and the numbers run without gaps.
TEST(AlbumListsTest, ConcurrentAppendsKeepRowsAndAddressesPaired) {
  MemoryWindow port;
  AppState state(port, port);
  constexpr int kPerThread = 3000;
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  std::atomic<int> observed{0};
  state.Photos.AddObserver([&](const ListChange& change) {
    if (change.kind == ListChange::Kind::RowsAppended) observed.fetch_add(1);
  });

  auto writer = [&](const std::string& tag) {
    for (int i = 0; i < kPerThread; ++i) {
      std::string id = tag + std::to_string(i);
      AddPhotoRow(state, "title-" + id, "album", "http://pic/" + id);
    }
  };
  std::thread reader([&] {
    while (!done.load()) {
      // The count is read first because rows are only added here: the snapshots taken after it may
      // be longer, but must not be shorter. Read the other way round, an append in between would
      // count as a mismatch.
      int rows = state.Photos.RowCount();
      std::vector<std::string> addresses = state.Photos.Addresses();
      std::vector<std::string> titles = state.Photos.ColumnSnapshot(1);
      if (static_cast<int>(addresses.size()) < rows || titles.size() < static_cast<size_t>(rows)) mismatches++;
      for (int r = 0; r < rows; ++r) {
        if (state.Photos.Address(r).substr(11) != state.Photos.Cell(r, 1).substr(6)) mismatches++;
      }
    }
  });
  std::thread a(writer, "a");
  std::thread b(writer, "b");
  a.join();
  b.join();
  // Set after both writers have ended, so the reader keeps checking for as long as rows are being
  // added.
  done = true;
  reader.join();

  EXPECT_EQ(mismatches.load(), 0);
  ASSERT_EQ(state.Photos.RowCount(), 2 * kPerThread);
  ASSERT_EQ(state.Photos.Addresses().size(), static_cast<size_t>(2 * kPerThread));
  EXPECT_EQ(observed.load(), 2 * kPerThread);
  for (int r = 0; r < 2 * kPerThread; ++r) {
    EXPECT_EQ(state.Photos.Cell(r, 0), std::to_string(r + 1));
    EXPECT_EQ("http://pic/" + state.Photos.Cell(r, 1).substr(6), state.Photos.Address(r));
  }
}

}  // namespace
}  // namespace moque
