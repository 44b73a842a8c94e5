// FILE(ATS1) and FILE(AAS1): filing ASCII templates as TDS and ADS files.
//
// Option 1 files one template and reports its first errors with their line
// numbers; option 2 files every template of the user directory without
// asking and lists the files that failed, a page at a time.
#include <algorithm>
#include <string>
#include <vector>

#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/pager.h"
#include "shell/procedures.h"
#include "shell/requests.h"
#include "store/io_desff.h"
#include "store/messages.h"
#include "store/templates.h"

namespace {

// The texts of the dialog, all made from the form's words.
struct template_texts {
  std::string usage, option_one, option_all, name_prompt, same_name_question, new_name_prompt,
      locate_line;
};

template <class A>
template_texts texts_of(const automaton_form<A>& form) {
  const std::string kind = form.kind, word = form.template_word;
  return {kind + "2 = FILE(" + word + "1)",
          "1.  File one ." + word + " to ." + kind,
          "2.  File all ." + word + " to ." + kind,
          "Enter name of " + word + "1 ........  ",
          "Same name for " + kind + "2?   (*y/n)   ",
          "Enter new name for " + kind + "2 ....  ",
          "Locate ." + word + " errors by inspection or by FD/" + word + "->" + kind +
              "/Option 1."};
}

// A template with more errors than fit on the screen shows only the first.
constexpr size_t shown_errors = 10;
// The error report starts on a fresh screen when the dialog has gone below this row.
constexpr int last_report_row = 12;
// The failure list: four names to a row, and a page ends once its rows pass
// row 18, which leaves rows 20 and 21 for the advice under it.
constexpr int failures_per_row = 4;
constexpr int last_failure_row = 18;
// The automata filed are named, with their sizes, down to this row.
constexpr int last_filed_row = 21;

void show_options(const template_texts& form) {
  title_screen("FILE", form.usage);
  esc_hint();
  put_text(form.option_one);
  new_line();
  put_text(form.option_all);
  new_line();
  put_text("Please choose Option 1 or 2 ....  ");
}

template <class A>
void show_template_errors(const automaton_form<A>& form, const template_texts& texts,
                          const std::string& path,
                          const std::vector<template_error>& errors) {
  if (cursor_row() > last_report_row) title_screen("FILE", texts.usage);
  put_format("Error(s) reading file: %s", path.c_str());
  new_line();
  new_line();
  for (size_t i = 0; i < errors.size() && i < shown_errors; ++i) {
    put_text(template_error_text(form.templ, errors[i]));
    new_line();
  }
  return_prompt();
}

// Option 1: the template's errors are shown, or the automaton is filed under
// the template's name or another one.
template <class A>
bool file_one_dialog(const automaton_form<A>& form, const template_texts& texts,
                     file_template_request& request) {
  title_screen("FILE", texts.usage);
  if (!ask_operand(request.templ, form.template_extension, texts.name_prompt)) return false;
  put_text(texts.same_name_question);
  int key = read_answer_key();
  if (key == key_esc) {
    current_run().cancelled = 1;
    return false;
  }
  if (key == 'n' || key == 'N') return ask_result(request.result, form, texts.new_name_prompt);
  request.result.name = request.templ.name;
  current_run().cancelled = ask_kept_name(request.result, form.extension, texts.new_name_prompt);
  return current_run().cancelled == 0;
}

template <class A>
void run_file_one(const automaton_form<A>& form, const file_template_request& request) {
  // The report goes under the dialog, where the note found the cursor.
  const int row = cursor_row(), column = cursor_column();
  start_processing();
  A automaton;
  std::vector<template_error> errors =
      parse_template(request.templ.path, template_mode::collecting, automaton);
  end_of_processing();
  set_cursor(column + 1, row + 1);
  if (!errors.empty()) {
    current_run().cancelled = 1;
    show_template_errors(form, texts_of(form), request.templ.path, errors);
    return;
  }
  if (!write_result(request.result, automaton, 0)) return;
  take_end_time();
  // The record first: a session ended at the note keeps it.
  const bool logged = create_record(request.result.name, automaton);
  filed_as_note(request.templ.name, bare_name(request.result.name), form.extension, logged, true);
}

// The extension in any letter case: a template named in lower case is one
// the user meant to file, and hears why it was not.
bool is_template_file(const dir_entry& entry, const std::string& extension) {
  const std::string& name = entry.name;
  if (entry.is_directory || name.size() <= extension.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i)
    if (upper_key(static_cast<unsigned char>(name[name.size() - extension.size() + i])) !=
        extension[i])
      return false;
  return true;
}

// Why no name prompt could reach the automaton filed from this template, or
// nullptr when one can: typed names are upper case, printable and at most
// 20 characters long.
const char* unreachable_reason(const std::string& file_name, const std::string& extension) {
  const std::string base = file_name.substr(0, file_name.size() - extension.size());
  for (unsigned char c : file_name)
    if (c < 32 || c > 126) return "unusual character";
  if (base.size() > name_length || base.front() == ' ') return "name too long";
  for (unsigned char c : file_name)
    if (c >= 'a' && c <= 'z') return "lower case";
  return nullptr;
}

// A name as the failure list shows it: control and other unusual bytes
// never reach the screen.
std::string shown_name(const std::string& name) { return shown_text(name); }

// What option 2 filed: the count, and the automata filed whose Create
// record MAKEIT.TXT did not take.
struct summary {
  int successes;
  const std::vector<std::string>& not_logged;
};

// Header of every page of the option 2 summary, as the first page had it
// when the option was chosen.
void summary_header(const template_texts& form, const summary& counts) {
  show_options(form);
  put_text("2");
  new_line();
  new_line();
  put_format("Number of successful filings is: %d", counts.successes);
  if (!counts.not_logged.empty())
    records_not_logged(counts.not_logged.front(), static_cast<int>(counts.not_logged.size()) - 1);
  new_line();
  new_line();
}

// Pages through the failures until <Enter> after the last page or <ESC>.
void page_failures(const template_texts& form, const summary& counts,
                   const std::vector<std::string>& failures) {
  page_through(
      [&](std::size_t first) {
        summary_header(form, counts);
        put_text("Failures:  ");
        std::size_t next = first;
        while (next < failures.size()) {
          for (int column = 0; column < failures_per_row && next < failures.size(); ++column) {
            // A long entry that would not fit the rest of the row starts the next one.
            const std::size_t width = std::max<std::size_t>(failures[next].size(), 12) + 3;
            if (column > 0 && cursor_column() + width > screen_cols) break;
            put_format("%-12s   ", failures[next++].c_str());
          }
          new_line();
          if (next == failures.size() || cursor_row() > last_failure_row) break;
          put_format("%-11s", "");
        }
        // The last page names what was filed in the rows the failures left.
        if (next == failures.size() && cursor_row() < last_failure_row + 1) {
          new_line();
          show_sizes(last_failure_row + 1);
        }
        set_cursor(1, 21);
        put_text(form.locate_line);
        set_cursor(1, 22);
        put_text("Use your ASCII Editor to correct.");
        return page_end{next, next < failures.size()};
      },
      "D=PgDn  U=PgUp  Esc (Exit)  ");
}

// Option 2: every template of the user directory, in listing order.
template <class A>
void file_all_templates(const automaton_form<A>& form) {
  const template_texts texts = texts_of(form);
  start_processing();
  std::vector<dir_entry> entries;
  list_directory(user_dir_path, entries);
  int successes = 0;
  std::vector<std::string> failures, not_logged;
  for (const dir_entry& entry : entries) {
    if (!is_template_file(entry, form.template_extension)) continue;
    if (const char* reason = unreachable_reason(entry.name, form.template_extension)) {
      failures.push_back(shown_name(entry.name) + " (" + reason + ")");
      continue;
    }
    std::string name = entry.name.substr(0, entry.name.rfind('.'));
    A automaton;
    if (!parse_template(user_dir + entry.name, template_mode::first_error, automaton).empty()) {
      failures.push_back(entry.name);
      continue;
    }
    // A template that reads well but cannot be filed says why: no error of
    // its own would be found in it.
    const std::string failure = write_listed_result(slot_for(name, form.extension), automaton, 0);
    if (!failure.empty()) {
      failures.push_back(entry.name + " (" + failure + ")");
      continue;
    }
    if (!create_record(name, automaton)) not_logged.push_back(name);
    ++successes;
  }
  end_of_processing();
  take_end_time();

  const summary counts{successes, not_logged};
  if (failures.empty()) {
    summary_header(texts, counts);
    put_format("Failures: %d", 0);
    new_line();
    new_line();
    show_sizes(last_filed_row);
    return_prompt();
  } else {
    page_failures(texts, counts, failures);
  }
}

template <class A>
void file_templates(const automaton_form<A>& form, void (*run_one)(const file_template_request&)) {
  const template_texts texts = texts_of(form);
  show_options(texts);
  int key = 0;
  long option = ask_number(key, 1, 2, option_note);
  if (key == key_esc) {
    current_run().cancelled = 1;
  } else if (option == 1) {
    file_template_request request;
    if (file_one_dialog(form, texts, request)) run_one(request);
  } else {
    file_all_templates(form);
  }
}

}  // namespace

void run_file_ats(const file_template_request& request) { run_file_one(tds_form, request); }
void run_file_aas(const file_template_request& request) { run_file_one(ads_form, request); }
void run_file_all_ats() { file_all_templates(tds_form); }
void run_file_all_aas() { file_all_templates(ads_form); }

void file_ats_procedure() { run_procedure([] { file_templates(tds_form, run_file_ats); }); }
void file_aas_procedure() { run_procedure([] { file_templates(ads_form, run_file_aas); }); }
