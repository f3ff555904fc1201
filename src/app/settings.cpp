// The settings of the main window and the remembered album owners, stored at every change.
#include "app/settings.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "http/http_client.h"
#include "sources/source_table.h"
#include "state/app_state.h"
#include "text/text_ops.h"

namespace moque {
namespace {

// One remembered owner: "@" name "|" kind. kindPos/kindLen locate the kind text in the
// stored value (0-based bytes), so that it can be changed in place.
struct UserEntry {
  std::string name;
  int kind = 0;
  size_t kindPos = 0;
  size_t kindLen = 0;
};

// Entries are the pieces after each "@"; a piece is used when it splits at "|" into at
// least two pieces. The searches step over two-byte characters, whose second byte may be
// "@" or "|".
std::vector<UserEntry> ParseUserList(const std::string& value) {
  std::vector<UserEntry> entries;
  int at = FindText(value, "@");
  while (at > 0) {
    int next = FindText(value, "@", at + 1);
    size_t begin = static_cast<size_t>(at);  // 0-based start of the piece after "@"
    size_t end = next > 0 ? static_cast<size_t>(next - 1) : value.size();
    std::string piece = value.substr(begin, end - begin);
    std::vector<std::string> parts = SplitText(piece, "|");
    if (parts.size() >= 2) {
      UserEntry entry;
      entry.name = parts[0];
      entry.kind = TextToInt(parts[1]);
      entry.kindPos = begin + parts[0].size() + 1;
      entry.kindLen = parts[1].size();
      entries.push_back(std::move(entry));
    }
    at = next;
  }
  return entries;
}

// Page addresses may hold "@" and "|", the list's own separators: kinds that take an
// address store their entries with "%", "@" and "|" as %25, %40 and %7C. The seven services'
// user names are stored as typed. Two-byte characters are stepped over whole.
bool KindTakesAddress(const AppState& state, int kind) {
  const SourceList& kinds = KindsOf(state);
  return kind >= 0 && kind < static_cast<int>(kinds.size()) && kinds[kind].userIsAddress;
}

std::string StoredName(const AppState& state, int kind, const std::string& name) {
  if (!KindTakesAddress(state, kind)) return name;
  std::string stored;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '%') stored += "%25";
    else if (c == '@') stored += "%40";
    else if (c == '|') stored += "%7C";
    else stored += c;
    if (static_cast<unsigned char>(c) >= 0x80 && i + 1 < name.size()) stored += name[++i];
  }
  return stored;
}

std::string ShownName(const AppState& state, const UserEntry& entry) {
  if (!KindTakesAddress(state, entry.kind)) return entry.name;
  const std::string& s = entry.name;
  std::string name;
  for (size_t i = 0; i < s.size(); ++i) {
    const std::string escape = s.substr(i, 3);
    if (escape == "%25" || escape == "%40" || escape == "%7C" || escape == "%7c") {
      name += escape == "%25" ? '%' : escape == "%40" ? '@' : '|';
      i += 2;
      continue;
    }
    name += s[i];
    if (static_cast<unsigned char>(s[i]) >= 0x80 && i + 1 < s.size()) name += s[++i];
  }
  return name;
}

// A choice as stored: its index, "-1" for none.
template <class Choice>
std::string StoredChoice(Choice choice) { return std::to_string(static_cast<int>(choice)); }

}  // namespace

void WriteGreetingEntry(AppState& state) {
  WriteProfileString(state.ConfigPath.Get(), "http://moque.example/", "墨鹊吧", "欢迎光临");
}

MergedChoices LoadSettings(AppState& state, const std::vector<ChoiceText>& commandLine) {
  FormInputs& form = state.Form;
  form.SetSaveFolder(ReadSetting(state, "com"));
  form.SetPrefix(ReadSetting(state, "qz"));
  form.SetSuffix(ReadSetting(state, "hz"));
  form.SetNameMode(NameModeFromIndex(TextToInt(ReadSetting(state, "cm2", "0"))));
  form.SetDuplicatePolicy(DuplicatePolicyFromIndex(TextToInt(ReadSetting(state, "cm3", "0"))));
  form.SetDownloadMode(DownloadModeFromIndex(TextToInt(ReadSetting(state, "xiazai", "0"))));
  form.SetTaskCountText(ReadSetting(state, "rwshu", "5"));
  form.SetNewOnly(ReadSetting(state, "newonly", "0") == "1");
  MergedChoices merged = LoadRunChoices(state, commandLine);
  FillUserBox(state);
  return merged;
}

