// The XML reader of the .xml and .wmod files.
#include "interchange/xml_scan.h"

#include <cstring>

namespace {

// Reads XML one tag at a time. Each call to next moves the position and line count forward and
// returns a start tag, an end tag or the end of the file, while a stack of open elements checks
// the nesting. Text between tags, comments, CDATA and processing instructions are passed over. The
// free functions then query a returned element's attributes, and skip_children uses the same stack
// to leave a subtree.
bool name_char(char c) {
  return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'';
}

// Encodes one code point in one to four bytes: 0xE9 becomes 0xC3 0xA9. The caller has already
// limited the code to 0x10FFFF, which the four-byte form can hold.
void append_utf8(std::string& out, unsigned long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

xml_element xml_scanner::next() {
  for (;;) {
    // Text up to the next tag is skipped.
    while (at < text.size() && text[at] != '<') {
      if (text[at] == '\n') ++line;
      ++at;
    }
    xml_element e;
    // The element keeps the line its tag starts on, while line moves on through a tag that spans
    // several.
    e.line = line;
    if (at >= text.size()) {
      if (!open.empty()) refuse(line, "the file ends inside <" + std::string(open.back()) + ">");
      e.is_eof = true;
      return e;
    }
    auto skip_to = [&](const char* end, const char* what) {
      const std::size_t stop = text.find(end, at);
      if (stop == std::string::npos) refuse(line, std::string("the file ends inside ") + what);
      for (std::size_t i = at; i < stop; ++i)
        if (text[i] == '\n') ++line;
      at = stop + std::strlen(end);
    };
    if (text.compare(at, 4, "<!--") == 0) {
      skip_to("-->", "a comment");
      continue;
    }
    if (text.compare(at, 9, "<![CDATA[") == 0) {
      skip_to("]]>", "a CDATA section");
      continue;
    }
    if (text.compare(at, 2, "<?") == 0) {
      skip_to("?>", "a processing instruction");
      continue;
    }
    // Must come after the comment and CDATA tests, since both of those also begin with "<!".
    if (text.compare(at, 2, "<!") == 0) refuse(line, "document type declarations cannot be imported");
    ++at;
    if (at < text.size() && text[at] == '/') {
      e.is_end = true;
      ++at;
    }
    const std::size_t start = at;
    while (at < text.size() && name_char(text[at])) ++at;
    std::string_view name(text.data() + start, at - start);
    if (name.empty()) refuse(line, "an element name expected after '<'");
    // A namespace prefix is dropped from element names: "w:State" is returned as "State".
    // Attribute names keep theirs.
    const std::size_t colon = name.rfind(':');
    const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    e.name = local;
    for (;;) {
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) {
        if (text[at] == '\n') ++line;
        ++at;
      }
      if (at >= text.size()) refuse(line, "the file ends inside <" + std::string(name) + ">");
      if (text[at] == '>') {
        ++at;
        break;
      }
      if (text[at] == '/' && !e.is_end && at + 1 < text.size() && text[at + 1] == '>') {
        e.empty = true;
        at += 2;
        break;
      }
      // After the name, an end tag may hold only white space before '>'.
      if (e.is_end) refuse(line, "</" + std::string(name) + "> takes no attributes");
      const std::size_t key = at;
      while (at < text.size() && name_char(text[at])) ++at;
      std::string_view attr(text.data() + key, at - key);
      // The '=' and the opening quote must follow the name directly, without blanks. A stray '/'
      // ends here too, as it gives an empty name.
      if (attr.empty() || at >= text.size() || text[at] != '=' || at + 1 >= text.size() ||
          (text[at + 1] != '"' && text[at + 1] != '\''))
        refuse(line, "an attribute name=\"value\" expected in <" + std::string(name) + ">");
      const char quote = text[at + 1];
      at += 2;
      const std::size_t value_start = at;
      bool entity = false;
      while (at < text.size() && text[at] != quote) {
        if (text[at] == '\n') ++line;
        if (text[at] == '&') entity = true;
        if (text[at] == '<') refuse(line, "'<' inside an attribute value");
        ++at;
      }
      if (at >= text.size()) refuse(line, "the file ends inside an attribute value");
      std::string_view value(text.data() + value_start, at - value_start);
      ++at;
      // A value without '&' stays a slice of the text and costs no copy.
      if (entity) {
        std::string decoded;
        for (std::size_t i = 0; i < value.size(); ++i) {
          if (value[i] != '&') {
            decoded += value[i];
            continue;
          }
          const std::size_t semi = value.find(';', i);
          if (semi == std::string_view::npos) refuse(line, "an entity without ';'");
          const std::string_view ent = value.substr(i + 1, semi - i - 1);
          if (ent == "amp") decoded += '&';
          else if (ent == "lt") decoded += '<';
          else if (ent == "gt") decoded += '>';
          else if (ent == "quot") decoded += '"';
          else if (ent == "apos") decoded += '\'';
          else if (ent.size() > 1 && ent[0] == '#') {
            const bool hex = ent[1] == 'x' || ent[1] == 'X';
            char* end = nullptr;
            const std::string digits(ent.substr(hex ? 2 : 1));
            const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            // The end check refuses trailing characters: "&#x41;" gives digits "41" and code 65,
            // while "&#4z;" stops at 'z'.
            if (digits.empty() || *end != '\0' || code == 0 || code > 0x10FFFF) refuse(line, "a bad character reference");
            if (code < 32) refuse(line, "a control character in an attribute value");
            append_utf8(decoded, code);
          } else {
            // Only the five predefined names are known; no others can be defined, as document
            // types are refused.
            refuse(line, "entity &" + std::string(ent) + "; cannot be imported");
          }
          // Leaves i on the ';', which the loop's increment then steps over.
          i = semi;
        }
        // decoded dies with this block, so the view must point at a kept copy.
        value = store.keep(std::move(decoded));
      }
      for (const xml_attribute& a : e.attributes)
        if (a.name == attr) refuse(line, "attribute " + std::string(attr) + " given twice");
      e.attributes.push_back(xml_attribute{attr, value});
    }
    if (e.is_end) {
      if (open.empty() || open.back() != local)
        refuse(e.line, "</" + std::string(name) + "> closes " + (open.empty() ? std::string("nothing") : "<" + std::string(open.back()) + ">"));
      open.pop_back();
    } else if (!e.empty) {
      // An empty element is not pushed, and no end tag is returned for it.
      open.push_back(local);
    } else if (open.empty()) {
      // A lone empty root element is complete.
    }
    return e;
  }
}

// Call it right after next returned start, while start is the innermost open element. Children
// raise the stack and bring it back to depth; only start's own end tag takes it below, and that
// tag is consumed.
void xml_scanner::skip_children(const xml_element& start) {
  if (start.empty) return;
  const std::size_t depth = open.size();
  for (;;) {
    const xml_element e = next();
    if (e.is_eof) refuse(line, "the file ends inside <" + std::string(start.name) + ">");
    if (e.is_end && open.size() < depth) return;
  }
}

// Null means the attribute is missing, as opposed to empty. The pointer leads into e and lasts
// only as long as its attribute list.
const std::string_view* attribute(const xml_element& e, std::string_view name) {
  for (const xml_attribute& a : e.attributes)
    if (a.name == name) return &a.value;
  return nullptr;
}

// Only the exact words are accepted, so "1" or "True" is refused; absent is returned just when the
// attribute is missing.
bool flag_attribute(const xml_element& e, std::string_view name, bool absent) {
  const std::string_view* v = attribute(e, name);
  if (v == nullptr) return absent;
  if (*v == "true") return true;
  if (*v == "false") return false;
  refuse(e.line, "attribute " + std::string(name) + " is true or false");
}

void only_attributes(const xml_element& e, std::initializer_list<std::string_view> known) {
  for (const xml_attribute& a : e.attributes) {
    // Names that start with "xmlns" pass without being listed, so namespace declarations do not
    // stop an import.
    bool ok = a.name.rfind("xmlns", 0) == 0;
    for (std::string_view k : known) ok = ok || a.name == k;
    if (!ok) refuse(e.line, "attribute " + std::string(a.name) + " of <" + std::string(e.name) + "> cannot be imported");
  }
}

bool ignorable_element(std::string_view name) {
  // The size test comes first, because size() - 8 would wrap around for a shorter name.
  return name == "Comment" || (name.size() >= 8 && name.substr(name.size() - 8) == "Geometry");
}
