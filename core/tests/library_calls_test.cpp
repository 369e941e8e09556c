// Libraries opened by name on first use: a library that is there serves its
// calls, and a missing library or a missing call means "not available" (a
// null table, never a table with a null in it), with a log line that names
// what was missing.

#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "core/library_calls.h"
#include "core/shared_library.h"
#include "core/tests/standard_error.h"

// Declared only, so the lists below can name a call no library defines.
extern "C" double velmora_test_call_no_library_has(double);

namespace velmora::core {
namespace {

// libm: in every glibc system, and j0/y0 have no C++ overloads to choose from.
constexpr const char* kMath = "libm.so.6";
constexpr const char* kNoSuchLibrary = "libvelmora-test-no-such-library.so.0";

#define VELMORA_TEST_MATH_CALLS(X) X(j0) X(y0)
VELMORA_LIBRARY_CALLS(MathCalls, math_calls, VELMORA_TEST_MATH_CALLS, kMath)

#define VELMORA_TEST_MISSING_CALL(X) X(j0) X(velmora_test_call_no_library_has) X(y0)
VELMORA_LIBRARY_CALLS(MissingCallCalls, missing_call_calls, VELMORA_TEST_MISSING_CALL, kMath)

VELMORA_LIBRARY_CALLS(MissingLibraryCalls, missing_library_calls, VELMORA_TEST_MATH_CALLS, kNoSuchLibrary)

TEST(SharedLibrary, OpensByNameAndResolvesOnlyTheCallsItHas) {
  const auto library = SharedLibrary::open(kMath);
  ASSERT_TRUE(library);
  double (*bessel)(double) = nullptr;
  ASSERT_TRUE(library->resolve("j0", bessel));
  EXPECT_DOUBLE_EQ(bessel(0.0), 1.0);

  double (*missing)(double) = &::j0;
  EXPECT_FALSE(library->resolve("velmora_test_call_no_library_has", missing));
  EXPECT_EQ(missing, nullptr);

  EXPECT_FALSE(SharedLibrary::open(kNoSuchLibrary));
}

TEST(LibraryCalls, ServesEveryCallOnce) {
  const MathCalls* math = math_calls();
  ASSERT_NE(math, nullptr);
  EXPECT_DOUBLE_EQ(math->j0(0.0), 1.0);
  EXPECT_DOUBLE_EQ(math->y0(1.0), ::y0(1.0));
  EXPECT_EQ(math_calls(), math) << "resolved once, the same table after";
}

TEST(LibraryCalls, AMissingLibraryOrCallIsNoneAndLoggedOnce) {
  const MissingCallCalls* missing_call = nullptr;
  const MissingLibraryCalls* missing_library = nullptr;
  const std::string log = standard_error_of([&] {
    missing_call = missing_call_calls();
    missing_library = missing_library_calls();
  });
  // One call missing fails the whole set, though the library and its other
  // calls are there.
  EXPECT_EQ(missing_call, nullptr);
  EXPECT_EQ(missing_library, nullptr);
  EXPECT_NE(log.find("library-call-missing call=velmora_test_call_no_library_has\n"), std::string::npos) << log;
  std::string open_failed = "library-open-failed library=";
  open_failed += kNoSuchLibrary;
  open_failed += " error=";
  EXPECT_NE(log.find(open_failed), std::string::npos) << log;

  // The answer is kept: asked again, nothing is opened or logged again.
  const std::string again = standard_error_of([] {
    EXPECT_EQ(missing_call_calls(), nullptr);
    EXPECT_EQ(missing_library_calls(), nullptr);
  });
  EXPECT_EQ(again, "");
}

}  // namespace
}  // namespace velmora::core
