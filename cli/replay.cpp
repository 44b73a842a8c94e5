// `vork replay`: a MAKEIT log split, parsed and re-run in another directory.
#include "cli/replay.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "cli/edit_changes.h"
#include "cli/record_parse.h"
#include "ops/timed_graph.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/procedure_table.h"
#include "shell/requests.h"
#include "shell/startup.h"
#include "store/io_desff.h"

// --- Splitting and unwrapping ---------------------------------------------------

namespace {

// The log breaks a long record before column 75 and goes on after the
// indent: a continuation follows a line of exactly this length.
constexpr std::size_t wrapped_line_length = 74;

// Keeps empty lines: "a" with a newline gives "a" and "", and an empty text gives one empty line.
// The result therefore has at least one line, which unwrapped_record relies on when it takes
// front().
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// "   Computing time =      3 sec", as clock mode adds it.
bool is_timing_note(const std::string& line) {
  // The number of blanks is left open on both sides, but the words and the end of the line are
  // exact, so a line that merely contains the words is not taken for a timing note.
  record_cursor c{line};
  while (take(c, " ")) {
  }
  if (!take(c, "Computing time = ")) return false;
  while (take(c, " ")) {
  }
  long seconds = 0;
  return take_number(c, seconds) && take(c, " sec") && at_end(c);
}

// The indent the record's writer wrapped it with, told from its head:
// verdicts by their word, Localize's event controller by its fixed 4, every
// other record by its result name.
std::size_t record_indent_of(const std::string& first_line) {
  // The indent is the length of the head: 7 for "true = ", and 6 for "SUP = ", where the equals
  // sign's blank is found at 3 and 3 is added. Zero means that no head was found, and then
  // unwrapped_record joins no lines.
  if (first_line.starts_with("true = ")) return 7;
  if (first_line.starts_with("false = ")) return 8;
  const std::size_t equals = first_line.find(" = ");
  if (equals == std::string::npos) return 0;
  if (first_line.compare(equals + 3, 9, "Localize(") == 0) return 4;
  return equals + 3;
}

}  // namespace

// Undoes the wrapping, so that two records can be compared as plain text. The log's own records
// and those of the new runs both pass through here, which also drops the timing note on both
// sides: a log with computing times can match a run without them.
std::string unwrapped_record(const std::string& written) {
  std::vector<std::string> lines = lines_of(written);
  if (lines.size() > 1 && is_timing_note(lines.back())) lines.pop_back();
  const std::size_t indent = record_indent_of(lines.front());
  const std::string blanks(indent, ' ');
  std::string text = lines.front();
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // The test looks at the lines as written, so a record wrapped over many lines is joined link
    // by link. For "SUP = ..." a line is joined when the one before it has 74 characters and it
    // starts with 6 blanks and goes on after them; otherwise it stays a line of its own.
    const bool continued = indent > 0 && lines[i - 1].size() == wrapped_line_length &&
                           lines[i].size() > indent && lines[i].starts_with(blanks);
    if (continued) {
      text.append(lines[i], indent);
    } else {
      text += '\n';
      text += lines[i];
    }
  }
  return text;
}

// A record is a run of nonempty lines, and one or more empty lines end it. Each goes on unwrapped,
// with the number of its first line counted from 1.
std::vector<log_record> split_log(const std::string& log) {
  std::vector<log_record> records;
  const std::vector<std::string> lines = lines_of(log);
  std::string written;
  int first = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty()) {
      if (written.empty()) {
        first = static_cast<int>(i) + 1;
      } else {
        written += '\n';
      }
      written += lines[i];
      continue;
    }
    if (!written.empty()) records.push_back({unwrapped_record(written), first});
    written.clear();
  }
  // Takes the last record of a log that does not end in a newline. After a final newline lines_of
  // gives a last empty line, which has already closed the record.
  if (!written.empty()) records.push_back({unwrapped_record(written), first});
  return records;
}

// --- Parsing a record -------------------------------------------------------------

namespace {

// "R = Procedure(BODY)TAIL".
struct record_parts {
  // For "SUP = Supcon(PLANT,SPEC)  (3,5)" the parts are "SUP", "Supcon", "PLANT,SPEC" and "
  // (3,5)", the blanks of the tail included.
  std::string result, procedure, body, tail;
};

// The parsers return this at the first thing that does not fit; replay_log reports the reason and
// runs nothing for the step.
replay_step refused(const std::string& why) {
  replay_step step;
  step.why = why;
  return step;
}

bool split_parts(const std::string& text, record_parts& parts, std::string& why) {
  const std::size_t equals = text.find(" = ");
  // Without " = " the position of the parenthesis becomes npos too, so one test covers both. An
  // equals position of 0 would mean an empty result name.
  const std::size_t open = equals == std::string::npos ? equals : text.find('(', equals + 3);
  if (equals == 0 || open == std::string::npos) {
    why = "it is not a record of a procedure (\"NAME = Procedure(...)\")";
    return false;
  }
  parts.result = text.substr(0, equals);
  parts.procedure = text.substr(equals + 3, open - equals - 3);
  // Letters and underscores alone, as in Timed_Graph, keep other text with an equals sign and a
  // parenthesis from passing as a record: "x = 2 (y)" fails on "2 ".
  const bool word =
      !parts.procedure.empty() && std::all_of(parts.procedure.begin(), parts.procedure.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
      });
  if (!word) {
    why = "it is not a record of a procedure (\"NAME = Procedure(...)\")";
    return false;
  }
  // The closing parenthesis is the first one outside every bracket.
  int depth = 0;
  // Both kinds of bracket share one depth count. In "R = Edit(G,[mark +[1]])  (2,1)" the depth is
  // back at 0 after "]]", so the next parenthesis ends the body; a "]" too many would take the
  // depth below 0 and stop the search.
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ')' && depth == 0) {
      parts.body = text.substr(open + 1, i - open - 1);
      parts.tail = text.substr(i + 1);
      return true;
    }
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') --depth;
    if (depth < 0) break;
  }
  why = "its parenthesis is never closed";
  return false;
}

