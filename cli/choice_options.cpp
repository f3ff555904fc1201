/*
 * Turns the table of choices into CLI11 options and the parsed options back into flag and value
 * texts. Add must run for each command before parsing, because CLI11 writes the values into the
 * slots kept in bound_; Given reads those slots afterwards. The other two functions work on the
 * merged result: one prints the choices beside what the request layer holds, the other decides
 * whether the cookie sources let the run go on.
 */
#include "choice_options.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/archive_location.h"
#include "commands.h"
#include "console.h"
#include "http/http_client.h"
#include "text/text_ops.h"

namespace moque::cli {

void ChoiceOptions::Add(CLI::App* command, unsigned commandBits) {
  for (const ChoiceKey& row : ChoiceKeys()) {
    // A row without a flag can only be set elsewhere, and one shared bit is enough for a command
    // to get the option.
    if (row.flag == nullptr || (row.commands & commandBits) == 0) continue;
    // CLI11 keeps references to the fields of this slot. A deque leaves its elements in place when
    // it grows; in a vector, adding the next slot could move them and leave those references
    // dangling.
    Bound& bound = bound_.emplace_back();
    bound.command = command;
    bound.row = &row;
    if (row.valueName == nullptr) command->add_flag(row.flag, bound.set, row.help);
    else if (row.repeats) command->add_option(row.flag, bound.values, row.help)->type_name(row.valueName);
    else command->add_option(row.flag, bound.value, row.help)->type_name(row.valueName);
  }
}

std::vector<ChoiceText> ChoiceOptions::Given() const {
  std::vector<ChoiceText> given;
  for (const Bound& bound : bound_) {
    // Several commands may offer the same flag, each with its own slot; only those of a command
    // that was used count.
    if (!bound.command->parsed()) continue;
    const CLI::Option* option = bound.command->get_option_no_throw(bound.row->flag);
    // The count tells a flag that was not given from one given an empty value.
    if (option == nullptr || option->count() == 0) continue;
    // A flag without a value can still be given as false, hence "0". A repeated one gives an entry
    // per value: a and b make two entries in that order.
    if (bound.row->valueName == nullptr) given.push_back({bound.row->flag, bound.set ? "1" : "0"});
    else if (bound.row->repeats)
      for (const std::string& value : bound.values) given.push_back({bound.row->flag, value});
    else given.push_back({bound.row->flag, bound.value});
  }
  return given;
}

std::string ChoicesJson(const RunChoices& c, bool demo) {
  const RequestPacing pacing = GetRequestPacing();
  const char* archive = c.archive == ArchiveMode::Record ? "record" : c.archive == ArchiveMode::ReadOnly ? "read" : "none";
  // The name mode and the duplicate policy go out as their enum numbers, so reordering those enums
  // changes this output.
  nlohmann::ordered_json line = {
      {"type", "choices"},
      {"dir", GbkToUtf8(c.saveFolder)},
      {"tasks", c.taskCount},
      {"name_mode", static_cast<int>(c.nameMode)},
      {"on_duplicate", static_cast<int>(c.duplicatePolicy)},
      {"prefix", GbkToUtf8(c.prefix)},
      {"suffix", GbkToUtf8(c.suffix)},
      {"new_only", c.newOnly},
      {"archive", archive},
      {"archive_file", ArchivePathOf(c, demo)},
      {"per_host", c.perHost},
      {"max_wait", c.maxWaitSeconds},
      {"sleep_request_ms", c.sleepRequestMs},
      {"limit_rate", c.limitRate},
      {"rate_per_host", c.ratePerHost},
      {"cookies", c.cookiesFile},
      {"cookies_from_browser", c.cookiesFromBrowser},
      // A proxy's address may carry a password: only whether one is chosen, and its scheme.
      {"proxy", c.proxy.substr(0, c.proxy.find("://"))},
      {"user_agent", c.userAgent},
      {"send_cookies", c.sendCookies},
      {"rpc", c.aria2Endpoints},
      // What the request layer took: nothing later may change it.
      {"request", {{"max_wait", pacing.maxWaitSeconds},
                   {"sleep_request_ms", pacing.requestPauseMs},
                   {"limit_rate", pacing.rateBytesPerSecond},
                   {"rate_per_host", pacing.requestsPerHost},
                   {"proxy", Proxy().substr(0, Proxy().find("://"))},
                   {"user_agent", BrowserAgent()}}},
  };
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

int ReportGivenCookies(const MergedChoices& merged, Console& console) {
  // Sources that come from the settings alone are not reported here and do not stop the run.
  if (!merged.Given("--cookies") && !merged.Given("--cookies-from-browser")) return -1;
  const RunChoices& choices = merged.choices;
  // The first source that failed to load ends the run. A note or a source without cookies is only
  // a warning, and the loop goes on.
  for (const CookieLoad& load : merged.cookies) {
    if (load.fromBrowser) {
      if (!load.loaded) {
        console.Error("moque-cli: --cookies-from-browser " + choices.cookiesFromBrowser + ": " + load.error);
        return kExitUsage;
      }
      if (!load.note.empty()) console.Error("moque-cli: --cookies-from-browser " + choices.cookiesFromBrowser + ": " + load.note);
      if (load.added == 0) console.Error("moque-cli: the " + choices.cookiesFromBrowser + " profile holds no cookie");
    } else {
      if (!load.loaded) {
        console.Error("moque-cli: --cookies: " + load.error);
        return kExitUsage;
      }
      if (load.added == 0) console.Error("moque-cli: " + choices.cookiesFile + " holds no cookie that can be used");
    }
  }
  return -1;
}

}  // namespace moque::cli
