// Opening files for reading: only regular files are read. A FIFO would block
// the open until a writer came, and a device such as /dev/zero would never
// end; both count as files that cannot be opened.
#pragma once

#include <cstdint>
#include <string>

// A descriptor open for reading and the file's size, or -1. Never blocks.
int open_regular_file(const std::string& path, uint64_t& size);
