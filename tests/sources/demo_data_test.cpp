// The demo data set, read as a user would: every album each kind lists for the demo users
// opens to as many pictures as its row announces, each with a picture address.
#include <gtest/gtest.h>

#include "state/app_state.h"
#include "support/emulated_reading.h"

namespace moque {
namespace {

struct DemoKind {
  std::string key;
  std::vector<std::string> users;
  int minAlbums;
  bool namesOwner;          // the album page gives the owner's display name
  std::string albumPrefix;  // every album address starts so ("" when the kind gives ids)
  std::string photoPrefix;  // every picture address starts so
};

void PrintTo(const DemoKind& kind, std::ostream* out) { *out << kind.key; }

class DemoData : public ::testing::TestWithParam<DemoKind> {};

TEST_P(DemoData, EveryListedAlbumHasItsPictures) {
  const DemoKind& kind = GetParam();
  test::EmulatedReading run(emulator::DataSet::Demo);
  for (const std::string& user : kind.users) {
    run.ReadAlbums(user, kind.key);
    const int albums = run.state->Albums.RowCount();
    ASSERT_GE(albums, kind.minAlbums) << user;
    if (kind.namesOwner) {
      EXPECT_FALSE(run.state->OwnerName.Get().empty()) << user;
    }
    for (int row = 0; row < albums; ++row) {
      EXPECT_EQ(run.state->Albums.Address(row).rfind(kind.albumPrefix, 0), 0u) << user << row;
      run.ReadAlbum(row);
      // 51 keeps some demo albums behind a password; the reader says so and lists nothing.
      if (run.port.LogLines().end()[-2] == "相册有密码无法下载!") continue;
      EXPECT_EQ(std::to_string(run.state->Photos.RowCount()), run.state->Albums.Cell(row, 2)) << user << row;
      for (const auto& photo : run.PhotoRows()) {
        EXPECT_FALSE(photo[2].empty()) << user << row;
        EXPECT_EQ(photo[2].rfind(kind.photoPrefix, 0), 0u) << photo[2];
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DemoData,
                         ::testing::Values(DemoKind{"163", {"demo", "lisa"}, 3, true, "http://", "http://"},
                                           DemoKind{"51", {"demo", "lisa"}, 3, true, "", "http://"},
                                           DemoKind{"baidu", {"demo", "lisa"}, 2, false, "", "http://"},
                                           DemoKind{"google", {"demo"}, 2, true, "", "http://"},
                                           DemoKind{"sohu", {"demo", "lisa"}, 2, false, "", "http://"},
                                           DemoKind{"VIPyupoo", {"demo", "lisa"}, 3, true, "", "http://"},
                                           DemoKind{"yupoo", {"demo", "lisa"}, 3, true, "", "http://pic.yupoo.emu/"}),
                         [](const ::testing::TestParamInfo<DemoKind>& info) { return "kind_" + info.param.key; });

}  // namespace
}  // namespace moque
