/*
 * Runs the commands that read a user's album list: it checks the options, starts a session, reads
 * the list, marks the chosen albums and then prints, exports, sends or downloads. RunCommand sets
 * that order, and what can be refused without a request is refused first. The Session carries the
 * console, the state and the final choices from step to step. Texts are held in GBK inside the
 * state and converted to UTF-8 on output. Steps that may end the run return an exit status, or -1
 * to go on.
 */
#include "commands.h"

#include <nlohmann/json.hpp>

#include "app/startup.h"
#include "sources/source_table.h"
#include "arguments.h"
#include "export/aria2_handoff.h"
#include "export/link_export.h"
#include "http/http_client.h"
#include "choice_options.h"
#include "selection.h"
#include "session.h"
#include "app/list_reading.h"
#include "table.h"
#include "text/text_ops.h"

namespace moque::cli {

namespace {

using json = nlohmann::ordered_json;

// ", or a recipe's: KEY ..." for the kinds after the built-in ones.
std::string RecipeKeys(const SourceList& kinds) {
  // Relies on the built-in kinds standing first in the list: whatever follows them is a recipe's.
  std::string keys;
  for (size_t i = BuiltInSources().size(); i < kinds.size(); ++i) keys += " " + kinds[i].key;
  return keys.empty() ? keys : ", or a recipe's:" + keys;
}

// Text that is not valid UTF-8 gets replacement characters; by default dump would throw on it.
std::string Json(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }


// An album's picture count as a number; null when the list did not tell it.
json CountValue(const std::string& text) {
  // At most 18 digits, which always fit a long long, so stoll cannot throw. A count with other
  // characters, such as "12+", becomes null instead of a guess.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return nullptr;
  return std::stoll(text);
}

// The IDs are row + 1, the same numbers the user gives to choose albums, so both sides must keep
// counting from 1.
void PrintAlbums(Session& session) {
  AppState& state = *session.state;
  const int count = state.Albums.RowCount();
  if (session.options.json) {
    session.console.Output(Json({{"type", "owner"}, {"name", GbkToUtf8(state.OwnerName.Get())}}));
    for (int row = 0; row < count; ++row)
      session.console.Output(Json({{"type", "album"},
                                   {"id", row + 1},
                                   {"name", GbkToUtf8(state.Albums.Cell(row, AlbumColumn::Name))},
                                   {"count", CountValue(state.Albums.Cell(row, AlbumColumn::Count))},
                                   {"address", GbkToUtf8(state.Albums.Address(row))}}));
    return;
  }
  session.console.Output("Owner: " + Shown(state.OwnerName.Get()));
  std::vector<std::vector<std::string>> rows = {{"ID", "Album", "Count", "Address"}};
  for (int row = 0; row < count; ++row)
    rows.push_back({std::to_string(row + 1), Shown(state.Albums.Cell(row, AlbumColumn::Name)), Shown(state.Albums.Cell(row, AlbumColumn::Count)),
                    Shown(state.Albums.Address(row))});
  if (count > 0)
    for (const std::string& line : FormatTable(rows)) session.console.Output(line);
  session.console.Output(std::to_string(count) + (count == 1 ? " album" : " albums"));
}

void PrintPhotos(Session& session) {
  // One copy of the rows serves the whole listing, so the count and the lines agree.
  const std::vector<PhotoRow> pictures = session.state->Photos.Rows();
  const int count = static_cast<int>(pictures.size());
  if (session.options.json) {
    for (int row = 0; row < count; ++row)
      session.console.Output(Json({{"type", "photo"},
                                   {"id", row + 1},
                                   {"title", GbkToUtf8(pictures[row].title)},
                                   {"album", GbkToUtf8(pictures[row].album)},
                                   {"address", GbkToUtf8(pictures[row].address)}}));
    return;
  }
  std::vector<std::vector<std::string>> rows = {{"ID", "Title", "Album", "Address"}};
  for (int row = 0; row < count; ++row)
    rows.push_back({std::to_string(row + 1), Shown(pictures[row].title), Shown(pictures[row].album),
                    Shown(pictures[row].address)});
  if (count > 0)
    for (const std::string& line : FormatTable(rows)) session.console.Output(line);
  session.console.Output(std::to_string(count) + (count == 1 ? " picture" : " pictures"));
}

int Export(Session& session) {
  const ExportResult result = ExportLinksTo(*session.state, session.options.out);
  // The line count is used only when the file was written; with any other status the summary says
  // 0.
  const int written = result.status == ExportStatus::Written ? result.lines : 0;
  const std::string why =
      result.status == ExportStatus::WriteFailed ? FailureReason::FromErrno(result.error).Text() : std::string();
  if (session.options.json) {
    // "error" appears only after a failed write, so a reader of the JSON can test for the key.
    json summary = {{"type", "summary"}, {"written", written}};
    if (!why.empty()) summary["error"] = why;
    session.console.Output(Json(summary));
  } else if (result.status == ExportStatus::WriteFailed) {
    session.console.Output("Could not write " + session.options.out + ": " + why);
  } else {
    session.console.Output("Wrote " + std::to_string(written) + " addresses to " + session.options.out);
  }
  // Only a failed write makes the command fail; an export that had nothing to write still ends
  // with kExitOk.
  return result.status == ExportStatus::WriteFailed ? kExitFailed : kExitOk;
}

int Send(Session& session) {
  const RunChoices& choices = session.choices;
  // Waiting for the downloads or spreading them over several endpoints is RunFarmSend's work; what
  // follows hands over to one endpoint and does not wait.
  if (session.options.wait || choices.aria2Endpoints.size() > 1) return RunFarmSend(session);
  HandOffOptions handOff;
  // Left unset when no endpoint was chosen; the error message below then names the one from the
  // settings.
  if (!choices.aria2Endpoints.empty()) handOff.endpoint = choices.aria2Endpoints.front();
  handOff.sendCookies = choices.sendCookies;
  // --new-only asks the download archive; it records nothing here (nothing is followed).
  std::unique_ptr<archive::Archive> archive;
  // With no pictures the archive is not opened, so a broken one cannot fail a send that has
  // nothing to do.
  if (choices.newOnly && session.state->Photos.RowCount() > 0) {
    archive = OpenArchive(session);
    if (!archive) return kExitFailed;
  }
  // Holds a plain pointer, null without --new-only. The archive is declared first and so outlives
  // the recorder.
  ArchiveRecorder archived(archive.get(), [&session](const std::string& problem) {
    session.console.Error("moque-cli: " + problem);
  });
  // Must come before the recorder is passed on below, so that choosing the pictures leaves no
  // record of them.
  archived.StopRecording();
  handOff.pictures = PicturesToHand(session, &archived);
  const HandOffResult result = SendToThunder(*session.state, handOff);
  if (result.status == HandOffStatus::Unreachable)
    session.console.Error("moque-cli: the download manager at " +
                             (handOff.endpoint ? *handOff.endpoint : GbkToUtf8(Aria2EndpointSetting(*session.state))) +
                             " did not take the pictures: " + result.error);
  if (session.options.json)
    session.console.Output(Json({{"type", "summary"}, {"sent", result.accepted}}));
  else
    session.console.Output("Sent " + std::to_string(result.accepted) + " of " + std::to_string(result.pictures) +
                           " pictures to the download manager");
  // A partial success fails too: 9 of 10 accepted gives kExitFailed, while 0 of 0 is fine.
  if (result.status == HandOffStatus::Unreachable || result.accepted < result.pictures) return kExitFailed;
  return kExitOk;
}

// Reads the checked albums into one list, saying of each album that gave no picture why, if
// the HTTP layer knows. False when none of them gave any.
bool ReadAlbums(Session& session) {
  AppState& state = *session.state;
  int albumsRead = 0;
  // Called with each album's result: a picture count above zero marks it as read, otherwise the
  // failure is reported and the reading goes on.
  ReadCheckedAlbums(state, [&](int row, int pictures, const FailureReason& failure) {
    if (pictures > 0) ++albumsRead;
    else ReportUnreadAlbum(session, row, failure);
  });
  return albumsRead > 0;
}

}  // namespace

// Gives -1 when the run can go on, else the exit status to end with; a status of 0 or more stops
// RunCommand even when it means success, as after printing the choices.
int StartSession(Session& session, StartUpKinds kinds) {
  ServiceConfig services;
  if (int status = PrepareServices(session, &services); status >= 0) return status;
  ApplyServiceConfig(services);
  // The state is built on the front and the form, so both must exist before it, and the session
  // owns all three.
  session.front = std::make_unique<ConsoleFront>(session.console);
  session.form = std::make_unique<HeldForm>();
  session.state = std::make_unique<AppState>(*session.front, *session.form, services);
  const MergedChoices merged =
      StartUpCore(*session.state, session.options.demo, std::move(kinds), session.options.choices);
  session.choices = merged.choices;
  // A proxy the settings ask for is never bypassed: one that cannot be used is refused as
  // --proxy is (unless --proxy replaces it).
  if (!merged.Given("--proxy"))
    for (const std::string& problem : merged.unusableSettings)
      if (problem.rfind("the setting proxy ", 0) == 0) {
        // The message is recognised by its opening words, "the setting proxy ", so rewording it
        // where it is made would let the run go on with an unusable proxy.
        session.console.Error("moque-cli: " + problem);
        return kExitUsage;
      }
  // The folder the pictures go to, absolute: it is recorded for a later sync, which may run
  // from any working folder, and aria2 would resolve a relative one against its own.
  const Options& o = session.options;
  // Has to follow the assignment of merged.choices, which would overwrite it, and precede the
  // printing, so that the choices show the absolute folder.
  if (o.command == "download" || o.command == "send") session.choices.saveFolder = Utf8ToGbk(AbsoluteFolder(o.dir));
  // Printing the choices ends the run before the cookie report, so a cookie file that failed to
  // load does not hide them.
  if (session.options.printChoices) {
    session.console.Output(ChoicesJson(session.choices, session.options.demo));
    return kExitOk;
  }
  return ReportGivenCookies(merged, session.console);
}

int PrepareServices(Session& session, ServiceConfig* services) {
  const Options& o = session.options;
  std::string error;
  if (o.demo) {
    // Kept in the session, because the demo services must go on answering until the command is
    // done.
    session.demo = std::make_unique<emulator::ServiceEmulator>(emulator::DataSet::Demo);
    if (!session.demo->Start()) {
      session.console.Error("moque-cli: the demo services cannot listen on 127.0.0.1");
      return kExitFailed;
    }
    *services = session.demo->Services();
  } else {
    // A services file that cannot be used is refused: the run would go to the wrong hosts.
    std::string reason, path = o.servicesFile;
    *services = o.servicesFile.empty() ? LoadServiceConfigFromEnvironment(&error, &reason, &path)
                                       : LoadServiceConfig(o.servicesFile, &error, &reason);
    // Without --services the loader fills in the path it used, so the message can name the file.
    if (!error.empty()) return UsageError(session.console, "services file " + path + " " + reason);
  }
  return -1;
}

// The text always goes to standard error; with JSON output it is repeated as an "error" line, so a
// program reading that stream sees it among the results.
void ReportError(Session& session, const std::string& utf8Text) {
  session.console.Error("moque-cli: " + utf8Text);
  if (session.options.json) session.console.Output(Json({{"type", "error"}, {"error", utf8Text}}));
}

void ReportUnreadAlbum(Session& session, int albumRow, const FailureReason& failure) {
  std::string text = "album " + std::to_string(albumRow + 1) + " (" + Shown(session.state->Albums.Cell(albumRow, AlbumColumn::Name)) +
                     "): no pictures could be read";
  // A reading that was stopped gets no reason added, only the plain sentence.
  if (failure.Failed() && failure.kind != FailureReason::Kind::Stopped) text += ": " + failure.Text();
  ReportError(session, text);
}


std::string RefusalText(ReadingRefusal refusal, const std::string& user) {
  // Every refusal returns its own text. None falls through to the last line: the list was not read
  // although nothing in the request was refused.
  switch (refusal) {
    case ReadingRefusal::NoUser: return "--user is empty";
    case ReadingRefusal::NotAUserName: return "--user " + user + " is refused: give only the user name";
    case ReadingRefusal::NotAWebAddress: return "--user " + user + " is refused: not an http:// or https:// address";
    case ReadingRefusal::NoKind: return "--kind names no kind";
    case ReadingRefusal::None: break;
  }
  return "the album list is held by another reading";
}

int UsageError(Console& console, const std::string& utf8Message) {
  console.Error("moque-cli: " + utf8Message);
  return kExitUsage;
}

std::string Shown(const std::string& gbk) {
  std::string text = GbkToUtf8(gbk);
  // Keeps a name with a line break or a tab on one table row. The cast matters: with a signed char
  // the bytes of Chinese text would be negative, count as below 0x20 and turn into spaces.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

int RunCommand(const Options& o, Console& console) {
  // The recipes are kinds as well: they load before the kind is looked up.
  StartUpKinds kinds = LoadStartUpKinds(StartUpConfigPath(o.demo), o.demo);
  const int kind = ParseKind(o.kind, kinds.kinds);
  if (kind < 0) {
    // The unknown kind may belong to a recipe that did not load, so those errors are shown first.
    for (const std::string& error : kinds.errors) console.Error(Shown(error));
    return UsageError(console, "unknown kind \"" + o.kind + "\": use " + KindChoices() + RecipeKeys(kinds.kinds));
  }
  AlbumSelection selection;
  // The albums command lists everything and takes no selection.
  if (o.command != "albums") {
    std::string error;
    if (!ParseAlbumList(o.albums, &selection, &error)) return UsageError(console, error);
  }
  if (o.command == "download" && o.dir.empty()) return UsageError(console, "--dir must name a folder");
  if (o.command == "export" && o.out.empty()) return UsageError(console, "--out must name a file");
  // A folder that cannot take the pictures is refused before any request.
  if (o.command == "download")
    if (std::string problem = FolderProblem(o.dir); !problem.empty())
      return UsageError(console, "--dir " + o.dir + " is not a writable folder: " + problem);
  // Checked before these texts are converted with Utf8ToGbk, as characters outside GBK have no
  // form there.
  const std::pair<const char*, const std::string*> texts[] = {
      {"--user", &o.user}, {"--dir", &o.dir}, {"--out", &o.out}};
  for (const auto& [name, value] : texts)
    if (!FitsGbk(*value)) return UsageError(console, std::string(name) + " holds characters outside GBK");

  // Read now, because kinds is moved into StartSession below.
  const bool openWeb = kinds.kinds[kind].readsOwnPages;
  Session session{o, console, nullptr, nullptr, nullptr, nullptr, {}};
  if (int status = StartSession(session, std::move(kinds)); status >= 0) return status;
  AppState& state = *session.state;

  const AlbumListReading reading = ReadAlbumList(state, {kind, Utf8ToGbk(o.user)});
  if (reading.outcome != AlbumListReading::Outcome::Read) {
    // Goes through ReportError and not UsageError, so that JSON output carries the refusal too.
    const std::string why = RefusalText(reading.refusal, o.user);
    ReportError(session, why);
    return kExitUsage;
  }
  const int albums = state.Albums.RowCount();
  // After an interruption the list may be empty or cut short, so this comes before the checks on
  // albums, which would end the run without a summary.
  if (o.command == "download" && DownloadInterrupted()) return RunDownload(session);  // ends with its summary
  if (albums == 0) {
    // An empty list has two meanings: ReadingFailed decides whether it is a failure or simply a
    // user without albums, which ends with kExitNoAlbums.
    const FailureReason& failure = reading.failure;
    if (failure.Failed()) ReportError(session, "the album list could not be read: " + failure.Text());
    if (ReadingFailed(failure, openWeb)) return kExitFailed;
  }
  if (o.command == "albums") {
    PrintAlbums(session);
    return albums == 0 ? kExitNoAlbums : kExitOk;
  }
  if (albums == 0) return kExitNoAlbums;
  // Zero means that each chosen number exists. With 5 albums and 7 chosen, the message says album
  // 7 is out of range and the list has albums 1-5.
  if (int beyond = FirstOutOfRange(selection, albums))
    return UsageError(console, "album " + std::to_string(beyond) + " is out of range: the list has albums 1-" +
                                   std::to_string(albums));
  // Rows count from 0 and album numbers from 1, so number 3 checks row 2. Rows outside the
  // selection are unchecked explicitly.
  for (int row = 0; row < albums; ++row) state.Albums.SetChecked(row, selection.all || selection.numbers.count(row + 1));

  // A download leaves with the albums only checked; the remaining commands need their pictures
  // read into one list first.
  if (o.command == "download") return RunDownload(session);
  // As "提取已勾选目录": one list, album after album. Asked for albums and given none: a failure.
  if (!ReadAlbums(session)) return kExitFailed;
  if (o.command == "photos") {
    PrintPhotos(session);
    return kExitOk;
  }
  if (o.command == "export") return Export(session);
  // The command left over is send: the others have returned by now.
  return Send(session);
}

}  // namespace moque::cli
