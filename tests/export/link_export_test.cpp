/*
 * Runs ExportLinks against an in-memory window, whose saveFileAnswer plays the path chosen in the
 * save dialog. Each test fills the photo list and sets the answer before the call, then checks the
 * returned status, the recorded dialog calls, the log lines and the bytes on disk. The cases cover
 * replacing a file, an empty list, a cancelled dialog, failing writes and rows that arrive while
 * the dialog is open.
 */
#include "export/link_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "state/app_state.h"
#include "app/settings.h"
#include "state/memory_window.h"
#include "support/file_size_limit.h"
#include "text/text_ops.h"

namespace moque {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF and GBK bytes as they are on disk. A file that cannot be opened reads as
// an empty string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class LinkExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "moque-export-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern must be writable and holds the
    // real folder name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  // Declared before state_, which is constructed from it and so must also be destroyed first.
  MemoryWindow port_;
  AppState state_{port_, port_};
};

TEST_F(LinkExportTest, WritesOneCrLfLinePerRowInRowOrderAsGbk) {
  AddPhotoRow(state_, "甲", "相册", "http://pic.emu/a/1.jpg");
  AddPhotoRow(state_, "乙", "相册", "http://pic.emu/相片/2.jpg");  // GBK bytes in the address
  AddPhotoRow(state_, "丙", "相册", "http://pic.emu/a/3.png");
  const fs::path target = dir_ / "links.txt";
  std::ofstream(target) << "an older and much longer file that must be replaced entirely\n";
  port_.saveFileAnswer = Utf8ToGbk(target.string());

  ExportResult result = ExportLinks(state_);

  EXPECT_EQ(result.status, ExportStatus::Written);
  EXPECT_EQ(result.lines, 3);
  // 相片 takes two bytes a character in GBK: CF E0 and C6 AC.
  const std::string expected =
      "http://pic.emu/a/1.jpg\r\nhttp://pic.emu/\xCF\xE0\xC6\xAC/2.jpg\r\nhttp://pic.emu/a/3.png\r\n";
  EXPECT_EQ(ReadBytes(target), expected);
  ASSERT_EQ(port_.Calls().size(), 1u);
  EXPECT_EQ(port_.Calls()[0],
            "ChooseSaveFile(请输入保存文件名|文本文件(*.txt)|txt|" + Utf8ToGbk(ProgramFolder()) + ")");
  EXPECT_EQ(port_.LogLines(), std::vector<std::string>{"保存成功..."});
}

TEST_F(LinkExportTest, EmptyListAsksNothingAndLogsNothing) {
  // A usable path is set so that a file would appear if the export went ahead despite the empty
  // list.
  port_.saveFileAnswer = Utf8ToGbk((dir_ / "links.txt").string());
  ExportLinks(state_);
  EXPECT_TRUE(port_.Calls().empty());
  EXPECT_TRUE(port_.LogLines().empty());
  EXPECT_FALSE(fs::exists(dir_ / "links.txt"));
}

TEST_F(LinkExportTest, CancelWritesNothingAndLogsNothing) {
  AddPhotoRow(state_, "甲", "相册", "http://pic.emu/a/1.jpg");
  port_.saveFileAnswer = "";
  EXPECT_EQ(ExportLinks(state_).status, ExportStatus::Cancelled);
  EXPECT_EQ(port_.Calls().size(), 1u);  // the dialog only
  EXPECT_TRUE(port_.LogLines().empty());
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(LinkExportTest, UnwritableLocationLogsFailure) {
  AddPhotoRow(state_, "甲", "相册", "http://pic.emu/a/1.jpg");
  fs::create_directory(dir_ / "a-folder");
  // One target lies in a folder that does not exist, the other is itself a folder.
  for (const fs::path& target : {dir_ / "missing" / "links.txt", dir_ / "a-folder"}) {
    SCOPED_TRACE(target.string());
    // The log is compared as a whole, so the first round's line must go before the second round.
    port_.SetText(Control::编辑框_信息输出, "");
    port_.saveFileAnswer = Utf8ToGbk(target.string());
    ExportResult result = ExportLinks(state_);
    EXPECT_EQ(result.status, ExportStatus::WriteFailed);
    EXPECT_EQ(port_.LogLines(), std::vector<std::string>{"保存失败..."});
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(LinkExportTest, AFailedExportLeavesTheFileItWasToReplace) {
  const fs::path keep = dir_ / "keep.txt";
  std::ofstream(keep, std::ios::binary) << "old line\r\n";
  // Each line takes 28 to 31 bytes, about 60 KB in total, so the 4096-byte limit is hit long
  // before the last row.
  for (int i = 0; i < 2000; ++i) AddPhotoRow(state_, "t", "a", "http://pic.example/a/" + std::to_string(i) + ".jpg");
  port_.saveFileAnswer = Utf8ToGbk(keep.string());
  ExportResult result;
  {
    // The disk fills part-way through the export.
    const test::FileSizeLimit limit(4096);
    // Without the limit in force the export would succeed and the checks below would mean nothing.
    // It lasts only for this block.
    ASSERT_TRUE(limit.Set());
    result = ExportLinks(state_);
  }
  EXPECT_EQ(result.status, ExportStatus::WriteFailed);
  EXPECT_EQ(result.error, EFBIG);
  EXPECT_EQ(ReadBytes(keep), "old line\r\n");
  // Nothing is left beside it either.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // A folder in the file's place is named as such.
  fs::create_directory(dir_ / "folder.txt");
  port_.saveFileAnswer = Utf8ToGbk((dir_ / "folder.txt").string());
  EXPECT_EQ(ExportLinks(state_).error, EISDIR);
}

TEST_F(LinkExportTest, ChineseFileNameIsCreatedUnderItsUtf8Name) {
  AddPhotoRow(state_, "甲", "相册", "http://pic.emu/a/1.jpg");
  // The dialog's answer is GBK, yet the file must appear under the UTF-8 name, so the export has
  // to convert the path back before opening it.
  port_.saveFileAnswer = Utf8ToGbk((dir_ / u8"链接.txt").string());
  EXPECT_EQ(ExportLinks(state_).status, ExportStatus::Written);
  EXPECT_EQ(ReadBytes(dir_ / u8"链接.txt"), "http://pic.emu/a/1.jpg\r\n");
}

// Rows added while the dialog is open belong to a later reading: the file holds the rows
// that were there when the button was clicked.
class GrowingPort : public MemoryWindow {
 public:
  // Set after construction, because AppState needs the port first.
  AppState* state = nullptr;
  std::string ChooseSaveFile(const std::string& title, const std::string& filter, const std::string& suffix,
                             const std::string& folder) override {
    // The row is added before the path is returned, so it is already in the state when writing
    // begins.
    AddPhotoRow(*state, "新", "相册", "http://pic.emu/late.jpg");
    return MemoryWindow::ChooseSaveFile(title, filter, suffix, folder);
  }
};

TEST(LinkExportSnapshot, RowsAddedDuringTheDialogAreNotWritten) {
  std::string pattern = (fs::temp_directory_path() / "moque-export-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  GrowingPort port;
  AppState state(port, port);
  port.state = &state;
  AddPhotoRow(state, "甲", "相册", "http://pic.emu/a/1.jpg");
  port.saveFileAnswer = Utf8ToGbk((dir / "links.txt").string());
  ExportLinks(state);
  EXPECT_EQ(ReadBytes(dir / "links.txt"), "http://pic.emu/a/1.jpg\r\n");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace moque
