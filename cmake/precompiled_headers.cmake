# Precompiled headers for the test programs and the app and native libraries.
# A unit spends much of its time parsing the same standard library, Asio and
# nlohmann-json headers (in one of the heavier test units, 136,000 of its
# 223,000 preprocessed lines); each target now parses them once. The core
# library is three units: building the header would cost it what it saves.
# Only headers from outside the project are listed, so an edit of our own
# headers never rebuilds a precompiled header, and none of them is one (X11,
# GTK) whose macros would change the meaning of a unit that does not include
# it.
#
# ccache caches units that use a precompiled header only with these
# sloppiness settings (the launcher sets them, see CMakeLists.txt) and with
# -fpch-preprocess, so a second build of a fresh tree still hits.
set(VELMORA_PRECOMPILED_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstring> <expected> <filesystem>
  <functional> <future> <limits> <map> <memory> <mutex> <optional> <set> <span> <string> <string_view>
  <system_error> <thread> <utility> <variant> <vector>
  <nlohmann/json.hpp>
  <asio/any_io_executor.hpp> <asio/awaitable.hpp> <asio/co_spawn.hpp> <asio/detached.hpp> <asio/io_context.hpp>
  <asio/post.hpp> <asio/steady_timer.hpp> <asio/strand.hpp> <asio/this_coro.hpp> <asio/thread_pool.hpp>
  <asio/use_awaitable.hpp> <asio/use_future.hpp> <asio/experimental/as_tuple.hpp>
  <asio/experimental/concurrent_channel.hpp>)
set(VELMORA_PRECOMPILED_TEST_HEADERS <gtest/gtest.h>)
set(VELMORA_CCACHE_SLOPPINESS pch_defines,time_macros,include_file_mtime,include_file_ctime)

# velmora_precompile(<target> [TESTS]): the target's units start from the
# precompiled headers above (and GoogleTest's with TESTS).
function(velmora_precompile target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "TESTS" "" "")
  set(headers ${VELMORA_PRECOMPILED_HEADERS})
  if(arg_TESTS)
    list(APPEND headers ${VELMORA_PRECOMPILED_TEST_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # -Winvalid-pch: a precompiled header GCC cannot use is parsed again
    # silently, which would only show as a slow build.
    target_compile_options(${target} PRIVATE -fpch-preprocess -Winvalid-pch)
  endif()
endfunction()
