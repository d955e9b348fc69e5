/*
 * Covers the three outcomes of run_on_startup_thread: the work runs, the work throws, or the
 * thread never starts.
 */
#include "app/startup_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <limits>

namespace sagewell::app {
namespace {

TEST(StartupThread, RunsTheWorkOnAnotherThreadWithAnEightMebibyteStack) {
  const pthread_t caller = pthread_self();
  bool other_thread = false;
  std::size_t stack = 0;
  run_on_startup_thread([&] {
    other_thread = !pthread_equal(caller, pthread_self());
    pthread_attr_t attributes;
    // A failed ASSERT leaves only this lambda; stack then stays 0 and the size check below fails
    // too.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  });
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, kStartupStackBytes);
  // The system may report somewhat more than was asked for, so anything from 8 MiB to just under
  // 16 MiB passes.
  EXPECT_LT(stack, 2 * kStartupStackBytes);
}

TEST(StartupThread, AFailureInsideComesBackAsAContextBuildError) {
  try {
    run_on_startup_thread([] { throw std::runtime_error("grant table is empty"); });
    ADD_FAILURE() << "no error";
  } catch (const ContextBuildError& error) {
    EXPECT_STREQ(error.what(), "grant table is empty");
  }
}

TEST(StartupThread, AThreadThatCannotStartIsAStartupThreadError) {
  bool ran = false;
  // With a 64-bit size_t this is close to 2^63 bytes, more than a process can map.
  const std::size_t impossible = std::numeric_limits<std::size_t>::max() / 2;
  try {
    run_on_startup_thread([&] { ran = true; }, impossible);
    ADD_FAILURE() << "started";
  } catch (const StartupThreadError& error) {
    EXPECT_EQ(std::string(error.what()),
              "unable to create thread with " + std::to_string(impossible / (1024 * 1024)) +
                  "MiB stack");
  }
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace sagewell::app
