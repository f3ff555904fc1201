// Reading recipe files: sections of "rule = value" lines, checked as a whole so that a file
// with a mistake names every mistake at once and is left out, never half loaded.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "recipes/recipe.h"
#include "recipes/recipe_text.h"
#include "text/text_ops.h"

namespace moque {
namespace {

// LoadRecipe compares with "greater than", so a file of exactly 1048576 bytes still loads. The
// test comes before the read buffer is sized from the file's length.
constexpr off_t kMaxRecipeBytes = 1 << 20;

// The state of one ParseRecipe call. Both references must outlive the parser. The methods note a
// mistake and go on, so the recipe may hold bad or partial values; ParseRecipe hands it out only
// when the error list is empty. ParseRecipe fills this struct by position, so the order of the
// fields matters.
struct Parser {
  const std::string& file;
  std::vector<std::string>& errors;
  Recipe recipe;
  // Rules given but rejected: a section is not told again that it lacks them.
  std::set<std::string> rejected;

  void Error(int line, const std::string& rule, const std::string& message) {
    errors.push_back(RecipeError(file, line, rule, message));
  }

  // A value's text in GBK; false (after an error) when it has no GBK form.
  bool Gbk(int line, const std::string& rule, const std::string& utf8, std::string* gbk) {
    // Tested before converting, so on failure *gbk keeps what it held.
    if (!FitsGbk(utf8)) {
      Error(line, rule, "the value is not UTF-8 text with a GBK form");
      return false;
    }
    *gbk = Utf8ToGbk(utf8);
    return true;
  }

  // Expects the rule word already in lower case. *keyLine and *nameLine are set as soon as the
  // rule is seen, even when its value is refused, so ParseRecipe does not add that the rule is
  // missing.
  void RecipeKey(int line, const std::string& rule, const std::string& value, int* keyLine, int* nameLine) {
    if (rule == "key") {
      *keyLine = line;
      // Emptiness needs its own test: an empty value has no forbidden character, so the search
      // alone would pass it. "my-site_2" is plain, "my site" is not because of the blank.
      const bool plain = !value.empty() && value.size() <= 40 &&
                         value.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") ==
                             std::string::npos;
      if (!plain) Error(line, rule, "a key is 1 to 40 letters, digits, '-' or '_'");
      // "--kind 3" means the fourth kind: a key of digits alone could never be chosen.
      else if (value.find_first_not_of("0123456789") == std::string::npos)
        Error(line, rule, "a key of digits alone would stand for a kind's number");
      // Stored even when refused; the error noted above already keeps the recipe from being
      // returned.
      recipe.key = value;
      recipe.keyLine = line;
    } else if (rule == "name") {
      *nameLine = line;
      if (value.empty()) Error(line, rule, "the name is empty");
      Gbk(line, rule, value, &recipe.name);
    } else if (rule == "encoding") {
      // The flag set here decides whether Runner::Fetch converts each page from UTF-8 and whether
      // row addresses are turned back into it.
      const std::string lower = ToLowerText(value);
      if (lower == "utf-8" || lower == "utf8") recipe.utf8Pages = true;
      else if (lower == "gbk" || lower == "gb2312") recipe.utf8Pages = false;
      else Error(line, rule, "the encoding is utf-8 or gbk");
    } else {
      Error(line, rule, "unknown rule");
    }
  }

