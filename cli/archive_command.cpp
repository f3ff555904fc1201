// `archive list` and `archive forget`: what the download archive holds of the albums.
#include <ctime>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/archive_location.h"
#include "archive/archive.h"
#include "commands.h"
#include "console.h"
#include "session.h"
#include "table.h"
#include "text/text_ops.h"

namespace moque::cli {
namespace {

using json = nlohmann::ordered_json;

// The time is shown in the local zone, as "2024-04-01 10:00": 16 characters, well within the
// buffer.
std::string TimeText(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

}  // namespace

// The archive's path comes from the settings merged with the command line's choices, so both
// subcommands look at the file a download with the same choices would use.
int RunArchiveCommand(const Options& o, Console& console) {
  const std::string path = ArchivePathOf(MergeRunChoices(StartUpConfigPath(o.demo), o.choices).choices, o.demo);
  // Only what records may make an archive: listing or forgetting in one that is not there
  // finds no album.
  std::error_code missing;
  // The error_code form does not throw: a path that cannot be examined counts as not there.
  const bool there = std::filesystem::exists(path, missing);
  const bool forget = o.command == "archive forget";
  if (!there && forget) {
    console.Error("moque-cli: the download archive " + path + " has no album " + std::to_string(o.albumId));
    return kExitUsage;
  }
  std::string problem;
  std::unique_ptr<archive::Archive> archive;
  if (there)
    archive = archive::Archive::Open(path, &problem, forget ? archive::Archive::Access::Record : archive::Archive::Access::Read);
  // A file that is there but cannot be opened is a failure, while a missing one is merely an
  // archive without albums.
  if (there && !archive) {
    console.Error("moque-cli: " + problem);
    return kExitFailed;
  }
  // The archive is not null here: forgetting without a file and a failed opening have both
  // returned above.
  if (forget) {
    if (!archive->Album(o.albumId)) {
      console.Error("moque-cli: the download archive " + path + " has no album " + std::to_string(o.albumId));
      return kExitUsage;
    }
    // The album was found just before, so false is reported as a failure of the archive, not as a
    // wrong ID.
    if (!archive->Forget(o.albumId)) {
      console.Error("moque-cli: " + archive->Problem());
      return kExitFailed;
    }
    if (o.json) console.Output(json({{"type", "forgotten"}, {"id", o.albumId}}).dump());
    else console.Output("Forgot album " + std::to_string(o.albumId));
    return kExitOk;
  }
  // Without a file the list is empty and the command still succeeds: "0 albums" as text, no line
  // at all as JSON.
  const std::vector<archive::AlbumRecord> albums = archive ? archive->Albums() : std::vector<archive::AlbumRecord>{};
  if (o.json) {
    // One object per line. The folder goes out as stored while the other texts are converted from
    // GBK, and the replace handler keeps dump from throwing on bytes that are not UTF-8.
    for (const archive::AlbumRecord& a : albums)
      console.Output(json({{"type", "album"},
                           {"id", a.id},
                           {"kind", GbkToUtf8(a.kind)},
                           {"owner", GbkToUtf8(a.owner)},
                           {"album", GbkToUtf8(a.name)},
                           {"address", GbkToUtf8(a.address)},
                           {"folder", a.saveFolder},
                           {"pictures", a.pictures},
                           {"first_time", a.firstTime},
                           {"last_time", a.lastTime}})
                         .dump(-1, ' ', false, json::error_handler_t::replace));
    return kExitOk;
  }
  std::vector<std::vector<std::string>> rows = {{"ID", "Kind", "Owner", "Album", "Folder", "Pictures", "Last"}};
  for (const archive::AlbumRecord& a : albums)
    rows.push_back({std::to_string(a.id), Shown(a.kind), Shown(a.owner), Shown(a.name), a.saveFolder,
                    std::to_string(a.pictures), TimeText(a.lastTime)});
  // An empty list prints no lone heading row, just the count.
  if (!albums.empty())
    for (const std::string& line : FormatTable(rows)) console.Output(line);
  console.Output(std::to_string(albums.size()) + (albums.size() == 1 ? " album" : " albums"));
  return kExitOk;
}

}  // namespace moque::cli