void FillUserBox(AppState& state) {
  std::vector<WindowPort::UserEntryShown> names;
  for (const UserEntry& entry : ParseUserList(ReadSetting(state, "user")))
    names.push_back({ShownName(state, entry), entry.kind});
  int selected = TextToInt(ReadSetting(state, "sec", "0"));
  state.Port.ShowUserEntries(names, selected < 0 ? 0 : selected);
  ApplyUserKind(state);
}

void ApplyUserKind(AppState& state) {
  // The entry's kind, as the stored list gives it: the box shows the names only.
  const int selected = state.Port.SelectedUserEntry();
  const std::vector<UserEntry> entries = ParseUserList(ReadSetting(state, "user"));
  const int kind = selected < 0 || selected >= static_cast<int>(entries.size()) ? 0 : entries[selected].kind;
  state.Form.SetKind(kind < 0 ? 0 : kind);
}

void RememberUser(AppState& state) { RememberUser(state, state.Form.Kind()); }

void RememberUser(AppState& state, int kind) {
  WindowPort& port = state.Port;
  const std::string user = state.CurrentUser.Get();
  const std::string kindText = std::to_string(kind);
  std::string stored = ReadSetting(state, "user");
  const UserEntry* found = nullptr;
  int foundIndex = 0;
  std::vector<UserEntry> entries = ParseUserList(stored);
  for (const UserEntry& entry : entries) {
    if (CompareText(ShownName(state, entry), user, false) == 0) {
      found = &entry;
      break;
    }
    ++foundIndex;
  }
  if (found == nullptr) {
    WriteSetting(state, "user", "@" + StoredName(state, kind, user) + "|" + kindText + stored);
    FillUserBox(state);
    port.SelectUserEntry(0);
    ApplyUserKind(state);
  } else if (found->kind != kind) {
    // Only the kind changes, in place; the box follows at once, so that picking the user
    // from its list later in the session chooses the kind just used.
    stored.replace(found->kindPos, found->kindLen, kindText);
    WriteSetting(state, "user", stored);
    FillUserBox(state);
    port.SelectUserEntry(foundIndex);
    ApplyUserKind(state);
  }
  WriteSetting(state, "sec", std::to_string(port.SelectedUserEntry()));
}

void DeleteUserEntry(AppState& state) {
  WindowPort& port = state.Port;
  int selected = port.SelectedUserEntry();
  WriteSetting(state, "sec", selected <= 0 ? "0" : std::to_string(selected - 1));
  const int kind = state.Form.Kind();
  std::string entry = "@";
  entry += StoredName(state, kind, TrimSpaces(state.Form.User()));
  entry += "|";
  entry += std::to_string(kind);
  WriteSetting(state, "user", ReplaceSubtext(ReadSetting(state, "user"), entry, "", false));
  FillUserBox(state);
}

void ChooseSaveFolder(AppState& state) {
  WindowPort& port = state.Port;
  std::string initial = state.Form.SaveFolder();
  if (initial.empty()) initial = Utf8ToGbk(DialogStartFolder());
  std::string path = port.ChooseFolder("请输入保存位置", initial);
  if (path.empty()) return;
  state.Form.SetSaveFolder(path);
  WriteSetting(state, "com", path);
}

void OnNameModeSelected(AppState& state) { WriteSetting(state, "cm2", StoredChoice(state.Form.GetNameMode())); }
void OnDuplicatePolicySelected(AppState& state) {
  WriteSetting(state, "cm3", StoredChoice(state.Form.GetDuplicatePolicy()));
}
void OnDownloadModeSelected(AppState& state) { WriteSetting(state, "xiazai", StoredChoice(state.Form.GetDownloadMode())); }
void OnPrefixChanged(AppState& state) { WriteSetting(state, "qz", state.Form.Prefix()); }
void OnSuffixChanged(AppState& state) { WriteSetting(state, "hz", state.Form.Suffix()); }
void OnTaskCountChanged(AppState& state) { WriteSetting(state, "rwshu", state.Form.TaskCountText()); }
void OnNewOnlyToggled(AppState& state) { WriteSetting(state, "newonly", state.Form.NewOnly() ? "1" : "0"); }

}  // namespace moque
