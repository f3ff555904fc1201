#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/row_state_text.h"
#include "state/list_models.h"

namespace moque::test {
namespace {

TEST(RowStateTest, TheStatusColumnShowsTheStateAndIsToldAsACellChange) {
  PhotoList list;
  list.SetStateTexts(RowStateText);
  std::vector<ListChange> seen;
  list.AddObserver([&](const ListChange& change) { seen.push_back(change); });
  list.AppendRow({"t", "a"}, "http://p/1");
  list.SetState(0, RowState::Percent(42));
  EXPECT_EQ(list.Cell(0, PhotoColumn::Status), "42%");
  EXPECT_EQ(list.ColumnSnapshot(PhotoList::kStatusColumn), std::vector<std::string>{"42%"});
  list.SetCell(0, PhotoList::kStatusColumn, "√");  // a text does not change the state
  EXPECT_EQ(list.State(0), RowState::Percent(42));

  // A worker whose row now holds another picture writes nothing.
  EXPECT_FALSE(list.SetStateIf(0, "http://p/other", RowState::Saved()));
  EXPECT_TRUE(list.SetStateIf(0, "http://p/1", RowState::Saved()));
  EXPECT_FALSE(list.SetStateIf(1, "", RowState::Saved()));
  EXPECT_EQ(list.State(0), RowState::Saved());
  EXPECT_EQ(list.State(1), RowState());

  ASSERT_EQ(seen.size(), 3u);
  for (size_t k = 1; k < seen.size(); ++k) {
    EXPECT_EQ(seen[k].kind, ListChange::Kind::CellChanged);
    EXPECT_EQ(seen[k].column, PhotoList::kStatusColumn);
  }
  list.Clear();
  list.AppendRow({"t2", "a2"}, "http://p/2");
  EXPECT_EQ(list.State(0), RowState());  // a new list starts without states
}

// The list knows no texts of its own: until the front end gives them the status column is
// empty, and giving them tells the views that every status cell changed.
TEST(RowStateTest, TheStatusTextsComeFromTheFrontEnd) {
  PhotoList list;
  list.AppendRow({"t", "a"}, "http://p/1");
  list.SetState(0, RowState::Saved());
  EXPECT_EQ(list.Cell(0, PhotoColumn::Status), "");
  std::vector<ListChange> seen;
  list.AddObserver([&](const ListChange& change) { seen.push_back(change); });
  list.SetStateTexts([](const RowState& state) { return std::string(state.IsSaved() ? "saved" : "other"); });
  EXPECT_EQ(list.ColumnSnapshot(PhotoList::kStatusColumn), std::vector<std::string>{"saved"});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, ListChange::Kind::CellChanged);
  EXPECT_EQ(seen[0].firstRow, -1);
  EXPECT_EQ(seen[0].column, PhotoList::kStatusColumn);
  // The album list has no status column: nothing to tell.
  AlbumList albums;
  int told = 0;
  albums.AddObserver([&](const ListChange&) { ++told; });
  albums.SetStateTexts(RowStateText);
  EXPECT_EQ(told, 0);
}

// Rows read in one step while the list is emptied and refilled with other pictures: each
// row's title, album and state always belong to its address.
TEST(RowStateTest, RowSnapshotsNeverMixTwoLists) {
  PhotoList list;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int round = 0; round < 200; ++round) {
      list.Clear();
      const std::string tag = std::to_string(round);
      for (int k = 0; k < 20; ++k) {
        const int row = list.AppendRow({"title" + tag, "album" + tag}, "http://p/" + tag);
        list.SetState(row, round % 2 ? RowState::Saved() : RowState::Failed());
      }
    }
    done = true;
  });
  int mismatches = 0;
  while (!done) {
    for (const PhotoRow& row : list.Rows()) {
      const std::string tag = row.address.substr(9);
      if (row.title != "title" + tag || row.album != "album" + tag) ++mismatches;
      if (row.state != RowState() && row.state.IsSaved() != (std::stoi(tag) % 2 == 1)) ++mismatches;
    }
    if (std::optional<PhotoRow> first = list.Row(0))
      if (first->title.substr(5) != first->address.substr(9)) ++mismatches;
  }
  writer.join();
  EXPECT_EQ(mismatches, 0);
  EXPECT_FALSE(list.Row(20).has_value());
}

}  // namespace
}  // namespace moque::test
