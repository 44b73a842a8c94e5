// Splash screen, main menu, the TTG and ATG procedure menus and their dialogs.
//
// Each procedure menu is a table of codes. A code is one key, or two keys
// when its first key opens a group; a key opens a group exactly when some
// code of the table has two keys and starts with it. The tables are the one
// place where procedures are wired to the menus.
#include "shell/menus.h"

#include <cstring>
#include <fstream>
#include <new>
#include <span>
#include <vector>

#include "shell/config.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/pager.h"
#include "shell/procedures.h"
#include "shell/startup.h"
#include "store/messages.h"
#include "store/model.h"

// The menus' codes, built from the procedure table on first use and kept
// here so that tests may put their own procedures in a slot.
static std::vector<menu_entry>& entries_of(menu_kind menu) {
  static std::vector<menu_entry> ttg_entries, atg_entries;
  static bool built = false;
  if (!built) {
    built = true;
    for (const procedure_entry& entry : procedure_table()) {
      if (entry.menu == menu_kind::ttg) ttg_entries.push_back({entry.code, entry.dialog});
      if (entry.menu == menu_kind::atg) atg_entries.push_back({entry.code, entry.dialog});
    }
  }
  return menu == menu_kind::ttg ? ttg_entries : atg_entries;
}

// Keys a menu accepts at its prompt besides its codes' first keys: the
// menu's own (X exit, O not available, A or T the other menu).
static const char main_keys[] = "IRBTAXCO";
static const char ttg_menu_keys[] = "OXA";
static const char atg_menu_keys[] = "OXT";

static std::string menu_keys(menu_kind menu) {
  std::string keys = menu == menu_kind::ttg ? ttg_menu_keys : atg_menu_keys;
  for (const menu_entry& entry : entries_of(menu))
    if (keys.find(entry.code[0]) == std::string::npos) keys += entry.code[0];
  return keys;
}

// Set by A in the TTG menu and T in the ATG menu so that the main loop goes
// straight into the other procedure menu.
static bool to_atg_menu = false;
static bool to_ttg_menu = false;

static std::span<menu_entry> table(menu_kind menu) { return entries_of(menu); }

// Compares whole codes, so "S" alone finds nothing although "SE" exists. The pointer refers to the
// static table and stays valid for the whole run; if a code stood there twice, the first entry
// would win.
menu_entry* find_menu_entry(menu_kind menu, const std::string& code) {
  for (menu_entry& entry : table(menu)) {
    if (code == entry.code) return &entry;
  }
  return nullptr;
}

static bool opens_group(menu_kind menu, int key) {
  for (const menu_entry& entry : table(menu)) {
    // Looking at code[1] is within bounds, because the first comparison has already matched a
    // character before the end of the string. "1\r" counts as two keys, so Enter after 1 selects
    // Selfloop in the TTG menu.
    if (entry.code[0] == key && entry.code[1] != '\0') return true;
  }
  return false;
}

// Rows and columns counted from 0, as everywhere in the dialogs.
static void put_at(int row, int column, const std::string& text) {
  // set_cursor takes the column first and counts from 1, so row 3, column 31 becomes
  // set_cursor(32, 4).
  set_cursor(column + 1, row + 1);
  put_text(text);
}

static void echo_key(int key) {
  // Only printable ASCII is shown; Enter, Esc and special keys leave no mark on the screen.
  if (key >= 32 && key < 127) put_char(static_cast<char>(key));
}

// Reads keys at the cursor until one of `keys` (or a special key, 0) comes.
static int read_menu_key(const char* keys) {
  // The starting position is kept so that each new attempt returns to it and wipes the echo of a
  // refused key. The caller must therefore have left the cursor behind its prompt.
  int row = cursor_row();
  int column = cursor_column();
  for (;;) {
    set_cursor(column + 1, row + 1);
    clear_to_eol();
    int key = read_key();
    echo_key(key);
    // Folding comes after the echo: the screen shows the key as typed, while the key strings and
    // tables hold capitals only.
    key = upper_key(key);
    // The range check comes before strchr, which would cut a larger value down to a char and might
    // match a wrong key.
    if (key == 0 || (key > 0 && key < 256 && std::strchr(keys, key) != nullptr)) return key;
  }
}

