#include "runner/run/ci_file.hpp"

#include <utility>

#include "platform/system.hpp"

namespace runner {

platform::Result<std::unique_ptr<CiFile>> CiFile::open(const std::string& path) {
  std::string temp = path + ".tmp-" + std::to_string(platform::process_id());
  auto file = platform::OutputFile::create(temp);
  if (!file) return platform::err(std::move(file).error());
  return std::unique_ptr<CiFile>(new CiFile(path, std::move(temp), std::move(file.value())));
}

CiFile::CiFile(std::string path, std::string temp, std::unique_ptr<platform::OutputFile> file)
    : path_(std::move(path)), temp_(std::move(temp)), file_(std::move(file)) {}

CiFile::~CiFile() {
  if (done_) return;
  file_.reset();
  (void)platform::remove_file(temp_);
}

platform::Status<> CiFile::commit(std::string_view bytes) {
  platform::Status<> written = file_->write_all(bytes);
  file_.reset();  // closed before the rename, which Windows needs
  if (written) written = platform::rename_replacing(temp_, path_);
  if (!written) {
    (void)platform::remove_file(temp_);
  }
  done_ = true;
  return written;
}

}  // namespace runner
