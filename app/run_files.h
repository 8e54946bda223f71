#pragma once
// The files a run reads and the files it writes, told apart before anything is opened: an output
// named over an input (the package, the replay played, the data folder's files) or over another
// output would destroy what it names.
#include <string>

#include "app/options.h"

namespace app {

// Empty when every output is a file of its own; otherwise a message naming the output and what
// it would write over. `dataDir` is the data folder the run will use (empty: none of its own,
// e.g. the fresh folder of a replay).
std::string CheckRunFiles(const Options& options, const std::string& dataDir);

}  // namespace app
