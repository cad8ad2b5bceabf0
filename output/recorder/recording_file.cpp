/*
 * Collects sequential writes in one buffer and passes them to the descriptor whenever it fills, on
 * Flush or on Close. The first write error is latched in failed_, after which writes are refused
 * until Create succeeds again. Create has to come first, since it opens the descriptor and
 * allocates the buffer.
 */
#include "output/recorder/recording_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sorel::recorder {

RecordingFile::~RecordingFile() { Close(); }

bool RecordingFile::Create(const std::string& path) {
  Close();
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  buffer_ = std::make_unique<uint8_t[]>(kBufferSize);
  used_ = 0;
  written_ = 0;
  failed_ = false;
  return true;
}

bool RecordingFile::Flush() {
  size_t done = 0;
  while (!failed_ && done < used_) {
    // write may accept only part of the data, so the loop resumes at done; an interrupted call is
    // simply retried.
    ssize_t n = write(fd_, buffer_.get() + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failed_ = true;
    else done += static_cast<size_t>(n);
  }
  used_ = 0;
  return !failed_;
}

bool RecordingFile::Write(const void* data, size_t length) {
  if (fd_ < 0 || failed_) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  written_ += length;
  while (length > 0) {
    size_t take = kBufferSize - used_ < length ? kBufferSize - used_ : length;
    std::memcpy(buffer_.get() + used_, bytes, take);
    used_ += take;
    bytes += take;
    length -= take;
    if (used_ == kBufferSize && !Flush()) return false;
  }
  return true;
}

bool RecordingFile::WriteAt(uint64_t offset, const void* data, size_t length) {
  // Buffered bytes must reach the file first, or a later flush would leave the patched range
  // unwritten. pwrite keeps the file position, so later writes still append.
  if (fd_ < 0 || failed_ || !Flush()) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    ssize_t n = pwrite(fd_, bytes, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return !(failed_ = true);
    bytes += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
  return true;
}

void RecordingFile::Close() {
  if (fd_ < 0) return;
  Flush();
  close(fd_);
  fd_ = -1;
}

}  // namespace sorel::recorder
