// Running a recipe: the page walk, then on each page the rules in file order, the text
// narrowing until split cuts it into entries and the fields are cut from each entry.
#include <algorithm>
#include <map>
#include <memory>

#include "recipes/recipe.h"
#include "recipes/recipe_text.h"
#include "text/text_ops.h"

namespace moque {
namespace {

// Replace rules can grow a page; past this the page is left rather than exhaust memory, and
// past the second bound, summed over the walk's pages, the run stops rather than take hours.
constexpr size_t kMaxTextBytes = 32u << 20;
constexpr size_t kMaxReplacedBytes = 512u << 20;
// Bounds both the rows of a whole walk and, with a margin of 2, the pieces that SplitText is asked
// for on one page.
constexpr size_t kMaxRows = 100000;
constexpr size_t kSamples = 3;

// The size of the text once the replace rule has run over it.
size_t ReplacedSize(const std::string& text, const RecipeRule& r) {
  // The count must use the same last argument as the ReplaceSubtext calls, or the size foretold
  // would not be the size built. Ten bytes with two hits of a 3-byte marker replaced by 5 bytes
  // give 10 - 6 + 10 = 14.
  const size_t hits = CountSubtext(text, r.first, true);
  return text.size() - hits * r.first.size() + hits * r.second.size();
}

constexpr int kSampleBytes = 80;

using Row = std::map<std::string, std::string>;

// Line breaks go first, so that a sample takes one line of the report; "..." is added only when
// something was cut.
std::string Quoted(const std::string& text) {
  std::string shown = StripLineBreaks(text);
  if (TextLength(shown) > kSampleBytes) shown = TextLeft(shown, kSampleBytes) + "...";
  return "\"" + shown + "\"";
}

// One run over one section, meant for a single Walk, after which the public fields hold the
// outcome. Walk fetches each page and hands it to ReadPage, which passes the entries to
// ReadEntries. Recipe, section and fetch are kept as references and must outlive the runner; the
// values are its own copy.
class Runner {
 public:
  Runner(const Recipe& recipe, const RecipeSection& section, const RecipeFetch& fetch, Row values)
      : recipe_(recipe), section_(section), fetch_(fetch), values_(std::move(values)) {}

  std::vector<Row> Walk();

  std::vector<std::string> errors;
  std::vector<RuleTrace> trace;
  int pagesFetched = 0;
  std::string owner;

 private:
  void Error(const RecipeRule& r, const std::string& message) {
    errors.push_back(RecipeError(recipe_.file, r.line, r.word, message));
  }
  void Trace(const RecipeRule& r, const std::string& what, std::vector<std::string> samples = {}) {
    trace.push_back({r.line, r.word, page_, what, std::move(samples)});
  }
  // *address becomes the page's own address (after redirects), the base of its links.
  bool Fetch(const RecipeRule& r, std::string* address, std::string* text, bool furtherPage = false);
  bool CutBetween(const RecipeRule& r, const std::string& text, std::string* cut);
  void ReadOwner(const std::string& firstPage);
  std::vector<Row> ReadPage(std::string text, std::string base);
  std::vector<Row> ReadEntries(const std::vector<std::string>& entries, size_t firstRule, const std::string& base);

