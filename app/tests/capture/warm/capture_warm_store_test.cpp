/*
 * Checks the store that keeps one capture window warm before it is needed. A window is reserved,
 * its page calls ready and waits on a receiver, and activation sends the route to that receiver
 * and returns another one, which settles when the window is confirmed or its binding is cancelled.
 * A lease holds the slot for one user, and retirement takes an unused window away. The tests
 * perform these steps by hand on one thread and look at the receivers through poll.
 */
#include "capture/warm/capture_warm_store.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "../capture_test_support.h"

namespace velmora::capture::warm {
namespace {

// The second field is the id of the display the window belongs to: a lease is refused when the
// given list lacks it.
const Reservation kWarm{"0b5e6f7a-1c2d-4e3f-8a9b-0c1d2e3f4a5b", "1",
                        "capture-0b5e6f7a-1c2d-4e3f-8a9b-0c1d2e3f4a5b-1"};

std::vector<platform::types::DisplayInfo> displays(std::initializer_list<const char*> ids) {
  std::vector<platform::types::DisplayInfo> out;
  for (const char* id : ids) out.push_back(capture::testing::display(id, {0, 0, 10, 10}, 1));
  return out;
}

// Receives on the channel if it is already settled; `pending` when it is not.
template <class T>
struct Received {
  // Together the two fields tell three outcomes apart: still pending, settled with a value, and
  // not pending but without a value, which means the wait was closed.
  bool pending = true;
  std::optional<T> value;
};
template <class T>
Received<T> poll(typename OneShot<T>::Receiver& receiver) {
  // Nothing else on this thread could settle the receiver during the run below, so receiving too
  // early would never finish.
  if (!receiver.settled()) return {};
  asio::io_context io;
  Received<T> out;
  // The lambda refers to locals of this function, which works because run completes the coroutine
  // before they go out of scope.
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    out.value = co_await receiver.receive();
    out.pending = false;
  }, asio::detached);
  io.run();
  return out;
}

TEST(CaptureWarmStore, LeaseNeedsAWaitingPageOnAListedDisplay) {
  CaptureWarmStore store;
  EXPECT_FALSE(store.lease(displays({"1"})));
  ASSERT_TRUE(store.reserve(kWarm));
  EXPECT_FALSE(store.reserve(kWarm));
  EXPECT_TRUE(store.owns(kWarm.label));
  EXPECT_FALSE(store.lease(displays({"1"}))) << "no page waits yet";

  // The receiver has to stay alive in page, since it stands for the waiting page. Once it is
  // dropped, leasing fails, as the next test shows.
  auto page = store.ready(kWarm.label);
  ASSERT_TRUE(page);
  EXPECT_FALSE(store.ready(kWarm.label)) << "a second ready call is refused";
  EXPECT_FALSE(store.ready("capture-other"));
  EXPECT_FALSE(store.lease(displays({"2"}))) << "main display missing";

  {
    // The position in the list does not matter: display 1 comes second here.
    auto lease = store.lease(displays({"2", "1"}));
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->reservation(), kWarm);
    EXPECT_FALSE(store.lease(displays({"1"})));
    EXPECT_FALSE(store.retire(kWarm.label)) << "never retired while leased";
  }
  EXPECT_TRUE(store.lease(displays({"1"}))) << "dropping the lease gives the slot back";
}

TEST(CaptureWarmStore, AGonePageCannotBeLeasedOrActivated) {
  CaptureWarmStore store;
  ASSERT_TRUE(store.reserve(kWarm));
  { auto page = store.ready(kWarm.label); }
  // The receiver died with the block above, so the slot is still reserved but nobody is left to
  // take a route.
  EXPECT_FALSE(store.lease(displays({"1"})));
  EXPECT_FALSE(store.activate(kWarm.label, "route"));
  EXPECT_FALSE(store.owns(kWarm.label)) << "activation empties the slot either way";
  EXPECT_FALSE(store.bound(kWarm.label)) << "no binding is left behind";
}

