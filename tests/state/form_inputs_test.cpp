#include <gtest/gtest.h>

#include "state/app_state.h"
#include "state/memory_window.h"

namespace moque {
namespace {

// Stored settings come back as choices; a value the window has no item for is no choice.
TEST(FormInputsTest, StoredIndexesBecomeChoicesAndOutOfRangeIsNone) {
  struct Case {
    int index;
    NameMode name;
    DuplicatePolicy policy;
    DownloadMode mode;
  } cases[] = {
      {0, NameMode::Sequence, DuplicatePolicy::Rename, DownloadMode::Albums},
      {1, NameMode::FileName, DuplicatePolicy::Overwrite, DownloadMode::Pictures},
      {2, NameMode::Title, DuplicatePolicy::Skip, DownloadMode::None},
      {3, NameMode::None, DuplicatePolicy::None, DownloadMode::None},
      {-1, NameMode::None, DuplicatePolicy::None, DownloadMode::None},
      {-7, NameMode::None, DuplicatePolicy::None, DownloadMode::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(NameModeFromIndex(c.index), c.name);
    EXPECT_EQ(DuplicatePolicyFromIndex(c.index), c.policy);
    EXPECT_EQ(DownloadModeFromIndex(c.index), c.mode);
  }
}

// The in-memory form is the window's controls: a value set through one is read through
// the other, and the fixed choices need no items.
TEST(FormInputsTest, MemoryFormReadsWhatItsControlsHold) {
  MemoryWindow window;
  FormInputs& form = window;
  EXPECT_EQ(form.GetNameMode(), NameMode::None);
  EXPECT_EQ(form.Kind(), -1);
  EXPECT_EQ(form.SelectedAlbumRow(), -1);

  form.SetNameMode(NameMode::Title);
  form.SetDuplicatePolicy(DuplicatePolicy::Skip);
  form.SetDownloadMode(DownloadMode::Pictures);
  EXPECT_EQ(form.GetNameMode(), NameMode::Title);
  EXPECT_EQ(form.GetDuplicatePolicy(), DuplicatePolicy::Skip);
  EXPECT_EQ(form.GetDownloadMode(), DownloadMode::Pictures);
  EXPECT_TRUE(window.Items(Control::组合框_图片名).empty());
  form.SetNameMode(NameMode::None);
  EXPECT_EQ(window.GetSelectedIndex(Control::组合框_图片名), -1);

  window.SetText(Control::编辑框_前缀, "pre");
  form.SetSuffix("suf");
  form.SetSaveFolder("/tmp/x");
  form.SetTaskCountText(" 8 ");
  window.SetUser(" bob ");
  EXPECT_EQ(form.Prefix(), "pre");
  EXPECT_EQ(window.GetText(Control::编辑框_后缀), "suf");
  EXPECT_EQ(form.SaveFolder(), "/tmp/x");
  EXPECT_EQ(form.TaskCountText(), " 8 ");  // as typed: the core parses it
  EXPECT_EQ(form.User(), " bob ");

  // The kind box chooses among its items only.
  form.SetKind(1);
  EXPECT_EQ(form.Kind(), -1);
  window.AddItem(Control::组合框_相册类型, "a");
  window.AddItem(Control::组合框_相册类型, "b");
  form.SetKind(1);
  EXPECT_EQ(form.Kind(), 1);

  window.SetSelectedRow(Control::超级列表框2, 4);
  EXPECT_EQ(form.SelectedPictureRow(), 4);
  EXPECT_EQ(form.SelectedAlbumRow(), -1);
}

// A queue run takes its choices from the form the state was made with.
TEST(FormInputsTest, StateReadsThroughItsForm) {
  MemoryWindow window, other;
  AppState state(window, other);
  other.SetPrefix("p");
  EXPECT_EQ(state.Form.Prefix(), "p");
  EXPECT_EQ(&state.Port, static_cast<WindowPort*>(&window));
}

}  // namespace
}  // namespace moque
