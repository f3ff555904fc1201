// Checks of the command line that the option parser leaves to the program: what it names
// unclearly or takes too readily, and the end of standard output.
#pragma once
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace moque::cli {

// An unknown command or option, or an option whose value is missing because the next word
// is an option itself ("--user --demo"); the message names it. nullopt when none.
std::optional<std::string> ArgumentProblem(int argc, char** argv, CLI::App& app);

// A count or an ID as users write it: a whole number from 1 to most, else the message that
// says so ("" when it is one). The option parser's own check names a range of 309 digits.
std::string WholeNumberProblem(const std::string& text, long long most);

// Why --dir cannot take the pictures, "" when it can: a folder there must be writable, and
// where it is missing, the nearest folder above it that is there must be. Nothing is made.
std::string FolderProblem(const std::string& folder);

// A folder name made absolute ("~" and "~/..." from HOME, relative ones from the working
// folder); "" stays "".
std::string AbsoluteFolder(const std::string& folder);

// Flushes standard output. A failed write or flush ends with exit 1 and a message (a closed
// pipe keeps its quiet end by SIGPIPE); otherwise gives status back.
int FinishOutput(int status);

}  // namespace moque::cli
