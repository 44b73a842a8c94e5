// A command's words turned into the slots and lists of a request.
#include "shell/command_args.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "shell/frame.h"

// Declared noreturn: callers use it as a guard and go on as if the word were good, with no branch
// of their own for the failure.
void bad_word(const std::string& word, const std::string& why) {
  throw command_error{status_usage, "'" + word + "': " + why};
}

// The test for an empty word comes first because front() and back() need at least one character.
// Blanks inside a name pass, since 32 lies in the accepted range.
std::string checked_name(const std::string& word) {
  if (word.empty()) bad_word(word, "a name cannot be empty");
  if (word.size() > name_length) bad_word(word, "a name has at most 20 characters");
  if (word.find('/') != std::string::npos) bad_word(word, "a name cannot hold '/'");
  if (word.front() == ' ' || word.back() == ' ') bad_word(word, "a name cannot begin or end with a blank");
  std::string name = word;
  for (char& c : name) {
    // Where char is signed, a byte above 127 would be negative; as an unsigned value it fails the
    // test against 126 as intended.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 126) bad_word(word, "a name holds printable characters only");
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (name == "." || name == "..") bad_word(word, "a name cannot be '.' or '..'");
  return name;
}

// The characters are checked before the conversion because strtol by itself would take leading
// blanks, a plus sign and trailing text. So "+5", "5x" and a lone "-" are refused, while "-5" goes
// on to the range test.
long checked_number(const std::string& word, long lowest, long highest, const std::string& what) {
  if (word.empty()) bad_word(word, what + " expected");
  for (std::size_t i = 0; i < word.size(); ++i) {
    const bool sign = i == 0 && word[i] == '-' && word.size() > 1;
    if (!sign && (word[i] < '0' || word[i] > '9')) bad_word(word, what + " expected");
  }
  // strtol reports overflow through errno but does not clear it on success, so an old value would
  // make a good number look bad.
  errno = 0;
  const long value = std::strtol(word.c_str(), nullptr, 10);
  if (errno != 0 || value < lowest || value > highest)
    bad_word(word, what + " from " + std::to_string(lowest) + " to " + std::to_string(highest) + " expected");
  return value;
}

// Empty items are kept: "a,,b" gives "a", "" and "b", and "a," ends with an empty item. The number
// lists below thereby refuse a stray separator, as checked_number takes no empty word.
std::vector<std::string> split_list(const std::string& text, char separator) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    items.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return items;
    start = end + 1;
  }
}

namespace {

// Follows symbolic links and accepts whatever exists and is not a directory; a link whose target
// is gone counts as absent.
bool regular_file_there(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Does not follow a symbolic link, so a dangling link or a directory also counts as a taken name.
bool entry_there(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

// names.at throws std::out_of_range when the command gave fewer names, so the number of names has
// to be checked before this call. The path is built from the upper-cased name.
name_slot command_args::operand(std::size_t i, const char* extension) const {
  name_slot slot = slot_for(checked_name(names.at(i)), extension);
  if (!regular_file_there(slot.path))
    throw command_error{status_refused,
                        slot.name + extension + " is not in the user directory " + user_dir_path};
  return slot;
}

// Without no_clobber an existing file is no obstacle here.
name_slot command_args::result(std::size_t i, const char* extension) const {
  name_slot slot = slot_for(checked_name(names.at(i)), extension);
  if (no_clobber && entry_there(slot.path))
    throw command_error{status_refused, slot.name + extension + " exists and --no-clobber is given"};
  return slot;
}

bool command_args::flag(const char* option) const { return value(option) != nullptr; }

// The pointer leads into `options` and holds only while that vector is unchanged. When an option
// is repeated, the first one counts.
const std::string* command_args::value(const char* option) const {
  for (const auto& [name, text] : options)
    if (name == option) return &text;
  return nullptr;
}

// The range check runs before the cast to uint16_t, so a large number is refused and not cut down
// to some other label.
event_list command_args::labels(const char* option) const {
  event_list list;
  const std::string* text = value(option);
  if (text == nullptr) return list;
  for (const std::string& item : split_list(*text, ','))
    insert_event(list, static_cast<uint16_t>(checked_number(item, 0, max_user_event, "an event label")));
  return list;
}

pair_list command_args::pairs(const char* option, long highest_first, long highest_second) const {
  pair_list list;
  const std::string* text = value(option);
  if (text == nullptr) return list;
  for (const std::string& item : split_list(*text, ',')) {
    const std::vector<std::string> parts = split_list(item, ':');
    // "3:5" splits into two parts and passes; "3" gives one part and "3:5:1" three, and both are
    // refused.
    if (parts.size() != 2) bad_word(item, "a pair a:b expected");
    insert_pair(list, static_cast<int32_t>(checked_number(parts[0], 0, highest_first, "a number")),
                static_cast<int32_t>(checked_number(parts[1], 0, highest_second, "a number")));
  }
  return list;
}

time_bound_list command_args::bounds(const char* option) const {
  time_bound_list list;
  const std::string* text = value(option);
  if (text == nullptr) return list;
  for (const std::string& item : split_list(*text, ',')) {
    const std::vector<std::string> parts = split_list(item, ':');
    if (parts.size() != 3) bad_word(item, "a bound event:lower:upper expected");
    const long event = checked_number(parts[0], 0, max_user_event, "an event label");
    const long lower = checked_number(parts[1], 0, max_time_bound, "a lower bound");
    // The lower bound just read is the least value allowed here, so "11:5:2" is refused because 2
    // is below 5.
    const long upper = checked_number(parts[2], lower, max_time_bound, "an upper bound");
    // A false return means that the event has a bound already: "11:2:5,11:3:4" stops at its second
    // item, so neither bound silently wins.
    if (!insert_time_bound(list, time_bound{static_cast<uint16_t>(event), static_cast<uint16_t>(lower),
                                            static_cast<uint16_t>(upper), 0}))
      bad_word(item, "event " + parts[0] + " has two bounds");
  }
  return list;
}
