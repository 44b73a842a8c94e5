// File names and the user directory.
#pragma once

#include "shell/shell_only.h"

#include <string>
#include <vector>

// The user directory path as chosen, and user_dir = path + "/".
extern std::string user_dir_path;
extern std::string user_dir;

// A name as typed (the records quote it) and the path it stands for.
struct name_slot {
  std::string name;
  std::string path;
};

// File names are typed into a field of this width.
constexpr std::size_t name_length = 20;

enum class name_mode { existing, new_file };

// user_dir + name (up to two leading blanks removed) + upper-case extension.
std::string file_path(const std::string& name, const std::string& extension);
// Name without its leading blanks, as the path rule uses it.
std::string bare_name(const std::string& name);

// 0 accepted (name and path filled), 1 cancelled with Esc.
int ask_file_name(std::string& path, const std::string& extension, const std::string& prompt,
                  std::string& name, name_mode mode);
// The slot's name kept for a result: accepted when free or when overwriting
// is confirmed, otherwise asked again in place with `prompt`.
int ask_kept_name(name_slot& slot, const std::string& extension, const std::string& prompt);

// The overwrite question for a further file a result writes under its name
// (Localize's tick control data): 1 when that file is free or may be
// replaced, 0 when the user declines, -1 after Esc.
int overwrite_answer(const std::string& name, const std::string& extension);

struct dir_entry {
  std::string name;
  bool is_directory;
};
// Entries without "." and ".." and without the temporary files of writers,
// sorted by name bytewise; -1 when unsearchable.
int list_directory(const std::string& directory, std::vector<dir_entry>& entries);
// Menu key U.
void show_directory();