TEST(CaptureWarmStore, ActivationHandsTheRouteOverAndIsConfirmedOnce) {
  CaptureWarmStore store;
  ASSERT_TRUE(store.reserve(kWarm));
  auto page = store.ready(kWarm.label);
  ASSERT_TRUE(page);
  auto lease = store.lease(displays({"1"}));
  ASSERT_TRUE(lease);
  // A foreign label must leave the slot alone, because the next activation still has to succeed.
  EXPECT_FALSE(store.activate("capture-other", "route"));
  auto confirmation = store.activate(kWarm.label, "index.html?view=capture");
  ASSERT_TRUE(confirmation);
  EXPECT_FALSE(store.owns(kWarm.label));
  auto route = poll<std::string>(*page);
  EXPECT_FALSE(route.pending);
  EXPECT_EQ(route.value, "index.html?view=capture");

  // Delivering the route is not yet the confirmation. The first bound call settles it, and the
  // second finds no binding left.
  EXPECT_FALSE(confirmation->settled());
  EXPECT_TRUE(store.bound(kWarm.label));
  EXPECT_FALSE(store.bound(kWarm.label));
  auto confirmed = poll<Nothing>(*confirmation);
  EXPECT_EQ(confirmed.value, Nothing{});
  // The lease has outlived the activation, and its destructor must not put the spent slot back.
  lease.reset();
  EXPECT_FALSE(store.owns(kWarm.label)) << "a used lease brings nothing back";
}

TEST(CaptureWarmStore, CancelledBindingClosesTheWait) {
  CaptureWarmStore store;
  ASSERT_TRUE(store.reserve(kWarm));
  auto page = store.ready(kWarm.label);
  // Activation needs a waiting page but no lease.
  auto confirmation = store.activate(kWarm.label, "r");
  ASSERT_TRUE(confirmation);
  store.cancel_binding("capture-other");
  EXPECT_FALSE(confirmation->settled());
  store.cancel_binding(kWarm.label);
  auto closed = poll<Nothing>(*confirmation);
  // Settled without a value is how a cancelled wait differs from a confirmed one, which delivers
  // Nothing.
  EXPECT_FALSE(closed.pending);
  EXPECT_EQ(closed.value, std::nullopt);
  EXPECT_FALSE(store.bound(kWarm.label));
}

TEST(CaptureWarmStore, RetirementEndsThePagesWaitAndRemovalEndsTheTask) {
  CaptureWarmStore store;
  ASSERT_TRUE(store.reserve(kWarm));
  auto page = store.ready(kWarm.label);
  // This receiver settles when the window is removed or the store closes, not when retirement
  // begins or finishes.
  auto task = store.retirement(kWarm.label);
  ASSERT_TRUE(task);
  EXPECT_FALSE(store.retirement(kWarm.label)) << "one retirement task per window";

  ASSERT_TRUE(store.retire(kWarm.label));
  EXPECT_FALSE(store.retire(kWarm.label));
  EXPECT_FALSE(store.lease(displays({"1"}))) << "a retiring window is not leased";
  EXPECT_FALSE(store.activate(kWarm.label, "r"));
  // The page is still waiting, so after restore the window can be retired once more.
  store.restore(kWarm.label);
  EXPECT_TRUE(store.retire(kWarm.label)) << "restored to the state before";

  // retire alone does not end the page's wait; finish_retirement does, and the task goes on until
  // remove.
  EXPECT_FALSE(page->settled());
  store.finish_retirement(kWarm.label);
  EXPECT_EQ(poll<std::string>(*page).value, std::nullopt);
  EXPECT_FALSE(task->settled());

  EXPECT_FALSE(store.remove("capture-other"));
  EXPECT_TRUE(store.remove(kWarm.label));
  EXPECT_FALSE(poll<Nothing>(*task).pending);
  EXPECT_FALSE(store.owns(kWarm.label));
  // Removal frees the slot for a new window, whereas after close a reservation is refused, as the
  // next test shows.
  EXPECT_TRUE(store.reserve(kWarm));
}

TEST(CaptureWarmStore, ClosingEndsEveryWaitAndRefusesANewOverlay) {
  CaptureWarmStore store;
  ASSERT_TRUE(store.reserve(kWarm));
  auto page = store.ready(kWarm.label);
  auto task = store.retirement(kWarm.label);
  ASSERT_TRUE(page && task);
  store.close();
  EXPECT_EQ(poll<std::string>(*page).value, std::nullopt) << "the page's wait ends without a route";
  EXPECT_FALSE(poll<Nothing>(*task).pending) << "the retirement task ends";
  EXPECT_FALSE(store.owns(kWarm.label));
  EXPECT_FALSE(store.reserve(kWarm)) << "a delayed warm-up after the close makes no window";

  // A page that took its route and whose confirmation is still awaited.
  CaptureWarmStore bound;
  ASSERT_TRUE(bound.reserve(kWarm));
  auto taken = bound.ready(kWarm.label);
  auto confirmation = bound.activate(kWarm.label, "r");
  ASSERT_TRUE(confirmation);
  // Activation has already emptied the slot here, so close must also reach the binding to end the
  // wait for its confirmation.
  bound.close();
  auto closed = poll<Nothing>(*confirmation);
  EXPECT_FALSE(closed.pending);
  EXPECT_EQ(closed.value, std::nullopt);
}

}  // namespace
}  // namespace velmora::capture::warm
