// The device exports of libsorel: DeviceCount, DeviceName, DeviceNameUtf8, DeviceKind,
// DeviceFormats.
#include <clocale>
#include <cstdlib>
#include <cwchar>

#include "output/device.h"
#include "sorel.h"

extern "C" {

SOREL_API int32_t DeviceCount(void) { return sorel::CountEndpoints(); }

SOREL_API int32_t DeviceName(int32_t index, wchar_t* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  std::setlocale(LC_ALL, "");
  char narrow[1024];
  sorel::CopyDeviceName(index, narrow, sizeof narrow);
  std::mbstate_t state{};
  const char* source = narrow;
  size_t written = std::mbsrtowcs(buffer, &source, static_cast<size_t>(size), &state);
  if (written == static_cast<size_t>(-1)) {
    buffer[0] = L'\0';
    return -1;
  }
  // A name that fills the buffer is cut so that the terminator still fits.
  if (written >= static_cast<size_t>(size)) written = static_cast<size_t>(size) - 1;
  buffer[written] = L'\0';
  return static_cast<int32_t>(written);
}

SOREL_API void DeviceNameUtf8(int32_t index, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return;
  sorel::CopyDeviceName(index, buffer, size);
}

SOREL_API int32_t DeviceKind(int32_t index) { return sorel::EndpointKindOf(index); }

SOREL_API int32_t DeviceFormats(int32_t index) { return sorel::EndpointFormatsOf(index); }

}  // extern "C"