// The body's items at bracket depth 0, split at ",".
std::vector<std::string> items_of(const std::string& body) {
  // "A,[1,2],B" gives three items. Empty items and blanks are kept, and callers depend on both:
  // label_step on the empty item after "G,", localize_step on the blank in " [Tick]".
  std::vector<std::string> items;
  std::string item;
  int depth = 0;
  for (char c : body) {
    if (c == '[' || c == '(') ++depth;
    if (c == ']' || c == ')') --depth;
    if (c == ',' && depth == 0) {
      items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  items.push_back(item);
  return items;
}

// The names come out of the log and become file names in the replay's directory, so a "/" would
// lead into another one. The length is measured on the name as written, while the test for
// emptiness is on the bare name.
bool usable_name(const std::string& name) {
  return !bare_name(name).empty() && name.size() <= name_length && name.find('/') == std::string::npos;
}

std::string joined(const std::vector<long>& values, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += separator;
    text += std::to_string(values[i]);
  }
  return text;
}

std::string joined_tuples(const std::vector<std::vector<long>>& tuples) {
  // Writes tuples in the form the options take: [5,0,10] and [7,2,8] become "5:0:10,7:2:8".
  std::string text;
  for (std::size_t i = 0; i < tuples.size(); ++i) {
    if (i > 0) text += ',';
    text += joined(tuples[i], ":");
  }
  return text;
}

// "  (n,m)" and nothing after it.
bool counts_only(const std::string& tail, long& states) {
  // Fits "  (4,7)" with exactly two blanks. `states` can be set even when a later character does
  // not fit, so it means something after true alone.
  record_cursor c{tail};
  long transitions = 0;
  return take(c, "  (") && take_number(c, states) && take(c, ",") && take_number(c, transitions) &&
         take(c, ")") && at_end(c) && states >= 0 && transitions >= 0;
}

bool tail_fits(const std::string& procedure, const std::string& tail) {
  long states = 0;
  // A Sync tail is "  (4,7)  Blocked_events = None  " or has a list such as [3,5] in place of
  // None, with two blanks at the end either way. An empty list is refused, because no blocked
  // events are written as None.
  if (procedure == "Sync") {
    record_cursor c{tail};
    long transitions = 0;
    std::vector<long> blocked;
    if (!take(c, "  (") || !take_number(c, states) || !take(c, ",") || !take_number(c, transitions) ||
        !take(c, ")  Blocked_events = "))
      return false;
    if (!take(c, "None")) {
      if (!take(c, "[") || !take_numbers(c, "]", blocked) || blocked.empty() || !take(c, "]")) return false;
    }
    return take(c, "  ") && at_end(c);
  }
  if (procedure == "Condat") return tail == "  Controllable." || tail == "  Uncontrollable.";
  if (procedure == "Supreduce") {
    record_cursor c{tail};
    long transitions = 0, bound = 0;
    return take(c, "  (") && take_number(c, states) && take(c, ",") && take_number(c, transitions) &&
           take(c, ";slb=") && take_number(c, bound) && take(c, ")") && at_end(c);
  }
  // Procedures not named above have the plain counts after the parenthesis.
  return counts_only(tail, states);
}

// One bracketed list "[HEAD...]" of numbers as the whole item.
bool list_item(const std::string& item, const std::string& head, std::vector<long>& values) {
  // The item must be used up: "[1,2]" fits the head "[", while "[1,2]x" fails at the end test.
  record_cursor c{item};
  return take(c, head) && take_numbers(c, "]", values) && take(c, "]") && at_end(c);
}

bool tuples_item(const std::string& item, const std::string& head, std::size_t count,
                 std::vector<std::vector<long>>& tuples) {
  record_cursor c{item};
  return take(c, head) && take_tuples(c, count, "]", tuples) && take(c, "]") && at_end(c);
}

std::string file_of(const std::string& name, const std::string& extension) {
  return bare_name(name) + extension;
}

// A command step: `words` = command, operands, result (when given), options.
replay_step command_step(const record_parts& parts, const std::vector<std::string>& operands,
                         const std::string& extension, const std::vector<std::string>& options,
                         bool with_result = true) {
  // The procedure must have a row in the command table, since the pointer is used unchecked;
  // parse_record tests it before it calls the builders. `reads` and `writes` hold file names with
  // extension, which replay_log uses to follow what has been made.
  replay_step step;
  step.kind = replay_kind::command;
  step.result = parts.result;
  step.words.push_back(command_of_record(parts.procedure)->command);
  for (const std::string& operand : operands) {
    step.words.push_back(operand);
    step.reads.push_back(file_of(operand, extension));
  }
  // A verdict makes no file, so verdict_step passes false and the record's result, "true" or
  // "false", does not become a word or a file name.
  if (with_result) {
    step.words.push_back(parts.result);
    step.writes.push_back(file_of(parts.result, extension));
  }
  step.words.insert(step.words.end(), options.begin(), options.end());
  return step;
}

bool names_usable(const std::vector<std::string>& names, std::string& why) {
  // Stops at the first name that does not fit and leaves `why` alone otherwise. label_step and
  // verdict_step use that: where `why` is still empty after the combined test, the number of items
  // was wrong.
  for (const std::string& name : names)
    if (!usable_name(name)) {
      why = "\"" + name + "\" is not a name of an automaton";
      return false;
    }
  return true;
}

bool bracketed(const std::string& item) {
  return item.size() >= 2 && item.front() == '[' && item.back() == ']';
}

// "R = Supcon([P1,...],[S1,...])": Supcon on components, re-run as
// supcon --components with both lists.
replay_step components_step(const record_parts& parts, const std::vector<std::string>& lists) {
  replay_step step;
  step.kind = replay_kind::command;
  step.result = parts.result;
  step.words = {"supcon", "--components"};
  std::string why;
  for (const std::string& list : lists) {
    // The outer brackets are cut off, and each list becomes one word: "[P1,P2]" gives "P1,P2",
    // while P1.TDS and P2.TDS go into `reads` one by one.
    const std::vector<std::string> names = items_of(list.substr(1, list.size() - 2));
    if (!names_usable(names, why)) return refused(why);
    std::string words;
    for (const std::string& name : names) {
      words += (words.empty() ? "" : ",") + name;
      step.reads.push_back(file_of(name, ".TDS"));
    }
    step.words.push_back(words);
  }
  if (!names_usable({parts.result}, why)) return refused(why);
  if (!tail_fits(parts.procedure, parts.tail))
    return refused("what follows the parenthesis is not as a Supcon record writes it");
  step.words.push_back(parts.result);
  step.writes = {file_of(parts.result, ".TDS")};
  return step;
}

// A record of the plain form, re-run as the row's command with its names.
replay_step plain_step(const record_parts& parts, const procedure_entry& entry) {
  const std::vector<std::string> operands = items_of(parts.body);
  // Both forms of Supcon have two items, so the brackets are what tells them apart. This must come
  // before the items are checked as plain names.
  if (parts.procedure == "Supcon" && operands.size() == 2 && bracketed(operands[0]) && bracketed(operands[1]))
    return components_step(parts, operands);
  // The table's counts include the result, which stands outside the body: a row of exactly 3 names
  // takes 2 operands. A negative most sets no upper limit.
  const int least = least_names(entry) - 1, most = most_names(entry);
  const int count = static_cast<int>(operands.size());
  const bool count_fits = count >= least && (most < 0 || count <= most - 1);
  std::string why;
  if (!count_fits)
    return refused(parts.procedure + " does not take " + std::to_string(operands.size()) + " operands");
  if (!names_usable(operands, why) || !names_usable({parts.result}, why)) return refused(why);
  if (!tail_fits(parts.procedure, parts.tail))
    return refused("what follows the parenthesis is not as a " + parts.procedure + " record writes it");
  replay_step step = command_step(parts, operands, entry.operand_extension, {});
  // command_step has filed the result under the operands' extension, but the row can give the
  // result another one. replay_log follows and compares files by this list, so it has to be
  // corrected here.
  step.writes = {file_of(parts.result, entry.result_extension)};
  // Its record does not say which states were marked (see the driver).
  step.timed_graph = parts.procedure == "Timed_Graph";
  return step;
}

// "R = Selfloop(G,[labels][,[new forcible F]])" and the ADS form with
// "[new time bounds [e,l,u],...]" after the labels; the same parts for
// Complement, whose ADS form writes "G," when no label is given.
replay_step label_step(const record_parts& parts, bool ads, bool complement) {
  std::vector<std::string> items = items_of(parts.body);
  long states = 0;
  std::string why;
  if (!counts_only(parts.tail, states)) return refused("the counts do not follow the parenthesis");
  if (items.size() < 2 || !names_usable({items[0], parts.result}, why))
    return refused(why.empty() ? "the operand and the labels are missing" : why);
  std::vector<long> labels, forcible;
  std::vector<std::vector<long>> bounds;
  std::size_t at = 1;
  // An AComplement record without labels reads "G,", so the second item is empty and is stepped
  // over. The other forms must have a bracketed list in that place.
  const bool no_labels = ads && complement && items[1].empty();
  if (!no_labels) {
    if (!list_item(items[at], "[", labels)) return refused("the label list is not as the record writes it");
    ++at;
    // After the labels an ASelfloop may lack the time bounds, and the item is then tried as the
    // forcible part; an AComplement with labels must have them. In a TDS record a time bounds item
    // goes straight to the forcible test and is refused there.
    if (ads && (!complement || !labels.empty() || at < items.size())) {
      if (at < items.size() && tuples_item(items[at], "[new time bounds ", 3, bounds)) {
        ++at;
      } else if (complement) {
        return refused("the time bounds of the auxiliary labels are missing");
      }
    }
  } else {
    ++at;
  }
  if (at < items.size()) {
    if (!list_item(items[at], "[new forcible ", forcible))
      return refused("\"" + items[at] + "\" is not a part of this record");
    ++at;
  }
  // The parts are read in one fixed order, each at most once, so an item left over is repeated,
  // out of place or unknown.
  if (at != items.size()) return refused("\"" + items[at] + "\" is not a part of this record");
  if (!all_within(labels, 0, max_user_event) || !all_within(forcible, 0, max_user_event))
    return refused("a label is out of range");
  for (const std::vector<long>& b : bounds)
    if (b[0] < 0 || b[0] > max_user_event || b[1] < 0 || b[2] > max_time_bound || b[1] > b[2])
      return refused("a time bound is out of range");
  std::vector<std::string> options;
  // An empty list gives no option at all; the labels 3 and 5 give the two words "--events" and
  // "3,5".
  if (!labels.empty()) options.insert(options.end(), {"--events", joined(labels, ",")});
  if (!forcible.empty()) options.insert(options.end(), {"--forcible", joined(forcible, ",")});
  if (!bounds.empty()) options.insert(options.end(), {"--bounds", joined_tuples(bounds)});
  return command_step(parts, {items[0]}, ads ? ".ADS" : ".TDS", options);
}

// An operand list then one list: Project, Convert, Supnorm, Mutex.
replay_step listed_step(const record_parts& parts) {
  std::vector<std::string> items = items_of(parts.body);
  long states = 0;
  std::string why;
  if (!counts_only(parts.tail, states)) return refused("the counts do not follow the parenthesis");
  const std::string& p = parts.procedure;
  // Project and Convert have one operand, the mutual exclusion and Supnorm forms two; the list is
  // the one item more.
  const std::size_t operands = (p == "Project" || p == "Convert") ? 1 : 2;
  if (items.size() != operands + 1)
    return refused(p + " takes " + std::to_string(operands) + " operands and a list");
  std::vector<std::string> names(items.begin(), items.begin() + static_cast<long>(operands));
  if (!names_usable(names, why) || !names_usable({parts.result}, why)) return refused(why);
  const std::string& list = items.back();
  std::vector<long> labels;
  std::vector<std::vector<long>> pairs;
  std::vector<std::string> options;
  if (p == "Project") {
    const bool image = list.starts_with("Image[");
    if (!list_item(list, image ? "Image[" : "Null[", labels) || !all_within(labels, 0, max_user_event))
      return refused("the list is neither Null[...] nor Image[...]");
    // An empty image list stays as "--image" with an empty word, whereas an empty null list is
    // replaced by giving neither option. Dropping both alike would make the two cases run the same
    // command.
    options = {image ? "--image" : "--null", joined(labels, ",")};
    if (!image && labels.empty()) options.clear();
  } else if (p == "Supnorm") {
    if (!list_item(list, "[", labels) || !all_within(labels, 0, max_user_event))
      return refused("the null list is not as the record writes it");
    if (!labels.empty()) options = {"--null", joined(labels, ",")};
  } else {
    // Here the shape of the pairs is checked, not the range of their numbers. [1,2] and [3,4] are
    // passed on as "1:2,3:4".
    if (!tuples_item(list, "[", 2, pairs)) return refused("the pairs are not as the record writes them");
    if (!pairs.empty()) options = {"--pairs", joined_tuples(pairs)};
  }
  const std::string extension = p == "AMutex" ? ".ADS" : ".TDS";
  return command_step(parts, names, extension, options);
}

// "true = Isomorph(B,A;identity)": the record names the second operand
// first. "false = Nonconflict(A,B)".
replay_step verdict_step(const record_parts& parts) {
  const bool isomorph = parts.procedure != "Nonconflict";
  if (parts.result != "true" && parts.result != "false") return refused("a verdict is true or false");
  if (!parts.tail.empty()) return refused("nothing follows the parenthesis of a verdict");
  std::string operands = parts.body, correspondence;
  if (isomorph) {
    const std::size_t semicolon = parts.body.find(';');
    if (semicolon != std::string::npos) {
      operands = parts.body.substr(0, semicolon);
      correspondence = parts.body.substr(semicolon + 1);
    }
    std::vector<std::vector<long>> pairs;
    // A false verdict has no semicolon at all. A true one must have "identity" or a list of pairs
    // such as "[[0,0],[1,2]]" behind it; the correspondence is checked for form and is not passed
    // to the command, whose new record must show it again.
    const bool fits = parts.result == "false"
                          ? semicolon == std::string::npos
                          : (correspondence == "identity" || tuples_item(correspondence, "[", 2, pairs));
    if (!fits) return refused("the state correspondence is not as the record writes it");
  }
  std::vector<std::string> names = items_of(operands);
  std::string why;
  if (names.size() != 2 || !names_usable(names, why))
    return refused(why.empty() ? parts.procedure + " compares two automata" : why);
  // "Isomorph(B,A;identity)" is re-run with A before B, so that the new record names them in the
  // old order. Nonconflict operands stay as they are.
  if (isomorph) std::swap(names[0], names[1]);
  replay_step step = command_step(parts, names, parts.procedure == "AIsomorph" ? ".ADS" : ".TDS", {}, false);
  // The expected exit status is 0 for true and 1 for false; judged compares it with that of the
  // run.
  step.result.clear();
  step.verdict = parts.result == "true" ? 0 : 1;
  return step;
}

// "D3 = Localize(P,S,[labels])" and, next, "D4 = Localize(P,S, [Tick])":
// one run makes both.
replay_step localize_step(const record_parts& parts, const std::string* next) {
  std::vector<std::string> items = items_of(parts.body);
  long states = 0;
  std::string why;
  if (!counts_only(parts.tail, states)) return refused("the counts do not follow the parenthesis");
  // A tick controller's record is taken together with the record before it, so one that arrives
  // here by itself has lost its partner.
  if (items.size() == 3 && items[2] == " [Tick]")
    return refused("a tick controller's record follows its event controller's, which is not before it");
  std::vector<long> labels;
  if (items.size() != 3 || !list_item(items[2], "[", labels) || !all_within(labels, 0, max_user_event))
    return refused("Localize takes two operands and a label list");
  if (!names_usable({items[0], items[1], parts.result}, why)) return refused(why);
  record_parts tick;
  // The next record belongs to the same run only if it repeats both operands exactly and has "
  // [Tick]" with its blank as third item. `next` is null for the last record of the log.
  if (next == nullptr || !split_parts(*next, tick, why) || tick.procedure != "Localize" ||
      tick.body != items[0] + "," + items[1] + ", [Tick]" || !counts_only(tick.tail, states))
    return refused("the tick controller's record does not follow it");
  if (!names_usable({tick.result}, why)) return refused(why);
  // The two results are files in one directory, so under one bare name the second would replace
  // the first.
  if (bare_name(tick.result) == bare_name(parts.result)) return refused("both controllers have one name");
  std::vector<std::string> options;
  if (!labels.empty()) options = {"--events", joined(labels, ",")};
  replay_step step = command_step(parts, {items[0], items[1]}, ".TDS", {});
  // The second result must follow the first directly, as in "P S D3 D4 --events 3,5". For that
  // reason command_step was given no options, and they are added after it.
  step.words.push_back(tick.result);
  step.words.insert(step.words.end(), options.begin(), options.end());
  step.writes.push_back(file_of(tick.result, ".TDS"));
  step.writes.push_back(file_of(tick.result, ".DAT"));
  // replay_log steps over this many records, and judged expects the run to write as many.
  step.records = 2;
  return step;
}

replay_step edit_step(const record_parts& parts, bool ads) {
  long states = 0;
  std::string why;
  if (!counts_only(parts.tail, states)) return refused("the counts do not follow the parenthesis");
  // The first comma ends the operand, and the rest keeps its own commas: "G,[mark +[1]],rch" gives
  // "G" and "[mark +[1]],rch". Without a comma the whole body is the operand.
  const std::size_t comma = parts.body.find(',');
  const std::string operand = parts.body.substr(0, comma);
  const std::string changes = comma == std::string::npos ? "" : parts.body.substr(comma + 1);
  if (!names_usable({operand, parts.result}, why)) return refused(why);
  // Has to be refused here, because parse_edit_changes takes an empty text for an edit without
  // changes and "G," would pass as "G".
  if (comma != std::string::npos && changes.empty()) return refused("an empty change list is not written");
  // The script serves as a check and is then dropped; the command receives the text of the changes
  // itself.
  edit_script script;
  if (!parse_edit_changes(changes, ads, script, why)) return refused(why);
  std::vector<std::string> options;
  if (!changes.empty()) options = {"--changes", changes};
  return command_step(parts, {operand}, ads ? ".ADS" : ".TDS", options);
}

// --- Create records -----------------------------------------------------------------

bool take_list_part(record_cursor& c, const std::string& head, std::vector<long>& values) {
  values.clear();
  // A part that is absent is no fault and leaves the list empty. Once its head has been taken, at
  // least one number and the closing bracket must follow. The comma belongs to the part, as in
  // ",[mark 0,2]".
  if (!take(c, "," + head)) return true;
  return take_numbers(c, "]", values) && !values.empty() && take(c, "]");
}

bool take_tuples_part(record_cursor& c, const std::string& head, std::size_t count,
                      std::vector<std::vector<long>>& tuples) {
  tuples.clear();
  // The same rule for a part made of tuples: absent is accepted, present but empty is not.
  if (!take(c, "," + head)) return true;
  return take_tuples(c, count, "]", tuples) && !tuples.empty() && take(c, "]");
}

// The parts of a Create (ACreate) record in their order; false at the
// first that is not as create_record writes it.
struct created_parts {
  std::vector<long> marked, forcible;
  std::vector<std::vector<long>> vocal, bounds, transitions;
  long states = 0;
};

bool take_created_parts(record_cursor& c, bool ads, created_parts& p) {
  if (!take_list_part(c, "[mark ", p.marked) || !take_tuples_part(c, "[voc ", 2, p.vocal)) return false;
  // The two kinds list their parts in different orders: ACreate has bounds, forcible labels, then
  // transitions, while Create has transitions before the forcible labels and no bounds.
  if (ads) {
    if (!take_tuples_part(c, "[time bounds ", 3, p.bounds) || !take_list_part(c, "[forcible ", p.forcible) ||
        !take_tuples_part(c, "[tran ", 3, p.transitions))
      return false;
  } else if (!take_tuples_part(c, "[tran ", 3, p.transitions) ||
             !take_list_part(c, "[forcible ", p.forcible)) {
    return false;
  }
  long transitions = 0;
  // The printed transition count must equal the number listed, so a record that lists three
  // transitions but ends in "(4,5)" is refused.
  return take(c, ")  (") && take_number(c, p.states) && take(c, ",") && take_number(c, transitions) &&
         take(c, ")") && at_end(c) && transitions == static_cast<long>(p.transitions.size());
}

// Why the parts cannot be an automaton create_record wrote, or "".
std::string created_fault(const created_parts& p, bool ads) {
  const long n = p.states;
  // Comes first because the range tests below use the count and build_states sizes its array by
  // it. With a count of 0 the range 0 to -1 is empty, so a record that still lists a state is
  // refused.
  if (n < 0 || n > most_file_states) return "its state count is out of range";
  if (!strictly_rising(p.marked) || !all_within(p.marked, 0, n - 1))
    return "its marker states are not states of it, rising";
  std::vector<long> vocal_states;
  for (const std::vector<long>& v : p.vocal) {
    vocal_states.push_back(v[0]);
    if (v[1] < 1 || v[1] > 8191) return "a vocal output is out of range";
  }
  if (!strictly_rising(vocal_states) || !all_within(vocal_states, 0, n - 1))
    return "its vocal states are not states of it, rising";
  // Rises by source, then label, then target: [0,1,2],[0,1,3] passes and a repeated transition
  // does not. build_states appends in this order, so the transitions of a state come out sorted by
  // label.
  if (!strictly_rising(p.transitions)) return "its transitions are not in state and label order";
  for (const std::vector<long>& t : p.transitions)
    if (t[0] < 0 || t[0] >= n || t[2] < 0 || t[2] >= n || t[1] < 0 || t[1] > max_user_event)
      return "a transition is out of range";
  if (!strictly_rising(p.forcible) || !all_within(p.forcible, 0, max_user_event))
    return "its forcible labels are not labels, rising";
  if (ads) {
    std::vector<long> labels;
    for (const std::vector<long>& b : p.bounds) {
      labels.push_back(b[0]);
      if (b[1] < 0 || b[2] > max_time_bound || b[1] > b[2]) return "a time bound is out of range";
    }
    // This order is also what binary_search below needs, so the test must stay ahead of it.
    if (!strictly_rising(labels) || !all_within(labels, 0, max_user_event))
      return "its time bounds are not in label order";
    // In an ADS the forcible labels are set as flags on the entries of the bounds table, so a
    // label without an entry there would have nowhere to be recorded.
    for (long f : p.forcible)
      if (!std::binary_search(labels.begin(), labels.end(), f)) return "a forcible label has no time bound";
  }
  return "";
}

// Fills the states; the count is bounded above, so the allocation is the
// file's own size at most.
void build_states(const created_parts& p, state_array& states) {
  resize_states(states, static_cast<int32_t>(p.states));
  // The states are indexed without a check, here and below, so the parts must have passed
  // created_fault first.
  for (long s : p.marked) states[static_cast<std::size_t>(s)].status |= marked_flag;
  for (const std::vector<long>& v : p.vocal)
    set_vocal_field(states[static_cast<std::size_t>(v[0])], static_cast<unsigned>(v[1]));
  // The record writes source, label, target: [0,11,1] goes into state 0 as target 1 with label 11.
  for (const std::vector<long>& t : p.transitions)
    states[static_cast<std::size_t>(t[0])].trans.push_back(
        des_tran{static_cast<int32_t>(t[2]), static_cast<uint16_t>(t[1])});
}

replay_step create_step(const std::string& text, const record_parts& parts, bool ads) {
  const std::string& name = parts.result;
  std::string why;
  if (!names_usable({name}, why)) return refused(why);
  // Reads the full text again instead of the split body, because the counts behind the parenthesis
  // are needed too. The name must be repeated as the first item: "R = Create(R,[mark 0],[tran
  // [0,1,0]])  (1,1)".
  record_cursor c{text};
  created_parts p;
  if (!take(c, name + " = " + parts.procedure + "(" + name) || !take_created_parts(c, ads, p))
    return refused("it is not as a " + parts.procedure + " record writes an automaton");
  const std::string fault = created_fault(p, ads);
  if (!fault.empty()) return refused(fault);
  replay_step step;
  step.result = name;
  step.writes = {file_of(name, ads ? ".ADS" : ".TDS")};
  if (ads) {
    step.kind = replay_kind::create_ads;
    build_states(p, step.created_ads.states);
    // The bounds go in before set_forcible_flags, which works on the entries of this table.
    for (const std::vector<long>& b : p.bounds)
      step.created_ads.bounds.push_back(time_bound{static_cast<uint16_t>(b[0]), static_cast<uint16_t>(b[1]),
                                                   static_cast<uint16_t>(b[2]), 0});
    std::vector<uint16_t> forcible(p.forcible.begin(), p.forcible.end());
    set_forcible_flags(step.created_ads.bounds, forcible, 1);
  } else {
    step.kind = replay_kind::create_tds;
    build_states(p, step.created_tds.states);
    step.created_tds.forcible.assign(p.forcible.begin(), p.forcible.end());
  }
  return step;
}

}  // namespace

