#pragma once
// One command is declared once, by `command<name, runs, body, parameters...>()`:
// its name, whether it runs on the main thread, the blocking pool or as a task,
// the body it calls and the parameters in the body's order; a blocking command
// also names the lane it must keep to. The dispatch table is the list of these
// declarations; decoding, calling and answering follow from them.
//
//   command<"cancel_session", Runs::blocking, &cancel_session, State, Arg<"sessionId", std::string>>(
//       lanes::capture_session)
//
// A body returns std::expected<R, E> (or, for async commands, an awaitable of
// one); R is answered through encode_result and E through rejection_value.

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bridge/command_error.h"
#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "bridge/translation_error.h"
#include "bridge/window_ready_error.h"

namespace velmora::bridge {

enum class Runs {
  sync,      // on the main thread, inside the dispatch call: memory work only
  blocking,  // a body that blocks on files, the database or a child: on the
             // blocking pool, in its lane
  async,     // a detached task of the async runtime
};

// The lane of a blocking command (SerialLanes): commands of one lane run in
// the order they were invoked, one at a time; commands of different lanes, and
// those of none, side by side.
struct Serial {
  std::string_view lane;    // empty: no order with anything
  std::string_view member;  // set: one lane per value of this payload member

  static constexpr Serial none() { return {}; }
  static constexpr Serial in(std::string_view lane) { return {lane, {}}; }
  static constexpr Serial per(std::string_view lane, std::string_view member) { return {lane, member}; }

  // The lane of one invocation's payload. A payload without the member (which
  // its decoding then refuses) shares the lane's unnamed value.
  std::string lane_of(const core::json::Json& payload) const;
};

namespace lanes {
// Every store guards itself; these lanes keep the order of changes a page sends
// one after another without waiting for each answer.
inline constexpr Serial settings = Serial::in("settings");
inline constexpr Serial history_changes = Serial::in("history-changes");
inline constexpr Serial capture_session = Serial::per("capture-session", "sessionId");
inline constexpr Serial scroll_capture = Serial::per("scroll-capture", "scrollSessionId");
inline constexpr Serial recording_session = Serial::per("recording-session", "sessionId");
inline constexpr Serial video_project = Serial::per("video-project", "sessionId");
}  // namespace lanes

struct CommandEntry {
  std::string_view name;
  Runs runs;
  Serial serial;
  void (*start)(Invocation&&);
};

template <class T>
using CommandResult = std::expected<T, CommandError>;

// The body of a command whose module has not landed yet; the declaration names
// the result type the module's body will return.
template <class R>
struct Pending {
  template <class... Values>
  CommandResult<R> operator()(Values&&...) const {
    return std::unexpected(not_available_yet());
  }
};
template <class R>
inline constexpr Pending<R> pending{};

namespace detail {

template <class T>
struct is_awaitable : std::false_type {};
template <class T, class Executor>
struct is_awaitable<asio::awaitable<T, Executor>> : std::true_type {};

template <class R, class E>
CommandReply reply_of(std::expected<R, E>&& outcome) {
  if (!outcome) return CommandReply{false, rejection_value(outcome.error())};
  if constexpr (std::is_void_v<R>) {
    return CommandReply{true, nullptr};
  } else {
    return CommandReply{true, encode_result(*outcome)};
  }
}

inline CommandReply rejected(std::string text) { return CommandReply{false, core::json::Json(std::move(text))}; }

// A body must not throw; if one does anyway, the page still gets its one answer.
inline CommandReply unexpected_failure() { return rejected("the command failed unexpectedly"); }

}  // namespace detail

template <FixedString Name, Runs R, auto Body, class... Params>
struct Command {
  static constexpr std::string_view name = Name.view();
  using Slots = std::tuple<std::optional<typename Params::type>...>;
  using Outcome = std::invoke_result_t<decltype(Body), typename Params::type...>;
  static constexpr bool awaits = detail::is_awaitable<Outcome>::value;
  static_assert(R == Runs::async || !awaits, "a synchronous command cannot await");

  // Obtains the parameters in order; the first that fails ends decoding.
  static std::optional<std::string> decode(const Invocation& invocation, Slots& slots) {
    std::optional<std::string> failure;
    decode_each(invocation, slots, failure, std::index_sequence_for<Params...>{});
    return failure;
  }

  static CommandReply run_now(const Invocation& invocation) {
    try {
      Slots slots;
      if (auto failure = decode(invocation, slots)) return detail::rejected(std::move(*failure));
      return detail::reply_of(std::apply([](auto&... slot) { return std::invoke(Body, std::move(*slot)...); }, slots));
    } catch (...) {
      return detail::unexpected_failure();
    }
  }

  static asio::awaitable<void> task(Invocation invocation) {
    CommandReply reply;
    try {
      Slots slots;
      if (auto failure = decode(invocation, slots)) {
        reply = detail::rejected(std::move(*failure));
      } else if constexpr (awaits) {
        auto outcome = co_await std::apply([](auto&... slot) { return std::invoke(Body, std::move(*slot)...); }, slots);
        reply = detail::reply_of(std::move(outcome));
      } else {
        reply = detail::reply_of(std::apply([](auto&... slot) { return std::invoke(Body, std::move(*slot)...); }, slots));
      }
    } catch (...) {
      reply = detail::unexpected_failure();
    }
    invocation.request.respond(std::move(reply));
    co_return;
  }

  // Sync and blocking commands run here and now: invoke_handler calls a
  // blocking command's start on the blocking pool, in its lane.
  static void start(Invocation&& invocation) {
    if constexpr (R != Runs::async) {
      auto reply = run_now(invocation);
      invocation.request.respond(std::move(reply));
    } else {
      auto executor = invocation.bridge->runtime.tasks;
      asio::co_spawn(executor, task(std::move(invocation)), asio::detached);
    }
  }

 private:
  template <std::size_t... I>
  static void decode_each(const Invocation& invocation, Slots& slots, std::optional<std::string>& failure,
                          std::index_sequence<I...>) {
    (void)(... && [&] {
      using Param = std::tuple_element_t<I, std::tuple<Params...>>;
      auto value = Param::obtain(invocation, name);
      if (!value) {
        failure = std::move(value.error());
        return false;
      }
      std::get<I>(slots).emplace(std::move(*value));
      return true;
    }());
  }
};

template <FixedString Name, Runs R, auto Body, class... Params>
constexpr CommandEntry command(Serial serial = Serial::none()) {
  return CommandEntry{Command<Name, R, Body, Params...>::name, R, serial, &Command<Name, R, Body, Params...>::start};
}

}  // namespace velmora::bridge
