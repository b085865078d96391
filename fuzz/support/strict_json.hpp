// A small strict JSON reader for the report oracles: one value per text, nothing but
// whitespace around it, strings that are well-formed UTF-8 without raw control characters,
// escapes exactly as the grammar lists them, and numbers in the grammar's form. Objects keep
// their members in order so that the oracle can check the order the report promises.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reference_utf8.hpp"

namespace fuzz::json {

// One parsed JSON value; kind decides which members carry data: text for strings, numbers and
// booleans, items for arrays, keys with values for objects. A default-built Value is null with all
// of them empty. A vector of the still incomplete Value is allowed as a member since C++17.
struct Value {
  enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
  std::string text;  // the decoded string, the number as written, or "true"/"false"
  std::vector<Value> items;
  // An object's members in order: keys[i] names values[i].
  std::vector<std::string> keys;
  std::vector<Value> values;

  // The member of that key, or null when there is none.
  const Value* member(std::string_view key) const {
    // Names are not checked for duplicates while reading, so the first match wins here. The
    // pointer goes into values and holds only while that vector is left unchanged.
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) {
        return &values[i];
      }
    }
    return nullptr;
  }
};

// Recursive descent over one text with a single cursor, at_, that is never reset, so a Reader
// serves one read_document call. An empty optional from the read functions means fail() has
// already recorded the reason, except for read_hex4, whose caller reports it. The text is viewed,
// not copied, and must outlive the Reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The value, or nothing with error() saying why.
  std::optional<Value> read_document() {
    skip_whitespace();
    std::optional<Value> value = read_value(0);
    if (!value) {
      return std::nullopt;
    }
    skip_whitespace();
    // Each reader stops right after its own value, so leftovers are caught only here: "1 2" fails
    // at byte 2.
    if (at_ != text_.size()) {
      return fail("text after the value");
    }
    return value;
  }

  const std::string& error() const { return error_; }

 private:
  static constexpr int MAX_DEPTH = 64;

  // Keeps only the first reason, with the cursor's position at that moment. Returning nullopt_t
  // lets one helper end functions with different optional types.
  std::nullopt_t fail(std::string why) {
    if (error_.empty()) {
      error_ = std::move(why) + " at byte " + std::to_string(at_);
    }
    return std::nullopt;
  }

  bool more() const { return at_ < text_.size(); }
  // Needs more() to be true; callers test it first.
  char peek() const { return text_[at_]; }

  void skip_whitespace() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
      ++at_;
    }
  }

  bool take_word(std::string_view word) {
    // substr clips at the end of the text, so a cut-off "tru" compares unequal instead of reading
    // past it. The cursor moves only on a match, which lets callers try another word at the same
    // place.
    if (text_.substr(at_, word.size()) != word) {
      return false;
    }
    at_ += word.size();
    return true;
  }

  std::optional<Value> read_value(int depth) {
    // The outermost value has depth 0, so 65 nested arrays pass if the innermost is empty, while
    // anything inside that one is at depth 65 and fails. This bounds the recursion on hostile or
    // random input.
    if (depth > MAX_DEPTH) {
      return fail("nesting too deep");
    }
    if (!more()) {
      return fail("value expected");
    }
    Value value;
    switch (peek()) {
      case '{':
        return read_object(depth);
      case '[':
        return read_array(depth);
      case '"': {
        std::optional<std::string> text = read_string();
        if (!text) {
          return std::nullopt;
        }
        value.kind = Value::Kind::string;
        value.text = std::move(*text);
        return value;
      }
      case 't':
      case 'f':
        for (const std::string_view word : {"true", "false"}) {
          if (take_word(word)) {
            value.kind = Value::Kind::boolean;
            value.text = word;
            return value;
          }
        }
        return fail("bad literal");
      case 'n':
        if (take_word("null")) {
          return value;
        }
        return fail("bad literal");
      default:
        // Any other byte lands here too, so a stray letter or a closing bracket is reported as
        // "digit expected".
        return read_number();
    }
  }

  std::optional<Value> read_object(int depth) {
    ++at_;
    Value object;
    object.kind = Value::Kind::object;
    skip_whitespace();
    // The empty object is handled before the loop because the loop demands a name each time round;
    // that is also what refuses the trailing comma in {"a":1,}.
    if (more() && peek() == '}') {
      ++at_;
      return object;
    }
    while (true) {
      skip_whitespace();
      if (!more() || peek() != '"') {
        return fail("member name expected");
      }
      std::optional<std::string> name = read_string();
      if (!name) {
        return std::nullopt;
      }
      skip_whitespace();
      if (!more() || peek() != ':') {
        return fail("colon expected");
      }
      ++at_;
      skip_whitespace();
      std::optional<Value> member = read_value(depth + 1);
      if (!member) {
        return std::nullopt;
      }
      // Both vectors grow together, and only once the member's value has been read, which keeps
      // keys[i] paired with values[i].
      object.keys.push_back(std::move(*name));
      object.values.push_back(std::move(*member));
      skip_whitespace();
      if (!more()) {
        return fail("unterminated object");
      }
      if (peek() == ',') {
        ++at_;
        continue;
      }
      if (peek() == '}') {
        ++at_;
        return object;
      }
      return fail("comma or closing brace expected");
    }
  }

  std::optional<Value> read_array(int depth) {
    ++at_;
    Value array;
    array.kind = Value::Kind::array;
    skip_whitespace();
    if (more() && peek() == ']') {
      ++at_;
      return array;
    }
    while (true) {
      skip_whitespace();
      // After a comma a value must follow, so [1,] fails here on the closing bracket.
      std::optional<Value> item = read_value(depth + 1);
      if (!item) {
        return std::nullopt;
      }
      array.items.push_back(std::move(*item));
      skip_whitespace();
      if (!more()) {
        return fail("unterminated array");
      }
      if (peek() == ',') {
        ++at_;
        continue;
      }
      if (peek() == ']') {
        ++at_;
        return array;
      }
      return fail("comma or closing bracket expected");
    }
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Checks the form and keeps the characters as written, without converting, so no digits are lost
  // and no size overflows.
  std::optional<Value> read_number() {
    const std::size_t start = at_;
    if (more() && peek() == '-') {
      ++at_;
    }
    if (!more() || !is_digit(peek())) {
      return fail("digit expected");
    }
    // A leading zero stands alone: "01" ends the number after the 0, and the remaining 1 is then
    // refused by the caller.
    if (peek() == '0') {
      ++at_;
    } else {
      while (more() && is_digit(peek())) {
        ++at_;
      }
    }
    if (more() && peek() == '.') {
      ++at_;
      if (!more() || !is_digit(peek())) {
        return fail("digit expected after the point");
      }
      while (more() && is_digit(peek())) {
        ++at_;
      }
    }
    if (more() && (peek() == 'e' || peek() == 'E')) {
      ++at_;
      if (more() && (peek() == '+' || peek() == '-')) {
        ++at_;
      }
      if (!more() || !is_digit(peek())) {
        return fail("digit expected in the exponent");
      }
      while (more() && is_digit(peek())) {
        ++at_;
      }
    }
    Value number;
    number.kind = Value::Kind::number;
    number.text = std::string(text_.substr(start, at_ - start));
    return number;
  }

  std::optional<unsigned> read_hex4() {
    // at_ never exceeds the size, so this unsigned subtraction cannot wrap.
    if (text_.size() - at_ < 4) {
      return std::nullopt;
    }
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return value;
  }

  std::optional<std::string> read_string() {
    ++at_;
    std::string decoded;
    while (true) {
      if (!more()) {
        return fail("unterminated string");
      }
      // Unsigned, since bytes from 0x80 up would be negative in a signed char and count as control
      // characters below.
      const auto byte = static_cast<unsigned char>(peek());
      if (byte == '"') {
        ++at_;
        return decoded;
      }
      if (byte < 0x20) {
        return fail("raw control character in a string");
      }
      if (byte == '\\') {
        ++at_;
        if (!more()) {
          return fail("unterminated escape");
        }
        const char escape = text_[at_++];
        switch (escape) {
          case '"':
          case '\\':
          case '/':
            decoded += escape;
            break;
          case 'b':
            decoded += '\b';
            break;
          case 'f':
            decoded += '\f';
            break;
          case 'n':
            decoded += '\n';
            break;
          case 'r':
            decoded += '\r';
            break;
          case 't':
            decoded += '\t';
            break;
          case 'u': {
            std::optional<unsigned> unit = read_hex4();
            if (!unit) {
              return fail("bad \\u escape");
            }
            char32_t code_point = *unit;
            if (*unit >= 0xD800 && *unit <= 0xDBFF) {
              std::optional<unsigned> low;
              if (take_word("\\u")) {
                low = read_hex4();
              }
              if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                return fail("unpaired surrogate escape");
              }
              code_point = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
            } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
              // append does not check for surrogates, so a lone half let through would put
              // ill-formed UTF-8 into the decoded string.
              return fail("unpaired surrogate escape");
            }
            utf8::append(decoded, code_point);
            break;
          }
          default:
            return fail("unknown escape");
        }
        continue;
      }
      const utf8::Character character = utf8::decode(text_, at_);
      if (!character.valid) {
        return fail("ill-formed UTF-8 in a string");
      }
      // Copies the whole sequence unchanged and steps over it, so the next round starts at a
      // character boundary and never mistakes a continuation byte for a new character.
      decoded += text_.substr(at_, character.length);
      at_ += character.length;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace fuzz::json
