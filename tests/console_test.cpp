// Console: prompts' acceptance rules, the line editor, the break rule and
// the headless key stream.
#include "shell/console.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

// Picks which console prompt a table row drives; run_prompt maps each value to one ask_ call.
enum class prompt { number, state_or_all, event_label, listed_event, time_bound };

// One row of the acceptance table: the keys typed, and the key and result they must leave behind.
struct prompt_case {
  const char* rule;
  prompt kind;
  // Not every prompt reads both limits: state_or_all and listed_event use only highest, time_bound
  // only lowest, event_label neither. The rows put filler values in the unused ones.
  long lowest;
  long highest;
  std::string keys;
  int key;      // key output
  long result;  // -999 when the keys run out without an answer
};

// Lies outside what the prompts in the table can answer, where the smallest accepted value is -1,
// so it can't be mistaken for a result.
const long no_answer = -999;

// The key comes back by reference, so it survives when the prompt throws at the end of the keys.
// That is how the refused rows can still check which key was pressed last.
long run_prompt(const prompt_case& c, int& key) {
  static const event_list listed = {2, 5, 300};
  switch (c.kind) {
    case prompt::number:
      return ask_number(key, c.lowest, c.highest);
    case prompt::state_or_all:
      return ask_state_or_all(key, c.highest);
    case prompt::event_label:
      return ask_event_label(key);
    case prompt::listed_event:
      return ask_listed_event(key, c.highest, listed);
    case prompt::time_bound:
      return ask_time_bound(key, c.lowest);
  }
  return no_answer;
}

TEST(ConsolePrompts, AcceptanceRules) {
  // A refused entry doesn't return: the prompt goes on reading, runs out of keys and throws. So
  // "4\r" in 1..3 leaves key 13 and no_answer, while "23\r" gives 2 because the field is one digit
  // wide. The DEL row splits its literal, since "\x7f7" would be read as one longer hex escape.
  const prompt_case cases[] = {
      {"one-digit field, 0 refused", prompt::number, 1, 3, "0\r", 13, no_answer},
      {"4 out of 1..3", prompt::number, 1, 3, "4\r", 13, no_answer},
      {"width 1: second digit ignored", prompt::number, 1, 3, "23\r", 13, 2},
      {"0 in 0..5", prompt::number, 0, 5, "0\r", 13, 0},
      {"0 accepted whenever 0 lies in the range", prompt::number, -1, 999, "0\r", 13, 0},
      {"-1 accepted", prompt::number, -1, 999, "-1\r", 13, -1},
      {"- only first", prompt::number, -1, 999, "1-2\r", 13, 12},
      {"lone - refused", prompt::number, -1, 999, "-\r", 13, no_answer},
      {"backspace", prompt::number, 0, 99, "9\b7\r", 13, 7},
      {"DEL is backspace", prompt::number, 0, 99, "9\x7f" "7\r", 13, 7},
      {"Esc ends with 0", prompt::number, 0, 99, "5\x1b", 27, 0},
      {"letters ignored", prompt::number, 0, 99, "a5\r", 13, 5},
      {"* alone: all", prompt::state_or_all, 0, 12, "*\r", '*', 0},
      {"1* refused", prompt::state_or_all, 0, 12, "1*\r", 13, no_answer},
      {"-1 quits", prompt::state_or_all, 0, 12, "-1\r", 13, -1},
      {"13 refused", prompt::state_or_all, 0, 12, "13\r", 13, no_answer},
      {"state 0", prompt::state_or_all, 0, 12, "0\r", 13, 0},
      {"label 0 refused", prompt::event_label, 0, 0, "0\r", 13, no_answer},
      {"label -1", prompt::event_label, 0, 0, "-1\r", 13, -1},
      {"label 999, fourth digit not typed", prompt::event_label, 0, 0, "9999\r", 13, 999},
      {"listed label", prompt::listed_event, 0, 999, "300\r", 13, 300},
      {"unlisted label", prompt::listed_event, 0, 999, "3\r", 13, no_answer},
      {"listed: 0 refused", prompt::listed_event, 0, 999, "0\r", 13, no_answer},
      {"listed: -1", prompt::listed_event, 0, 999, "-1\r", 13, -1},
      {"bound below lowest", prompt::time_bound, 5, 0, "4\r", 13, no_answer},
      {"bound 1000 sets key '0'", prompt::time_bound, 5, 0, "1000\r", '0', 1000},
      {"bound: - cannot be typed", prompt::time_bound, 0, 0, "-7\r", '0', 7},
      {"bound: empty Enter is the default", prompt::time_bound, 5, 0, "\r", 13, 0},
      {"bound 0 with lowest 0", prompt::time_bound, 0, 0, "0\r", '0', 0},
      {"bound 0 with lowest 5", prompt::time_bound, 5, 0, "0\r", 13, no_answer},
      {"a blank ends the number", prompt::number, 0, 99, "12 ", 13, 12},
      {"a comma ends the number", prompt::number, 0, 99, "12,", 13, 12},
      {"blanks and commas before a digit pass over", prompt::number, 0, 99, " , 7\r", 13, 7},
      {"a blank ends -1", prompt::number, -1, 99, "-1 ", 13, -1},
      {"a refused number stays after a blank", prompt::number, 1, 3, "4 ", 13, no_answer},
      {"* and a blank: all", prompt::state_or_all, 0, 12, "* ", '*', 0},
      {"a bound ended by a blank sets key '0'", prompt::time_bound, 0, 0, "7,", '0', 7},
      {"a blank is no empty Enter in a bound", prompt::time_bound, 5, 0, " ", ' ', no_answer},
      {"a listed label ended by a comma", prompt::listed_event, 0, 999, "5,", 13, 5},
  };
  for (const auto& c : cases) {
    start_memory_console(c.keys);
    // Matches no row's expected key, so a prompt that never sets its key output fails the check.
    int key = -1;
    long result = no_answer;
    try {
      result = run_prompt(c, key);
    } catch (const console_end_of_input&) {
    }
    EXPECT_EQ(result, c.result) << c.rule;
    EXPECT_EQ(key, c.key) << c.rule;
  }
}

