/*
 * Gives a FILE* one owner: a move hands the stream over and leaves the source null, and reset,
 * which the destructor also calls, closes it.
 */
#pragma once
// A stdio stream that closes itself.
#include <cstdio>
#include <utility>

namespace sorel {

class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(std::FILE* f) noexcept : f_(f) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  FileHandle(FileHandle&& o) noexcept : f_(std::exchange(o.f_, nullptr)) {}
  FileHandle& operator=(FileHandle&& o) noexcept {
    if (this != &o) reset(std::exchange(o.f_, nullptr));
    return *this;
  }
  ~FileHandle() { reset(); }

  // Must not be given the stream already held, which would be closed and then kept.
  void reset(std::FILE* f = nullptr) noexcept {
    if (f_) std::fclose(f_);
    f_ = f;
  }
  std::FILE* get() const noexcept { return f_; }
  explicit operator bool() const noexcept { return f_ != nullptr; }

 private:
  std::FILE* f_ = nullptr;
};

}  // namespace sorel
