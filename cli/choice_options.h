// The command line's options for the run's choices, made from the table of the choices
// (app/run_choices.h), so that each flag and its settings key stay one choice.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "app/run_choices.h"

namespace CLI {
class App;
}

namespace moque::cli {

class Console;

class ChoiceOptions {
 public:
  // Offers every choice whose flag belongs to the command (ChoiceCommand bits).
  void Add(CLI::App* command, unsigned commandBits);
  // After parsing: the values the parsed command was given, in the table's order.
  std::vector<ChoiceText> Given() const;

 private:
  struct Bound {
    CLI::App* command = nullptr;
    const ChoiceKey* row = nullptr;
    std::string value;
    std::vector<std::string> values;  // a repeated flag
    bool set = false;                 // a flag without a value
  };
  std::deque<Bound> bound_;
};

// The choices as one JSON line, with what the request layer holds of them.
std::string ChoicesJson(const RunChoices& choices, bool demo);

// Reports the cookie sources the command line gave as they loaded: -1 when each could be
// used, else the exit status (the reason is on standard error by then).
int ReportGivenCookies(const MergedChoices& merged, Console& console);

}  // namespace moque::cli
