// moque-cli: the command-line front end on the same core as the window.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <climits>

#include "commands.h"
#include "console.h"
#include "moque_version.h"
#include "arguments.h"
#include "choice_options.h"
#include "selection.h"
#include "http/http_client.h"
#include "text/text_ops.h"

namespace {

using moque::cli::Options;

// The completion script reads the kind names from the "KIND is" line.
// The page kind takes an address where the services take a user name.
std::string UserHelp() {
  // The literal goes through GbkToUtf8, so it has to reach this call as GBK bytes; the help text
  // around it is plain ASCII and needs no conversion.
  return "The album owner's user name, or the page address for web (" + moque::GbkToUtf8("网页") + ")";
}

// The KIND line is built from the source table through KindChoices, so a source added there shows
// up in the help without an edit here. Keep the line's opening words as they are, since the
// completion script looks for them.
std::string ProgramFooter() {
  return "KIND is " + moque::cli::KindChoices() +
         ".\n"
         "LIST is \"all\" or album numbers from the ID column, with ranges: 1,3-5.\n"
    "\n"
    "Log lines and reasons go to standard error; --json makes standard output JSON\n"
    "Lines (a failure's reason as \"error\").\n"
    "Exit status: 0 success; 1 a picture failed, a list could not be read (or none\n"
    "of the chosen albums), the export could not be written, the hand-off failed,\n"
    "standard output could not be written or the download was stopped; 2 usage\n"
    "error; 3 no albums; 130 a second Ctrl-C.\n"
    "\n"
    "Examples:\n"
    "  moque-cli albums --kind yupoo --user alice\n"
    "  moque-cli photos --kind 163 --user alice --albums 1,3-5 --json\n"
    "  moque-cli download --kind yupoo --user alice --albums all --dir ~/Pictures --tasks 8\n"
    "  moque-cli export --kind google --user alice --albums 2 --out links.txt\n"
    "  moque-cli send --kind baidu --user alice --albums all --dir /srv/pictures\n"
    "  moque-cli albums --kind 51 --user demo --demo\n"
    "  moque-cli albums --kind gallery --user demo --demo\n"
    "  moque-cli download --kind yupoo --user alice --albums all --dir ~/Pictures --new-only\n"
    "  moque-cli sync --stop-after-known 50\n"
    "  moque-cli recipe check mysite.ini --user alice --album 1";
}

// CLI11 keeps references to the fields of o and writes them during parse, so o must outlive the
// app. Several subcommands bind the same field; they don't clash, because one run accepts a single
// subcommand.
void AddCommon(CLI::App* command, Options& o) {
  command->add_option("--services", o.servicesFile, "Read the services file from FILE (as MOQUE_SERVICES)")
      ->type_name("FILE");
  command->add_flag("--json", o.json, "Print JSON Lines on standard output");
  command->add_flag("--demo", o.demo, "Use the built-in demo services instead of the real ones");
  // An empty group name keeps the option out of the help while it still parses.
  command->add_flag("--print-choices", o.printChoices, "Print the run's merged choices and exit")->group("");
}

// Both options are required, so a command that uses this helper fails in parse when either is
// absent. sync declares its own optional pair instead, because there they only narrow the albums.
void AddSource(CLI::App* command, Options& o) {
  command->add_option("--kind", o.kind, "Album source: " + moque::cli::KindRange() + " or a key")->required()->type_name("KIND");
  command->add_option("--user", o.user, UserHelp())
      ->required()
      ->type_name("NAME");
}

// A count or an ID: a whole number from 1, checked before the option takes it.
CLI::Validator WholeNumber(long long most) {
  // CLI11 reads an empty string from the validator as success and any other text as the error
  // message, so WholeNumberProblem's result is handed on unchanged. The limit is captured by value
  // because the validator is kept and runs later, in parse.
  return CLI::Validator([most](std::string& text) { return moque::cli::WholeNumberProblem(text, most); }, "N");
}

// The list is only stored as text here and no check is attached, so a malformed list such as 3-1
// passes parse and has to be refused later.
void AddAlbums(CLI::App* command, Options& o) {
  command->add_option("--albums", o.albums, "\"all\" or album numbers and ranges, e.g. 1,3-5")
      ->required()
      ->type_name("LIST");
}

}  // namespace