// "R = Import(FILE)  (n,m)": the file's name (which may hold commas and
// parentheses) and the result; false for any other record.
bool import_parts(const std::string& text, std::string& result, std::string& file) {
  const std::size_t equals = text.find(" = Import(");
  // The last ")  (" is searched for because the file's name may hold the same characters, and 10
  // is the length of " = Import(". For "R = Import(a(1).x)  (3,4)" the file is "a(1).x".
  const std::size_t counts = text.rfind(")  (");
  if (equals == std::string::npos || equals == 0 || counts == std::string::npos || counts < equals + 10)
    return false;
  long states = 0;
  if (!counts_only(text.substr(counts + 1), states)) return false;
  result = text.substr(0, equals);
  file = text.substr(equals + 10, counts - equals - 10);
  return !file.empty();
}

replay_step import_step(const std::vector<log_record>& records, std::size_t first, const std::string& log_dir) {
  std::string result, file, why;
  // replay_log comes here after import_parts has accepted this record, so its answer is not tested
  // again.
  import_parts(records[first].text, result, file);
  if (file.find('/') != std::string::npos) return refused("an imported file's name holds no directory");
  // One import files every automaton of its file, a record each, in a row.
  std::vector<std::string> results = {result};
  for (std::size_t r = first + 1; r < records.size(); ++r) {
    std::string more, same;
    // Stops at the first record that is no import or names another file; the results keep the
    // order of the log.
    if (!import_parts(records[r].text, more, same) || same != file) break;
    results.push_back(more);
  }
  if (!names_usable(results, why)) return refused(why);
  const std::string path = log_dir + "/" + file;
  // Tested while the log is parsed, before a step runs, so that a file that is not there becomes
  // the record's reason. The file is not put into `reads`, since it lies beside the log and no
  // earlier step makes it.
  if (::access(path.c_str(), R_OK) != 0)
    return refused("the imported file " + file + " is not beside the log");
  replay_step step;
  step.kind = replay_kind::command;
  step.result = result;
  step.words = {"import", path};
  // A file of one automaton may have been imported under a name of its own.
  if (results.size() == 1) step.words.push_back(result);
  for (const std::string& name : results) step.writes.push_back(file_of(name, ".TDS"));
  // The whole row of records is one step, run once and judged together.
  step.records = results.size();
  return step;
}

