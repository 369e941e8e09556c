/*
 * Turns JSON text into a tree of nodes by driving nlohmann's event parser. The parser reads
 * through an iterator that keeps a running count of consumed characters, and the builder copies
 * that count into each key, scalar and closed container as its event arrives. The nodes share one
 * cursor owned by the document, which later reads move to the place they looked at. An offset
 * becomes a line and column only when a message is written.
 */
#include "editor/types/text_node.h"

#include <algorithm>
#include <iterator>

namespace velmora::editor::types::reading {

namespace {

// Hands the parser one character at a time and remembers how far it got, so
// each parse event knows where in the text it happened.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* p, const char* base, std::size_t* consumed) : p_(p), base_(base), consumed_(consumed) {}
  reference operator*() const { return *p_; }
  // The parser takes its iterators by value, so the count goes through a shared pointer to where
  // the builder can read it.
  CountingIterator& operator++() {
    ++p_;
    *consumed_ = static_cast<std::size_t>(p_ - base_);
    return *this;
  }
  CountingIterator operator++(int) {
    auto old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& other) const { return p_ == other.p_; }

 private:
  const char* p_ = nullptr;
  const char* base_ = nullptr;
  std::size_t* consumed_ = nullptr;
};

}  // namespace

class TextBuilder final : public nlohmann::json_sax<core::json::Json> {
 public:
  TextBuilder(TextCursor* cursor, const std::size_t* consumed) : cursor_(cursor), consumed_(consumed) {}

  std::unique_ptr<TextNode> root;
  std::size_t error_offset = 0;

  bool null() override { return scalar(nullptr); }
  bool boolean(bool v) override { return scalar(v); }
  bool number_integer(number_integer_t v) override { return scalar(v); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(v); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(v); }
  bool string(string_t& v) override { return scalar(std::move(v)); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(TextNode::Kind::object); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(TextNode::Kind::array); }
  bool end_array() override { return close(); }
  // The member is stored without a value; the next value event supplies it through place().
  // Repeated names are appended, not merged.
  bool key(string_t& k) override {
    stack_.back()->members_.push_back(TextMember{std::move(k), *consumed_, nullptr});
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    error_offset = position;
    return false;
  }

 private:
  // Children are held by unique_ptr, so the raw pointers on the stack stay valid while the vectors
  // grow. For {"a":[1]} the object becomes the root, the array the value of member a, and 1 an
  // element of the array.
  TextNode* place(std::unique_ptr<TextNode> node) {
    TextNode* raw = node.get();
    if (stack_.empty()) {
      root = std::move(node);
    } else if (stack_.back()->kind_ == TextNode::Kind::array) {
      stack_.back()->elements_.push_back(std::move(node));
    } else {
      stack_.back()->members_.back().value = std::move(node);
    }
    return raw;
  }
  bool scalar(core::json::Json v) {
    place(std::make_unique<TextNode>(TextNode::Kind::scalar, std::move(v), *consumed_, cursor_));
    return true;
  }
  bool open(TextNode::Kind kind) {
    // The end is unknown at the opening bracket, so it stays 0 until close() writes the real
    // offset.
    stack_.push_back(place(std::make_unique<TextNode>(kind, nullptr, 0, cursor_)));
    return true;
  }
  bool close() {
    stack_.back()->end_ = *consumed_;
    stack_.pop_back();
    return true;
  }

  TextCursor* cursor_;
  const std::size_t* consumed_;
  std::vector<TextNode*> stack_;
};

const TextNode* TextNode::member(std::string_view name) const {
  for (const auto& m : members_) {
    if (m.key == name) return m.value.get();
  }
  return nullptr;
}

std::string found(const TextNode& node) {
  switch (node.kind()) {
    case TextNode::Kind::object: return "map";
    case TextNode::Kind::array: return "sequence";
    case TextNode::Kind::scalar: break;
  }
  return message::found(node.scalar());
}

ReadResult<JsonText> JsonText::parse(std::string_view text) {
  JsonText doc;
  // Kept on the heap so that the nodes' pointers to it survive moving the document out.
  doc.cursor_ = std::make_unique<TextCursor>();
  doc.text_ = text;
  std::size_t consumed = 0;
  TextBuilder builder(doc.cursor_.get(), &consumed);
  bool ok = false;
  try {
    // The last argument makes parsing strict: further text after the first complete value is an
    // error.
    ok = core::json::Json::sax_parse(CountingIterator(text.data(), text.data(), &consumed),
                                     CountingIterator(text.data() + text.size(), text.data(), &consumed), &builder,
                                     nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok || !builder.root) return refuse("malformed JSON" + doc.position(builder.error_offset));
  doc.root_ = std::move(builder.root);
  return doc;
}

std::string JsonText::position(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  const std::string_view before = text_.substr(0, offset);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

}  // namespace velmora::editor::types::reading
