// File names: the user directory, name prompts and the directory listing.
//
// Every path a procedure uses is user_dir + bare name + upper-case extension.
// A typed name that could leave the user directory ("/" anywhere, or a name
// that with its extension is "." or "..") never reaches the file system: it
// counts as a missing operand or asks again for a result.
#include "shell/names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/console.h"
#include "store/atomic_file.h"
#include "shell/pager.h"

std::string user_dir_path;
std::string user_dir;

// The listing: three entries to a line from row 3; row 22 ends a page.
constexpr int listing_first_row = 3;
constexpr int listing_last_row = 22;
constexpr int entries_per_line = 3;
constexpr int empty_note_row = 7;

static std::string upper_case(std::string text) {
  for (char& c : text) c = static_cast<char>(upper_key(c));
  return text;
}

std::string bare_name(const std::string& name) {
  std::size_t skip = 0;
  while (skip < 2 && skip < name.size() && name[skip] == ' ') ++skip;
  return name.substr(skip);
}

std::string file_path(const std::string& name, const std::string& extension) {
  return user_dir + bare_name(name) + upper_case(extension);
}

static bool safe_name(const std::string& name, const std::string& extension) {
  std::string leaf = bare_name(name) + upper_case(extension);
  return name.find('/') == std::string::npos && extension.find('/') == std::string::npos &&
         leaf != "." && leaf != "..";
}

static bool file_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

static bool entry_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The overwrite question; gives the key read (echoed unless Enter).
static int ask_overwrite(const std::string& name) {
  new_line();
  put_format("Filename %s already exists.  OK to overwrite?  (*y/n)  ", name.c_str());
  int key = read_answer_key();
  new_line();
  return key;
}

static bool overwrite_yes(int key) { return key == key_enter || key == 'Y' || key == 'y'; }

int overwrite_answer(const std::string& name, const std::string& extension) {
  if (!entry_exists(file_path(name, extension))) return 1;
  const int key = ask_overwrite(bare_name(name) + extension);
  if (key == key_esc) return -1;
  return overwrite_yes(key) ? 1 : 0;
}

// Prompt text, hint and a 20-character field; gives the editor's key. A
// prompt of two lines ("\n" between them) is always asked whole.
static int prompt_name(const std::string& prompt, std::string& typed) {
  const int extra_lines = static_cast<int>(std::count(prompt.begin(), prompt.end(), '\n'));
  if (cursor_row() + extra_lines >= 23) {
    clear_screen();
    new_line();
  }
  std::size_t start = 0;
  for (std::size_t end; (end = prompt.find('\n', start)) != std::string::npos; start = end + 1) {
    put_text(prompt.substr(start, end - start));
    new_line();
  }
  put_text(prompt.substr(start));
  esc_hint();
  int key = edit_line(typed, name_length);
  new_line();
  return key;
}

int ask_file_name(std::string& path, const std::string& extension, const std::string& prompt,
                  std::string& name, name_mode mode) {
  name.clear();
  for (;;) {
    std::string typed;
    if (prompt_name(prompt, typed) == key_esc) return 1;
    std::string candidate = file_path(typed, extension);
    bool safe = safe_name(typed, extension);
    if (mode == name_mode::existing) {
      if (!safe || !file_exists(candidate)) {
        new_line();
        put_format("Filename %s not in directory!", typed.c_str());
        new_line();
        new_line();
        continue;
      }
    } else if (!safe) {
      new_line();
      put_format("Filename %s cannot be used: it leaves the user directory!", typed.c_str());
      new_line();
      new_line();
      continue;
    } else if (entry_exists(candidate)) {
      int key = ask_overwrite(typed);
      if (key == key_esc) {
        new_line();
        return 1;
      }
      if (!overwrite_yes(key)) continue;
    }
    name = typed;
    path = candidate;
    return 0;
  }
}

int ask_kept_name(name_slot& slot, const std::string& extension, const std::string& prompt) {
  for (;;) {
    std::string candidate = file_path(slot.name, extension);
    bool safe = safe_name(slot.name, extension);
    if (safe && !entry_exists(candidate)) {
      slot.path = candidate;
      return 0;
    }
    if (safe) {
      int key = ask_overwrite(slot.name);
      if (key == key_esc) {
        new_line();
        return 1;
      }
      if (overwrite_yes(key)) {
        slot.path = candidate;
        return 0;
      }
    }
    // Asked in place, without a fresh screen; what follows starts on the
    // next line, as after every prompt.
    put_text(prompt);
    esc_hint();
    std::string typed;
    if (edit_line(typed, name_length) == key_esc) return 1;
    new_line();
    slot.name = typed;
  }
}

int list_directory(const std::string& directory, std::vector<dir_entry>& entries) {
  entries.clear();
  const std::string where = directory.empty() ? "." : directory;
  DIR* dir = opendir(where.c_str());
  if (dir == nullptr) return -1;
  while (dirent* item = readdir(dir)) {
    std::string name = item->d_name;
    // Files being written (or left by a killed writer) are no user's files.
    if (name == "." || name == ".." || is_temporary_name(name)) continue;
    bool is_directory = item->d_type == DT_DIR;
    if (item->d_type == DT_UNKNOWN || item->d_type == DT_LNK) {
      struct stat info;
      std::string full = where + "/" + name;
      is_directory = stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    entries.push_back({name, is_directory});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const dir_entry& a, const dir_entry& b) { return a.name < b.name; });
  return static_cast<int>(entries.size());
}

static void listing_header(const std::string& shown_path) {
  clear_screen();
  put_format("FILES IN: %s", shown_path.c_str());
  set_cursor(1, listing_first_row + 1);
}

void show_directory() {
  std::vector<dir_entry> entries;
  const int count = list_directory(user_dir_path, entries);
  // The path keeps the letter case it has on disk.
  const std::string& shown_path = user_dir_path;
  listing_header(shown_path);
  if (count == 0) {
    set_cursor(1, empty_note_row + 1);
    put_format("NO FILES IN %s", shown_path.c_str());
    return_prompt();
    return;
  }
  // A page that fills up has a further page even when its last entry is the
  // last of all: the listing then ends on an empty page.
  page_through(
      [&](std::size_t first) {
        listing_header(shown_path);
        std::size_t next = first;
        int on_line = 0;
        while (next < entries.size()) {
          const dir_entry& entry = entries[next++];
          std::string shown = entry.is_directory ? "[" + entry.name + "]" : entry.name;
          put_format("%-22s    ", shown.c_str());
          if (++on_line == entries_per_line) {
            new_line();
            on_line = 0;
          }
          if (cursor_row() >= listing_last_row) return page_end{next, true};
        }
        return page_end{next, false};
      },
      "D=PgDn  U=PgUp  Esc (Exit Directory)  ");
}
