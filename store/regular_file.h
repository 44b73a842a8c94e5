// Opening files of the user directory: only regular files are read or
// appended to. A FIFO would block the open until a writer (or reader) came,
// and a device such as /dev/zero or /dev/full would never end or never take
// a byte; both count as files that cannot be opened.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// A descriptor open for reading and the file's size, or -1. Never blocks.
int open_regular_file(const std::string& path, uint64_t& size);

// A descriptor open for appending (the file made when missing), or -1 with
// `reason` saying why in the system's words. Never blocks.
int open_regular_to_append(const std::string& path, std::string& reason);
// A stdio stream of a regular file open for reading, or nullptr. Never blocks.
std::FILE* open_regular_stream(const std::string& path);