// Unlike read_menu_key, this takes whatever key comes, without asking again. A pair that forms no
// code is dropped by procedure_menu, which then starts over with a fresh screen.
static int read_second_key() {
  clear_to_eol();
  int key = read_key();
  echo_key(key);
  return upper_key(key);
}

void not_available() {
  clear_screen();
  put_at(1, 2, "Not yet available! ");
  put_at(2, 2, "Press a key to continue ");
  read_key();
}

// --- Splash -----------------------------------------------------------------

static const char* const splash_picture[] = {
    "       OOO                 OOO",
    "     O     O     11      O     O",
    " --> O  0  O ----------> O  1  O",
    "     O     O             O     O",
    "       OOO                 OOO",
    "        ^                   |",
    "        |                   | 12",
    "        |                   |",
    "      0 |                   v",
    "        |                  OOO",
    "        |                O     O",
    "        +--------------- O  2  O",
    "                         O     O",
    "                           OOO",
};

static const char* const splash_letters[] = {
    "#     #   #####   ######   #    #",
    "#     #  #     #  #     #  #   #",
    "#     #  #     #  #     #  #  #",
    " #   #   #     #  ######   ###",
    " #   #   #     #  #   #    #  #",
    "  # #    #     #  #    #   #   #",
    "   #      #####   #     #  #    #",
};

void show_splash() {
  clear_screen();
  int row = 5;
  for (const char* line : splash_picture) put_at(row++, 7, line);
  row = 5;
  // The seven letter rows fill rows 5 to 11, so the version line at row 12 stands directly below
  // them. Another letter row would collide with it.
  for (const char* line : splash_letters) put_at(row++, 43, line);
  put_at(12, 52, "VORK 2016.07.01");
  set_cursor(1, 24);
  read_key();
  clear_screen();
}

// --- Procedure menus --------------------------------------------------------

static void put_column(int row, int column, std::initializer_list<const char*> lines) {
  for (const char* line : lines) put_at(row++, column, line);
}

// Long paths keep their head and their tail, which tell most.
static std::string shown_path(const std::string& path) {
  // A longer path is cut to 3 + 3 + 52 = 58 characters, the longest length that is also shown
  // uncut. A path of 70 characters loses 15 from its middle.
  if (path.size() < 59) return path;
  return path.substr(0, 3) + "..." + path.substr(path.size() - 52);
}

static void put_directory_lines(int path_row, int count_row) {
  put_at(path_row, 5, "User directory: " + shown_path(user_dir_path));
  std::vector<dir_entry> entries;
  // The directory is read anew at each drawing of the menu, so files made by the last procedure
  // are counted. Subdirectories count as well, and -1 means that the directory could not be
  // opened.
  int count = list_directory(user_dir_path, entries);
  // Column 6 counted from 1 is column 5 for put_at, which lines this text up with the path above.
  set_cursor(6, count_row + 1);
  if (count < 0) {
    put_text("Number files: DIRECTORY NOT SET!");
  } else {
    put_format("Number files: %d", count);
  }
}

// The labels of the menu's procedures, where the table places them.
static void put_labels(menu_kind menu) {
  for (const procedure_entry& entry : procedure_table())
    if (entry.menu == menu && entry.label.text != nullptr)
      put_at(entry.label.row, entry.label.column, entry.label.text);
}

// What the last procedure had to say without a prompt of its own, on the
// free row under the menu's prompt, once.
static void put_menu_note(int row) {
  const std::string note = take_menu_note();
  if (!note.empty()) put_at(row, 5, shown_text(note).substr(0, screen_cols - 6));
}

