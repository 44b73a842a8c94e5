// A small XML reader for the automata files: elements and attributes in
// document order, text and comments skipped, nesting checked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "interchange/reader_util.h"

struct xml_attribute {
  std::string_view name, value;
};

struct xml_element {
  bool is_end = false;   // </name>
  bool is_eof = false;
  bool empty = false;    // <name/>
  std::string_view name;  // without a namespace prefix
  std::vector<xml_attribute> attributes;
  long line = 0;
};

struct xml_scanner {
  const std::string& text;
  name_store& store;
  std::size_t at = 0;
  long line = 1;
  std::vector<std::string_view> open;  // the elements not yet closed

  xml_scanner(const std::string& t, name_store& s) : text(t), store(s) {}
  // The next start or end tag; an empty element gives its start only (its
  // end is implied). At the end of the file every element must be closed.
  xml_element next();
  // Skips the children of an element just started, to its end.
  void skip_children(const xml_element& start);
};

// The attribute's value, or nullptr.
const std::string_view* attribute(const xml_element& e, std::string_view name);
// "true" or "false" (nothing else) as the attribute's flag; `absent` when missing.
bool flag_attribute(const xml_element& e, std::string_view name, bool absent);
// Refuses an attribute of `e` not among `known`.
void only_attributes(const xml_element& e, std::initializer_list<std::string_view> known);
// Children that never change the behaviour: layout and comments.
bool ignorable_element(std::string_view name);