TEST(ConsolePrompts, FieldShowsTextAndHint) {
  start_memory_console("12");
  put_text("Size:  ");
  int key;
  // No Enter follows "12", so the prompt throws in mid-entry and the screen can be inspected with
  // the field still open.
  EXPECT_THROW(ask_number(key, 0, 2000000), console_end_of_input);
  EXPECT_EQ(screen_row(0), "Size:  12");
  EXPECT_EQ(screen_row(23), "Press <ESC> to cancel");
  // Columns read back count from 0: seven characters of "Size:  " and two digits put the cursor at
  // 9.
  EXPECT_EQ(cursor_column(), 9);
}

// After a refusal the hint row says what the field takes until the field
// ends, and nothing refused reaches the field.
TEST(ConsolePrompts, RefusalsNoteWhatTheFieldTakes) {
  const std::string hint = "Press <ESC> to cancel";
  // The refused x brings up the note; the 2 after it is still accepted, and the note must stay
  // because the field hasn't ended.
  start_memory_console("1x2");
  put_text("Size:  ");
  int key;
  // The note is built with a lowest value of -1 but must read "0 to 12": the -1 isn't offered to
  // the user.
  EXPECT_THROW(ask_number(key, 0, 12, range_note("States", -1, 12)), console_end_of_input);
  EXPECT_EQ(screen_row(0), "Size:  12");
  EXPECT_EQ(screen_row(23), hint + "   States are 0 to 12.");
  // 13 is refused but stays in the field, so one backspace leaves 1, which the second Enter
  // accepts.
  start_memory_console("13\r\b\r");
  EXPECT_EQ(ask_number(key, 0, 12), 1);
  EXPECT_EQ(screen_row(23), hint) << "the plain hint is back";
  const event_list listed = {2, 5};
  const struct {
    const char* keys;
    std::string note;
  } defaults[] = {
      {"1000", "Numbers are 0 to 999."},
      {"1*\r", "States are 0 to 12, or * for all."},
      {"0\r", "Event labels are 1 to 999."},
      {"3\r", "Only the labels listed are taken."},
      {"U", "Time bounds are 5 to 1000."},
  };
  // The index ties each row of defaults to its prompt, so the two orders must match. Every row
  // ends on a refusal and then runs out of keys, which keeps the field open and the note on the
  // screen.
  for (int k = 0; k < 5; ++k) {
    start_memory_console(defaults[k].keys);
    try {
      if (k == 0) ask_number(key, -1, 999);
      if (k == 1) ask_state_or_all(key, 12);
      if (k == 2) ask_event_label(key);
      if (k == 3) ask_listed_event(key, 999, listed);
      if (k == 4) ask_time_bound(key, 5);
    } catch (const console_end_of_input&) {
    }
    EXPECT_EQ(screen_row(23), hint + "   " + defaults[k].note) << defaults[k].keys;
  }
  // Tick at the forcible entry keeps its own note above the hint.
  start_memory_console("0\r");
  EXPECT_THROW(ask_forcible_event(key, 999, listed), console_end_of_input);
  EXPECT_EQ(screen_row(22), "Tick (event 0) cannot be forcible; enter another label.");
  EXPECT_EQ(screen_row(23), hint);
}

