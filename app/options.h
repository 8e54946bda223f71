#pragma once
// The game binary's command line (a contract tools and checks rely on: extend, never rename).
#include <optional>
#include <string>

namespace app {

// --width and --height, and the screen a replay starts on (which it plays at).
inline constexpr int kMinScreenSide = 64;
inline constexpr int kMaxScreenSide = 8192;

struct Options {
  std::string package;          // --package PATH
  std::string dataDir;          // --data-dir DIR
  std::string scene = "main";   // --scene NAME
  bool headless = false;        // --headless
  bool autoplay = false;        // --autoplay
  std::optional<long> levels;   // --levels N
  std::optional<long> frames;   // --frames N
  std::optional<double> fps;    // --fps N
  int width = 720;              // --width W
  int height = 1280;            // --height H
  std::string screenshot;       // --screenshot FILE
  std::optional<long> screenshotAt;  // --screenshot-at FRAME
  std::string report;           // --report FILE
  std::string trace;            // --trace FILE
  std::string audioOut;         // --audio-out FILE.wav (headless)
  bool paced = false;           // --paced (headless): one frame per 1/fps of wall time
  bool checkContent = false;    // --check-content
  std::string record;           // --record FILE: writes a replay of this run
  std::string replay;           // --replay FILE: plays one back
  bool help = false;
};

// Parses argv; false with a one-line message for an unknown option or a bad value.
bool ParseOptions(int argc, char** argv, Options& out, std::string& error);
const char* Usage();
// --help: the synopsis and what each option does.
const char* Help();

}  // namespace app