static void draw_ttg_menu() {
  clear_screen();
  put_at(3, 31, "VORK PROCEDURES: TTGs");
  put_labels(menu_kind::ttg);
  put_column(16, 53, {"A: Go to ATG procedures", "X: Exit to main menu"});
  put_directory_lines(21, 23);
  put_menu_note(20);
  put_at(19, 31, "Procedure desired: ");
}

static void draw_atg_menu() {
  clear_screen();
  put_at(3, 31, "VORK PROCEDURES: ATGs");
  put_labels(menu_kind::atg);
  put_column(15, 53, {"T: Go to TTG procedures", "X: Exit to main menu"});
  put_directory_lines(22, 24);
  put_menu_note(21);
  put_at(20, 31, "Procedure desired: ");
}

// One procedure menu until X, or until A (TTG) / T (ATG) hands over.
static void procedure_menu(menu_kind menu) {
  bool ttg = menu == menu_kind::ttg;
  for (;;) {
    if (ttg) {
      draw_ttg_menu();
    } else {
      draw_atg_menu();
    }
    int key = read_menu_key(menu_keys(menu).c_str());
    if (key == 0 || key == 'O') continue;
    if (key == 'X') return;
    if (ttg && key == 'A') {
      to_atg_menu = true;
      return;
    }
    if (!ttg && key == 'T') {
      to_ttg_menu = true;
      return;
    }
    std::string code(1, static_cast<char>(key));
    if (opens_group(menu, key)) {
      int second = read_second_key();
      if (second <= 0 || second > 255) continue;
      code += static_cast<char>(second);
    }
    menu_entry* entry = find_menu_entry(menu, code);
    if (entry == nullptr) continue;
    if (entry->run == nullptr) {
      not_available();
    } else {
      entry->run();
    }
  }
}

void ttg_menu() { procedure_menu(menu_kind::ttg); }
void atg_menu() { procedure_menu(menu_kind::atg); }

// --- Intro ------------------------------------------------------------------

// The intro text ships beside the program; a copy in the working directory
// serves when the program's directory has none.
static std::string intro_path() {
  std::string directory = program_directory();
  if (!directory.empty()) {
    std::string path = directory + "/vorkinfo.txt";
    if (std::ifstream(path)) return path;
  }
  return "vorkinfo.txt";
}

void show_intro() { show_intro_file(intro_path()); }

