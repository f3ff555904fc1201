// The table of the choices and their one merge: defaults, settings file, environment, then
// the command line; the request layer's part put in place, the engine's options built.
#include "app/run_choices.h"

#include <cstring>

#include "app/downloads.h"
#include "cookies/browser_cookies.h"
#include "export/aria2_endpoints.h"
#include "export/aria2_handoff.h"
#include "http/cookie_store.h"
#include "http/http_client.h"
#include "state/app_state.h"
#include "state/profile_file.h"
#include "text/text_ops.h"

namespace moque {
namespace {

// Masks of the commands that accept a flag; a table row carries one of them or its own
// combination.
constexpr unsigned kPacingCommands = kChoiceDownload | kChoiceSync;
constexpr unsigned kNetworkCommands = kChoiceDownload | kChoiceSync | kChoiceSend | kChoiceReading;

// Like the other appliers here, it returns "" when the value was taken, else a problem worded to
// follow the name of the flag or setting, as in "--tasks needs a whole number from 1 to 1000".
std::string Tasks(const std::string& text, RunChoices& c) {
  return ParseTasks(text, &c.taskCount) ? "" : "needs a whole number from 1 to 1000";
}

// A word outside the three leaves the earlier mode in place, so a refused value never half-changes
// the choices.
std::string NameModeChoice(const std::string& text, RunChoices& c) {
  if (text == "seq") c.nameMode = NameMode::Sequence;
  else if (text == "file") c.nameMode = NameMode::FileName;
  else if (text == "title") c.nameMode = NameMode::Title;
  else return "needs seq, file or title";
  return "";
}

std::string DuplicateChoice(const std::string& text, RunChoices& c) {
  if (text == "rename") c.duplicatePolicy = DuplicatePolicy::Rename;
  else if (text == "overwrite") c.duplicatePolicy = DuplicatePolicy::Overwrite;
  else if (text == "skip") c.duplicatePolicy = DuplicatePolicy::Skip;
  else return "needs rename, overwrite or skip";
  return "";
}

// A name part the file system and GBK can hold, kept as GBK.
std::string NamePart(const std::string& text, std::string* part) {
  if (std::string problem = NamePartProblem(text); !problem.empty()) return problem;
  // Checked before the conversion, because characters GBK lacks could not survive it and the file
  // names would differ from what was typed.
  if (!FitsGbk(text)) return "holds characters outside GBK";
  *part = Utf8ToGbk(text);
  return "";
}
std::string Prefix(const std::string& text, RunChoices& c) { return NamePart(text, &c.prefix); }
std::string Suffix(const std::string& text, RunChoices& c) { return NamePart(text, &c.suffix); }

// The flag takes no value of its own, so it has to arrive with the text "1" to switch this on.
std::string NewOnly(const std::string& text, RunChoices& c) {
  c.newOnly = text == "1";
  return "";
}

// The settings' "archive": "0" records nothing (new-only and sync still read it).
std::string ArchiveKey(const std::string& text, RunChoices& c) {
  c.archive = text == "0" ? ArchiveMode::ReadOnly : ArchiveMode::Record;
  return "";
}
// Goes further than the setting's "0": that one gives ReadOnly, this one None. The same table row
// holds both, with this function as its applyFlag.
std::string NoArchive(const std::string&, RunChoices& c) {
  c.archive = ArchiveMode::None;
  return "";
}
std::string ArchiveFile(const std::string& text, RunChoices& c) {
  if (text.empty()) return "needs a file";
  c.archiveFile = text;
  return "";
}

std::string PerHost(const std::string& text, RunChoices& c) {
  return ParseTasks(text, &c.perHost) ? "" : "needs a whole number from 1 to 1000";
}
// Parsed as whole seconds into a long first; the limit of 86400 lets the value fit an int.
// SleepRequest below differs in accepting fractions and storing milliseconds.
std::string MaxWait(const std::string& text, RunChoices& c) {
  long seconds = 0;
  if (!ParseSeconds(text, true, &seconds)) return "needs whole seconds from 0 to 86400";
  c.maxWaitSeconds = static_cast<int>(seconds);
  return "";
}
std::string SleepRequest(const std::string& text, RunChoices& c) {
  return ParseSeconds(text, false, &c.sleepRequestMs) ? "" : "needs seconds from 0 to 86400, e.g. 2 or 0.5";
}
std::string LimitRate(const std::string& text, RunChoices& c) {
  return ParseRate(text, &c.limitRate) ? "" : "needs bytes a second, e.g. 500K or 2M";
}
std::string RatePerHost(const std::string& text, RunChoices& c) {
  return ParseRequestRate(text, &c.ratePerHost) ? "" : "needs requests a second above 0 and up to 1000, e.g. 4 or 0.5";
}

// Clears both sources together: a --cookies flag also drops the browser named in the settings, so
// the command line's cookies are not mixed with the settings' ones.
void NoCookies(RunChoices& c) {
  c.cookiesFile.clear();
  c.cookiesFromBrowser.clear();
}
std::string CookiesFile(const std::string& text, RunChoices& c) {
  if (text.empty()) return "needs a file";
  c.cookiesFile = text;
  return "";
}
// The settings' source is reported as it loads; the command line's is checked before
// anything is read.
std::string CookiesFromBrowser(const std::string& text, RunChoices& c) {
  c.cookiesFromBrowser = text;
  return "";
}
std::string CookiesFromBrowserFlag(const std::string& text, RunChoices& c) {
  BrowserSource source;
  std::string error;
  // The leading colon tells the callers to join this text to the flag's name without a space.
  if (!ParseBrowserSource(text, &source, &error)) return ": " + error;
  return CookiesFromBrowser(text, c);
}
// The address is never repeated: it may carry a password.
std::string ProxyChoice(const std::string& text, RunChoices& c) {
  if (!ValidProxyAddress(text))
    return "must be an http://, https://, socks5:// or socks5h:// address with a host and a port from 1 to 65535";
  c.proxy = text;
  // A usable --proxy lifts the refusal that an unusable setting left behind, since the command
  // line is applied after the settings.
  c.proxyRefused = false;
  return "";
}
std::string UserAgent(const std::string& text, RunChoices& c) {
  c.userAgent = text;
  return "";
}
std::string SendCookies(const std::string& text, RunChoices& c) {
  c.sendCookies = text == "1";
  return "";
}

// The settings' "aria2" is the first daemon (the default address without it), "aria2_2" to
// "aria2_16" follow; --rpc, once for each daemon, replaces them all.
std::string FirstDaemon(const std::string& text, RunChoices& c) {
  // Defaults() has already put the default address in front, so the setting replaces it and does
  // not add a second daemon. This relies on the "aria2" row standing before the numbered ones in
  // the table.
  if (c.aria2Endpoints.empty()) c.aria2Endpoints.push_back(text);
  else c.aria2Endpoints.front() = text;
  return "";
}
// Appends in table order, so gaps close up: with "aria2_2" empty, "aria2_3" becomes the second
// daemon.
std::string FurtherDaemon(const std::string& text, RunChoices& c) {
  c.aria2Endpoints.push_back(text);
  return "";
}
std::string RpcDaemon(const std::string& text, RunChoices& c) {
  const std::string authority = text.substr(0, text.find('/', text.find("://") == std::string::npos ? 0 : text.find("://") + 3));
  if (authority.find('@') != std::string::npos)
    return "must not carry a user name or password: aria2 takes its secret from MOQUE_ARIA2_SECRET or aria2secretfile";
  if (!ValidRpcAddress(text)) return "must be an http:// or https:// address with a port from 1 to 65535";
  c.aria2Endpoints.push_back(text);
  return "";
}
void NoDaemons(RunChoices& c) { c.aria2Endpoints.clear(); }

// A row without a key is only a flag, and one without a flag is only a setting. The row order is
// the order in which MergeRunChoices applies the settings. Members left out at a row's end keep
// their defaults, so such a row has no separate applyFlag or replace.
std::vector<ChoiceKey> MakeTable() {
  std::vector<ChoiceKey> rows = {
      {nullptr, "--tasks", "N", "Pictures downloaded at the same time, 1-1000 (default 5)",
       kChoiceDownload | kChoiceSync, Tasks},
      {nullptr, "--name-mode", "seq|file|title", "Picture names: sequence number, file name or title (default seq)",
       kChoiceDownload | kChoiceSend, NameModeChoice},
      {nullptr, "--on-duplicate", "rename|overwrite|skip", "When a name is taken (default rename)", kChoiceDownload,
       DuplicateChoice},
      {nullptr, "--prefix", "P", "Text put before every file name", kChoiceDownload | kChoiceSend, Prefix},
      {nullptr, "--suffix", "S", "Text put after every file name, before the extension", kChoiceDownload | kChoiceSend,
       Suffix},
      {nullptr, "--new-only", nullptr,
       "Only pictures the download archive does not hold; sequence numbers go on after the highest one in the album "
       "folder",
       kChoiceDownload | kChoiceSend, NewOnly},
      {"per_host", "--per-host", "N", "Transfers to one host at the same time, 1-1000 (default: --tasks)",
       kPacingCommands, PerHost},
      {"max_wait", "--max-wait", "SECONDS",
       "Longest total wait for a host that answers 429/503, per picture or page (default 600)", kPacingCommands,
       MaxWait},
      {"sleep_request", "--sleep-request", "SECONDS", "Pause between page requests, e.g. 1.5", kPacingCommands,
       SleepRequest},
      {"limit_rate", "--limit-rate", "RATE", "Download speed of the whole run, e.g. 500K or 2M (bytes a second)",
       kPacingCommands, LimitRate},
      {"rate_per_host", "--rate-per-host", "N",
       "Requests a second to one host at most, e.g. 4 or 0.5 (default: as fast as it accepts)", kPacingCommands,
       RatePerHost},
      {"archive", "--no-archive", nullptr, "Record nothing in the download archive for this run",
       kChoiceDownload | kChoiceSync | kChoiceSend, ArchiveKey, NoArchive},
      {nullptr, "--archive", "FILE", "Use this download archive (as MOQUE_ARCHIVE)",
       kChoiceDownload | kChoiceSync | kChoiceSend | kChoiceArchive, ArchiveFile},
      {"cookies", "--cookies", "FILE", "Send the cookies of this Netscape cookies.txt file", kNetworkCommands,
       CookiesFile, nullptr, NoCookies},
      {"cookies_from_browser", "--cookies-from-browser", "BROWSER[:PROFILE]",
       "Send the cookies of a browser profile: firefox, chromium or chrome, optionally :PROFILE (a name or a folder)",
       kNetworkCommands, CookiesFromBrowser, CookiesFromBrowserFlag, NoCookies},
      {"proxy", "--proxy", "URL",
       "Proxy for pages and pictures: http://, https://, socks5:// or socks5h://HOST:PORT (default: http_proxy, "
       "https_proxy, all_proxy, no_proxy)",
       kNetworkCommands, ProxyChoice},
      {"user_agent", nullptr, nullptr, "", 0, UserAgent},
      {"send_cookies", "--send-cookies", nullptr,
       "Hand each picture's cookies to the download manager too (it may keep them)", kChoiceSend, SendCookies},
      {"aria2", "--rpc", "URL",
       "aria2 JSON-RPC address; give it several times to spread the pictures over several daemons (default: the "
       "\"aria2\" setting, and \"aria2_2\" to \"aria2_16\")",
       kChoiceSend, FirstDaemon, RpcDaemon, NoDaemons, true},
  };
  // The rows keep bare pointers into these strings, so the strings must outlive the table. They
  // are all added before the first c_str() is taken, because a growing vector moves its strings
  // and would leave earlier pointers dangling.
  static std::vector<std::string> furtherKeys;
  for (int number = 2; number <= kMaxAria2Endpoints; ++number) furtherKeys.push_back("aria2_" + std::to_string(number));
  for (const std::string& key : furtherKeys) rows.push_back({key.c_str(), nullptr, nullptr, "", 0, FurtherDaemon});
  return rows;
}

// The lowest layer of the merge; settings and flags are laid over it.
RunChoices Defaults() {
  RunChoices choices;
  choices.aria2Endpoints = {kDefaultAria2Endpoint};
  return choices;
}

}  // namespace

// Built once, at the first call. MakeTable must not run a second time, as it would add to the
// static key strings that the first table points into.
const std::vector<ChoiceKey>& ChoiceKeys() {
  static const std::vector<ChoiceKey> table = MakeTable();
  return table;
}

bool MergedChoices::Given(const std::string& flag) const {
  for (const std::string& name : given)
    if (name == flag) return true;
  return false;
}

namespace {

// Applies the values in the order given, so a repeated flag's last accepted value wins, except for
// --rpc, which collects. Problems do not stop the loop.
void ApplyCommandLine(const std::vector<ChoiceText>& commandLine, MergedChoices& merged) {
  // Remembers which replace functions have run, so each clears the settings' values just once.
  // With two --rpc flags the first empties the daemon list and both are added; --cookies and
  // --cookies-from-browser share NoCookies, so the second does not wipe the first.
  std::vector<void (*)(RunChoices&)> replaced;
  for (const ChoiceText& value : commandLine) {
    const ChoiceKey* row = nullptr;
    for (const ChoiceKey& candidate : ChoiceKeys())
      if (candidate.flag && value.name == candidate.flag) row = &candidate;
    // Names without a table row are passed over and do not appear in given, which leaves them to
    // the caller.
    if (row == nullptr) continue;
    if (row->replace && std::find(replaced.begin(), replaced.end(), row->replace) == replaced.end()) {
      row->replace(merged.choices);
      replaced.push_back(row->replace);
    }
    // A row may treat its flag differently from its setting; applyFlag is used here when present,
    // while MergeRunChoices always uses apply.
    const std::string problem = (row->applyFlag ? row->applyFlag : row->apply)(value.text, merged.choices);
    // Only the first problem is kept as the usage error.
    if (!problem.empty() && merged.usageError.empty())
      merged.usageError = value.name + (problem.front() == ':' ? "" : " ") + problem;
    merged.given.push_back(value.name);
  }
}

}  // namespace

// Lays the settings file over the defaults and the command line over both. An unusable setting is
// noted and skipped; an unusable flag ends up in usageError for the caller to act on.
MergedChoices MergeRunChoices(const std::string& configPath, const std::vector<ChoiceText>& commandLine) {
  MergedChoices merged;
  merged.choices = Defaults();
  for (const ChoiceKey& row : ChoiceKeys()) {
    if (row.key == nullptr) continue;
    const std::string text = TrimSpaces(ReadProfileString(configPath, kSettingsSection, row.key));
    // A blank setting counts as absent and cannot clear a default.
    if (text.empty()) continue;
    // The settings file is GBK while the appliers expect UTF-8, as the command line gives it.
    const std::string problem = row.apply(GbkToUtf8(text), merged.choices);
    // The proxy is the one setting whose refusal must be remembered: ignoring it would send
    // requests past the proxy the user asked for. A valid --proxy resets the mark further on.
    if (!problem.empty() && row.apply == ProxyChoice) merged.choices.proxyRefused = true;
    if (!problem.empty())
      merged.unusableSettings.push_back("the setting " + std::string(row.key) + (problem.front() == ':' ? "" : " ") +
                                        problem);
  }
  // The environment: MOQUE_ARCHIVE is read where the archive's place is found
  // (DefaultArchivePath), so an --archive given below wins over it; the proxy variables are
  // the request layer's own default while no proxy is chosen.
  ApplyCommandLine(commandLine, merged);
  return merged;
}

// Tries the flags on throwaway choices, without the settings file and without touching the request
// layer, so a usage error can be told before a run begins.
std::string CommandLineChoicesProblem(const std::vector<ChoiceText>& commandLine) {
  MergedChoices merged;
  ApplyCommandLine(commandLine, merged);
  return merged.usageError;
}

// Sets what holds for the whole request layer. The per-host transfer count is not among it; that
// one travels with each run through RunOptionsOf.
void ApplyRequestChoices(const RunChoices& choices) {
  SetRequestPacing({choices.maxWaitSeconds, choices.sleepRequestMs, choices.limitRate, choices.ratePerHost});
  SetProxy(choices.proxy);
  SetBrowserAgent(choices.userAgent);
}

std::vector<CookieLoad> LoadChoiceCookies(const RunChoices& choices) {
  std::vector<CookieLoad> loads;
  // The store is emptied first, so loading again does not keep cookies of a source that is no
  // longer chosen.
  ClearCookies();
  if (!choices.cookiesFile.empty()) {
    CookieLoad load;
    load.loaded = LoadCookieFile(choices.cookiesFile, &load.error, &load.added);
    loads.push_back(load);
  }
  if (!choices.cookiesFromBrowser.empty()) {
    CookieLoad load;
    load.fromBrowser = true;
    load.loaded = LoadBrowserCookies(choices.cookiesFromBrowser, &load.error, &load.added, &load.note);
    loads.push_back(load);
  }
  return loads;
}

// Merges the choices, logs unusable settings, stores the result in the state and puts it in force,
// then loads the cookies. It does not stop on usageError or a refused proxy: the caller has to
// look at the result or ask ProxyRefused.
MergedChoices LoadRunChoices(AppState& state, const std::vector<ChoiceText>& commandLine) {
  MergedChoices merged = MergeRunChoices(state.ConfigPath.Get(), commandLine);
  // The proxy's case is recognised by the start of the text MergeRunChoices builds, so a change of
  // that wording must be made here too.
  for (const std::string& problem : merged.unusableSettings) {
    // The proxy's own words, as the settings have always said it.
    if (problem.rfind("the setting proxy ", 0) == 0)
      LogLine(state, "设置 proxy 不是可用的代理地址（http、https、socks5 或 socks5h），不经代理什么也不请求");
    else
      LogLine(state, "设置无法使用，已忽略：" + Utf8ToGbk(problem));
  }
  state.Choices.Set(merged.choices);
  ApplyRequestChoices(merged.choices);
  // Cookies given on the command line are the command line's to report (and to fail on).
  const bool givenCookies = merged.Given("--cookies") || merged.Given("--cookies-from-browser");
  merged.cookies = LoadChoiceCookies(merged.choices);
  if (!givenCookies)
    for (const CookieLoad& load : merged.cookies) {
      if (load.fromBrowser) {
        LogLine(state, load.loaded ? "已从浏览器载入 " + std::to_string(load.added) + " 个 Cookie"
                                   : "浏览器的 Cookie 未能载入：" + Utf8ToGbk(load.error));
        if (load.loaded && !load.note.empty()) LogLine(state, Utf8ToGbk(load.note));
      }
      else
        LogLine(state, load.loaded ? "已从 Cookie 文件载入 " + std::to_string(load.added) + " 个 Cookie"
                                   : "Cookie 文件未能载入：" + Utf8ToGbk(load.error));
    }
  return merged;
}

const char* const kProxyRefusedText =
    "设置 proxy 不是可用的代理地址，不经代理什么也不请求：请改正或删去 config.ini 中的 proxy，再重新启动...";

// Checks and tells in one call: on true the reason is already logged, and the caller must not
// start any request.
bool ProxyRefused(AppState& state) {
  if (!state.Choices.Get().proxyRefused) return false;
  LogLine(state, kProxyRefusedText);
  return true;
}

// Starts from the stored choices, so pacing, proxy, cookies and archive stay as loaded, and only
// what the form offers is overwritten.
RunChoices ChoicesOfWindow(AppState& state) {
  RunChoices choices = state.Choices.Get();
  FormInputs& form = state.Form;
  choices.saveFolder = form.SaveFolder();
  // Gives -1 for text that is no usable count, so this must be checked before the choices reach
  // the engine.
  choices.taskCount = ParseTaskCount(form.TaskCountText());
  choices.nameMode = form.GetNameMode();
  choices.duplicatePolicy = form.GetDuplicatePolicy();
  choices.prefix = form.Prefix();
  choices.suffix = form.Suffix();
  choices.newOnly = form.NewOnly();
  return choices;
}

// Takes pacing and task count from the current run, but place and naming from the album's record.
// Only the folder is converted to GBK here; prefix and suffix are used as recorded.
RunChoices ChoicesOfRecord(const RunChoices& run, const archive::AlbumRecord& album) {
  RunChoices choices = run;
  choices.saveFolder = Utf8ToGbk(album.saveFolder);
  // The archive holds the enumerators as numbers, so renumbering NameMode or DuplicatePolicy would
  // change the meaning of albums already recorded.
  choices.nameMode = static_cast<NameMode>(album.nameMode);
  choices.duplicatePolicy = static_cast<DuplicatePolicy>(album.duplicatePolicy);
  choices.prefix = album.prefix;
  choices.suffix = album.suffix;
  // Holds whatever the run says: a recorded album is read again only for the pictures the archive
  // lacks.
  choices.newOnly = true;
  return choices;
}

// Joins the choices with the album's place into what the engine takes. Prefix and suffix are not
// part of these options.
download::RunOptions RunOptionsOf(const RunChoices& choices, const AlbumPlace& place) {
  download::RunOptions options;
  options.saveFolder = choices.saveFolder;
  options.userFolder = place.userFolder;
  options.taskCount = choices.taskCount;
  options.nameMode = choices.nameMode;
  options.duplicatePolicy = choices.duplicatePolicy;
  options.namesFromPath = place.namesFromPath;
  options.perHost = choices.perHost;
  options.maxWaitSeconds = choices.maxWaitSeconds;
  // New pictures are numbered after those already in the album folder.
  options.continueNumbers = choices.newOnly;
  return options;
}

// At most four digits get through, so stoi cannot overflow. "0005" is 5, while "0", "1001", "+5"
// and " 5" are refused and leave *tasks unchanged.
bool ParseTasks(const std::string& text, int* tasks) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const int value = std::stoi(text);
  if (value < 1 || value > 1000) return false;
  *tasks = value;
  return true;
}

