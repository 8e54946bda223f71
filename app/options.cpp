/*
 * Turns the command line into an Options struct and holds the usage and help texts. ParseOptions
 * goes through argv from left to right and stores each value as it is read, so a repeated option
 * keeps its last value. Rules that join two options are checked after the loop, which lets the
 * options come in any order. On failure it returns false with one message in error, and out may
 * already hold the options read before the bad one.
 */
#include "app/options.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace app {
namespace {

// Accepts text only if the whole of it is a decimal number within lo and hi, both included. The
// test p == end refuses "60x", where reading stops at the x. out may be written even when the
// result is false: "0" with a lower bound of 1 leaves 0 in it, so callers must check the result
// first.
bool ParseLong(std::string_view text, long lo, long hi, long& out) {
  const char* end = text.data() + text.size();
  // from_chars skips no spaces and takes no plus sign, so " 5" and "+5" fail. Empty text or a
  // number too big for a long comes back as an error in ec.
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && out >= lo && out <= hi;
}

// Every option of the command line; a value that is one of these is taken for a forgotten value.
constexpr std::string_view kOptionNames[] = {
    "--help", "-h", "--package", "--data-dir", "--scene", "--headless", "--autoplay", "--check-content",
    "--levels", "--frames", "--fps", "--width", "--height", "--screenshot", "--screenshot-at",
    "--report", "--trace", "--audio-out", "--record", "--replay", "--paced"};

// Compares whole names, so a value that merely starts with a dash still gets through: "--frames
// -5" reaches the range check and is refused there with the range in the message. An option added
// to ParseOptions must be added to the list too, or its name would be swallowed as the value of
// the option before it.
bool IsOptionName(std::string_view text) {
  for (std::string_view name : kOptionNames)
    if (text == name) return true;
  return false;
}

}  // namespace

// The text is a string literal, so the pointer stays valid for the whole run. Help() puts it
// before its own text, so a change to the synopsis shows in both.
const char* Usage() {
  return "usage: kestrum [--package PATH] [--data-dir DIR] [--scene NAME] [--headless] [--autoplay]\n"
         "               [--levels N] [--frames N] [--fps N] [--width W --height H]\n"
         "               [--screenshot FILE [--screenshot-at FRAME]] [--report FILE] [--trace FILE]\n"
         "               [--audio-out FILE.wav] [--check-content] [--record FILE] [--replay FILE]\n"
         "               [--paced]\n";
}

const char* Help() {
  // Built once, on the first call, and static so that the pointer returned below outlives the
  // call.
  static const std::string text = std::string(Usage()) +
      "\n"
      "  --package PATH      the game package (a folder or a zip archive)\n"
      "  --data-dir DIR      where preferences are kept\n"
      "  --scene NAME        the scene to start (default main)\n"
      "  --headless          no window; a fixed clock of --fps frames a second (default 60)\n"
      "  --autoplay          plays by itself, through the same input as a player\n"
      "  --levels N          stops once N levels have ended\n"
      "  --frames N          stops after frame N\n"
      "  --width W --height H  the screen size (default 720 x 1280)\n"
      "  --screenshot FILE   a PNG of the last frame, or of --screenshot-at FRAME\n"
      "  --report FILE       a JSON summary of the run at exit\n"
      "  --trace FILE        one JSON line per game event\n"
      "  --audio-out FILE.wav  headless: what a player would hear, as a 48 kHz 16-bit stereo WAV\n"
      "  --paced             headless: each frame starts 1/fps of wall time after the one before,\n"
      "                      as a display paces a window's or a browser's frames (the game's\n"
      "                      clock stays the fixed one); frame figures then compare with theirs\n"
      "  --check-content     checks the package's tables, templates and bundles, then exits\n"
      "  --record FILE       writes a replay of this run as it goes: the package's identity, the\n"
      "                      scene, clock and screen size, the preferences it started from, and\n"
      "                      every frame's time and input. A run that dies leaves every frame\n"
      "                      before it.\n"
      "  --replay FILE       plays a replay back: its scene, clock, size, preferences (in a fresh\n"
      "                      temporary data folder unless --data-dir is given) and input; --trace,\n"
      "                      --report, --frames and --headless work as in any run. Refused for\n"
      "                      another package, a newer format or a damaged file; a file cut short\n"
      "                      plays to its last whole frame, says so and exits with 1.\n";
  return text.c_str();
}

