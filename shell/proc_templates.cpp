// FILE(ATS1) and FILE(AAS1): filing ASCII templates as TDS and ADS files.
//
// Option 1 files one template and reports its first errors with their line
// numbers; option 2 files every template of the user directory without
// asking and lists the files that failed, a page at a time.
#include <string>
#include <vector>

#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "store/templates.h"

namespace {

// The texts that differ between the two kinds of template.
struct template_form {
  template_kind kind;
  const char* usage;
  const char* template_extension;
  const char* result_extension;
  const char* option_one;
  const char* option_all;
  const char* name_prompt;
  const char* same_name_question;
  const char* new_name_prompt;
  const char* locate_line;
};

const template_form ats_form = {
    template_kind::ats,
    "TDS2 = FILE(ATS1)",
    ".ATS",
    ".TDS",
    "1.  File one .ATS to .TDS",
    "2.  File all .ATS to .TDS",
    "Enter name of ATS1 ........  ",
    "Same name for TDS2?   (*y/n)   ",
    "Enter new name for TDS2 ....  ",
    "Locate .ATS errors by inspection or by FD/ATS->TDS/Option 1.",
};

const template_form aas_form = {
    template_kind::aas,
    "ADS2 = FILE(AAS1)",
    ".AAS",
    ".ADS",
    "1.  File one .AAS to .ADS",
    "2.  File all .AAS to .ADS",
    "Enter name of AAS1 ........  ",
    "Same name for ADS2?   (*y/n)   ",
    "Enter new name for ADS2 ....  ",
    "Locate .AAS errors by inspection or by FD/AAS->ADS/Option 1.",
};

// A template with more errors than fit on the screen shows only the first.
constexpr size_t shown_errors = 10;
// The error report starts on a fresh screen when the dialog has gone below this row.
constexpr int last_report_row = 12;
// The failure list: four names to a row, and a page ends once its rows pass
// row 18, which leaves rows 20 and 21 for the advice under it.
constexpr int failures_per_row = 4;
constexpr int last_failure_row = 18;

long write_automaton(const tds& automaton, const std::string& base) {
  return write_tds(automaton, 0, base);
}
long write_automaton(const ads& automaton, const std::string& base) {
  return write_ads(automaton, 0, base);
}

void show_options(const template_form& form) {
  title_screen("FILE", form.usage);
  esc_hint();
  put_text(form.option_one);
  new_line();
  put_text(form.option_all);
  new_line();
  put_text("Please choose Option 1 or 2 ....  ");
}

void show_template_errors(const template_form& form, const std::string& path,
                          const std::vector<template_error>& errors) {
  if (cursor_row() > last_report_row) title_screen("FILE", form.usage);
  put_format("Error(s) reading file: %s", path.c_str());
  new_line();
  new_line();
  for (size_t i = 0; i < errors.size() && i < shown_errors; ++i) {
    put_text(template_error_text(form.kind, errors[i]));
    new_line();
  }
  return_prompt();
}

// Option 1: the template's errors are shown, or the automaton is filed under
// the template's name or another one.
template <class automaton_type>
void file_one_template(const template_form& form) {
  title_screen("FILE", form.usage);
  if (!ask_operand(first_name, form.template_extension, form.name_prompt)) return;
  put_text(form.same_name_question);
  int key = read_answer_key();
  if (key == key_esc) {
    cancelled = 1;
    return;
  }
  if (key == 'n' || key == 'N') {
    if (!ask_result(second_name, form.result_extension, form.new_name_prompt)) return;
  } else {
    second_name.name = first_name.name;
    cancelled = ask_kept_name(form.result_extension, form.new_name_prompt);
    if (cancelled) return;
  }

  // The report goes under the dialog, where the note found the cursor.
  const int row = cursor_row(), column = cursor_column();
  processing_note();
  automaton_type automaton;
  std::vector<template_error> errors =
      parse_template(first_name.path, template_mode::collecting, automaton);
  end_of_processing();
  set_cursor(column + 1, row + 1);
  if (report_memory_error()) return;
  if (!errors.empty()) {
    cancelled = 1;
    show_template_errors(form, first_name.path, errors);
    return;
  }
  if (!write_result(second_name, automaton, 0)) return;
  take_end_time();
  filed_as_note(first_name.name, bare_name(second_name.name), form.result_extension);
  create_record(second_name.name, automaton);
}

bool is_template_file(const dir_entry& entry, const std::string& extension) {
  const std::string& name = entry.name;
  return !entry.is_directory && name.size() > extension.size() &&
         name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

// Header of every page of the option 2 summary, as the first page had it
// when the option was chosen.
void summary_header(const template_form& form, int successes) {
  show_options(form);
  put_text("2");
  new_line();
  new_line();
  put_format("Number of successful filings is: %d", successes);
  new_line();
  new_line();
}

// One page of the failure list from `first`; gives the index after its last name.
size_t show_failure_page(const template_form& form, int successes,
                         const std::vector<std::string>& failures, size_t first) {
  summary_header(form, successes);
  put_text("Failures:  ");
  size_t next = first;
  while (next < failures.size()) {
    for (int column = 0; column < failures_per_row && next < failures.size(); ++column)
      put_format("%-12s   ", failures[next++].c_str());
    new_line();
    if (next == failures.size() || cursor_row() > last_failure_row) break;
    put_format("%-11s", "");
  }
  return next;
}

// Pages through the failures until <Enter> after the last page or <ESC>.
void page_failures(const template_form& form, int successes,
                   const std::vector<std::string>& failures) {
  std::vector<size_t> page_starts{0};
  for (;;) {
    size_t next = show_failure_page(form, successes, failures, page_starts.back());
    set_cursor(1, 21);
    put_text(form.locate_line);
    set_cursor(1, 22);
    put_text("Use your ASCII Editor to correct.");
    set_cursor(1, 24);
    clear_to_eol();
    put_text("D=PgDn  U=PgUp  Esc (Exit)  ");
    bool turned = false;
    while (!turned) {
      int key = upper_key(read_key());
      if (key == key_esc) return;
      bool more = next < failures.size();
      if ((key == 'D' || key == key_enter) && more) {
        page_starts.push_back(next);
        turned = true;
      } else if (key == key_enter) {
        return;
      } else if (key == 'U' && page_starts.size() > 1) {
        page_starts.pop_back();
        turned = true;
      }
    }
  }
}

// Option 2: every template of the user directory, in listing order.
template <class automaton_type>
void file_all_templates(const template_form& form) {
  processing_note();
  std::vector<dir_entry> entries;
  list_directory(user_dir_path, entries);
  int successes = 0;
  std::vector<std::string> failures;
  for (const dir_entry& entry : entries) {
    if (!is_template_file(entry, form.template_extension)) continue;
    std::string name = entry.name.substr(0, entry.name.rfind('.'));
    automaton_type automaton;
    bool parsed = parse_template(user_dir + entry.name, template_mode::first_error, automaton).empty();
    if (!parsed || mem_error || write_automaton(automaton, user_dir + name) == 0) {
      mem_error = 0;
      failures.push_back(entry.name);
      continue;
    }
    create_record(name, automaton);
    ++successes;
  }
  end_of_processing();
  take_end_time();

  if (failures.empty()) {
    summary_header(form, successes);
    put_format("Failures: %d", 0);
    return_prompt();
  } else {
    page_failures(form, successes, failures);
  }
}

template <class automaton_type>
void file_templates(const template_form& form) {
  show_options(form);
  int key = 0;
  long option = ask_number(key, 1, 2);
  if (key == key_esc) {
    cancelled = 1;
  } else if (option == 1) {
    file_one_template<automaton_type>(form);
  } else {
    cancelled = 0;
    file_all_templates<automaton_type>(form);
  }
  free_memory_note();
}

}  // namespace

void file_ats_procedure() { file_templates<tds>(ats_form); }

void file_aas_procedure() { file_templates<ads>(aas_form); }
