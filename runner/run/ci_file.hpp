// CiFile: a file that appears complete or not at all. It is written to a
// temporary file beside its final path, created when the run starts (so that
// an unwritable place is known before any check runs), and renamed over the
// final path when committed. A CiFile dropped without a commit removes its
// temporary file.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/fs.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

class CiFile {
 public:
  // open creates the temporary file "{path}.tmp-{pid}".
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

}  // namespace runner