// One row for edit_line: the keys typed, and the returned key and text expected afterwards.
struct edit_case {
  const char* rule;
  std::string keys;
  bool keep_case;
  int key;  // -1 when the keys run out
  std::string text;
};

TEST(ConsoleEditLine, Rules) {
  // The "special keys" row gives its length, 4, because the string would otherwise end at the
  // embedded NUL. In the row of 22 letters the limit of 20 cuts the text after T.
  const edit_case cases[] = {
      {"upper case", "plant\r", false, 13, "PLANT"},
      {"keeps case", "/home/Ann\r", true, 13, "/home/Ann"},
      {"21st character ignored", "abcdefghijklmnopqrstuv\r", false, 13, "ABCDEFGHIJKLMNOPQRST"},
      {"empty Enter ignored", "\r\rx\r", false, 13, "X"},
      {"backspace", "ab\bc\r", false, 13, "AC"},
      {"Esc keeps the output", "ab\x1b", false, 27, "OLD"},
      {"special keys ignored", std::string("a\0b\r", 4), false, 13, "AB"},
      {"empty field waits", "\r", false, -1, "OLD"},
  };
  for (const auto& c : cases) {
    start_memory_console(c.keys);
    // Preset so that rows ending in Esc or without an answer show that edit_line leaves the
    // caller's text alone until Enter accepts a field.
    std::string text = "OLD";
    int key = -1;
    try {
      key = edit_line(text, 20, c.keep_case);
    } catch (const console_end_of_input&) {
    }
    EXPECT_EQ(key, c.key) << c.rule;
    EXPECT_EQ(text, c.text) << c.rule;
  }
}

TEST(ConsoleEditLine, RedrawsFieldInPlace) {
  start_memory_console("abc\b\b");
  // set_cursor takes column then row, both from 1, while screen_row and cursor_column count from
  // 0. So (11, 6) is row 5, column 10, and the cursor stands at 11 after the one letter left.
  set_cursor(11, 6);
  std::string text;
  EXPECT_THROW(edit_line(text, 20), console_end_of_input);
  EXPECT_EQ(screen_row(5), "          A");
  EXPECT_EQ(cursor_column(), 11);
}

