// The change list of an Edit record ("[mark +1,-2],[trans +[0,11,1]],rch")
// read back into the script that makes it.
#pragma once

#include <string>

#include "ops/edit.h"

// False with `why` when the text is not a change list an Edit record holds.
bool parse_edit_changes(const std::string& text, bool ads, edit_script& script, std::string& why);
