// Offscreen nothing is swapped: the window paces the game as a swap chain would, so a drawn
// headless run of any length keeps at most a frame in the driver's hands. Without it Mesa's
// threaded llvmpipe took frame after frame while its threads were still drawing, each holding its
// binned triangles, and a run's memory grew with its length.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/engine/render_gl/render_fixture.h"
#include "tests/support/sanitizer.h"

namespace {

using namespace render_test;

// The peak resident memory of this process so far, in kB (VmHWM).
long PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

class OffscreenPacing : public RenderFixture {
 protected:
  void SetUp() override {
    // Rasteriser threads, whatever the machine: with none, llvmpipe draws each frame as it is
    // handed over and nothing could queue. A setting given from outside stays (the sanitizer
    // pass runs without them).
    if (!std::getenv("LP_NUM_THREADS")) {
      setenv("LP_NUM_THREADS", "4", 1);
      setThreads_ = true;
    }
    windowSize = {720, 1280};
    RenderFixture::SetUp();
  }
  void TearDown() override {
    RenderFixture::TearDown();
    if (setThreads_) unsetenv("LP_NUM_THREADS");
  }
  bool setThreads_ = false;
};

TEST_F(OffscreenPacing, ADrawnRunKeepsNoQueueOfFramesInTheDriver) {
#if defined(KESTRUM_ASAN)
  // The sanitizer holds freed memory back (its quarantine, 256 MB): the peak it shows is its own.
  GTEST_SKIP() << "peak memory is measured without the address sanitizer";
#endif
  AddCamera({0, 0, -2});
  auto quad = Quad(1.0f);
  auto material = MakeMaterial(kGreen, "lit");
  // A frame that takes the rasteriser far longer than the game takes to submit it: quads over the
  // whole screen, one on another. Unpaced, 100 such frames grew the peak by 25 MB and more.
  auto frame = [&] {
    for (int i = 0; i < 40; ++i) renderer->DrawMesh(quad, material, Place({0, 0, 0.001f * i}, glm::vec3(8)));
    rt->RunFrame();
    window->Present();
  };
  for (int i = 0; i < 10; ++i) frame();
  const long settled = PeakKb();
  for (int i = 0; i < 100; ++i) frame();
  const long later = PeakKb();
  ASSERT_GT(settled, 0);
  EXPECT_LT(later - settled, 10 * 1024) << settled << " kB after 10 frames, " << later << " kB after 110";
}

}  // namespace
