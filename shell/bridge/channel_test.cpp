/*
 * Checks ordering at two levels and then the channel text parser. The relay tests push indexes by
 * hand and compare the frames each call releases. The Channel tests replace the main loop with a
 * plain container of tasks, so the test picks the order in which they run, including orders that
 * put the close first.
 */
#include "bridge/channel.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

namespace sagewell::bridge {
namespace {

using nlohmann::json;

json data(std::uint64_t index, json message) { return {{"index", index}, {"message", message}}; }
json end_frame(std::uint64_t index) { return {{"index", index}, {"end", true}}; }

TEST(OrderedRelay, HoldsEarlyMessagesUntilTheirPredecessorArrives) {
  OrderedRelay relay;
  EXPECT_TRUE(relay.push(1, "second").empty());
  EXPECT_EQ(relay.push(0, "first"), (std::vector<json>{data(0, "first"), data(1, "second")}));
  EXPECT_EQ(relay.push(2, "third"), (std::vector<json>{data(2, "third")}));
}

TEST(OrderedRelay, EndBeforeTheLastMessageClosesOnlyAfterIt) {
  OrderedRelay relay;
  EXPECT_EQ(relay.push(0, "a"), (std::vector<json>{data(0, "a")}));
  // An end of 2 means messages 0 and 1 exist; 1 has not arrived, so the end frame must wait.
  EXPECT_TRUE(relay.end(2).empty());
  EXPECT_FALSE(relay.closed());
  EXPECT_EQ(relay.push(1, "b"), (std::vector<json>{data(1, "b"), end_frame(2)}));
  EXPECT_TRUE(relay.closed());
  EXPECT_TRUE(relay.push(2, "late").empty());
}

TEST(OrderedRelay, DropsDuplicatesAndMessagesPastTheEnd) {
  OrderedRelay relay;
  relay.push(0, "a");
  EXPECT_TRUE(relay.push(0, "again").empty());
  EXPECT_TRUE(relay.end(1).size() == 1);
  OrderedRelay other;
  other.end(1);
  // With the end at 1, index 0 is the sole valid one; 5 is dropped at once and does not hold up
  // the close.
  EXPECT_TRUE(other.push(5, "beyond").empty());
  EXPECT_EQ(other.push(0, "x"), (std::vector<json>{data(0, "x"), end_frame(1)}));
}

TEST(OrderedRelay, EmptyChannelEndsAtOnce) {
  OrderedRelay relay;
  EXPECT_EQ(relay.end(0), (std::vector<json>{end_frame(0)}));
}

// The main loop may run posted tasks in any order (tasks from several
// threads); the page still sees 0, 1, 2 and then the end.
TEST(Channel, DeliversInIndexOrderWhateverOrderTasksRunIn) {
  std::deque<std::function<void()>> tasks;
  std::vector<std::pair<std::uint32_t, json>> delivered;
  Channel channel(
      7, [&](std::function<void()> task) { tasks.push_back(std::move(task)); },
      [&](std::uint32_t id, const json& frame) { delivered.emplace_back(id, frame); });
  channel.send("a");
  channel.send("b");
  channel.send("c");
  channel.close();
  channel.send("ignored after close");
  // Three sends and one close; the send after close posts no task.
  ASSERT_EQ(tasks.size(), 4u);
  // The close runs first and records the end at 3, then messages 1 and 2 wait. Message 0 comes
  // last and releases all four frames in one step.
  for (const int i : {3, 1, 2, 0}) tasks[i]();
  const std::vector<std::pair<std::uint32_t, json>> expected{
      {7, data(0, "a")}, {7, data(1, "b")}, {7, data(2, "c")}, {7, end_frame(3)}};
  EXPECT_EQ(delivered, expected);
}

TEST(Channel, SendsFromManyThreadsArriveComplete) {
  // Guards tasks, which four threads append to. frames needs no lock, since the tasks run on the
  // test's own thread after the joins.
  std::mutex mutex;
  std::vector<std::function<void()>> tasks;
  std::vector<json> frames;
  Channel channel(
      1,
      [&](std::function<void()> task) {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
      },
      [&](std::uint32_t, const json& frame) { frames.push_back(frame); });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i) channel.send(i);
    });
  }
  for (auto& thread : threads) thread.join();
  channel.close();
  // Running backwards puts the close first, so the relay has to hold messages until index 0 turns
  // up.
  for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) (*it)();
  // 4 threads times 250 sends, plus the end frame. Indexes are compared and not contents, because
  // which thread gets which index changes from run to run.
  ASSERT_EQ(frames.size(), 1001u);
  for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(frames[i]["index"], i);
  EXPECT_EQ(frames.back(), end_frame(1000));
}

TEST(ParseChannelArgument, AcceptsOnlyTheChannelForm) {
  EXPECT_EQ(parse_channel_argument("__CHANNEL__:42"), 42u);
  EXPECT_EQ(parse_channel_argument("__CHANNEL__:0"), 0u);
  // Covers a missing number, trailing text, a sign, a value above the 32-bit limit, a wrong prefix
  // and values that are not strings.
  for (const json& bad : {json("__CHANNEL__:"), json("__CHANNEL__:x"), json("__CHANNEL__:1x"),
                          json("__CHANNEL__:-1"), json("__CHANNEL__:99999999999"),
                          json("CHANNEL:1"), json(42), json(nullptr)}) {
    EXPECT_FALSE(parse_channel_argument(bad).has_value()) << bad.dump();
  }
}

}  // namespace
}  // namespace sagewell::bridge
