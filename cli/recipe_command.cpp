// `moque-cli recipe check`: a recipe run told rule by rule, for whoever writes one.
#include <fstream>
#include <sstream>

#include "choice_options.h"
#include "commands.h"
#include "http/http_client.h"
#include "recipes/recipe.h"
#include "session.h"
#include "sources/source_recipe.h"
#include "text/text_ops.h"

namespace moque::cli {

// Builds a fetch function, either one that refuses every request or the real network one, and
// hands it to RecipeFileCheckReport, which produces the whole report as one string.
int RunRecipeCheck(const Options& o, Console& console) {
  if (!FitsGbk(o.user)) return UsageError(console, "--user holds characters outside GBK");
  RecipeCheck check{Utf8ToGbk(o.user), o.recipeAlbum, std::nullopt};
  RecipeFetch fetch;
  if (o.savedPage) {
    std::ifstream file(*o.savedPage, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // The stream is in a failed state here when the file couldn't be opened. An empty file sets
    // the fail bit on text, not on file, so it still counts as a page, with no content.
    if (!file) {
      console.Error("moque-cli: the saved page " + *o.savedPage + " cannot be read");
      return kExitFailed;
    }
    check.savedPage = text.str();
    // With a saved page nothing goes to the network, not even an album's address it names.
    fetch = [](const std::string&) { return FetchResult{false, {}, "a saved page is checked: nothing is fetched", {}}; };
  }

  Session session{o, console, nullptr, nullptr, nullptr, nullptr, {}};
  if (!o.savedPage) {
    ServiceConfig services;
    // A status of 0 or more means stop with that exit status; a negative one means carry on. The
    // services are applied before the merged choices, and the cookies are loaded and reported
    // before the fetcher is made.
    if (int status = PrepareServices(session, &services); status >= 0) return status;
    ApplyServiceConfig(services);
    MergedChoices merged = MergeRunChoices(StartUpConfigPath(o.demo), o.choices);
    ApplyRequestChoices(merged.choices);
    merged.cookies = LoadChoiceCookies(merged.choices);
    if (int status = ReportGivenCookies(merged, console); status >= 0) return status;
    fetch = FetchThrough(NetworkFetcher());
  }
  bool clean = false;
  const std::string report = RecipeFileCheckReport(o.recipeFile, check, fetch, &clean);
  // Prints the report line by line, each through Shown. For "a\nb" the loop prints "a" and the
  // line after it prints "b"; a report that ends in a newline gets no extra empty line.
  size_t start = 0;
  for (size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1)
    console.Output(Shown(report.substr(start, end - start)));
  if (start < report.size()) console.Output(Shown(report.substr(start)));
  return clean ? kExitOk : kExitFailed;
}

}  // namespace moque::cli