// Declares every subcommand against one Options object, parses, then works in a fixed order: name
// the command, refuse impossible values, set up the console and the notices, and run a single
// command. Usage errors return kExitUsage directly, while whatever a command returns passes
// through FinishOutput.
int main(int argc, char** argv) {
  Options o;
  moque::cli::ChoiceOptions choices;
  CLI::App app{"moque-cli: reads album lists and downloads whole photo albums"};
  app.set_version_flag("--version", "moque-cli " MOQUE_VERSION "\n" MOQUE_LICENCE_NOTICE);
  // Exactly one subcommand must be given, so a bare moque-cli is a parse error and ends with
  // kExitUsage.
  app.require_subcommand(1);
  app.footer(ProgramFooter());

  CLI::App* albums = app.add_subcommand("albums", "List the owner's albums");
  AddSource(albums, o);
  AddCommon(albums, o);
  albums->footer("Example:\n  moque-cli albums --kind yupoo --user alice --json");

  CLI::App* photos = app.add_subcommand("photos", "List the pictures of the chosen albums");
  AddSource(photos, o);
  AddAlbums(photos, o);
  AddCommon(photos, o);
  photos->footer("Example:\n  moque-cli photos --kind 2 --user alice --albums 1,3-5");

  CLI::App* download = app.add_subcommand("download", "Download the chosen albums, one after the other");
  AddSource(download, o);
  AddAlbums(download, o);
  download->add_option("--dir", o.dir, "Folder to save into (user and album folders are made below it)")
      ->required()
      ->type_name("DIR");
  // The options shared with the settings go through choices instead of o; their values are
  // collected by choices.Given() once parse is over.
  choices.Add(download, moque::kChoiceDownload);
  AddCommon(download, o);
  download->footer(
      "Ctrl-C ends a list reading at once and stops after the running transfers (exit 1);\n"
      "a second Ctrl-C ends at once.\n"
      "Example:\n  moque-cli download --kind yupoo --user alice --albums all --dir ~/Pictures --name-mode title");

  CLI::App* exportCommand = app.add_subcommand("export", "Write the chosen albums' picture addresses to a file");
  AddSource(exportCommand, o);
  AddAlbums(exportCommand, o);
  exportCommand->add_option("--out", o.out, "The text file to write (GBK, one address a line)")
      ->required()
      ->type_name("FILE");
  AddCommon(exportCommand, o);
  exportCommand->footer("Example:\n  moque-cli export --kind google --user alice --albums all --out links.txt");

  CLI::App* send = app.add_subcommand("send", "Hand the chosen albums' pictures to aria2 over JSON-RPC");
  AddSource(send, o);
  AddAlbums(send, o);
  send->add_option("--dir", o.dir, "Folder aria2 saves into (default: aria2's own)")->type_name("DIR");
  send->add_flag("--wait", o.wait,
                 "Follow every picture until it is saved or failed: one line each, then the summary");
  // Range takes both ends, so 1 and 3600 pass and 0 or 3601 is refused during parse.
  send->add_option("--gone-after", o.goneAfter,
                   "With --wait: a daemon silent for this many seconds is gone, its pictures go to the others "
                   "(default 15)")
      ->check(CLI::Range(1, 3600))
      ->type_name("SECONDS");
  choices.Add(send, moque::kChoiceSend);
  // get_option throws when the option isn't there yet, so this line must stay below the
  // choices.Add that brings in --no-archive. Only the help wording changes, to fit what the flag
  // means for send.
  send->get_option("--no-archive")->description("With --wait: record nothing in the download archive");
  AddCommon(send, o);
  send->footer(
      "The RPC secret comes from MOQUE_ARIA2_SECRET or from the file named by the\n"
      "\"aria2secretfile\" setting (readable by its owner only); a daemon named by \"aria2_N\"\n"
      "may have its own in the file named by \"aria2secretfile_N\".\n"
      "With --wait, Ctrl-C stops following and says which pictures are still with which daemon.\n"
      "Example:\n  MOQUE_ARIA2_SECRET=... moque-cli send --kind yupoo --user alice --albums 1 --dir /srv/pics\n"
      "  moque-cli send --kind yupoo --user alice --albums all --dir /srv/pics --wait \\\n"
      "    --rpc http://nas:6800/jsonrpc --rpc http://server:6800/jsonrpc");

  CLI::App* sync = app.add_subcommand("sync", "Download the new pictures of every album in the download archive");
  // AddSource isn't used here because its options are required; for sync, a missing kind, user or
  // folder simply leaves that filter out.
  sync->add_option("--kind", o.kind, "Only albums of this source: " + moque::cli::KindRange() + " or a key")
      ->type_name("KIND");
  sync->add_option("--user", o.user, "Only albums of this owner")->type_name("NAME");
  // The field o.dir is shared but its meaning depends on the command: the folder to save into for
  // download, aria2's folder for send, and a filter on recorded albums here.
  sync->add_option("--dir", o.dir, "Only albums saved under this folder")->type_name("DIR");
  sync->add_option("--stop-after-known", o.stopAfterKnown,
                   "Read no further page of an album after N pictures in a row that the archive holds")
      ->check(WholeNumber(INT_MAX))
      ->type_name("N");
  sync->add_flag("--refetch-missing", o.refetchMissing, "Download again the pictures whose saved file is gone");
  choices.Add(sync, moque::kChoiceSync);
  // Like the line for send, this needs choices.Add to have run first. The empty group hides the
  // flag from the help, but the parser still knows it.
  sync->get_option("--no-archive")->description("(refused: sync needs the archive)")->group("");
  AddCommon(sync, o);
  sync->footer(
      "One line for each album: how many pictures are new and how many known. A picture\n"
      "the user deleted stays deleted unless --refetch-missing is given.\n"
      "Example:\n  moque-cli sync --kind yupoo --stop-after-known 50");

  CLI::App* archiveCommand = app.add_subcommand("archive", "Show or change what the download archive holds");
  // The rule of one subcommand is set again at this level, so "moque-cli archive" without list or
  // forget is a usage error too.
  archiveCommand->require_subcommand(1);
  archiveCommand->footer("Examples:\n  moque-cli archive list\n  moque-cli archive forget 3");
  CLI::App* archiveList = archiveCommand->add_subcommand("list", "List the recorded albums");
  choices.Add(archiveList, moque::kChoiceArchive);
  // The two flags are added by hand because AddCommon would also bring --services and
  // --print-choices, which the archive commands don't offer.
  archiveList->add_flag("--json", o.json, "Print JSON Lines on standard output");
  archiveList->add_flag("--demo", o.demo, "Use the demo's archive");
  CLI::App* archiveForget =
      archiveCommand->add_subcommand("forget", "Remove an album and its pictures from the archive (files stay)");
  // A name without leading dashes makes this a positional argument. The limit is LLONG_MAX, where
  // counts elsewhere stop at INT_MAX, so album IDs may go beyond the int range.
  archiveForget->add_option("ALBUM-ID", o.albumId, "The album's ID from archive list")
      ->required()
      ->check(WholeNumber(LLONG_MAX));
  choices.Add(archiveForget, moque::kChoiceArchive);
  archiveForget->add_flag("--json", o.json, "Print JSON Lines on standard output");
  archiveForget->add_flag("--demo", o.demo, "Use the demo's archive");
  archiveList->footer("Example:\n  moque-cli archive list --json");
  archiveForget->footer("Example:\n  moque-cli archive forget 3");

  CLI::App* recipe = app.add_subcommand("recipe", "Work with site recipes");
  recipe->require_subcommand(1);
  recipe->footer("Example:\n  moque-cli recipe check ~/.config/moque/sources/mysite.ini --user alice --album 1");
  CLI::App* recipeCheck =
      recipe->add_subcommand("check", "Run a recipe and show what each rule matched, rule by rule");
  recipeCheck->add_option("FILE", o.recipeFile, "The recipe file")->required()->type_name("FILE");
  recipeCheck->add_option("--user", o.user, UserHelp())
      ->required()
      ->type_name("NAME");
  recipeCheck->add_option("--album", o.recipeAlbum, "Also read the pictures of album N of the list (from 1)")
      ->check(WholeNumber(INT_MAX))
      ->type_name("N");
  // Whether this was given decides where RunRecipeCheck gets its pages: with a saved page it never
  // sets up the network fetcher.
  recipeCheck->add_option("--page", o.savedPage,
                          "Read this saved page instead of fetching: the album list's first page, or with "
                          "--album the album's page")
      ->type_name("FILE");
  recipeCheck->add_option("--services", o.servicesFile, "Read the services file from FILE (as MOQUE_SERVICES)")
      ->type_name("FILE");
  recipeCheck->add_flag("--demo", o.demo, "Use the built-in demo services instead of the real ones");
  recipeCheck->footer(
      "Exit status: 0 the recipe loaded and ran without errors; 1 it has errors.\n"
      "Example:\n  moque-cli recipe check ~/.config/moque/sources/mysite.ini --user alice --album 1");

  // The user's cookies and the proxy, for the commands that read pages and do nothing else.
  for (CLI::App* command : {albums, photos, exportCommand, recipeCheck}) choices.Add(command, moque::kChoiceReading);

  // This looks at the raw arguments together with the declared options, so it has to come after
  // the last option is added and before parse.
  if (std::optional<std::string> problem = moque::cli::ArgumentProblem(argc, argv, app)) {
    std::fprintf(stderr, "moque-cli: %s\nRun with --help for more information.\n", problem->c_str());
    return moque::cli::kExitUsage;
  }
  // CLI11 also reports --help and --version by throwing, and app.exit prints the text and returns
  // 0 for them. Real errors carry the library's own codes, for example 106 for a missing required
  // option, and all of those become kExitUsage so that scripts see the documented status 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? moque::cli::FinishOutput(0) : moque::cli::kExitUsage;
  }
  // get_name gives only the last word, which is enough for these top-level commands. The nested
  // ones would yield just "list", "forget" or "check", so their full names are written out below.
  // The dispatch at the end compares against these exact strings.
  for (CLI::App* command : {albums, photos, download, exportCommand, send, sync})
    if (command->parsed()) o.command = command->get_name();
  if (archiveList->parsed()) o.command = "archive list";
  if (archiveForget->parsed()) o.command = "archive forget";
  if (recipeCheck->parsed()) o.command = "recipe check";
  // Given() is asked only after parse, when the options hold what the user typed.
  o.choices = choices.Given();
  // Values that can never work are refused before anything is read.
  if (std::string problem = moque::CommandLineChoicesProblem(o.choices); !problem.empty()) {
    std::fprintf(stderr, "moque-cli: %s\n", problem.c_str());
    return moque::cli::kExitUsage;
  }
  // This merged result serves only the check below; the commands receive the unmerged o.choices
  // inside o. The conflict is caught here, before the console exists and before a command starts,
  // so the message goes straight to stderr.
  const moque::RunChoices given = moque::MergeRunChoices("", o.choices).choices;
  if (given.newOnly && given.archive == moque::ArchiveMode::None) {
    std::fputs("moque-cli: --new-only works from the download archive: --no-archive cannot be used with it\n", stderr);
    return moque::cli::kExitUsage;
  }
  // Each of the two options names the set of services to use, so giving both has no single
  // meaning.
  if (o.demo && !o.servicesFile.empty()) {
    std::fputs("moque-cli: --demo and --services cannot be used together\n", stderr);
    return moque::cli::kExitUsage;
  }

  // Static storage lets the lambdas below use the console without capturing it, and keeps it alive
  // after main's locals are gone, for a notice that arrives late. As a local variable it would not
  // compile in those captureless lambdas. The argument tells it whether standard error is a
  // terminal.
  static moque::cli::Console console(::isatty(STDERR_FILENO) == 1);
  // recipe check leaves before the two notices are set, so their host messages are not installed
  // for it.
  if (o.command == "recipe check") return moque::cli::FinishOutput(moque::cli::RunRecipeCheck(o, console));
  // Both notices are set before any of the commands below starts, so even the first host that asks
  // for a pause or shows a limit is reported. They write through console.Error, which keeps the
  // lines out of the --json output.
  moque::SetHostWaitNotice([](const std::string& host, long seconds) {
    console.Error("moque-cli: host " + host + " asked to wait " + std::to_string(seconds) + " s");
  });
  moque::HostPaces::Shared().SetFoundNotice([](const std::string& host, double perSecond) {
    console.Error("moque-cli: host " + host + " limits requests: about " + moque::RequestRateText(perSecond) +
                  " a second");
  });
  // The archive commands return before the interrupt set-up, which is meant for runs that transfer
  // pictures.
  if (o.command == "archive list" || o.command == "archive forget")
    return moque::cli::FinishOutput(moque::cli::RunArchiveCommand(o, console));
  // A send without --wait doesn't follow its pictures, so it is left out here, as are albums,
  // photos and export. The set-up must stay ahead of RunSync and RunCommand, since those start the
  // work that Ctrl-C has to stop.
  if (o.command == "download" || o.command == "sync" || (o.command == "send" && o.wait))
    moque::cli::InstallDownloadInterrupts(console);
  // sync has its own entry point because it takes its albums from the archive; RunCommand gets the
  // remaining commands, with o.command telling which one.
  if (o.command == "sync") return moque::cli::FinishOutput(moque::cli::RunSync(o, console));
  return moque::cli::FinishOutput(moque::cli::RunCommand(o, console));
}