TEST(ConsoleScreen, NoScrollPastRow23) {
  start_memory_console("");
  put_text("top");
  // More line feeds than there are rows: the cursor must stop at row 23 and "top" must not scroll
  // away.
  for (int i = 0; i < 40; ++i) new_line();
  EXPECT_EQ(cursor_row(), 23);
  // On row 23 a line feed moves neither the screen nor the column, so b lands right after a.
  put_text("a\nb\n");
  EXPECT_EQ(screen_row(0), "top");
  EXPECT_EQ(screen_row(23), "ab");
  EXPECT_EQ(screen_row(24), "");
}

TEST(ConsoleScreen, WrapFollowsBreakRule) {
  start_memory_console("");
  // Column 78 counted from 0: x and y fill the last two columns and z wraps to the next row.
  set_cursor(79, 1);
  put_text("xyz");
  EXPECT_EQ(screen_row(0).substr(78), "xy");
  EXPECT_EQ(screen_row(1), "z");
  set_cursor(80, 24);
  put_text("pq");  // no row below: back to the start of row 23
  EXPECT_EQ(screen_row(23), "q" + std::string(78, ' ') + "p");
  EXPECT_EQ(cursor_row(), 23);
}

TEST(ConsoleScreen, PrimitivesAndLegends) {
  start_memory_console("x\r");
  // Row 25 is the extra bottom row, 24 counted from 0. Scrolling copies it up to row 23 and also
  // leaves it in place, hence "bottom" twice.
  set_cursor(1, 25);
  put_text("bottom");
  set_cursor(1, 2);
  put_text("second");
  scroll_up();
  EXPECT_EQ(screen_row(0), "second");
  EXPECT_EQ(screen_row(23), "bottom");
  EXPECT_EQ(screen_row(24), "bottom");
  set_cursor(4, 1);
  clear_to_eol();
  EXPECT_EQ(screen_row(0), "sec");
  legend_lines("one", "two");
  EXPECT_EQ(screen_row(22), "one");
  EXPECT_EQ(screen_row(23), "two");
  // An odd cursor position, to show that esc_hint puts the cursor back after drawing on row 23.
  set_cursor(5, 3);
  esc_hint();
  EXPECT_EQ(screen_row(23), "Press <ESC> to cancel");
  EXPECT_EQ(cursor_row(), 2);
  EXPECT_EQ(cursor_column(), 4);
  memory_note();
  EXPECT_EQ(screen_row(16), "Problem too large -- out of memory!");
  EXPECT_EQ(cursor_row(), 17);
  return_prompt();  // "x" ignored, Enter returns
  EXPECT_EQ(screen_row(23), "Press <Enter> to return to VORK Procedures");
  // Goes on where return_prompt left the cursor, two columns past its text.
  put_format("%05d|%s", 42, "ok");
  EXPECT_EQ(screen_row(23), "Press <Enter> to return to VORK Procedures  00042|ok");
}

TEST(ConsoleKeys, MemoryDecodingAndScreens) {
  // The length counts all 16 bytes. Page Up and Page Down sequences become U and D, an unknown
  // sequence arrives as its separate keys, line feed reads as Enter and DEL as backspace. The last
  // byte must come back as 0xe9, not as a negative char.
  start_memory_console(std::string("\x1b[5~\x1b[6~\x1b[7~\n\x7fq\xe9", 16));
  const int expected[] = {'U', 'D', 27, '[', '7', '~', 13, 8, 'q', 0xe9};
  for (int want : expected) EXPECT_EQ(read_key(), want);
  EXPECT_THROW(read_key(), console_end_of_input);
  // A screen is recorded when a key is read, and only if it differs from the one before, so eleven
  // reads of an unchanged screen leave one.
  ASSERT_EQ(memory_screens().size(), 1u);  // the screen never changed
  put_text("hello");
  EXPECT_THROW(read_key(), console_end_of_input);
  ASSERT_EQ(memory_screens().size(), 2u);
  EXPECT_EQ(memory_screens()[1], screen_text());
  EXPECT_EQ(screen_text(), "hello" + std::string(25, '\n'));
}

