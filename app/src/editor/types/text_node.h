#pragma once
// A JSON text kept as written for the text-shape readers: object members stay
// in order with their repetitions (so a member named twice can be refused),
// and every value knows where it ends in the text, so a reading error can say
// where it happened. The nodes offer the few calls of the JSON value type that
// the record readers use, which lets one set of readers serve all shapes.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "editor/types/read_error.h"

namespace velmora::editor::types::reading {

// Where the readers looked last: the place a failure is reported at.
struct TextCursor {
  std::size_t offset = 0;
};

class TextNode;

struct TextMember {
  std::string key;
  std::size_t key_end = 0;
  std::unique_ptr<TextNode> value;
};

class TextNode {
 public:
  static constexpr bool kTextShape = true;
  enum class Kind { scalar, object, array };

  class Iterator {
   public:
    Iterator(const TextNode* owner, std::size_t index) : owner_(owner), index_(index) {}
    const TextNode& operator*() const {
      return owner_->kind_ == Kind::array ? *owner_->elements_[index_] : *owner_->members_[index_].value;
    }
    const std::string& key() const {
      owner_->cursor_->offset = owner_->members_[index_].key_end;
      return owner_->members_[index_].key;
    }
    const TextNode& value() const { return **this; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const TextNode* owner_;
    std::size_t index_;
  };

  TextNode(Kind kind, core::json::Json scalar, std::size_t end, TextCursor* cursor)
      : kind_(kind), scalar_(std::move(scalar)), end_(end), cursor_(cursor) {}

  bool is_object() const { return touch(kind_ == Kind::object); }
  bool is_array() const { return touch(kind_ == Kind::array); }
  bool is_null() const { return touch(kind_ == Kind::scalar && scalar_.is_null()); }
  bool is_string() const { return touch(kind_ == Kind::scalar && scalar_.is_string()); }
  bool is_boolean() const { return touch(kind_ == Kind::scalar && scalar_.is_boolean()); }
  bool is_number() const { return touch(kind_ == Kind::scalar && scalar_.is_number()); }
  bool is_number_unsigned() const { return touch(kind_ == Kind::scalar && scalar_.is_number_unsigned()); }
  bool is_number_integer() const { return touch(kind_ == Kind::scalar && scalar_.is_number_integer()); }

  template <class T>
  T get() const {
    return scalar_.get<T>();
  }
  template <class T>
  T get_ref() const {
    return scalar_.get_ref<T>();
  }

  std::size_t size() const {
    cursor_->offset = end_;
    return kind_ == Kind::array ? elements_.size() : kind_ == Kind::object ? members_.size() : 1;
  }
  bool empty() const { return size() == 0; }
  const TextNode& operator[](std::size_t i) const { return *elements_[i]; }
  Iterator begin() const { return Iterator(this, 0); }
  // Reached after the last member: a member found missing is reported at the
  // end of its object.
  Iterator end() const {
    cursor_->offset = end_;
    return Iterator(this, kind_ == Kind::array ? elements_.size() : members_.size());
  }

  Kind kind() const { return kind_; }
  const core::json::Json& scalar() const { return scalar_; }
  std::size_t end_offset() const { return end_; }
  // The first member of that name, or nullptr.
  const TextNode* member(std::string_view name) const;

 private:
  friend class TextBuilder;

  bool touch(bool answer) const {
    cursor_->offset = end_;
    return answer;
  }

  Kind kind_;
  core::json::Json scalar_;  // the value of a scalar
  std::vector<std::unique_ptr<TextNode>> elements_;
  std::vector<TextMember> members_;
  std::size_t end_;
  TextCursor* cursor_;
};

std::string found(const TextNode& node);

// One parsed JSON text; `text` must outlive it. Readers called on its nodes report failures with
// `located`, which appends the line and column the cursor stands at.
class JsonText {
 public:
  static ReadResult<JsonText> parse(std::string_view text);

  const TextNode& root() const { return *root_; }

  template <class T>
  ReadResult<T> located(ReadResult<T> result) const {
    if (!result) result.error().message += position(cursor_->offset);
    return result;
  }
  std::string position(std::size_t offset) const;

 private:
  std::string_view text_;
  std::unique_ptr<TextCursor> cursor_;
  std::unique_ptr<TextNode> root_;
};

}  // namespace velmora::editor::types::reading
