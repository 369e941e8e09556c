#pragma once
// VELMORA_TRY(expr): evaluates a std::expected; on error returns that error from
// the enclosing function (which must return a std::expected with a compatible
// error type), otherwise yields the value. g++ 12's std::expected has no and_then,
// so this uses a GCC statement expression.
//
// Use it only as a whole initializer or the right-hand side of an assignment:
// g++ does not destroy what a larger expression already built (members of a
// braced initializer, earlier function arguments) when the statement
// expression returns from its middle, and those leak.

#include <expected>
#include <utility>

#define VELMORA_TRY(...)                                                        \
  ({                                                                            \
    auto&& velmora_try_result_ = (__VA_ARGS__);                                 \
    if (!velmora_try_result_) return std::unexpected(std::move(velmora_try_result_).error()); \
    std::move(velmora_try_result_).value();                                     \
  })

// For std::expected<void, E>.
#define VELMORA_TRY_VOID(...)                                                   \
  do {                                                                          \
    auto&& velmora_try_result_ = (__VA_ARGS__);                                 \
    if (!velmora_try_result_) return std::unexpected(std::move(velmora_try_result_).error()); \
  } while (0)
