/*
 * Publishes a file by writing a temporary beside it and renaming, and keeps a marker file for the
 * length of a run. CiFile::open first clears leftovers of dead runs, then creates its own
 * temporary, whose name carries the process id that a later sweep checks. Either commit or the
 * destructor disposes of that temporary.
 */
#include "runner/run/ci_file.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/system.hpp"

namespace runner {

namespace {

// temp_pid: the process id of a temporary's name ending, as a run writes it
// (decimal, no sign, no leading zero); nothing for any other ending.
std::optional<std::uint32_t> temp_pid(std::string_view digits) {
  // Ten digits are enough for the largest 32-bit value, 4294967295, and keep the 64-bit sum below
  // from overflowing. "0" alone passes, "0101" does not.
  if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

void remove_stale_temporaries(const std::string& path,
                              const std::function<bool(std::uint32_t)>& running) {
  const platform::PathParts parts = platform::split_path(path);
  // Without a file name the prefix would be just ".tmp-" and match files that belong to no
  // particular path.
  if (parts.name.empty()) return;
  auto names = platform::list_dir(parts.dir.empty() ? std::string(".") : parts.dir);
  if (!names) return;
  const std::string prefix = parts.name + ".tmp-";
  const std::uint32_t own = platform::process_id();
  for (const std::string& name : names.value()) {
    if (!name.starts_with(prefix)) continue;
    const std::optional<std::uint32_t> pid = temp_pid(std::string_view(name).substr(prefix.size()));
    // The own id is tested first, so `running` is not asked about it.
    if (!pid || *pid == own || running(*pid)) continue;
    (void)platform::remove_file(parts.dir + name);
  }
}

platform::Result<std::unique_ptr<CiFile>> CiFile::open(const std::string& path) {
  remove_stale_temporaries(path);
  std::string temp = path + ".tmp-" + std::to_string(platform::process_id());
  auto file = platform::OutputFile::create(temp);
  if (!file) return platform::err(std::move(file).error());
  return std::unique_ptr<CiFile>(new CiFile(path, std::move(temp), std::move(file.value())));
}

CiFile::CiFile(std::string path, std::string temp, std::unique_ptr<platform::OutputFile> file)
    : path_(std::move(path)), temp_(std::move(temp)), file_(std::move(file)) {}

CiFile::~CiFile() {
  if (done_) return;
  // Closes the file before removing it, as Windows may refuse to delete an open one.
  file_.reset();
  (void)platform::remove_file(temp_);
}

// May be called only once, since it gives up file_.
platform::Status<> CiFile::commit(std::string_view bytes) {
  platform::Status<> written = file_->write_all(bytes);
  file_.reset();  // closed before the rename, which Windows needs
  if (written) written = platform::rename_replacing(temp_, path_);
  if (!written) {
    (void)platform::remove_file(temp_);
  }
  // Set on failure as well: the temporary has been dealt with by now, so the destructor has
  // nothing left to do.
  done_ = true;
  return written;
}

platform::Result<std::unique_ptr<PrematureExitFile>> PrematureExitFile::create(
    const std::string& path) {
  // The file handle is closed on return; only the file's existence matters.
  auto file = platform::OutputFile::create(path);
  if (!file) return platform::err(std::move(file).error());
  return std::unique_ptr<PrematureExitFile>(new PrematureExitFile(path));
}

PrematureExitFile::~PrematureExitFile() {
  if (!removed_) (void)platform::remove_file(path_);
}

platform::Status<> PrematureExitFile::remove() {
  // Set before the attempt, so the destructor does not try again when removal fails.
  removed_ = true;
  return platform::remove_file(path_);
}

}  // namespace runner