// Gives seconds when whole is set, else milliseconds. Digits are needed on both sides of a dot, so
// ".5" and "2." are refused, as is any dot with whole set. On failure *value is not written.
bool ParseSeconds(const std::string& text, bool whole, long* value) {
  const size_t dot = text.find('.');
  // Without a dot the position is npos, and substr then takes the whole text.
  const std::string integer = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  const bool digits = !integer.empty() && integer.size() <= 5 && integer.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || (dot != std::string::npos && (whole || fraction.empty() || fraction.size() > 3 ||
                                               fraction.find_first_not_of("0123456789") != std::string::npos)))
    return false;
  // Five digits at most keep stol in range. The fraction is padded to three digits to become
  // milliseconds: "1.25" has "25", padded to "2500" and cut to "250", so the result is 1250.
  const long seconds = std::stol(integer);
  if (seconds > 86400) return false;
  if (whole) {
    *value = seconds;
    return true;
  }
  *value = seconds * 1000 + (fraction.empty() ? 0 : std::stol((fraction + "00").substr(0, 3)));
  return true;
}

// Accepts a lower-case http or https scheme, a host and an optional port; the path is not
// examined.
bool ValidRpcAddress(const std::string& address) {
  size_t start = 0;
  for (const char* scheme : {"http://", "https://"})
    if (address.rfind(scheme, 0) == 0) start = std::strlen(scheme);
  // start is the length of the matched scheme, so 0 means neither matched.
  if (start == 0) return false;
  const size_t end = address.find('/', start);
  const std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
  size_t colon = authority.rfind(':');
  // A "]" behind the last colon shows that the colon belongs to a bracketed IPv6 address and not
  // to a port: "[::1]" has no port, while "[::1]:6800" has 6800.
  if (colon != std::string::npos && authority.find(']', colon) != std::string::npos) colon = std::string::npos;
  const std::string host = authority.substr(0, colon);
  if (host.empty() || host.find_first_of(" @?#") != std::string::npos) return false;
  if (colon == std::string::npos) return true;
  const std::string port = authority.substr(colon + 1);
  // A colon with nothing behind it is refused; five digits at most keep stoi in range before the
  // limit of 65535 is tested.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const int number = std::stoi(port);
  return number >= 1 && number <= 65535;
}

// The text becomes part of a file name, so a separator would move the picture into another folder.
// Empty text is accepted and means no prefix or suffix.
std::string NamePartProblem(const std::string& text) {
  if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos)
    return "may not hold a path separator ('/' or '\\')";
  if (text.find("..") != std::string::npos) return "may not hold \"..\"";
  // The bytes are taken as unsigned, because UTF-8 bytes from 0x80 up would be negative in a
  // signed char and count as control characters.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return "may not hold control characters";
  return "";
}

}  // namespace moque
