// Test helpers for the listing, export and picture writers: the text a
// writer makes, and the outside programs that check it.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/test_util.h"

// What `writer` writes into a file, as one string.
inline std::string written_by(const std::function<bool(std::FILE*)>& writer) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* file = open_memstream(&buffer, &size);
  EXPECT_TRUE(writer(file));
  std::fclose(file);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

inline bool have_program(const char* path) { return ::access(path, X_OK) == 0; }

// PATH set for the life of the object, then restored.
struct path_override {
  std::string saved;
  explicit path_override(const std::string& path) : saved(getenv("PATH") ? getenv("PATH") : "") {
    setenv("PATH", path.c_str(), 1);
  }
  ~path_override() { setenv("PATH", saved.c_str(), 1); }
};
inline const char* const ghostscript = "/usr/bin/gs";
inline const char* const graphviz_dot = "/usr/bin/dot";

// True when ghostscript renders the PostScript text without an error (also
// when ghostscript is not installed: the check is then left out).
inline bool ghostscript_accepts(const std::string& postscript) {
  if (!have_program(ghostscript)) return true;
  temp_dir dir("vork_ps_");
  write_text(dir.file("listing.ps"), postscript);
  std::string command = std::string(ghostscript) +
                        " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + dir.file("listing.ps") +
                        "' >'" + dir.file("gs.out") + "' 2>&1";
  int status = std::system(command.c_str());
  const std::string output = read_text(dir.file("gs.out"));
  if (status != 0 || output.find("Error") != std::string::npos) {
    ADD_FAILURE() << "ghostscript refused the listing:\n" << output;
    return false;
  }
  return true;
}

// True when dot lays out the description without an error.
inline bool dot_accepts(const std::string& description) {
  if (!have_program(graphviz_dot)) return true;
  temp_dir dir("vork_dot_");
  write_text(dir.file("d.txt"), description);
  std::string command = std::string(graphviz_dot) + " -Tcanon -o /dev/null '" + dir.file("d.txt") +
                        "' >'" + dir.file("dot.out") + "' 2>&1";
  int status = std::system(command.c_str());
  if (status != 0) ADD_FAILURE() << "dot refused:\n" << read_text(dir.file("dot.out"));
  return status == 0;
}
