/*
 * Checks the doorbell's two promises from outside: tasks rung by other threads all run on the
 * thread that drives the I/O context, and tasks rung after stop() never run.
 */
#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <thread>
#include <vector>

#include "http/doorbell.h"

namespace sagewell {
namespace {

// Many threads ring at once: every task runs, on the I/O thread, and in the order each thread
// rang; no ring is lost between two wake-ups.
TEST(Doorbell, RunsEveryRingOnTheIoThreadInOrder) {
  constexpr int kThreads = 4, kRings = 5000;
  boost::asio::io_context ioc;
  Doorbell doorbell(ioc);
  doorbell.start();
  // Starts at -1 so that a thread's first task, i = 0, passes the check last[t] == i - 1.
  std::vector<int> last(kThreads, -1);
  int ran = 0;
  bool in_order = true, on_io_thread = true;
  const auto io_thread = std::this_thread::get_id();
  std::vector<std::thread> ringers;
  for (int t = 0; t < kThreads; ++t) {
    ringers.emplace_back([&, t] {
      for (int i = 0; i < kRings; ++i) {
        doorbell.ring([&, t, i] {
          in_order = in_order && last[t] == i - 1;
          on_io_thread = on_io_thread && std::this_thread::get_id() == io_thread;
          last[t] = i;
          if (++ran == kThreads * kRings) doorbell.stop();
        });
      }
    });
  }
  // Should a ring be lost, this stops the doorbell after 20 seconds; run_one() then runs out of
  // work and the count check fails instead of the test hanging.
  boost::asio::steady_timer give_up(ioc, std::chrono::seconds(20));
  give_up.async_wait([&](boost::system::error_code ec) {
    if (!ec) doorbell.stop();
  });
  std::thread stopper([&] {
    for (auto& ringer : ringers) ringer.join();
  });
  while (ran < kThreads * kRings && ioc.run_one()) {
  }
  stopper.join();
  give_up.cancel();
  EXPECT_EQ(ran, kThreads * kRings);
  EXPECT_TRUE(in_order);
  EXPECT_TRUE(on_io_thread);
}

TEST(Doorbell, RingsAfterStopAreDroppedWithTheDoorbell) {
  boost::asio::io_context ioc;
  bool ran = false;
  {
    Doorbell doorbell(ioc);
    doorbell.start();
    doorbell.stop();
    // This task stays on the list until the doorbell's destructor frees it unrun.
    doorbell.ring([&] { ran = true; });
    ioc.run();
  }
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace sagewell