replay_step parse_record(const std::string& text, const std::string* next) {
  record_parts parts;
  std::string why;
  if (!split_parts(text, parts, why)) return refused(why);
  const std::string& p = parts.procedure;
  // Create, Import and Vocalize are answered before the table is asked. The null test after them
  // has to precede the uses of the row, both below and in command_step.
  if (p == "Create" || p == "ACreate") return create_step(text, parts, p == "ACreate");
  if (p == "Import") return refused("an Import record is re-run from the file beside the log");
  if (p == "Vocalize")
    return refused("a Vocalize record names the vocalized transitions but not their outputs");
  if (command_of_record(p) == nullptr) return refused("no procedure writes a record \"" + p + "\"");
  // A row with an operand extension is of the plain form. The procedures after it have records of
  // their own shape and are told apart by name, with a leading A for the ADS variant.
  if (command_of_record(p)->operand_extension != nullptr) return plain_step(parts, *command_of_record(p));
  if (p == "Selfloop" || p == "ASelfloop" || p == "Complement" || p == "AComplement")
    return label_step(parts, p[0] == 'A', p.ends_with("Complement"));
  if (p == "Project" || p == "Convert" || p == "Supnorm" || p == "Mutex" || p == "AMutex")
    return listed_step(parts);
  if (p == "Isomorph" || p == "AIsomorph" || p == "Nonconflict") return verdict_step(parts);
  if (p == "Localize") return localize_step(parts, next);
  if (p == "Edit" || p == "AEdit") return edit_step(parts, p == "AEdit");
  return refused("replay does not read \"" + p + "\" records");
}

