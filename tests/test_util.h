// Test helpers: a scratch directory and whole-file byte access.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/io_desff.h"
#include "store/model.h"

// A fresh directory under the test temp dir, removed with everything in it.
struct temp_dir {
  std::string path;  // without a trailing "/"
  explicit temp_dir(const std::string& prefix = "vork_") {
    path = ::testing::TempDir() + prefix + "XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << path;
  }
  ~temp_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

inline std::vector<unsigned char> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Names of the entries of a directory, sorted.
inline std::vector<std::string> dir_names(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Small automata written as edge lists.
struct edge {
  int32_t from;
  uint16_t event;
  int32_t to;
};

inline state_array make_states(int32_t n, const std::vector<edge>& edges,
                               const std::vector<int32_t>& marked = {}) {
  state_array states(n);
  for (const edge& e : edges) insert_tran(states[e.from].trans, e.event, e.to);
  for (int32_t m : marked) states[m].status |= marked_flag;
  return states;
}

// A TDS from an edge list, its marked states and its forcible events.
inline tds make_tds(int32_t n, const std::vector<edge>& edges,
                    const std::vector<int32_t>& marked = {}, const event_list& forcible = {}) {
  tds t;
  t.states = make_states(n, edges, marked);
  t.forcible = forcible;
  return t;
}

// "0:1>2 3>0 | 1:..." with "*" after the state number for marked states.
inline std::string describe(const state_array& states) {
  std::string text;
  for (std::size_t i = 0; i < states.size(); ++i) {
    text += std::to_string(i) + (is_marked(states[i]) ? "*" : "") + ":";
    for (const des_tran& t : states[i].trans)
      text += std::to_string(t.event) + ">" + std::to_string(t.target) + " ";
    text += "| ";
  }
  return text;
}

// The bytes of the TDS file the writer makes of these states and forcible
// events (written as NAME.TDS into `dir`).
inline std::vector<unsigned char> file_of(const state_array& states, const event_list& forcible,
                                          const temp_dir& dir, const std::string& name) {
  tds a;
  a.states = states;
  a.forcible = forcible;
  EXPECT_GT(write_tds(a, 0, dir.file(name)), 0);
  return read_bytes(dir.file(name) + ".TDS");
}

// Building binary files by hand, little-endian like the file layer.
using bytes = std::vector<unsigned char>;
inline void put32(bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void put16(bytes& b, uint16_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
inline void put_text(bytes& b, const char* s) {
  // Byte by byte: GCC 12 warns falsely (-Wstringop-overflow) on a range insert here.
  for (; *s != '\0'; ++s) b.push_back(static_cast<unsigned char>(*s));
}
