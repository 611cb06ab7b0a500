// Files and directories on Windows, through the wide APIs.
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/internal/windows_support.hpp"

namespace platform {
namespace {

using internal::Handle;
using internal::last_error;
using internal::write_all_handle;

DWORD attributes_of(const std::string& path) {
  return GetFileAttributesW(internal::to_wide(path).c_str());
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

class WindowsOutputFile final : public OutputFile {
 public:
  explicit WindowsOutputFile(HANDLE h) : h_(h) {}
  ~WindowsOutputFile() override { CloseHandle(h_); }
  Status<> write_all(std::string_view bytes) override { return write_all_handle(h_, bytes); }

 private:
  HANDLE h_;
};

}  // namespace

Status<> create_dir_all(const std::string& path) {
  if (path.empty()) {
    return err(IoError::with_message(ErrorKind::InvalidInput, "empty path"));
  }
  if (is_directory(path)) return {};
  std::wstring wide = internal::to_wide(path);
  if (CreateDirectoryW(wide.c_str(), nullptr)) return {};
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS && is_directory(path)) return {};
  if (error != ERROR_PATH_NOT_FOUND)
    return err(IoError::from_os_code(static_cast<std::int32_t>(error)));

  // A parent is missing: create it, then this one.
  std::string trimmed = path;
  while (trimmed.size() > 1 && is_separator(trimmed.back())) trimmed.pop_back();
  std::size_t slash = trimmed.find_last_of("\\/");
  if (slash == std::string::npos || slash == 0) {
    return err(IoError::from_os_code(static_cast<std::int32_t>(error)));
  }
  ZL_TRY(create_dir_all(trimmed.substr(0, slash)));
  if (CreateDirectoryW(wide.c_str(), nullptr)) return {};
  error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS && is_directory(path)) return {};
  return err(IoError::from_os_code(static_cast<std::int32_t>(error)));
}

Status<> create_dir_exclusive(const std::string& path) {
  if (!CreateDirectoryW(internal::to_wide(path).c_str(), nullptr)) return err(last_error());
  return {};
}

Status<> write_file_nofollow(const std::string& path, std::string_view bytes) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target;
  // a reparse point found there is refused. The file is truncated only after
  // that check, so a link's target is never touched.
  Handle file(CreateFileW(internal::to_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                          nullptr));
  if (!file.valid()) return err(last_error());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return err(last_error());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return err(IoError::from_os_code(ERROR_CANT_RESOLVE_FILENAME));
  }
  if (!SetEndOfFile(file.get())) return err(last_error());
  ZL_TRY(write_all_handle(file.get(), bytes));
  if (!CloseHandle(file.release())) return err(last_error());
  return {};
}

Result<std::string> read_file(const std::string& path) {
  // FILE_SHARE_DELETE: a file being read may be replaced by a rename at the
  // same time (another run's history or report), as on POSIX; the reader
  // keeps the bytes it opened.
  Handle file(CreateFileW(internal::to_wide(path).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return err(last_error());
  std::string out;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
    out.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  std::string buffer(64 * 1024, '\0');
  while (true) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
      return err(IoError::from_os_code(static_cast<std::int32_t>(error)));
    }
    if (got == 0) break;
    out.append(buffer.data(), got);
  }
  return out;
}

Result<std::vector<std::string>> list_dir(const std::string& path) {
  std::string pattern = path.empty() ? std::string(".") : path;
  if (!is_separator(pattern.back()) && pattern.back() != ':') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(internal::to_wide(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return err(last_error());
  std::vector<std::string> names;
  DWORD error = ERROR_SUCCESS;
  while (error == ERROR_SUCCESS) {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(internal::to_utf8(name));
    if (!FindNextFileW(search, &found)) error = GetLastError();
  }
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    return err(IoError::from_os_code(static_cast<std::int32_t>(error)));
  }
  return names;
}

bool is_directory(const std::string& path) {
  DWORD attributes = attributes_of(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool path_exists(const std::string& path) {
  return attributes_of(path) != INVALID_FILE_ATTRIBUTES;
}

Result<std::unique_ptr<OutputFile>> OutputFile::create(const std::string& path) {
  HANDLE h = CreateFileW(internal::to_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return err(last_error());
  return std::unique_ptr<OutputFile>(std::make_unique<WindowsOutputFile>(h));
}

Result<std::unique_ptr<OutputFile>> OutputFile::append(const std::string& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end.
  HANDLE h = CreateFileW(internal::to_wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return err(last_error());
  return std::unique_ptr<OutputFile>(std::make_unique<WindowsOutputFile>(h));
}

Result<std::string> absolute_path(const std::string& path) {
  const std::wstring wide = internal::to_wide(path.empty() ? std::string(".") : path);
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return err(last_error());
  std::wstring full(size, L'\0');
  DWORD written = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (written == 0 || written >= size) return err(last_error());
  full.resize(written);
  return internal::to_utf8(full);
}

Status<> rename_replacing(const std::string& from, const std::string& to) {
  const std::wstring wide_from = internal::to_wide(from);
  const std::wstring wide_to = internal::to_wide(to);
  // While another process replaces or reads the same target (two runs that
  // end together), the target is briefly held and the move is refused as a
  // sharing or access violation; POSIX rename has no such window, so the
  // move is tried again for a short while before the error counts.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
    const DWORD code = GetLastError();
    if (attempt >= 50 || (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION)) {
      SetLastError(code);
      return err(last_error());
    }
    Sleep(10);
  }
}

Status<> remove_file(const std::string& path) {
  if (!DeleteFileW(internal::to_wide(path).c_str())) return err(last_error());
  return {};
}

}  // namespace platform