// --- The replay -------------------------------------------------------------------

namespace {

bool read_whole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

bool is_directory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Compares device and inode, so two spellings of one path, or a link to it, count as the same
// directory. If either path cannot be looked up the answer is false.
bool same_directory(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

std::string directory_of(const std::string& path) {
  // "runs/log.txt" gives "runs", "log.txt" gives ".", and "/log.txt" gives "/", which would
  // otherwise come out empty.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

long file_size(const std::string& path) {
  struct stat info;
  // A file that does not exist counts as empty, so the first run that creates the log is read from
  // its beginning.
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

// The records the run appended to the log of the user directory: only they
// are read, so a long replay does not read its growing log again each time.
std::vector<log_record> records_since(long size_before) {
  std::ifstream in(makeit_path(), std::ios::binary);
  // The position must be the size taken just before the run. If the log cannot be opened or
  // positioned the list is empty, and judged then reports that no record was written.
  if (!in.seekg(size_before)) return {};
  const std::string appended{std::istreambuf_iterator<char>(in), {}};
  return split_log(appended);
}

// Creates, and the look into an operand, run in the frame on the console of
// the commands.
void in_frame(const std::function<void()>& course) {
  start_command_console();
  try {
    run_procedure(course);
  } catch (const console_end_of_input&) {
    // Input that ends in the middle counts as a cancelled run, which run_create turns into a
    // refusal. stop_console is reached on this path as well.
    current_run().cancelled = 1;
  }
  stop_console();
}

int run_create(const replay_step& step) {
  in_frame([&] {
    if (step.kind == replay_kind::create_tds)
      run_create_tds(create_tds_request{slot_for(step.result, ".TDS"), step.created_tds});
    else
      run_create_ads(create_ads_request{slot_for(step.result, ".ADS"), step.created_ads});
  });
  // Both signs are needed: a run can be cancelled, or it can end with an outcome other than done.
  return current_run().cancelled || last_outcome() != run_outcome::done ? status_refused : status_done;
}

bool same_marking(const tds& a, const tds& b) {
  // Matches states by their number and compares only the count and the marker flags, not the
  // transitions.
  if (a.states.size() != b.states.size()) return false;
  for (std::size_t s = 0; s < a.states.size(); ++s)
    if (is_marked(a.states[s]) != is_marked(b.states[s])) return false;
  return true;
}

// A Timed_Graph record does not say whether only the default timers were
// marked. When both answers give the same graph either will do; otherwise,
// with --check, the answer is the one that gives the file beside the log (if
// this record made that file last); else it cannot be told. Gives the words
// to add, or false with `why`.
bool marking_answer(const replay_step& step, bool check, bool made_last, const std::string& beside,
                    std::vector<std::string>& options, std::string& why) {
  const bool check_against_log = check && made_last;
  // `told` starts true, so the early returns below leave the matter to the command without adding
  // a word: the operand cannot be read, a graph is too large, or both answers mark the same
  // states. It turns false only when the answers differ and the file does not decide.
  bool told = true, mark_all = false;
  in_frame([&] {
    ads atg;
    int32_t code = 0;
    // An unreadable operand is left to the command, which says why.
    if (read_ads(atg, code, slot_base(slot_for(step.words[1], ".ADS"))) != 1) return;
    tds only_default, every;
    if (timed_graph_within(atg, true, most_file_states, only_default) == core_status::too_large ||
        timed_graph_within(atg, false, most_file_states, every) == core_status::too_large ||
        same_marking(only_default, every))
      return;
    tds made;
    if (check_against_log && read_tds(made, code, beside) == 1) {
      // If the file has the marking of the full answer the option is needed; if it has that of the
      // default timers the command runs as it stands. A file that matches neither leaves the
      // question open.
      if (same_marking(made, every)) {
        mark_all = true;
        return;
      }
      if (same_marking(made, only_default)) return;
    }
    told = false;
  });
  if (!told) {
    why = "the record does not say whether only the default timers were marked, and here the answers differ";
    if (!check) why += " (with --check the file beside the log tells)";
    else if (!made_last) why += " (a later record makes its file again)";
    return false;
  }
  // replay_log passes the step's own words as `options`, so this extends the command it is about
  // to run.
  if (mark_all) options.push_back("--mark-all");
  return true;
}

// What a report line shows of a record: long ones (a Create of many
// transitions) cut short.
std::string subject(const std::string& text) {
  constexpr std::size_t most = 72;
  // Shows the first line alone, and of a longer one 69 characters and three dots, 72 in all.
  std::string first = text.substr(0, text.find('\n'));
  if (first.size() <= most) return first;
  return first.substr(0, most - 3) + "...";
}

void report(const command_settings& settings, std::size_t number, const log_record& record,
            const std::string& outcome, const std::string& why) {
  if (settings.json) {
    // The JSON form carries the whole record and gives null where there is no reason, while the
    // plain form shows the shortened subject.
    std::printf("{\"record\":%zu,\"line\":%d,\"text\":%s,\"outcome\":%s,\"why\":%s}\n", number, record.line,
                json_string(record.text).c_str(), json_string(outcome).c_str(),
                why.empty() ? "null" : json_string(why).c_str());
  } else {
    std::printf("record %zu: %s: %s%s%s\n", number, subject(record.text).c_str(), outcome.c_str(),
                why.empty() ? "" : ": ", why.c_str());
  }
  // Written out at once, so that the report keeps pace with a long replay even when it goes to a
  // pipe or a file.
  std::fflush(stdout);
}

struct step_outcome {
  // The order must match the table of names in replay_log, which is indexed by this kind. A fresh
  // outcome counts as reproduced until a check says otherwise.
  enum { reproduced, differs, not_replayable } kind = reproduced;
  std::string why;
};

step_outcome not_replayable(const std::string& why) { return {step_outcome::not_replayable, why}; }
step_outcome differing(const std::string& why) { return {step_outcome::differs, why}; }

// Runs with standard error caught: the report is one line per record, and
// what a failed run says becomes that line's reason.
int run_caught(const std::function<int()>& run, std::string& said) {
  // Text still in the buffer belongs to the old target, so it is written before the descriptor is
  // switched.
  std::fflush(stderr);
  std::FILE* caught = std::tmpfile();
  const int saved = caught ? ::dup(STDERR_FILENO) : -1;
  if (saved < 0 || ::dup2(::fileno(caught), STDERR_FILENO) < 0) {
    // If standard error cannot be caught, the run still takes place with its messages shown
    // directly, and `said` stays empty.
    if (saved >= 0) ::close(saved);
    if (caught) std::fclose(caught);
    return run();
  }
  int status = status_refused;
  try {
    status = run();
  } catch (...) {
    // The old standard error is put back before the exception goes on, or later messages would end
    // up in a file that is closed here.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::fclose(caught);
    throw;
  }
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  // The shared position stands at the end after the run's writing, so it has to go back to the
  // start before reading.
  std::rewind(caught);
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, caught)) > 0;) said.append(buffer, got);
  std::fclose(caught);
  return status;
}

// The lines a failed run said, on one line.
std::string said_briefly(const std::string& said) {
  constexpr std::size_t most = 160;
  std::string brief;
  for (const std::string& line : lines_of(said)) {
    if (line.empty()) continue;
    if (!brief.empty()) brief += "; ";
    // Drops the 6 characters of "vork: ", so that "vork: A" and "vork: B" on two lines become "A;
    // B".
    brief += line.starts_with("vork: ") ? line.substr(6) : line;
  }
  // Keeps 157 characters and adds three dots, 160 in all.
  if (brief.size() > most) brief = brief.substr(0, most - 3) + "...";
  return brief;
}

// Compares what the run left with what the log holds.
step_outcome judged(const replay_step& step, int status, const std::string& said,
                    const std::vector<log_record>& originals, const std::vector<log_record>& remade,
                    bool check, const std::string& log_dir, const std::vector<bool>& compare) {
  // The order of the tests decides the report. A failed run comes first, since its records and
  // files say nothing about the log; then a changed verdict, then the number and the text of the
  // records, and last, with --check, the files.
  if (status >= status_usage) {
    const std::string brief = said_briefly(said);
    return not_replayable("its run failed with status " + std::to_string(status) +
                          (brief.empty() ? "" : " (" + brief + ")"));
  }
  if (step.verdict >= 0 && status != step.verdict)
    return differing(std::string("the verdict is now ") + (status == 0 ? "true" : "false"));
  // Must precede the loop below, which uses one index for both lists.
  if (remade.size() != originals.size()) return not_replayable("its run wrote no record");
  for (std::size_t i = 0; i < remade.size(); ++i)
    if (remade[i].text != originals[i].text)
      return differing("the record is now \"" + subject(remade[i].text) + "\"");
  if (!check) return {};
  for (std::size_t i = 0; i < step.writes.size(); ++i) {
    // `compare` runs parallel to step.writes. A file that a later record makes again is passed
    // over, because the one beside the log is the later state.
    if (!compare[i]) continue;
    std::string made, beside;
    if (!read_whole(user_dir + step.writes[i], made)) return differing(step.writes[i] + " was not made");
    if (!read_whole(log_dir + "/" + step.writes[i], beside))
      return differing("no " + step.writes[i] + " beside the log");
    // The files are compared byte for byte.
    if (made != beside) return differing(step.writes[i] + " is not the one beside the log");
  }
  return {};
}

// The previous user directory comes back whatever the replay does.
struct user_directory_kept {
  // Both globals are copied when the object is made, so it has to stand before set_user_directory;
  // the destructor then restores them on every return and when an exception passes through.
  std::string path = user_dir_path, dir = user_dir;
  ~user_directory_kept() {
    user_dir_path = path;
    user_dir = dir;
  }
};

}  // namespace

