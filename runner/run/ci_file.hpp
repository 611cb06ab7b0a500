// CiFile: a file that appears complete or not at all. It is written to a
// temporary file beside its final path, created when the run starts (so that
// an unwritable place is known before any check runs), and renamed over the
// final path when committed. A CiFile dropped without a commit removes its
// temporary file; a run that died before (a crash) cannot, so opening one
// also removes the temporaries of the same path that dead runs left.
//
// PrematureExitFile: Bazel's marker of a run that died early: created when a
// run starts, removed when it ends normally.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

class CiFile {
 public:
  // open removes stale temporaries of `path` (remove_stale_temporaries) and
  // creates the temporary file "{path}.tmp-{pid}".
  static platform::Result<std::unique_ptr<CiFile>> open(const std::string& path);
  ~CiFile();
  CiFile(const CiFile&) = delete;
  CiFile& operator=(const CiFile&) = delete;

  // commit writes `bytes` to the temporary file and renames it to the final
  // path. On an error the temporary file is removed and the final path left
  // as it was.
  platform::Status<> commit(std::string_view bytes);

  const std::string& path() const { return path_; }

 private:
  CiFile(std::string path, std::string temp, std::unique_ptr<platform::OutputFile> file);

  std::string path_;
  std::string temp_;
  std::unique_ptr<platform::OutputFile> file_;
  bool done_ = false;
};

// remove_stale_temporaries removes the files "{name}.tmp-{pid}" beside
// `path` (its directory, its file name) whose pid, in decimal as a run
// writes it, is not this process's and names no running process: what runs
// that died before their commit left. Errors are passed over: a file that
// cannot be removed stays, as it would without this. `running` tells
// whether a process id is in use (platform::process_running; tests give
// their own).
void remove_stale_temporaries(
    const std::string& path,
    const std::function<bool(std::uint32_t)>& running = &platform::process_running);

class PrematureExitFile {
 public:
  // create makes the (empty) file at `path`, replacing one that is there.
  static platform::Result<std::unique_ptr<PrematureExitFile>> create(const std::string& path);
  // The destructor removes the file unless remove() already did.
  ~PrematureExitFile();
  PrematureExitFile(const PrematureExitFile&) = delete;
  PrematureExitFile& operator=(const PrematureExitFile&) = delete;

  // remove removes the file at the run's normal end and returns its error.
  platform::Status<> remove();

  const std::string& path() const { return path_; }

 private:
  explicit PrematureExitFile(std::string path) : path_(std::move(path)) {}

  std::string path_;
  bool removed_ = false;
};

}  // namespace runner
