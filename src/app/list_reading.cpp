// Reading the album and photo lists for the window: the dispatchers around the readers.
#include "app/list_reading.h"

#include <mutex>

#include "state/app_state.h"
#include "app/settings.h"
#include "html/web_address.h"
#include "http/http_client.h"
#include "text/text_ops.h"

namespace moque {
namespace {

// A second reading would empty or fill the lists under the one that holds them.
void LogListsBusy(AppState& state) { LogLine(state, "正在读取或下载中，请等当前任务结束后再试..."); }

}  // namespace

// Checks the request step by step, then clears both lists, runs the kind's reader and reports the
// row count. A refusal returns before the lists are touched, though CurrentUser and UserFolder
// have been set by then.
AlbumListReading ReadAlbumList(AppState& state, const AlbumListRequest& request) {
  using Outcome = AlbumListReading::Outcome;
  WindowPort& port = state.Port;
  // Taken before any state changes, so a Busy answer leaves the user, the folder and the rows to
  // whoever holds the lists.
  ListsClaim claim(state);
  if (!claim.Held()) return {Outcome::Busy, ReadingRefusal::None, {}};
  // Blanks around a typed name are no part of it; kept, they would name another owner.
  const std::string user = TrimSpaces(request.user);
  state.CurrentUser.Set(user);
  state.UserFolder.Set("");
  auto refused = [](ReadingRefusal why) { return AlbumListReading{Outcome::Refused, why, {}}; };
  if (user.empty()) return refused(ReadingRefusal::NoUser);
  // A remembered user's kind may lie outside the table: no reading starts without a kind.
  const SourceList& kinds = KindsOf(state);
  const int kindIndex = request.kind;
  // Worked out before the address check, which looks into the table only for a known kind. That
  // order also decides the refusal: "a/b" with kind -1 is NotAUserName, while "ab" with kind -1 is
  // NoKind.
  const bool kindKnown = kindIndex >= 0 && kindIndex < static_cast<int>(kinds.size());
  if (FindText(user, "/") > 0 && !(kindKnown && kinds[kindIndex].userIsAddress))
    return refused(ReadingRefusal::NotAUserName);
  if (!kindKnown) return refused(ReadingRefusal::NoKind);
  const SourceDescriptor& kind = kinds[kindIndex];
  if (kind.userIsAddress) {
    if (!IsWebAddress(user)) {
      state.CurrentUser.Set("");  // nothing is read, remembered or saved for it
      return refused(ReadingRefusal::NotAWebAddress);
    }
    // A page has no owner's name to file its pictures under, so its host becomes the owner's
    // folder; for other kinds the folder stays empty here.
    state.UserFolder.Set(HostOf(user));
  }

  port.ShowAlbumListReading(true);
  port.SetTabPage(0);
  state.Albums.Clear();
  state.Photos.Clear();
  // ReadPhotoList later takes the kind from this key and not from the form, so choosing another
  // kind there does not change how the listed albums are read.
  state.CurrentSourceKey.Set(kind.key);
  state.NamesFromPath.store(kind.namesFromPath);
  // A kind that reads a page by its address is no album service: it goes by its shown name.
  LogLine(state, kind.userIsAddress ? "正在打开" + kind.displayName + "..." : "正在打开" + kind.key + "相册...");
  RememberUser(state, request.kind);
  // The failure is kept apart from the row count: a reading may fail at a later page and still
  // leave rows, which are then reported as usual.
  const FailureReason failure = ReadAlbumsOfKind(state, kind);
  port.ShowAlbumListReading(false);

  const int count = state.Albums.RowCount();
  if (count <= 0) {
    LogLine(state, "读取完成：无目录或读取错误...");
    port.SetStatusPart(3, "0");
  } else {
    LogLine(state, "读取完成：共有" + std::to_string(count) + "个目录...");
    port.SetStatusPart(3, std::to_string(count));
  }
  port.SetStatusPart(1, state.OwnerName.Get());
  return {Outcome::Read, ReadingRefusal::None, failure};
}

// Runs the reading with the form's input and puts each refusal into words. Busy comes with refusal
// None, so it passes the switch silently and is logged after it.
AlbumListReading ReadAlbumList(AppState& state) {
  const AlbumListReading reading = ReadAlbumList(state, {state.Form.Kind(), state.Form.User()});
  switch (reading.refusal) {
    case ReadingRefusal::None: break;
    case ReadingRefusal::NoUser: LogLine(state, "请输入相册地址..."); break;
    case ReadingRefusal::NotAUserName: {
      const std::string example = "moque";
      state.Port.MessageBox("请输入相册主人的用户名\r\n\r\n例：http://" + example + "." + state.Services.vipHost +
                                "/ \r\n\r\n只需输入  " + example + "  选  YupooVIP  即可",
                            "输入错误");
      break;
    }
    case ReadingRefusal::NoKind: LogLine(state, "请先选择相册类型..."); break;
    case ReadingRefusal::NotAWebAddress: LogLine(state, "请输入以 http:// 或 https:// 开头的网页地址..."); break;
  }
  if (reading.outcome == AlbumListReading::Outcome::Busy) LogListsBusy(state);
  return reading;
}

FailureReason ReadPhotoList(AppState& state, int albumRow) {
  return ReadAlbumPhotos(state, state.CurrentSourceKey.Get(), state.Albums.Address(albumRow),
                         state.Albums.Cell(albumRow, AlbumColumn::Name));
}

FailureReason ReadAlbumPhotos(AppState& state, const std::string& kindKey, const std::string& address,
                              const std::string& albumName) {
  const SourceList& kinds = KindsOf(state);
  const int kindIndex = KindIndexOfKey(kinds, kindKey);
  // A key outside the table adds no rows and returns a default reason, so the caller sees an empty
  // album and not an error.
  if (kindIndex < 0) return {};
  return ReadPhotosOfKind(state, kinds[kindIndex], address, albumName);
}

// Opens a photo reading and is paired with ReportPhotoListDone, which ends the reading display
// again. Call it only while holding the lists, as it empties them.
void ClearPhotoList(AppState& state) {
  state.Port.ShowPictureListReading(true);
  state.Photos.Clear();
  state.Port.SetTabPage(1);
}

void ReportPhotoListDone(AppState& state, bool downloadGoing) {
  if (!downloadGoing) {
    state.Port.ShowPictureListReading(false);
  }
  LogLine(state, "读取完成：共有" + std::to_string(state.Photos.RowCount()) + "张图片...");
}

// The selection is checked before the claim, so a click without a selected row does nothing and
// logs nothing.
void ReadSelectedAlbum(AppState& state) {
  const int row = state.Form.SelectedAlbumRow();
  if (row < 0) return;
  ListsClaim claim(state);
  if (!claim.Held()) {
    LogListsBusy(state);
    return;
  }
  ClearPhotoList(state);
  ReadPhotoList(state, row);
  ReportPhotoListDone(state);
}

// Reads the checked albums one after another into the same photo list, which is cleared once
// before the first. With nothing checked the list keeps its rows.
void ReadCheckedAlbums(AppState& state,
                       const std::function<void(int albumRow, int pictures, const FailureReason& failure)>& albumRead) {
  if (state.Albums.AnyChecked()) {
    ListsClaim claim(state);
    if (claim.Held()) {
      ClearPhotoList(state);
      for (int row = 0; row < state.Albums.RowCount(); ++row) {
        if (!state.Albums.Checked(row)) continue;
        // The list grows across albums, so an album's own share is the difference: 40 rows before
        // and 65 after make 25 pictures.
        const int before = state.Photos.RowCount();
        const FailureReason failure = ReadPhotoList(state, row);
        if (albumRead) albumRead(row, state.Photos.RowCount() - before, failure);
      }
      ReportPhotoListDone(state);
    } else {
      LogListsBusy(state);
    }
  }
  // Stands outside both conditions, so the extraction display is also ended when nothing was
  // checked or the lists were busy.
  state.Port.ShowExtraction(false);
}

}  // namespace moque
