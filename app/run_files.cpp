#include "app/run_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace app {
namespace {

namespace fs = std::filesystem;

// Where a name leads: the file itself when it exists (device and inode, so hard links and
// symlinks meet), else the path it would be created at, symlinks along it followed.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool directory = false;
  bool shared = false;  // a device, pipe or socket: written in place, nothing on disk is replaced
  fs::path place;       // weakly canonical, symlinks followed (also kept when it exists)
};

// Follows a chain of symlinks that may end at nothing (a dangling link is where the file would
// be created), then makes the rest canonical as far as it exists.
fs::path WhereCreated(const fs::path& name) {
  std::error_code ec;
  fs::path p = fs::absolute(name, ec);
  if (ec) p = name;
  for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hop) {
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  fs::path canonical = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : canonical;
}

FileIdentity Identify(const std::string& name) {
  FileIdentity id;
  id.place = WhereCreated(name);
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) {
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.directory = S_ISDIR(st.st_mode);
    id.shared = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
  }
  return id;
}

bool Same(const FileIdentity& a, const FileIdentity& b) {
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return a.exists == b.exists && a.place == b.place;
}

// `inner` lies in the folder `folder` (at any depth), by place.
bool Inside(const FileIdentity& inner, const FileIdentity& folder) {
  const fs::path& f = folder.place;
  auto fi = f.begin();
  auto ii = inner.place.begin();
  for (; fi != f.end(); ++fi, ++ii) {
    if (fi->empty()) continue;  // a trailing separator
    if (ii == inner.place.end() || *ii != *fi) return false;
  }
  return true;
}

struct Named {
  std::string what;  // how the message names it: "--report 'r.json'"
  FileIdentity id;
};

Named Make(std::string what, const std::string& path) {
  return Named{std::move(what) + " '" + path + "'", Identify(path)};
}

}  // namespace

std::string CheckRunFiles(const Options& options, const std::string& dataDir) {
  std::vector<Named> outputs;
  auto output = [&](const char* flag, const std::string& path) {
    if (!path.empty()) outputs.push_back(Make(flag, path));
  };
  output("--report", options.report);
  // A report is written beside itself first and renamed over its place.
  if (!options.report.empty()) outputs.push_back(Make("the report's temporary file", options.report + ".tmp"));
  output("--trace", options.trace);
  output("--record", options.record);
  output("--audio-out", options.audioOut);
  output("--screenshot", options.screenshot);

  std::vector<Named> inputs;
  if (!options.package.empty()) inputs.push_back(Make("the package", options.package));
  if (!options.replay.empty()) inputs.push_back(Make("the replay", options.replay));
  std::optional<Named> data;
  if (!dataDir.empty()) data = Make("the data folder", dataDir);

  for (size_t i = 0; i < outputs.size(); ++i) {
    const Named& out = outputs[i];
    if (out.id.shared) continue;  // /dev/null, /dev/stdout, a pipe: nothing is written over
    for (const Named& in : inputs) {
      if (Same(out.id, in.id)) return out.what + " would write over " + in.what;
      // A package folder's files are the package.
      if (in.id.directory && Inside(out.id, in.id)) return out.what + " would write into " + in.what;
    }
    // The game keeps its progress and settings there, and adds files as it goes.
    if (data && (Same(out.id, data->id) || Inside(out.id, data->id)))
      return out.what + " would write into " + data->what;
    for (size_t j = 0; j < i; ++j)
      if (Same(out.id, outputs[j].id)) return out.what + " and " + outputs[j].what + " are the same file";
  }
  return {};
}

}  // namespace app