bool ParseOptions(int argc, char** argv, Options& out, std::string& error) {
  // A view into argv, which outlives this call, so no copy is needed. Empty means that no such
  // option was given.
  std::string_view shapesRun;  // the last option given that a replay decides for itself
  // argv[0] is the program's name, so options start at 1.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An empty value would silently mean the default (the default package, the default data
    // folder), which is never what the caller meant; `--data-dir --headless` lost its value.
    auto value = [&](std::string_view& v) {
      // The count is tested first, so argv[i + 1] is read only when there is such an argument.
      if (i + 1 >= argc || IsOptionName(argv[i + 1])) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      // Moves the loop's own index, so the value is not read again as an option on the next pass.
      v = argv[++i];
      if (v.empty()) {
        error = std::string(arg) + " needs a value, not an empty one";
        return false;
      }
      return true;
    };
    // Reads the next argument through value() and then checks its range, so a missing value and a
    // bad number get different messages. For example, "--fps 0" gives "--fps: '0' is not a whole
    // number from 1 to 1000".
    auto number = [&](long lo, long hi, long& n) {
      std::string_view v;
      if (!value(v)) return false;
      if (!ParseLong(v, lo, hi, n)) {
        error = std::string(arg) + ": '" + std::string(v) + "' is not a whole number from " + std::to_string(lo) +
                " to " + std::to_string(hi);
        return false;
      }
      return true;
    };
    std::string_view v;
    long n = 0;
    // Noted apart from the chain below because the clash with --replay can be judged only once all
    // arguments are read. --frames and --headless are left out: both may be given with a replay.
    if (arg == "--scene" || arg == "--fps" || arg == "--width" || arg == "--height" || arg == "--autoplay")
      shapesRun = arg;
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after --help, so a later unknown option still makes the call return false.
      out.help = true;
    } else if (arg == "--package") {
      if (!value(v)) return false;
      out.package = v;
    } else if (arg == "--data-dir") {
      if (!value(v)) return false;
      out.dataDir = v;
    } else if (arg == "--scene") {
      if (!value(v)) return false;
      out.scene = v;
    } else if (arg == "--headless") {
      out.headless = true;
    } else if (arg == "--autoplay") {
      out.autoplay = true;
    } else if (arg == "--check-content") {
      out.checkContent = true;
    } else if (arg == "--levels") {
      if (!number(1, 1000000, n)) return false;
      out.levels = n;
    } else if (arg == "--frames") {
      if (!number(1, 100000000, n)) return false;
      out.frames = n;
    } else if (arg == "--fps") {
      if (!number(1, 1000, n)) return false;
      // Stays unset when --fps is absent, so that the code that makes the clock can choose its own
      // default.
      out.fps = static_cast<double>(n);
    } else if (arg == "--width") {
      // The limits come from options.h, so both sides of the screen and the error message use the
      // same numbers.
      if (!number(kMinScreenSide, kMaxScreenSide, n)) return false;
      out.width = static_cast<int>(n);
    } else if (arg == "--height") {
      if (!number(kMinScreenSide, kMaxScreenSide, n)) return false;
      out.height = static_cast<int>(n);
    } else if (arg == "--screenshot") {
      if (!value(v)) return false;
      out.screenshot = v;
    } else if (arg == "--screenshot-at") {
      if (!number(1, 100000000, n)) return false;
      out.screenshotAt = n;
    } else if (arg == "--report") {
      if (!value(v)) return false;
      out.report = v;
    } else if (arg == "--trace") {
      if (!value(v)) return false;
      out.trace = v;
    } else if (arg == "--record") {
      if (!value(v)) return false;
      out.record = v;
    } else if (arg == "--replay") {
      if (!value(v)) return false;
      out.replay = v;
    } else if (arg == "--audio-out") {
      if (!value(v)) return false;
      out.audioOut = v;
    } else if (arg == "--paced") {
      out.paced = true;
    } else {
      error = "unknown option '" + std::string(arg) + "'";
      return false;
    }
  }
  // An empty string stands for an option that was not given. That holds because value() refuses
  // empty values.
  if (!out.audioOut.empty() && !out.headless) {
    error = "--audio-out needs --headless (a window plays its sound on the audio device)";
    return false;
  }
  if (out.paced && !out.headless) {
    error = "--paced needs --headless (a window's frames are paced by its display)";
    return false;
  }
  // Tests whether a frame was given, not what its number is.
  if (out.screenshotAt && out.screenshot.empty()) {
    error = "--screenshot-at needs --screenshot FILE";
    return false;
  }
  // Names the last clashing option: with "--replay r --fps 30 --scene x" the message is about
  // --scene.
  if (!out.replay.empty() && !shapesRun.empty()) {
    error = std::string(shapesRun) + " cannot be given with --replay: the replay's own scene, clock, size and input play";
    return false;
  }
  // When both --record and --replay are given with --check-content, the message names --replay.
  if (out.checkContent && !(out.replay.empty() && out.record.empty())) {
    error = std::string(out.replay.empty() ? "--record" : "--replay") + " cannot be given with --check-content";
    return false;
  }
  // Opening a recording empties its file, so the same path for both would destroy the replay. The
  // first test keeps two unset paths, which are equal, from being refused.
  if (!out.replay.empty() && out.replay == out.record) {
    error = "--record cannot write over the replay being played";
    return false;
  }
  return true;
}

}  // namespace app