TEST(ConsoleKeys, AnswerKeyEchoes) {
  // Each answer, even Enter or Esc, moves to a new line, so three of them end on row 3 with only
  // the y visible.
  start_memory_console("y\r\x1b");
  EXPECT_EQ(read_answer_key(), 'y');
  EXPECT_EQ(read_answer_key(), 13);
  EXPECT_EQ(read_answer_key(), 27);
  EXPECT_EQ(screen_row(0), "y");
  EXPECT_EQ(cursor_row(), 3);
}

// Runs the headless console in a child reading `input`; gives the keys it
// read, its standard output and its exit status.
void run_headless(const std::string& input, std::string& keys, std::string& out, int& status) {
  // The screens go to a file rather than a pipe, so the child can't block on output while the
  // parent is reading only the key pipe.
  char out_name[] = "/tmp/vork_headless_XXXXXX";
  int out_fd = mkstemp(out_name);
  ASSERT_GE(out_fd, 0);
  int in_pipe[2], key_pipe[2];
  ASSERT_EQ(pipe(in_pipe), 0);
  ASSERT_EQ(pipe(key_pipe), 0);
  // The child exits through stdio: output still buffered here would be
  // written a second time, into its screen file.
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_fd, 1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    // Without this the child would itself hold the write end open and never see the end of its
    // input.
    close(in_pipe[1]);
    close(key_pipe[0]);
    start_headless_console();
    put_text("menu  ");
    // No exit from the loop on purpose: read_key ends the process when the input runs out. Each
    // key also draws a character, so that every wait has a changed screen to show.
    for (;;) {
      char key = static_cast<char>(read_key());
      put_char(key == 13 ? '#' : 'k');
      // Status 3 keeps a broken key pipe apart from the status 2 of a normal end of input.
      if (write(key_pipe[1], &key, 1) != 1) _exit(3);
    }
  }
  close(in_pipe[0]);
  // The read loop below ends only when no write end is left, so the parent must drop its own copy
  // first.
  close(key_pipe[1]);
  // One write below the pipe's atomic size: the child sees all of it at once.
  ASSERT_EQ(write(in_pipe[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(in_pipe[1]);
  keys.clear();
  char buffer[256];
  ssize_t n;
  while ((n = read(key_pipe[0], buffer, sizeof buffer)) > 0) keys.append(buffer, n);
  close(key_pipe[0]);
  // Waiting before the file is read ensures that the child's last screen, flushed at its exit, is
  // in it.
  waitpid(child, &status, 0);
  out.clear();
  // The child's standard output shares this file offset, which its writes have moved to the end.
  lseek(out_fd, 0, SEEK_SET);
  while ((n = read(out_fd, buffer, sizeof buffer)) > 0) out.append(buffer, n);
  close(out_fd);
  unlink(out_name);
}

TEST(ConsoleKeys, HeadlessStream) {
  std::string keys, out;
  int status = 0;
  // 14 bytes make 8 keys: "\r\n" counts as two Enters, and an Esc directly before another
  // sequence, or last in the input, is a key of its own.
  run_headless(std::string("a\r\n\x1b[6~\x1b\x1b[5~\x08\x1b", 14), keys, out, status);
  EXPECT_EQ(keys, std::string("a\r\r" "D\x1b" "U\x08\x1b", 8));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  // Each key changes the screen, so every wait shows it; the last one is the
  // screen at the end of input.
  std::string first = "menu" + std::string(24, '\n') + "\n\f\n";
  ASSERT_GE(out.size(), first.size());
  EXPECT_EQ(out.substr(0, first.size()), first);
  // One mark for each of the 8 keys: k for a, ## for the two Enters, then five more k.
  std::string last = "menu  k##kkkkk" + std::string(25, '\n') + "\f\n";
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
  // Eight waits that were answered and the one that met the end of input.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 9);
}

}  // namespace
