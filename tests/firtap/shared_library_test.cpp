// The built shared library: it exports the three functions, keeps its internals
// hidden, and converts through its own copy of the state.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Opens the built library for the length of a test and closes it on every exit, so its exports can
// be looked up by name and run.
struct Library {
  void* handle = dlopen(FIRTAP_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ~Library() {
    if (handle) dlclose(handle);
  }
};

TEST(SharedLibraryTest, ExportsOnlyTheInterface) {
  Library lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  auto init = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(lib.handle, "FirtapInit"));
  auto convert = reinterpret_cast<const float* (*)(const float*, int32_t*)>(dlsym(lib.handle, "FirtapConvert"));
  auto finalize = reinterpret_cast<void (*)()>(dlsym(lib.handle, "FirtapFinalize"));
  ASSERT_TRUE(init && convert && finalize);
  // Mangled names of internal functions; they encode the parameter types and must follow a change
  // of signature.
  EXPECT_EQ(dlsym(lib.handle, "_ZN6firtap9TheFilterEv"), nullptr);
  EXPECT_EQ(dlsym(lib.handle, "_ZN6firtap13PrepareFilterEiPKNS_9RateEntryE"), nullptr);

  ASSERT_EQ(init(44100), 1);
  const float frame[2] = {1.0f, 1.0f};
  int32_t count = 0;
  float last = 0.0f;
  for (int n = 0; n < 2000; ++n) {
    const float* out = convert(frame, &count);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(count, 16);
    last = out[15];
  }
  // 2000 calls outlast the 1025 that 8200 weights span, so the constant input has settled at the
  // 0.9 gain.
  EXPECT_NEAR(last, 0.9f, 1e-5);
  finalize();
  EXPECT_EQ(convert(frame, &count), nullptr);
}

}  // namespace
