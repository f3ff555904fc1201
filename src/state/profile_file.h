// The settings file: an INI reader and writer with the profile functions' behaviour, where
// the settings file lives, and reads and writes of single settings.
#pragma once
#include <string>

namespace moque {

struct AppState;

// Profile layer. Section and key names are compared without regard to ASCII case; values
// come back cut to 10,239 bytes; a write keeps every other line and replaces the file
// atomically. Texts are GBK bytes, stored without quoting.
std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                              const std::string& defaultValue = "");
// Writes beside the file and renames over it, so the old or the new file is there at every
// moment; a symbolic link is followed. On failure *error (if given) gets the errno.
bool ReplaceFile(const std::string& path, const std::string& data, int* error = nullptr);
bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

inline constexpr const char* kSettingsSection = "pelk";

// True when the program's folder may hold the user's files: writable, and not one of the
// system's program folders (/usr/..., /bin, /sbin), where root could write too.
bool ProgramFolderTakesFiles(const std::string& folder);
// Where config.ini lives: MOQUE_CONFIG, else the program's folder when it takes files, else
// $XDG_CONFIG_HOME/moque/config.ini (~/.config/moque/config.ini). Paths here and in
// ConfigPath are file-system paths (UTF-8), not GBK texts.
std::string DefaultConfigPath();
// The same choice for a given program folder, without MOQUE_CONFIG; creates the folder in
// the user's config home when it falls back there.
std::string ConfigPathBeside(const std::string& programFolder);
std::string ProgramFolder();
std::string HomeFolder();  // "" when none is known
// Where the folder and file dialogs open when no folder is given: the program's folder,
// or the user's home when the program's folder is not writable (an installed program).
std::string DialogStartFolderFor(const std::string& programFolder);
std::string DialogStartFolder();

std::string ReadSetting(AppState& state, const std::string& key, const std::string& defaultValue = "");
void WriteSetting(AppState& state, const std::string& key, const std::string& value);

}  // namespace moque
