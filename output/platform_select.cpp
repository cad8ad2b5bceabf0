/*
 * Chooses the platform on every call: an installed test platform wins over the ALSA one, and
 * release/acquire ordering makes its prior setup visible.
 */
#include <atomic>

#include "output/alsa/alsa_platform.h"
#include "output/platform.h"

namespace sorel::platform {

namespace {
std::atomic<Platform*> TestPlatform{nullptr};
}  // namespace

Platform& ActivePlatform() {
  if (Platform* installed = TestPlatform.load(std::memory_order_acquire)) return *installed;
  return alsa::SystemPlatform();
}

void SetPlatformForTesting(Platform* platform) { TestPlatform.store(platform, std::memory_order_release); }

}  // namespace sorel::platform