// Works in two passes. The first turns the records into steps and notes which step makes a file
// last; the second runs the steps in order in into_dir, judges each against the log and reports
// it. Nothing is run before the whole log has been parsed, because the comparison of a file
// depends on the records after it.
int replay_log(const std::string& log_path, const std::string& into_dir, bool check,
               const command_settings& settings) {
  std::string log;
  if (!read_whole(log_path, log) || is_directory(log_path)) {
    std::fprintf(stderr, "vork replay: %s cannot be read.\n", log_path.c_str());
    return status_refused;
  }
  // mkdir makes the last directory of the path only, so its parent must exist.
  if (!is_directory(into_dir) && ::mkdir(into_dir.c_str(), 0777) != 0) {
    std::fprintf(stderr, "vork replay: %s is not a directory and cannot be made.\n", into_dir.c_str());
    return status_refused;
  }
  const std::string log_dir = directory_of(log_path);
  // Asked after the directory has been made, since the comparison needs both to exist.
  if (same_directory(log_dir, into_dir)) {
    std::fprintf(stderr, "vork replay: %s holds the log itself; its files would be replaced.\n",
                 into_dir.c_str());
    return status_refused;
  }
  const std::vector<log_record> records = split_log(log);
  std::vector<replay_step> steps;
  std::vector<std::size_t> first_record;  // of each step
  auto next_of = [&](std::size_t r) { return r + 1 < records.size() ? &records[r + 1].text : nullptr; };
  // The advance uses the step just added, so a Localize pair or a row of imports is passed as one.
  // first_record keeps where each step began, because steps and records no longer share an index.
  for (std::size_t r = 0; r < records.size(); r += steps.back().records) {
    first_record.push_back(r);
    std::string imported, file;
    // Imports are tried first: a file name with commas or parentheses would be cut in the wrong
    // place by split_parts.
    steps.push_back(import_parts(records[r].text, imported, file) ? import_step(records, r, log_dir)
                                                                   : parse_record(records[r].text, next_of(r)));
    // Created automata are built again when their turn comes: a log of
    // many large ones never holds them all at once.
    steps.back().created_tds = {};
    steps.back().created_ads = {};
  }
  // A file made again later is compared there only. A record that cannot
  // be read may still have made its result's file under any extension.
  std::map<std::string, std::size_t> last_maker;
  for (std::size_t s = 0; s < steps.size(); ++s) {
    // Later steps overwrite the entry: if the steps 1 and 4 both make SUP.TDS, 4 remains and the
    // file is not compared after step 1.
    for (const std::string& file : steps[s].writes) last_maker[file] = s;
    const std::string& text = records[first_record[s]].text;
    const std::size_t equals = text.find(" = ");
    if (steps[s].kind == replay_kind::refused && equals != std::string::npos)
      for (const char* extension : {".TDS", ".ADS", ".DAT"})
        last_maker[file_of(text.substr(0, equals), extension)] = s;
  }

  user_directory_kept kept;
  set_user_directory(into_dir);
  command_settings inner = settings;
  // The output of the inner commands would mix with the report, so it is silenced. no_clobber is
  // switched off because a log may make the same file more than once.
  inner.quiet = true;
  inner.json = false;
  inner.no_clobber = false;
  // Names the files that steps of this replay have made. Operands are looked up here and not on
  // disk, so a file left in the directory by something else does not stand in for a missing one.
  std::set<std::string> made;
  bool some_differ = false, some_failed = false;
  for (std::size_t s = 0; s < steps.size(); ++s) {
    replay_step& step = steps[s];
    const std::vector<log_record> originals(
        records.begin() + static_cast<long>(first_record[s]),
        records.begin() + static_cast<long>(first_record[s] + step.records));
    step_outcome outcome;
    if (step.kind == replay_kind::refused) outcome = not_replayable(step.why);
    // The first missing operand gives the reason, and the changed outcome keeps the later ones
    // from replacing it. A record that could not be replayed thus also stops those that build on
    // its result.
    for (const std::string& file : step.reads)
      if (outcome.kind == step_outcome::reproduced && !made.count(file))
        outcome = not_replayable(file + " was never made by an earlier record");
    std::vector<bool> compare;
    for (const std::string& file : step.writes) compare.push_back(last_maker[file] == s);
    std::string why;
    // compare[0] exists because plain_step, which sets timed_graph, gives the step exactly one
    // file.
    if (outcome.kind == step_outcome::reproduced && step.timed_graph &&
        !marking_answer(step, check, compare[0], log_dir + "/" + bare_name(step.result), step.words, why))
      outcome = not_replayable(why);
    if (outcome.kind == step_outcome::reproduced) {
      // Builds the created automaton again from its record, as the first pass has dropped it.
      // Refused steps do not get this far, so what is not a command is a Create or ACreate, and
      // these do not need the next record.
      if (step.kind != replay_kind::command) step = parse_record(originals[0].text, nullptr);
      // Taken right before the run, so that what lies behind this size is what the run appended.
      const long size_before = file_size(makeit_path());
      std::string said;
      const int status = run_caught(
          [&] {
            return step.kind == replay_kind::command ? run_command_words(step.words, inner)
                                                     : run_create(step);
          },
          said);
      outcome = judged(step, status, said, originals, records_since(size_before), check, log_dir, compare);
      // Also done when the result differs from the log: the file is there, and later records run
      // on it and are judged for themselves.
      if (status < status_usage) made.insert(step.writes.begin(), step.writes.end());
    }
    // Frees the automaton before the next step, so that at most one created automaton is held at a
    // time.
    step.created_tds = {};
    step.created_ads = {};
    static const char* const names[] = {"reproduced", "differs", "not replayable"};
    // Each record of the step gets its own line with the common outcome. Numbers count from 1: a
    // step that begins at index 4 with two records reports 5 and 6.
    for (std::size_t r = 0; r < originals.size(); ++r)
      report(settings, first_record[s] + r + 1, originals[r], names[outcome.kind], outcome.why);
    some_differ |= outcome.kind == step_outcome::differs;
    some_failed |= outcome.kind == step_outcome::not_replayable;
    // SIGINT or SIGTERM ends the replay with the run it stopped.
    if (stop_requested()) return status_stopped;
  }
  // A record that could not be replayed outweighs one that differs, so the status for a difference
  // means that the rest of the log did run.
  if (some_failed) return status_refused;
  return some_differ ? status_false : status_done;
}
