// Arbitrary bytes through ReadDsfHeader.
#include "fuzz/header_fuzzer.h"
#include "sources/dsd_readers.h"

// Passes ReadDsfHeader to RunHeaderReader with the input bytes and returns 0 regardless.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sorel::fuzz::RunHeaderReader(sorel::ReadDsfHeader, data, size);
  return 0;
}
