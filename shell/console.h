// Console: the 80 x 25 screen model, keyboard input, line editor and prompts.
//
// Every primitive works on the screen model; a backend shows the model (a
// terminal through ncurses, standard output in headless mode, or memory for
// tests) and delivers keys. Rows and columns are counted from 0 except in
// set_cursor, which counts from 1.
#pragma once

#include "shell/shell_only.h"

#include <cstdint>
#include <string>
#include <vector>

#include "store/model.h"

constexpr int screen_rows = 25;
constexpr int screen_cols = 80;
constexpr int default_attr = 7;

constexpr int key_enter = 13;
constexpr int key_esc = 27;
constexpr int key_backspace = 8;

// Backends. Exactly one is active; headless is chosen when stdin is not a tty.
void start_terminal_console();
void start_headless_console();      // keys from stdin, screens to stdout
// Tests: keys come from the string; each screen that would be shown is kept.
// When the keys run out, read_key throws console_end_of_input.
void start_memory_console(const std::string& keys);
struct console_end_of_input {};
// Tests: the memory console acts as a terminal for poll_key, which then
// takes the next queued key; off again with every start_memory_console.
void memory_console_as_terminal(bool on);
const std::vector<std::string>& memory_screens();
// The command line: nothing is shown and no key is waited for. Every wait
// answers Enter and keeps the screen as it stands (memory_screens gives
// them); the file layer's messages go straight to the error stream. A run
// that waits more than this often is taken as stuck: read_key then throws
// console_end_of_input.
void start_command_console();
constexpr int most_command_waits = 10000;
void stop_console();  // restores the terminal; safe to call twice

// Current screen model as text: 25 rows, trailing blanks removed, '\n' after each.
std::string screen_text();
std::string screen_row(int row);  // one row, trailing blanks removed

// Fatal stop: restore the terminal, print the message on stderr, exit 1.
[[noreturn]] void fatal_stop(const char* message);

// Screen primitives.
void clear_screen();
void clear_to_eol();
void set_cursor(int column, int row);  // 1-based
void set_column(int column);           // 0-based
int cursor_row();
int cursor_column();
void new_line();  // line break only while the cursor is above row 23
void scroll_up();
void put_char(char c);
void put_text(const std::string& text);
void put_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fill_attribute(int row, int column, int count, int attr);
void clear_row(int row);
void esc_hint();
// Each line followed by new_line.
void put_lines(const std::vector<std::string>& lines);
void legend_lines(const std::string& line1, const std::string& line2);
void memory_note();
void return_prompt();
void ring_bell();  // honours the bell setting
// Shows the screen model on the terminal now, between two waits for a key
// (live progress); headless and in memory nothing happens.
void refresh_screen();

// Keyboard.
int read_key();  // Page Up "U", Page Down "D", other special keys 0
// A key already typed at a terminal, or -1 when there is none. Never waits,
// and never reads in headless mode, where the keys queued belong to the
// prompts to come.
int poll_key();
int upper_key(int key);  // a-z as A-Z, every other key as it is
// Line editor: upper-cases unless keep_case (the user-directory field).
int edit_line(std::string& text, int max_length, bool keep_case = false);

// Numeric prompts: the key output holds 27 on Esc (result 0). A blank or a
// comma ends the number as Enter does (on an empty field it is passed over),
// so that a list typed on one line is read as meant. A key the field cannot
// take (a digit past its width, a letter) and a number it refuses ring the
// bell and put `note`, what the field takes, on the hint row after the Esc
// hint, until the field ends; an empty `note` stands for one made from the
// range. What the field holds is never changed by a refused key.
long ask_number(int& key, long lowest, long highest, const std::string& note = {});
// "*" gives key '*' and 0.
long ask_state_or_all(int& key, long highest, const std::string& note = {});
long ask_event_label(int& key, const std::string& note = {});  // -1 or 1..999
long ask_listed_event(int& key, long highest, const event_list& list,
                      const std::string& note = {});
// ask_listed_event for forcible events: 0 is refused with a note above the
// Esc hint (tick cannot preempt itself), and asked again.
long ask_forcible_event(int& key, long highest, const event_list& list,
                        const std::string& note = {});
// Enter on empty: key 13, result 0.
long ask_time_bound(int& key, long lowest, const std::string& note = {});
// "States are 0 to 12.": the note of a field from `lowest` to `highest`,
// where a lowest of -1 (the answer that quits) is left unsaid.
std::string range_note(const std::string& what, long lowest, long highest);
// The note of the option screens (Create's unlisted option 3 stays unsaid).
inline const std::string option_note = "Options are 1 and 2.";
bool in_range(const std::string& text, long lowest, long highest);
bool in_list(const event_list& list, const std::string& text);

// Yes/no answer key: reads one key (Page Up/Down mapped), echoes it unless it
// is Enter, then new_line. The caller interprets the key.
int read_answer_key();
