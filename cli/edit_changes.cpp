// Placeholder until the change-list reader lands: only the empty list.
#include "cli/edit_changes.h"

bool parse_edit_changes(const std::string& text, bool, edit_script&, std::string& why) {
  if (text.empty()) return true;
  why = "change lists are not read yet";
  return false;
}
