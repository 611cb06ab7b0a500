// Files and directories: exactly what the checks, the runner's log file and
// the terminal database reader need.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zelvane/platform/io_error.hpp"
#include "zelvane/platform/result.hpp"

namespace platform {

// create_dir_all creates `path` and every missing parent; an existing
// directory counts as success.
Status<> create_dir_all(const std::string& path);

// create_dir_exclusive creates the leaf directory `path` (POSIX mode 0700);
// fails with AlreadyExists when anything is at that path already.
Status<> create_dir_exclusive(const std::string& path);

// write_file_nofollow creates or truncates `path` and writes all of `bytes`,
// never following a symbolic link at the final component. A write that
// accepts no bytes fails with Error { kind: WriteZero, message: "failed to
// write whole buffer" }; interrupted writes are repeated.
Status<> write_file_nofollow(const std::string& path, std::string_view bytes);

// read_file reads a whole regular file.
Result<std::string> read_file(const std::string& path);

// list_dir: the names of the entries of the directory `path`, without "."
// and "..", in no particular order.
Result<std::vector<std::string>> list_dir(const std::string& path);

bool is_directory(const std::string& path);
bool path_exists(const std::string& path);

// absolute_path: `path` made absolute against the current directory (an
// absolute path is returned as it is, apart from Windows' own
// normalisation of separators and dot parts).
Result<std::string> absolute_path(const std::string& path);

// rename_replacing moves the file `from` to `to`, replacing a file that is
// there, in one step where the system allows.
Status<> rename_replacing(const std::string& from, const std::string& to);

// remove_file removes a file.
Status<> remove_file(const std::string& path);

// OutputFile: a file opened for writing (created, or truncated when it
// exists), closed when the object goes away. Used for the runner's log file.
class OutputFile {
 public:
  static Result<std::unique_ptr<OutputFile>> create(const std::string& path);
  // append opens `path` for writing at its end (created when missing, kept
  // as it is when present), for files that other programs add to as well.
  static Result<std::unique_ptr<OutputFile>> append(const std::string& path);
  virtual ~OutputFile() = default;
  // write_all writes every byte or returns the error.
  virtual Status<> write_all(std::string_view bytes) = 0;
};

}  // namespace platform
