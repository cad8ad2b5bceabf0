#pragma once
// Checks a DoP stream as a DAC sees it: every frame must carry 0x05 or 0xFA in both
// channels (and a zero low byte in 8-byte frames), and no frame may repeat the marker
// of the frame before it.  Feed it buffer by buffer; it also collects the DSD bytes in
// the order of a DSD group: per frame left earlier, right earlier, left later, right
// later.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorel::test {

struct DopCheck {
  explicit DopCheck(uint32_t frameSize) : frameSize(frameSize) {}

  uint32_t frameSize;
  size_t frames = 0;
  size_t badFrames = 0;     // a marker that is not 05/FA, channels that differ, a nonzero pad
  size_t repeats = 0;       // a frame with the same marker as the one before
  size_t firstFault = SIZE_MAX;  // frame number of the first fault
  uint8_t lastMarker = 0;   // 0 before the first frame
  std::vector<uint8_t> dsd;

  size_t Faults() const { return badFrames + repeats; }

  // A trailing part of a frame is ignored.
  void Feed(const uint8_t* bytes, size_t length) {
    const bool wide = frameSize == 8;
    for (size_t at = 0; at + frameSize <= length; at += frameSize) {
      const uint8_t* f = bytes + at;
      const uint8_t* left = wide ? f + 1 : f;
      const uint8_t* right = wide ? f + 5 : f + 3;
      const uint8_t marker = left[2];
      const bool known = marker == 0x05 || marker == 0xFA;
      const bool padded = !wide || (f[0] == 0 && f[4] == 0);
      bool fault = false;
      if (!known || right[2] != marker || !padded) {
        ++badFrames;
        fault = true;
      } else if (marker == lastMarker) {
        ++repeats;
        fault = true;
      }
      if (fault && firstFault == SIZE_MAX) firstFault = frames;
      lastMarker = marker;
      dsd.push_back(left[1]);
      dsd.push_back(right[1]);
      dsd.push_back(left[0]);
      dsd.push_back(right[0]);
      ++frames;
    }
  }
  void Feed(const std::vector<uint8_t>& bytes) { Feed(bytes.data(), bytes.size()); }
};

}  // namespace sorel::test
