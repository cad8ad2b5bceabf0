// libsorel exports exactly the public interface: the C names of sorel.h and the five
// C++ names, and nothing of its internals.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Library {
  Library() : handle(dlopen(SOREL_BINARY_DIR "/lib/libsorel.so", RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle) dlclose(handle);
  }
  void* handle;
};

TEST(LibraryExports, PublicNamesOnly) {
  Library lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  const char* exported[] = {
      "PlayFiles",   "PlayFilesUtf8", "GetFileSpec",     "GetFileSpecUtf8", "PlayingInfo",
      "StopPlaying", "PauseOn",       "PauseOff",        "ClearError",      "SetVolume",
      "GetVolume",   "DeviceCount",   "DeviceName",      "DeviceNameUtf8",  "DeviceKind",
      "DeviceFormats",
      "_Z12current_playPi", "_Z12stop_playingv", "_Z8pause_onv", "_Z9pause_offv",
      "_Z11clear_errorv",
  };
  for (const char* name : exported) EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;

  const char* hidden[] = {
      "_ZN5sorel9OpenTrackERNS_11TrackRecordE",  // source opening
      "_ZN5sorel11PlayerStateE",                 // the player state
      "_ZN5sorel8FillRingEv",                    // the decode loop
  };
  for (const char* name : hidden) EXPECT_EQ(dlsym(lib.handle, name), nullptr) << name;
}

}  // namespace