  const Recipe& recipe_;
  const RecipeSection& section_;
  const RecipeFetch& fetch_;
  Row values_;
  // Counts the pages walked, from 1, for messages. It is not the {page} value, which starts at the
  // pages rule's FIRST.
  int page_ = 1;
  // Only replace rules on page text add to this sum; those on a field are bounded within
  // ReadEntries.
  size_t replaced_ = 0;
  // Tells Walk that an empty result comes from the size limit, so it is not traced as a page
  // without entries.
  bool stopped_ = false;
};

// On false neither *address nor *text has been changed, and the reason is already in errors or
// trace.
bool Runner::Fetch(const RecipeRule& r, std::string* address, std::string* text, bool furtherPage) {
  if (!IsRecipeAddress(*address)) {
    Error(r, "not an http:// or https:// address, not fetched: " + Quoted(*address));
    return false;
  }
  // Calling an empty std::function would throw, so a failed result takes its place and is reported
  // like any other.
  FetchResult got = fetch_ ? fetch_(*address) : FetchResult{false, {}, "nothing can be fetched", {}};
  if (!got.ok && got.notFetched && furtherPage) {
    // Checking a saved page, the walk's further pages are no fault of the recipe.
    Trace(r, "page " + NumberToText(page_) + " not fetched (" + *address + "): a saved page is being checked");
    return false;
  }
  if (!got.ok) {
    Error(r, "cannot fetch " + *address + ": " + got.error);
    return false;
  }
  ++pagesFetched;
  *text = recipe_.utf8Pages ? Utf8ToAnsi(got.body) : std::move(got.body);
  std::string fetched = "fetched " + *address;
  if (!got.address.empty() && got.address != *address) {
    fetched += ", redirected to " + got.address;
    *address = got.address;
  }
  Trace(r, fetched + " (" + NumberToText(static_cast<long long>(text->size())) + " bytes)");
  return true;
}

// The rows gathered so far are returned however the walk ends. A failed fetch, a repeated page, a
// page without entries, the row limit, the last page, a missing next marker or a missing link ends
// it; without a pages rule it ends after one page.
std::vector<Row> Runner::Walk() {
  const RecipeRule* address = section_.Find(RecipeRuleKind::Address);
  const RecipeRule* pages = section_.Find(RecipeRuleKind::Pages);
  const RecipeRule* more = section_.Find(RecipeRuleKind::More);
  const RecipeRule* next = section_.Find(RecipeRuleKind::Next);
  const RecipeRule* nextLink = section_.Find(RecipeRuleKind::NextLink);
  std::vector<Row> rows;
  if (address == nullptr) return rows;
  // With pages = 0..4 the first page has number 0 while page_ is 1.
  int number = pages != nullptr ? pages->firstPage : 1;
  values_["page"] = NumberToText(number);
  const RecipeRule* fetching = address;
  std::string where = FillTemplate(address->first, values_);
  std::string start, previous;
  for (page_ = 1;; ++page_) {
    std::string text;
    if (!Fetch(*fetching, &where, &text, page_ > 1)) break;
    if (page_ == 1) {
      start = where;
      ReadOwner(text);
    }
    // Sites may answer a number past the end with the last page again, which would otherwise add
    // its rows twice. pages can be used here because page_ passes 1 only when that rule exists.
    if (page_ > 1 && text == previous) {
      Trace(*pages, "page " + NumberToText(page_) + " repeats the page before it: the walk ends");
      break;
    }
    // ReadPage gets its own copy of the text: the next marker, the link and the comparison with
    // the following page all need the page as fetched.
    std::vector<Row> found = ReadPage(text, where);
    if (stopped_) break;
    if (found.empty()) {
      if (page_ > 1) Trace(*pages, "page " + NumberToText(page_) + " gives no entries: the walk ends");
      break;
    }
    for (Row& row : found)
      if (rows.size() < kMaxRows) rows.push_back(std::move(row));
    // Reaching the limit exactly is an error as well, and rows beyond it have not been added.
    if (rows.size() >= kMaxRows) {
      Error(*address, "the list reached " + NumberToText(static_cast<long long>(kMaxRows)) + " rows: the walk ends");
      break;
    }
    if (pages == nullptr) break;
    if (number >= pages->lastPage) {
      Trace(*pages, "the last page, " + NumberToText(pages->lastPage) + ", is read: the walk ends");
      break;
    }
    // FindText counts positions from 1, so a result below 1 means not found.
    if (next != nullptr && FindText(text, next->first) < 1) {
      Trace(*next, "not on this page: the walk ends");
      break;
    }
    ++number;
    // Must be set before the template is filled below, or the same page would be asked for again.
    values_["page"] = NumberToText(number);
    if (nextLink != nullptr) {
      const std::string link = TextBetween(text, nextLink->first, nextLink->second);
      if (link.empty()) {
        Trace(*nextLink, "no link on this page: the walk ends");
        break;
      }
      fetching = nextLink;
      where = ResolveRecipeAddress(where, link);
    } else {
      // Without a more rule the address template serves again with the new number. These addresses
      // resolve against the first page's address after redirects, whereas a next link resolves
      // against the page it stands on.
      fetching = more != nullptr ? more : address;
      where = ResolveRecipeAddress(start, FillTemplate(fetching->first, values_));
    }
    // Moved last, since the marker and link searches above still read the text.
    previous = std::move(text);
  }
  return rows;
}

// The text between a START|END rule's markers; false, after naming the marker missing, when
// the page lacks either.
bool Runner::CutBetween(const RecipeRule& r, const std::string& text, std::string* cut) {
  // END is looked for only behind START: a 3-byte START found at position 5 makes the search begin
  // at 8. An END standing earlier on the page does not count.
  const int start = FindText(text, r.first);
  if (start < 1 || FindText(text, r.second, start + TextLength(r.first)) < 1) {
    Error(r, "page " + NumberToText(page_) + ": marker " + Quoted(start < 1 ? r.first : r.second) + " never found");
    return false;
  }
  *cut = TextBetween(text, r.first, r.second);
  return true;
}

// The owner's name stands once, on the first page, wherever the rule is written.
void Runner::ReadOwner(const std::string& firstPage) {
  // Searches the page as fetched, before any rule narrows it. Without the rule, or when a marker
  // is missing, owner stays empty; a missing marker is also reported.
  const RecipeRule* rule = section_.Find(RecipeRuleKind::Owner);
  if (rule == nullptr || !CutBetween(*rule, firstPage, &owner)) return;
  owner = StripLineBreaks(owner);
  Trace(*rule, "the owner", {Quoted(owner)});
}

// Works on its own copies of text and base, since open replaces both. An empty result ends the
// walk, whether a rule failed or the page had no entries.
std::vector<Row> Runner::ReadPage(std::string text, std::string base) {
  for (size_t k = 0; k < section_.rules.size(); ++k) {
    const RecipeRule& r = section_.rules[k];
    switch (r.kind) {
      case RecipeRuleKind::Open: {
        // A copy, so that "text" does not stay behind among the values for the walk's later
        // templates.
        Row values = values_;
        values["text"] = TrimSpaces(text);
        std::string address = ResolveRecipeAddress(base, FillTemplate(r.first, values));
        if (!Fetch(r, &address, &text)) return {};
        // Entry addresses are then resolved against the opened page and not the one that led to
        // it.
        base = std::move(address);
        break;
      }
      case RecipeRuleKind::Between: {
        std::string kept;
        if (!CutBetween(r, text, &kept)) return {};
        text = std::move(kept);
        Trace(r, "kept " + NumberToText(TextLength(text)) + " bytes", {Quoted(text)});
        break;
      }
      case RecipeRuleKind::Replace: {
        const int before = TextLength(text);
        // Measured before it is built: no rule may allocate past the limit.
        const size_t grown = ReplacedSize(text, r);
        if (grown > kMaxTextBytes) {
          Error(r, "the text grew past 32 MiB");
          return {};
        }
        // Added before the text is built, and with its full size even when nothing was replaced.
        // Sixteen results of 32 MiB reach 512 MiB and still pass; one byte more ends the run.
        replaced_ += grown;
        if (replaced_ > kMaxReplacedBytes) {
          Error(r, "the pages so far gave 512 MiB of replaced text: the walk ends");
          stopped_ = true;
          return {};
        }
        text = ReplaceSubtext(text, r.first, r.second, true);
        Trace(r, NumberToText(before) + " bytes became " + NumberToText(TextLength(text)));
        break;
      }
      case RecipeRuleKind::Split:
      case RecipeRuleKind::SplitEnd: {
        // Has to come before the split: the code below takes off one outer piece and counts on the
        // marker having been found.
        if (FindText(text, r.first) < 1) {
          Error(r, "page " + NumberToText(page_) + ": marker " + Quoted(r.first) + " never found");
          return {};
        }
        // A marker of one common byte on a grown page could give millions of entries.
        std::vector<std::string> entries = SplitText(text, r.first, static_cast<int>(kMaxRows) + 2);
        // split: the text before the first marker is no entry; split end: nor the text after the
        // last, which SplitText leaves out itself when it is empty.
        const size_t tail = text.size() - std::min(text.size(), r.first.size());
        // With the marker ";" the text "a;b;c" gives b and c under split, a and b under split end.
        // "a;b;" under split end keeps a and b, as the text ends with the marker and nothing has
        // to be taken off.
        if (r.kind == RecipeRuleKind::Split) entries.erase(entries.begin());
        else if (text.compare(tail, std::string::npos, r.first) != 0) entries.pop_back();
        Trace(r, NumberToText(static_cast<long long>(entries.size())) + " entries");
        return ReadEntries(entries, k + 1, base);
      }
      default:
        break;  // the walk's rules
    }
  }
  return {};
}

// rows[e] belongs to entries[e] throughout. One rule is run over all entries before the next, so
// each rule gets one trace, and several replace rules on a field build on each other's result.
std::vector<Row> Runner::ReadEntries(const std::vector<std::string>& entries, size_t firstRule,
                                     const std::string& base) {
  std::vector<Row> rows(entries.size());
  for (size_t k = firstRule; k < section_.rules.size(); ++k) {
    const RecipeRule& r = section_.rules[k];
    // The walk's rules and the owner may stand after split too; they are no entry rules.
    if (r.kind != RecipeRuleKind::Field && !(r.kind == RecipeRuleKind::Replace && !r.field.empty())) continue;
    int found = 0;
    size_t ruleBytes = 0;  // the values of a replace rule, together
    std::vector<std::string> samples;
    for (size_t e = 0; e < entries.size(); ++e) {
      // Indexing creates an empty value when the row has no such field yet.
      std::string& value = rows[e][r.field];
      if (r.kind == RecipeRuleKind::Field) {
        // Values are single lines: a page's line breaks inside a value are layout only.
        value = StripLineBreaks(TextBetween(entries[e], r.first, r.second));
        // Only START decides whether an entry counts as found.
        found += FindText(entries[e], r.first) > 0 ? 1 : 0;
      } else {
        found += FindText(value, r.first) > 0 ? 1 : 0;
        ruleBytes += ReplacedSize(value, r);
        // The limit holds for one rule's values summed over all entries of the page; passing it
        // gives up the page's rows.
        if (ruleBytes > kMaxTextBytes) {
          Error(r, "the values grew past 32 MiB");
          return {};
        }
        value = ReplaceSubtext(value, r.first, r.second, true);
      }
      // Taken after the rule has run, so the first three entries show its result.
      if (samples.size() < kSamples) samples.push_back(Quoted(value));
    }
    const std::string total = NumberToText(static_cast<long long>(entries.size()));
    if (r.kind == RecipeRuleKind::Field) {
      Trace(r, "found in " + NumberToText(found) + " of " + total + " entries", samples);
      if (found < static_cast<int>(entries.size()))
        Error(r, "page " + NumberToText(page_) + ": marker " + Quoted(r.first) + " never found in " +
                     NumberToText(static_cast<long long>(entries.size()) - found) + " of " + total + " entries");
    } else {
      Trace(r, "replaced in " + NumberToText(found) + " of " + total + " entries", samples);
    }
  }
  // Errors about rows left out are reported at this rule, because its value made the address.
  const RecipeRule* addressField = nullptr;
  for (const RecipeRule& r : section_.rules)
    if (r.kind == RecipeRuleKind::Field && r.field == "address") addressField = &r;
  std::vector<Row> kept;
  int dropped = 0;
  std::string firstDropped;
  for (Row& row : rows) {
    std::string address = ResolveRecipeAddress(base, row["address"]);
    // Fetch converted a UTF-8 page's text, so its addresses are turned back into UTF-8 before they
    // are tested and stored.
    if (recipe_.utf8Pages) address = GbkToUtf8(address);
    if (!IsRecipeAddress(address)) {
      // One message covers the page's dropped rows, quoting just the first address.
      if (++dropped == 1) firstDropped = address;
      continue;
    }
    row["address"] = address;
    kept.push_back(std::move(row));
  }
  if (dropped > 0 && addressField != nullptr)
    Error(*addressField, "page " + NumberToText(page_) + ": " + NumberToText(dropped) +
                             (dropped == 1 ? " row" : " rows") + " left out, not http:// or https://, the first: " +
                             Quoted(firstDropped));
  return kept;
}

Row Values(const std::string& user) { return Row{{"user", user}}; }

}  // namespace

// A field the recipe does not define reads as an empty string, so an album without a count rule
// has an empty count.
RecipeAlbums RunAlbumRecipe(const Recipe& recipe, const std::string& user, const RecipeFetch& fetch) {
  Runner runner(recipe, recipe.albums, fetch, Values(user));
  RecipeAlbums out;
  for (Row& row : runner.Walk()) out.rows.push_back({row["name"], row["count"], row["address"]});
  out.errors = std::move(runner.errors);
  out.trace = std::move(runner.trace);
  out.pagesFetched = runner.pagesFetched;
  out.owner = std::move(runner.owner);
  return out;
}

RecipePhotos RunPhotoRecipe(const Recipe& recipe, const std::string& user, const std::string& albumAddress,
                            const std::string& albumName, const RecipeFetch& fetch) {
  // The chosen album's address and name join the user as values for the photo templates. No owner
  // is passed on, since ParseRecipe refuses that rule in [photos].
  Row values = Values(user);
  values["album"] = albumAddress;
  values["name"] = albumName;
  Runner runner(recipe, recipe.photos, fetch, values);
  RecipePhotos out;
  for (Row& row : runner.Walk()) out.rows.push_back({row["title"], row["address"]});
  out.errors = std::move(runner.errors);
  out.trace = std::move(runner.trace);
  out.pagesFetched = runner.pagesFetched;
  return out;
}

// Serves the saved text for the first request, whatever its address, and then answers not fetched,
// which Fetch accepts quietly for the walk's further pages. The flag is shared because a
// std::function may be copied: the copies together serve the page once, while a new call of
// SavedPageFetch starts afresh.
RecipeFetch SavedPageFetch(const std::string& pageText) {
  auto served = std::make_shared<bool>(false);
  return [pageText, served](const std::string&) {
    if (*served) return FetchResult{false, {}, "a saved page is being checked: nothing else is fetched", {}, true};
    *served = true;
    return FetchResult{true, pageText, {}, {}};
  };
}

}  // namespace moque
