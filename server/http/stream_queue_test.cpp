#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "http/stream_queue.h"

namespace sagewell {
namespace {

using Kind = StreamQueue::Item::Kind;

// What the connection's side saw: bytes, with "|<ms>|" for a pause and "$" or "!" for a clean
// or cut end.
std::string drain(StreamQueue& queue, int* takes = nullptr) {
  std::string seen, piece;
  while (auto item = queue.take(piece)) {
    if (takes) ++*takes;
    if (item->kind == Kind::piece) seen += piece;
    if (item->kind == Kind::pause) seen += "|" + std::to_string(item->pause_ms) + "|";
    if (item->kind == Kind::end) seen += item->clean ? "$" : "!";
  }
  return seen;
}

TEST(StreamQueue, PiecesWithoutPauseTravelTogetherAndPausesKeepThemApart) {
  StreamQueue queue(1 << 20, [] {});
  EXPECT_TRUE(queue.write("data: 1\n\n"));
  EXPECT_TRUE(queue.write("data: 2\n\n"));
  EXPECT_TRUE(queue.write(""));
  queue.pause(0);  // no pause at all
  queue.pause(10);
  EXPECT_TRUE(queue.write("data: 3\n\n"));
  queue.finish(false);
  std::string piece;
  auto first = queue.take(piece);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, Kind::piece);
  EXPECT_EQ(piece, "data: 1\n\ndata: 2\n\n");
  EXPECT_EQ(drain(queue), "|10|data: 3\n\n!");
}

TEST(StreamQueue, WakesTheConnectionOnlyWhenItWaits) {
  int wakes = 0;
  StreamQueue queue(1 << 20, [&] { ++wakes; });
  queue.write("a");
  queue.write("b");
  EXPECT_EQ(wakes, 0);  // the connection has not looked yet: it will
  EXPECT_EQ(drain(queue), "ab");
  queue.write("c");
  queue.write("d");
  queue.finish(true);
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(drain(queue), "cd$");
}

TEST(StreamQueue, CloseRefusesLaterWritesAndFreesAProducerWaitingForRoom) {
  StreamQueue queue(4, [] {});
  EXPECT_TRUE(queue.write("full"));
  std::atomic<int> refused{0};
  std::thread producer([&] {
    if (!queue.write("more")) ++refused;
  });
  queue.close();
  producer.join();
  EXPECT_EQ(refused, 1);
  EXPECT_FALSE(queue.write("x"));
}

TEST(StreamQueue, AProducerPastTheHighWaterGoesOnOnceTheConnectionTakes) {
  StreamQueue queue(8, [] {});
  std::thread producer([&] {
    for (int i = 0; i < 100; ++i) queue.write("0123456789");
    queue.finish(true);
  });
  std::string seen, piece;
  for (bool ended = false; !ended;) {
    auto item = queue.take(piece);
    if (!item) {
      std::this_thread::yield();
      continue;
    }
    if (item->kind == Kind::piece) {
      EXPECT_LE(piece.size(), 10u);  // never more than the high water allows, plus one piece
      seen += piece;
    }
    ended = item->kind == Kind::end;
  }
  producer.join();
  EXPECT_EQ(seen.size(), 1000u);
}

// The connection's side looks only when woken, as the transport does, against a producer that
// keeps hitting the high water: no wake-up is lost, whether take() found the queue empty or the
// lock held.
TEST(StreamQueue, AConnectionThatLooksOnlyWhenWokenGetsEverything) {
  std::mutex mutex;
  std::condition_variable woken_cv;
  bool woken = false;
  StreamQueue queue(64, [&] {
    {
      std::lock_guard lock(mutex);
      woken = true;
    }
    woken_cv.notify_one();
  });
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "piece " + std::to_string(i) + ";";
  std::thread producer([&] {
    for (int i = 0; i < 3000; ++i) {
      queue.write("piece " + std::to_string(i) + ";");
      if (i % 500 == 0) queue.pause(1);
    }
    queue.finish(true);
  });
  std::string seen, piece;
  for (bool ended = false; !ended;) {
    auto item = queue.take(piece);
    if (!item) {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(woken_cv.wait_for(lock, std::chrono::seconds(10), [&] { return woken; }))
          << "never woken after " << seen.size() << " bytes";
      woken = false;
      continue;
    }
    if (item->kind == Kind::piece) seen += piece;
    ended = item->kind == Kind::end;
  }
  producer.join();
  EXPECT_EQ(seen, expected);
}

// Random interleavings of writes, pauses and takes: the connection sees exactly what was
// written, in order, however often the buffers were compacted underneath.
TEST(StreamQueue, DeliversEverythingInOrderOverRandomInterleavings) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    StreamQueue queue(1 << 20, [] {});
    std::string expected, seen;
    for (int step = 0; step < 400; ++step) {
      switch (rng() % 4) {
        case 0:
        case 1: {
          std::string piece(rng() % 3000, static_cast<char>('a' + step % 26));
          expected += piece;
          queue.write(piece);
          break;
        }
        case 2: {
          const int ms = 1 + static_cast<int>(rng() % 5);
          expected += "|" + std::to_string(ms) + "|";
          queue.pause(ms);
          break;
        }
        default:
          seen += drain(queue);
      }
    }
    queue.finish(true);
    seen += drain(queue);
    ASSERT_EQ(seen, expected + "$") << "round " << round;
  }
}

}  // namespace
}  // namespace sagewell
