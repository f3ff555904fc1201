// `albums` and `photos` for every source kind against the demo services.
#include <gtest/gtest.h>

#include <set>

#include "cli/cli_harness.h"
#include "text/text_ops.h"

namespace moque::test {
namespace {

using json = nlohmann::ordered_json;

struct KindCase {
  std::string kind;  // as typed: the key, or the index
  int albums;        // the demo owner's albums this service shows
};
// The locked album is listed only where the service lists locked albums.
const KindCase kKinds[] = {{"51", 5},     {"163", 5},  {"yupoo", 5}, {"VIPyupoo", 5},
                           {"google", 4}, {"5", 4},    {"sohu", 4}};
const char* const kDemoAlbums[] = {"西湖游记", "家人", "美食记录", "毕业照", "私密相册"};

std::string U8(const char* gbk);  // the demo texts as the program prints them

class CliListsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fixture_.Ready()); }
  CliFixture fixture_;
};

TEST_F(CliListsTest, AlbumsAsJsonForEveryKind) {
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(c.kind);
    CliResult result = fixture_.Run({"albums", "--kind", c.kind, "--user", "demo", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<json> lines = result.Json();
    ASSERT_EQ(lines.size(), static_cast<size_t>(c.albums) + 1) << result.out;
    EXPECT_EQ(lines[0].size(), 2u);
    EXPECT_EQ(lines[0]["type"], "owner");
    EXPECT_NE(lines[0]["name"].get<std::string>().find(U8("演示用户")), std::string::npos);
    std::set<std::string> addresses;
    for (int i = 1; i <= c.albums; ++i) {
      const json& album = lines[i];
      EXPECT_EQ(album.size(), 5u);
      EXPECT_EQ(album.begin().key(), "type");  // type first, then the fields in their order
      EXPECT_EQ(album["type"], "album");
      EXPECT_EQ(album["id"], i);
      EXPECT_EQ(album["name"], U8(kDemoAlbums[i - 1]));
      EXPECT_TRUE(album["count"].is_number_integer());
      EXPECT_FALSE(album["address"].get<std::string>().empty());
      addresses.insert(album["address"].get<std::string>());
    }
    EXPECT_EQ(addresses.size(), static_cast<size_t>(c.albums));
    // The log goes to standard error, as the information box would show it.
    EXPECT_NE(result.err.find(U8("读取完成：共有") + std::to_string(c.albums) + U8("个目录...")), std::string::npos);
  }
}

TEST_F(CliListsTest, AlbumsAsATable) {
  CliResult result = fixture_.Run({"albums", "--kind", "yupoo", "--user", "demo"});
  EXPECT_EQ(result.status, 0);
  std::vector<std::string> lines = result.OutLines();
  ASSERT_EQ(lines.size(), 8u) << result.out;
  EXPECT_EQ(lines[0], "Owner: " + U8("演示用户"));
  EXPECT_EQ(lines[1].rfind("ID  Album", 0), 0u);
  // Columns line up by display width: the count column starts at the same cell in every row.
  EXPECT_EQ(lines[2], "1   " + U8("西湖游记") + "  9      1001");
  EXPECT_EQ(lines[3], "2   " + U8("家人") + "      6      1002");
  EXPECT_EQ(lines[7], "5 albums");
}

TEST_F(CliListsTest, BlanksAroundTheUserNameAreNoPartOfIt) {
  for (const char* user : {" demo", "demo ", "  demo  "}) {
    SCOPED_TRACE(user);
    CliResult result = fixture_.Run({"albums", "--kind", "yupoo", "--user", user});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.OutLines().back(), "5 albums");
  }
}

TEST_F(CliListsTest, PhotosOfTheChosenAlbumsInAlbumOrderForEveryKind) {
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(c.kind);
    // "3,1" and "1,3" choose the same albums; the list follows the album order.
    CliResult result = fixture_.Run({"photos", "--kind", c.kind, "--user", "demo", "--albums", "3,1", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<json> lines = result.Json();
    ASSERT_EQ(lines.size(), 21u) << result.out;  // 9 + 12 pictures
    std::set<std::string> addresses;
    for (size_t i = 0; i < lines.size(); ++i) {
      const json& photo = lines[i];
      EXPECT_EQ(photo.size(), 5u);
      EXPECT_EQ(photo.begin().key(), "type");
      EXPECT_EQ(photo["type"], "photo");
      EXPECT_EQ(photo["id"], i + 1);
      EXPECT_EQ(photo["album"], U8(i < 9 ? "西湖游记" : "美食记录"));
      EXPECT_TRUE(photo["title"].is_string());
      addresses.insert(photo["address"].get<std::string>());
    }
    EXPECT_EQ(addresses.size(), 21u);
    EXPECT_EQ(lines[0]["title"].get<std::string>(), U8("断桥残雪"));
    EXPECT_NE(result.err.find(U8("读取完成：共有21张图片...")), std::string::npos);
  }
}

TEST_F(CliListsTest, PhotosAsATableWithAllAlbums) {
  CliResult result = fixture_.Run({"photos", "--kind", "163", "--user", "demo", "--albums", "all"});
  EXPECT_EQ(result.status, 0);
  std::vector<std::string> lines = result.OutLines();
  ASSERT_EQ(lines.size(), 1u + 35u + 1u);  // heading, 9 + 6 + 12 + 5 + 3 rows, summary
  EXPECT_EQ(lines[0].rfind("ID  Title", 0), 0u);
  EXPECT_EQ(lines.back(), "35 pictures");
}

std::string U8(const char* gbk) {
  // The literals of this file are GBK bytes; the program prints UTF-8.
  return GbkToUtf8(gbk);
}

}  // namespace
}  // namespace moque::test