void show_intro_file(const std::string& path) {
  std::ifstream file(path);
  if (!file) {
    clear_screen();
    put_at(7, 0, "FILE VORKINFO.TXT NOT FOUND!");
    return_prompt();
    return;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    // getline removes only the line feed, so text with CR LF line ends would otherwise keep a
    // carriage return on each line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // A line starting with '$' ends a page; lines starting with '#' are
  // comments, shown as empty lines.
  page_through(
      [&](std::size_t first) {
        clear_screen();
        // A page runs from `first` to the next '$' line or the end of the text. `first` is the
        // start handed back for this page, so pages can have different lengths.
        std::size_t next = first;
        while (next < lines.size() && (lines[next].empty() || lines[next][0] != '$')) {
          const std::string& line = lines[next++];
          if (line.empty() || line[0] != '#') put_text(line);
          new_line();
        }
        if (next == lines.size()) return page_end{next, false};
        // The '$' line itself is skipped: with it at index 10, the next page starts at 11. The
        // true says that a further page follows, even when '$' is the last line and that page is
        // empty.
        return page_end{next + 1, true};
      },
      " D=PgDn  U=PgUp  Esc (Return to Main Options)  ", true);
}

// --- Reset of the user directory --------------------------------------------

void reset_user_directory() {
  clear_screen();
  new_line();
  new_line();
  put_lines({"            RESETTING USER FILE DIRECTORY PATH", "",
             "Files that you create while using VORK will be stored, by default,",
             "in the current directory.  However, it is often convenient to copy",
             "these files into a ramdisk or other location for speed of processing ",
             "during the session.", "",
             "If you wish to use an alternative directory, enter the corresponding",
             "path (e.g.  /tmp or /home/me/VORK ) in response to the prompt.", ""});
  new_line();
  put_format("Current directory path is %s. OK?  (*y/n)  ", user_dir_path.c_str());
  int key = read_key();
  // Only N goes on; Enter, Esc or another key keeps the present directory. Nothing is changed
  // before the end of the dialog, so each early return leaves the old setting in force.
  if (key != 'N' && key != 'n') return;
  echo_key(key);

  new_line();
  new_line();
  put_text("Have you created an alternative user directory? (*y/n)  ");
  key = read_key();
  if (key == key_esc) return;
  // Yes is the default here too: keys other than N and Esc lead on to the path prompt.
  if (key == 'N' || key == 'n') {
    echo_key(key);
    new_line();
    new_line();
    put_text("Create new directory at the OS level,");
    new_line();
    put_text("then restart VORK.");
    new_line();
    new_line();
    put_text("Press any key to continue   ");
    read_key();
    return;
  }

  new_line();
  new_line();
  put_text("Enter path for new user directory:  ");
  std::string path;
  // The field takes up to 79 characters, and Esc drops what was typed.
  if (edit_line(path, 79, true) == key_esc) return;
  // The path is kept as typed; a relative one counts from the working
  // directory, which no procedure changes.
  if (!directory_usable(path)) {
    new_line();
    new_line();
    put_format("Directory %s does not exist!", path.c_str());
    set_cursor(1, 24);
    clear_to_eol();
    put_text("Press <Enter> to return VORK Procedures  ");
    // Only Enter leaves the message; other keys are read and ignored.
    while (read_key() != key_enter) {
    }
    return;
  }
  // The directory is set before the configuration is written. write_configuration receives only
  // the file's path, so the new setting has to be in place by then to be saved for later sessions.
  set_user_directory(path);
  write_configuration(config_path);
}

// --- Main menu --------------------------------------------------------------

static void draw_main_menu() {
  clear_screen();
  put_at(4, 24, "PROGRAM VORK");
  put_at(7, 24, "MAIN OPTIONS");
  put_column(9, 24, {"I:  Introduction to VORK", "A:  VORK Procedures (Activity Transition Graph)",
                     "T:  VORK Procedures (Timed Transition Graph)",
                     "R:  Reset USER File Directory Path"});
  // Both switches are read while drawing, so the redraw after B or C shows the new state.
  put_at(13, 24, std::string("B:  Bell (") + (bell_on ? "On" : "Off") + ")");
  put_at(14, 24, std::string("C:  Clocking mode (") + (clock_mode ? "On" : "Off") + ")");
  put_at(15, 24, "X:  Quit VORK");
  // The last text drawn, because main_loop reads the option at the cursor position it leaves.
  put_at(20, 24, "Option desired?    ");
}

void main_loop() {
  for (;;) {
    // Noted before the flags are cleared below, as it decides whether this pass may go on to the
    // main menu.
    bool handed_over = to_atg_menu || to_ttg_menu;
    if (to_atg_menu) {
      to_atg_menu = false;
      atg_menu();
    }
    // Tested after the ATG menu has run, so T pressed there opens the TTG menu within the same
    // pass.
    if (to_ttg_menu) {
      to_ttg_menu = false;
      ttg_menu();
    }
    // The menu just left may have set a flag again, and that has to be looked at before the main
    // menu is drawn. A in the TTG menu thus leads straight to the ATG menu, while X leaves both
    // flags clear and the next pass shows the main menu.
    if (handed_over) continue;
    draw_main_menu();
    switch (read_menu_key(main_keys)) {
      case 'I': show_intro(); break;
      case 'R': reset_user_directory(); break;
      case 'B': bell_on = !bell_on; break;
      case 'C': toggle_clock_mode(); break;
      case 'T': ttg_menu(); break;
      case 'A': atg_menu(); break;
      case 'O': not_available(); break;
      // The return ends the loop as well as the switch, and main then stops the console.
      case 'X': clear_screen(); return;
      // Special keys come here as 0 and only cause a redraw.
      default: break;
    }
  }
}