  void SectionRule(RecipeSection& section, bool photos, int line, const std::string& rule, const std::string& value);
  void CheckSection(const RecipeSection& section, const std::string& name);
};

// The rule word and its argument: "field name" gives "field" and "name".
void RuleWords(const std::string& rule, std::string* verb, std::string* argument) {
  // Without a blank, npos makes substr take the whole rule and the argument stays empty. Only the
  // verb is lowered here; SectionRule lowers the argument where it compares it.
  const size_t blank = rule.find_first_of(" \t");
  *verb = ToLowerText(rule.substr(0, blank));
  *argument = blank == std::string::npos ? "" : TrimSpaces(rule.substr(blank + 1));
}

// RunAlbumRecipe and RunPhotoRecipe read rows by these same names, so a name added here reaches no
// result until it is read there too.
const std::set<std::string>& FieldNames(bool photos) {
  static const std::set<std::string> albums = {"name", "count", "address"};
  static const std::set<std::string> pictures = {"title", "address"};
  return photos ? pictures : albums;
}

// Turns one line into a RecipeRule and appends it, keeping file order, which is the order the
// runner follows. Each way out that does not append must have noted an error first: ParseRecipe
// finds rejected rules by comparing the error count before and after the call.
void Parser::SectionRule(RecipeSection& section, bool photos, int line, const std::string& rule,
                         const std::string& value) {
  std::string verb, argument;
  RuleWords(rule, &verb, &argument);
  RecipeRule r;
  r.line = line;
  r.word = verb + (argument.empty() ? "" : " " + argument);
  std::vector<std::string> parts;
  std::string gbk;
  // The whole value is converted before it is split, so markers and templates are held in GBK, the
  // form in which they are searched for in page text.
  if (!Gbk(line, r.word, value, &gbk)) return;
  parts = SplitRecipeValue(gbk);
  // Only replace passes true: an empty second part there deletes what is found. For between, next
  // link, owner and field both markers must be there.
  auto pair = [&](bool secondMayBeEmpty) {
    if (parts.size() != 2 || parts[0].empty() || (parts[1].empty() && !secondMayBeEmpty)) {
      Error(line, r.word, secondMayBeEmpty ? "needs A|B with a non-empty A" : "needs START|END, both non-empty");
      return false;
    }
    r.first = parts[0];
    r.second = parts[1];
    return true;
  };
  auto single = [&](const char* what) {
    if (parts.size() != 1 || parts[0].empty()) {
      Error(line, r.word, std::string("needs one ") + what);
      return false;
    }
    r.first = parts[0];
    return true;
  };
  // A verb that takes no argument matches its branch only without one, so "address x" or "split x"
  // falls through to the unknown rule error.
  const bool noArgument = argument.empty();
  bool ok = false;
  if (verb == "address" && noArgument) {
    r.kind = RecipeRuleKind::Address;
    ok = single("address template");
  } else if (verb == "more" && noArgument) {
    r.kind = RecipeRuleKind::More;
    ok = single("address template");
  } else if (verb == "open" && noArgument) {
    r.kind = RecipeRuleKind::Open;
    ok = single("address template");
  } else if (verb == "pages" && noArgument) {
    r.kind = RecipeRuleKind::Pages;
    ok = ParsePageBound(gbk, &r.firstPage, &r.lastPage);
    if (!ok) Error(line, r.word, "needs FIRST..LAST, 0 <= FIRST <= LAST, at most 500 pages");
  } else if (verb == "next" && noArgument) {
    r.kind = RecipeRuleKind::Next;
    ok = single("marker");
  } else if (verb == "next" && ToLowerText(argument) == "link") {
    r.kind = RecipeRuleKind::NextLink;
    ok = pair(false);
  } else if (verb == "owner" && noArgument) {
    if (photos) {
      Error(line, r.word, "the owner is read from the album list: it belongs in [albums]");
      return;
    }
    r.kind = RecipeRuleKind::Owner;
    ok = pair(false);
  } else if (verb == "between" && noArgument) {
    r.kind = RecipeRuleKind::Between;
    ok = pair(false);
  } else if (verb == "split" && (noArgument || ToLowerText(argument) == "end")) {
    r.kind = noArgument ? RecipeRuleKind::Split : RecipeRuleKind::SplitEnd;
    ok = single("marker");
  } else if (verb == "replace" || verb == "field") {
    r.kind = verb == "replace" ? RecipeRuleKind::Replace : RecipeRuleKind::Field;
    // An empty field is a meaning of its own for replace: the rule then works on the page text
    // before split. With a name it works on that field's value in each entry.
    r.field = ToLowerText(argument);
    if (!r.field.empty() && FieldNames(photos).count(r.field) == 0) {
      Error(line, r.word, "unknown field (" + std::string(photos ? "title, address" : "name, count, address") + ")");
      return;
    }
    if (r.kind == RecipeRuleKind::Field && r.field.empty()) {
      Error(line, r.word, "needs a field name: field NAME = START|END");
      return;
    }
    ok = pair(r.kind == RecipeRuleKind::Replace);
  } else {
    Error(line, r.word, "unknown rule");
    return;
  }
  if (!ok) return;
  // These three kinds are the ones the runner passes to FillTemplate, so their text is checked now
  // rather than during a run.
  if (r.kind == RecipeRuleKind::Address || r.kind == RecipeRuleKind::More || r.kind == RecipeRuleKind::Open) {
    std::string message;
    if (!CheckTemplate(r.first, r.kind, photos, &message)) {
      Error(line, r.word, message);
      return;
    }
  }
  section.rules.push_back(r);
}

// Runs once the whole file is read, since it judges rules by their order and by what is absent.
// The name must be "albums" or "photos" exactly, as it is part of the keys looked up in rejected.
void Parser::CheckSection(const RecipeSection& section, const std::string& name) {
  if (section.line == 0) {
    Error(0, "[" + name + "]", "the section is missing");
    return;
  }
  std::set<RecipeRuleKind> once;
  std::set<std::string> fields;
  bool split = false;
  for (const RecipeRule& r : section.rules) {
    const bool single = r.kind == RecipeRuleKind::Address || r.kind == RecipeRuleKind::More ||
                        r.kind == RecipeRuleKind::Pages || r.kind == RecipeRuleKind::Next ||
                        r.kind == RecipeRuleKind::NextLink || r.kind == RecipeRuleKind::Split ||
                        r.kind == RecipeRuleKind::SplitEnd || r.kind == RecipeRuleKind::Owner;
    // Both split forms count as one kind, so "split" followed by "split end" is reported as given
    // twice. Next and NextLink stay apart and may stand together.
    const RecipeRuleKind sameAs = r.kind == RecipeRuleKind::SplitEnd ? RecipeRuleKind::Split : r.kind;
    if (single && !once.insert(sameAs).second) Error(r.line, r.word, "given twice in [" + name + "]");
    const bool entryRule = r.kind == RecipeRuleKind::Field || (r.kind == RecipeRuleKind::Replace && !r.field.empty());
    if (entryRule && !split) Error(r.line, r.word, "comes before split: fields are cut from each entry");
    // ReadPage leaves its loop at split, so page rules written after it would never run. Address,
    // more, pages, next and owner are looked up with Find and may stand anywhere.
    if (split && !entryRule && (r.kind == RecipeRuleKind::Between || r.kind == RecipeRuleKind::Open ||
                                r.kind == RecipeRuleKind::Replace))
      Error(r.line, r.word, "after split only field and replace FIELD rules apply");
    if (r.kind == RecipeRuleKind::Split || r.kind == RecipeRuleKind::SplitEnd) split = true;
    if (r.kind == RecipeRuleKind::Field && !fields.insert(r.field).second)
      Error(r.line, r.word, "given twice in [" + name + "]");
  }
  for (const RecipeRule& r : section.rules)
    if (r.kind == RecipeRuleKind::Replace && !r.field.empty() && fields.count(r.field) == 0)
      Error(r.line, r.word, "no field " + r.field + " to replace in");
  const std::string head = "[" + name + "]";
  // The key must be built just as ParseRecipe builds it, with a blank after the verb even when
  // there is no argument: "albums split ". A refused address rule thus gets its own error but not
  // "no address rule" as well.
  auto rejectedRule = [&](const std::string& verb, const std::string& argument) {
    return rejected.count(name + " " + verb + " " + argument) > 0;
  };
  if (once.count(RecipeRuleKind::Address) == 0 && !rejectedRule("address", ""))
    Error(section.line, head, "no address rule");
  if (!split && !rejectedRule("split", "") && !rejectedRule("split", "end"))
    Error(section.line, head, "no split rule: the entries are not marked");
  if (fields.count("address") == 0 && !rejectedRule("field", "address")) Error(section.line, head, "no field address");
  const RecipeRule* pages = section.Find(RecipeRuleKind::Pages);
  for (const RecipeRule& r : section.rules) {
    // Runner::Walk goes past the first page only when a pages rule exists, so without one these
    // rules would have no effect.
    const bool walkRule = r.kind == RecipeRuleKind::More || r.kind == RecipeRuleKind::Next ||
                          r.kind == RecipeRuleKind::NextLink;
    if (walkRule && pages == nullptr && !rejectedRule("pages", "")) Error(r.line, r.word, "a page walk needs its bound: pages = FIRST..LAST");
    const bool fetches = r.kind == RecipeRuleKind::Address || r.kind == RecipeRuleKind::More;
    if (fetches && pages == nullptr && !rejectedRule("pages", "") && r.first.find("{page}") != std::string::npos)
      Error(r.line, r.word, "{page} needs pages = FIRST..LAST");
  }
}

}  // namespace

std::string RecipeError(const std::string& file, int line, const std::string& rule, const std::string& message) {
  std::string out = file;
  if (line > 0) out += ":" + std::to_string(line);
  out += ": ";
  if (!rule.empty()) out += rule + ": ";
  return out + message;
}

// Gives the first rule of the kind, or null. The pointer leads into the rules vector and is good
// only while that vector is neither changed nor destroyed.
const RecipeRule* RecipeSection::Find(RecipeRuleKind kind) const {
  for (const RecipeRule& r : rules)
    if (r.kind == kind) return &r;
  return nullptr;
}

std::optional<Recipe> ParseRecipe(const std::string& text, const std::string& file, std::vector<std::string>* errors) {
  // Errors are gathered apart from the caller's list, which may already hold those of other files,
  // as in LoadRecipeFolder; otherwise an earlier file's mistake would reject this one.
  std::vector<std::string> found;
  Parser parser{file, found, {}, {}};
  parser.recipe.file = file;
  std::string content = text;
  if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);  // an editor's UTF-8 mark
  enum class In { None, Recipe, Albums, Photos, Unknown } in = In::None;
  int recipeLine = 0, keyLine = 0, nameLine = 0;
  int number = 0;
  size_t start = 0;
  // A last line without a line break is read too, as end then becomes the content's size. Blank
  // and comment lines are counted, so the numbers match those an editor shows.
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    const std::string line = TrimRecipeBlanks(content.substr(start, end - start));
    start = end + 1;
    ++number;
    // From here on the line is not empty, which line[0] and line.back() below rely on.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.find('\0') != std::string::npos) {
      parser.Error(number, "", "the line holds a NUL byte");
      continue;
    }
    if (line[0] == '[') {
      // The comparison counts as 0 or 1, so the closing bracket is cut only if present: "[Albums]"
      // has 8 characters and gives 8 - 1 - 1 = 6, "Albums".
      const std::string name = ToLowerText(TrimRecipeBlanks(line.substr(1, line.size() - 1 - (line.back() == ']'))));
      // Points to the place that keeps the section's line number; 0 there means not seen yet,
      // which is how a repeated header is noticed.
      int* header = name == "recipe" ? &recipeLine
                    : name == "albums" ? &parser.recipe.albums.line
                    : name == "photos" ? &parser.recipe.photos.line
                                       : nullptr;
      in = name == "recipe" ? In::Recipe : name == "albums" ? In::Albums : name == "photos" ? In::Photos : In::Unknown;
      if (line.back() != ']' || header == nullptr) {
        parser.Error(number, line, "unknown section ([recipe], [albums] or [photos])");
      } else if (*header != 0) {
        parser.Error(number, line, "the section is given twice");
        in = In::Unknown;
      } else {
        *header = number;
      }
      continue;
    }
    // The first '=' divides the line and later ones belong to the value: "split = id=" gives the
    // marker "id=".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      parser.Error(number, "", "not a rule: RULE = VALUE");
      continue;
    }
    const std::string rule = TrimRecipeBlanks(line.substr(0, eq));
    const std::string value = TrimRecipeBlanks(line.substr(eq + 1));
    switch (in) {
      case In::None:
        parser.Error(number, rule, "comes before any section");
        break;
      case In::Recipe:
        parser.RecipeKey(number, ToLowerText(rule), value, &keyLine, &nameLine);
        break;
      case In::Albums:
      case In::Photos: {
        const size_t before = found.size();
        const bool photos = in == In::Photos;
        parser.SectionRule(photos ? parser.recipe.photos : parser.recipe.albums, photos, number, rule, value);
        std::string verb, argument;
        // Split the same way as inside SectionRule, so that the key names the rule that was just
        // refused.
        RuleWords(rule, &verb, &argument);
        if (found.size() > before) parser.rejected.insert((photos ? "photos " : "albums ") + verb + " " + argument);
        break;
      }
      case In::Unknown:
        break;  // already reported at its header
    }
  }
  if (recipeLine == 0) parser.Error(0, "[recipe]", "the section is missing");
  // A missing [recipe] section is told once; key and name are asked for only when the header was
  // there.
  if (recipeLine != 0 && keyLine == 0) parser.Error(recipeLine, "key", "missing");
  if (recipeLine != 0 && nameLine == 0) parser.Error(recipeLine, "name", "missing");
  parser.CheckSection(parser.recipe.albums, "albums");
  parser.CheckSection(parser.recipe.photos, "photos");
  if (errors != nullptr) errors->insert(errors->end(), found.begin(), found.end());
  if (!found.empty()) return std::nullopt;
  return parser.recipe;
}

