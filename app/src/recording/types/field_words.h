/*
 * Finds a member by key and turns its word into an enum value for the record readers. The three
 * templates share the lookup and read_word, and differ in what they make of a missing or null
 * member.
 */
#pragma once
// Reading word-valued members of recording records through core::json::Fields.

#include <optional>

#include "core/json.h"
#include "core/json_words.h"

namespace velmora::recording::types {

using core::json::Fields;
using core::json::Json;
using core::json::JsonError;
using core::json::JsonErrorCode;
using core::json::Result;
using core::json::WordObject;
using core::json::Words;

template <class E, std::size_t N>
Result<E> required_word(const Fields& f, std::string_view key, const Words<E, N>& words,
                        WordObject form = WordObject::null_only) {
  const Json* v = f.find(key);
  if (v == nullptr) return core::json::fail(JsonErrorCode::missing_member, f.member_path(key));
  return core::json::read_word(*v, f.member_path(key), words, form);
}

// Only a missing member gives the fallback. A null counts as present and goes on to read_word.
template <class E, std::size_t N>
Result<E> defaulted_word(const Fields& f, std::string_view key, const Words<E, N>& words, E fallback) {
  const Json* v = f.find(key);
  if (v == nullptr) return fallback;
  return core::json::read_word(*v, f.member_path(key), words);
}

// Missing and null both give none, but a word that read_word refuses stays an error and is not
// turned into none.
template <class E, std::size_t N>
Result<std::optional<E>> optional_word(const Fields& f, std::string_view key, const Words<E, N>& words) {
  const Json* v = f.find(key);
  if (v == nullptr || v->is_null()) return std::optional<E>{};
  auto w = core::json::read_word(*v, f.member_path(key), words);
  if (!w) return std::unexpected(w.error());
  return std::optional<E>{*w};
}

}  // namespace velmora::recording::types
