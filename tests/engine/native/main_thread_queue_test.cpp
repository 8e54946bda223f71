// Work handed to the main thread runs at the start of the next frame, in order, guarded.
#include "engine/native/main_thread_queue.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "tests/support/test_support.h"

namespace {

using engine::MainThreadQueue;

TEST(MainThreadQueueTest, PostsFromOtherThreadsRunOnTheMainThreadNextFrame) {
  engine::Runtime rt;
  auto& queue = rt.Service<MainThreadQueue>();
  std::vector<int> ran;
  std::vector<std::thread::id> where;
  std::thread worker([&] {
    EXPECT_FALSE(queue.IsMainThread());
    for (int i = 0; i < 3; ++i)
      queue.Post([&, i] {
        ran.push_back(i);
        where.push_back(std::this_thread::get_id());
      });
  });
  worker.join();
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(queue.Pending(), 3u);
  rt.RunFrame();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  for (auto id : where) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(queue.Pending(), 0u);
}

TEST(MainThreadQueueTest, RunOrPostRunsAtOnceOnTheMainThread) {
  engine::Runtime rt;
  auto& queue = rt.Service<MainThreadQueue>();
  int now = 0, later = 0;
  queue.RunOrPost([&] { ++now; });
  EXPECT_EQ(now, 1);
  std::thread([&] { queue.RunOrPost([&] { ++later; }); }).join();
  EXPECT_EQ(later, 0);
  rt.RunFrame();
  EXPECT_EQ(later, 1);
}

TEST(MainThreadQueueTest, AFailingActionIsLoggedAndTheOthersStillRun) {
  engine::Runtime rt;
  engine::LogCapture log;
  auto& queue = rt.Service<MainThreadQueue>();
  int ran = 0;
  queue.Post([] { throw std::runtime_error("bad callback"); });
  queue.Post([&] { ++ran; });
  rt.RunFrame();
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "bad callback"));
}

TEST(MainThreadQueueTest, WhatAnActionPostsWaitsForTheNextFrame) {
  engine::Runtime rt;
  auto& queue = rt.Service<MainThreadQueue>();
  int second = 0;
  queue.Post([&] { queue.Post([&] { ++second; }); });
  rt.RunFrame();
  EXPECT_EQ(second, 0);
  rt.RunFrame();
  EXPECT_EQ(second, 1);
}

// Many threads post while the main thread runs frames: every action runs exactly once.
TEST(MainThreadQueueTest, ConcurrentPostsAreNeitherLostNorRepeated) {
  engine::Runtime rt;
  auto& queue = rt.Service<MainThreadQueue>();
  int ran = 0;  // main thread only
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) queue.Post([&] { ++ran; });
    });
  for (int f = 0; f < 20; ++f) rt.RunFrame();
  for (auto& w : workers) w.join();
  rt.RunFrame();
  EXPECT_EQ(ran, 2000);
}

// A poster may outlive its queue (services go in reverse order of creation): posting through
// it then drops the action.
TEST(MainThreadQueueTest, ActionsLeftOrPostedWhenTheQueueIsGoneAreDropped) {
  int ran = 0;
  std::optional<MainThreadQueue::Poster> poster;
  {
    engine::Runtime rt;
    poster = rt.Service<MainThreadQueue>().poster();
    poster->Post([&] { ++ran; });
  }
  std::thread([&] { poster->Post([&] { ++ran; }); }).join();
  EXPECT_EQ(ran, 0);
}

}  // namespace
