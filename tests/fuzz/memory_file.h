#pragma once
// An anonymous in-memory file that a fuzz input is written into, so that the readers
// see a real descriptor (fstat, fseek) and FFmpeg a real path, with nothing on disk.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace sorel::fuzz {

class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("sorel-fuzz", MFD_CLOEXEC)) {
    if (fd_ >= 0) path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the content with `size` bytes; false when the file cannot hold them.
  bool Assign(const uint8_t* data, size_t size) {
    if (fd_ < 0 || ::ftruncate(fd_, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // A path that opens the content with a reading position of its own.
  const char* Path() const { return path_.c_str(); }
  // A fresh stream at offset 0, or null.
  std::FILE* OpenStream() const { return fd_ >= 0 ? std::fopen(path_.c_str(), "rb") : nullptr; }

 private:
  int fd_;
  std::string path_;
};

// The process-wide file every input of one fuzzer goes through.
inline MemoryFile& InputFile() {
  static MemoryFile file;
  return file;
}

}  // namespace sorel::fuzz
