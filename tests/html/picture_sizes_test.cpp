// Sizes of one picture told by their names, and each picture kept once at its largest.
#include <gtest/gtest.h>

#include "html/picture_sizes.h"

namespace moque {
namespace {

const std::string kSite = "http://site.emu/a/";

TEST(PictureSizes, SizesOfOnePictureShareAKeyAndRankBelowTheOriginal) {
  // Each row: sizes from smallest to largest, the last the original.
  const std::vector<std::vector<std::string>> pictures = {
      {"thumbs/P1.jpg", "imgs/P1.jpg", "files/P1.jpg"},
      {".llgal/thumb_P2.jpg", "slides/P2.jpg", "P2.jpg"},
      {"P3_thumb.jpg", "P3_small.jpg", "P3_medium.jpg", "P3.JPEG"},
      {"p4_t.jpg", "p4_m.jpg", "p4_b.jpg", "p4.jpg"},
      {"w5-150x150.jpg", "w5-1024x683.jpg", "w5.jpg"},
      {"w6.jpg?fit=640%2C427&ssl=1", "w6.jpg"},
      {"w7.jpg?w=300", "w7.jpg"},
  };
  for (const std::vector<std::string>& sizes : pictures) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      EXPECT_EQ(PictureSizeKey(kSite + sizes[i]), PictureSizeKey(kSite + sizes.back())) << sizes[i];
      if (i > 0) {
        EXPECT_LT(PictureSizeRank(kSite + sizes[i - 1]), PictureSizeRank(kSite + sizes[i])) << sizes[i];
      }
    }
  }
  // Other pictures keep keys of their own.
  const char* distinct[] = {"P1.jpg", "P10.jpg", "2024/P1.jpg", "show.jpg?id=1", "show.jpg?id=2", "P1.png",
                            "thumbs-up.jpg", "best_of.jpg"};
  for (const char* a : distinct)
    for (const char* b : distinct)
      if (std::string(a) != b) {
        EXPECT_NE(PictureSizeKey(kSite + a), PictureSizeKey(kSite + b)) << a << " " << b;
      }
}

TEST(PictureSizes, WordPressSizesLeadToTheOriginal) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://b.emu/wp-content/uploads/2024/04/w1-300x200.jpg", "http://b.emu/wp-content/uploads/2024/04/w1.jpg"},
      {"http://b.emu/wp-content/uploads/2024/04/W2-1024x683.JPG", "http://b.emu/wp-content/uploads/2024/04/W2.JPG"},
      {"http://b.emu/wp-content/uploads/w3.jpg?fit=640%2C427&ssl=1", "http://b.emu/wp-content/uploads/w3.jpg"},
      {"https://i0.wp.com/b.emu/wp-content/uploads/w4.jpg?resize=300%2C200", "https://i0.wp.com/b.emu/wp-content/uploads/w4.jpg"},
      // Not WordPress, or nothing to remove: unchanged.
      {"http://b.emu/pics/w5-300x200.jpg", "http://b.emu/pics/w5-300x200.jpg"},
      {"http://b.emu/wp-content/uploads/w6.jpg", "http://b.emu/wp-content/uploads/w6.jpg"},
      {"http://b.emu/wp-content/uploads/w7.jpg?v=2", "http://b.emu/wp-content/uploads/w7.jpg?v=2"},
  };
  for (const auto& [size, original] : cases) EXPECT_EQ(WordPressOriginal(size), original) << size;
}

TEST(PictureSizes, MergingKeepsThePlaceOfTheFirstAndTheAddressOfTheLargest) {
  std::vector<WebPicture> pictures = {
      {kSite + "thumbs/a.jpg", "a.jpg", false, ""},
      {kSite + "b.jpg", "Bee", false, ""},
      {kSite + "imgs/a.jpg", "Ant", false, ""},
      {kSite + "b_small.jpg", "small bee", false, ""},
      // The page's own word for an original outweighs a name.
      {kSite + "c_medium.jpg", "c", true, ""},
      {kSite + "c.jpg", "c", false, ""},
  };
  MergePictureSizes(pictures);
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[0].address, kSite + "imgs/a.jpg");
  EXPECT_EQ(pictures[0].title, "Ant");  // the smaller file's name gave way
  EXPECT_EQ(pictures[1].address, kSite + "b.jpg");
  EXPECT_EQ(pictures[1].title, "Bee");
  EXPECT_EQ(pictures[2].address, kSite + "c_medium.jpg");
}

}  // namespace
}  // namespace moque
