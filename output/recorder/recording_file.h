#pragma once
// A file being recorded: written from one preallocated buffer, so that the render
// thread never allocates, with the headers patched in place when the run ends.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sorel::recorder {

class RecordingFile {
 public:
  RecordingFile() = default;
  ~RecordingFile();
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  // Creates (or truncates) the file.  false when it cannot be created.
  bool Create(const std::string& path);
  bool Write(const void* data, size_t length);
  // Overwrites bytes already written (after a Flush).
  bool WriteAt(uint64_t offset, const void* data, size_t length);
  bool Flush();
  void Close();
  bool ok() const { return fd_ >= 0 && !failed_; }
  uint64_t size() const { return written_; }

 private:
  static constexpr size_t kBufferSize = 1 << 16;
  int fd_ = -1;
  bool failed_ = false;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t used_ = 0;
  uint64_t written_ = 0;  // bytes written, buffered ones included
};

// Big- and little-endian stores for the chunk headers.
inline void PutBE(uint8_t* out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<uint8_t>(value);
}
inline void PutLE(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i, value >>= 8) out[i] = static_cast<uint8_t>(value);
}

}  // namespace sorel::recorder