std::optional<Recipe> LoadRecipe(const std::string& path, std::vector<std::string>* errors) {
  auto fail = [&](const std::string& message) -> std::optional<Recipe> {
    if (errors != nullptr) errors->push_back(RecipeError(path, 0, "", message));
    return std::nullopt;
  };
  struct stat st {};
  // Only regular files pass, which keeps out folders and pipes. stat follows symbolic links, so a
  // link to a regular file is accepted.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("cannot be read");
  if (st.st_size > kMaxRecipeBytes) return fail("is larger than 1 MiB");
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<size_t>(st.st_size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file that shrank since stat ends the read early with eof set; that is accepted and the text
  // is cut to the bytes received. A file that could not be opened fails without eof and is refused
  // here.
  if (!in && !in.eof()) return fail("cannot be read");
  text.resize(static_cast<size_t>(in.gcount()));
  return ParseRecipe(text, path, errors);
}

RecipeFolder LoadRecipeFolder(const std::string& folder) {
  RecipeFolder out;
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // The length test keeps substr in range and leaves out a file named just ".ini".
      if (name.size() > 4 && name[0] != '.' && ToLowerText(name.substr(name.size() - 4)) == ".ini") names.push_back(name);
    }
    closedir(dir);
  }
  // readdir promises no order. Sorting makes the result repeatable and settles who keeps a doubled
  // key: "a.ini" wins over "b.ini".
  std::sort(names.begin(), names.end());
  std::set<std::string> keys;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    std::optional<Recipe> recipe = LoadRecipe(path, &out.errors);
    if (!recipe) continue;
    // Keys differing only in case count as the same. The first recipe stays; the later one is
    // reported at its key line and left out.
    if (!keys.insert(ToLowerText(recipe->key)).second) {
      out.errors.push_back(RecipeError(path, recipe->keyLine, "key", "another recipe already has the key " + recipe->key));
      continue;
    }
    out.recipes.push_back(std::move(*recipe));
  }
  return out;
}

}  // namespace moque
