// Arbitrary bytes through ReadWaveHeader.
#include "fuzz/header_fuzzer.h"
#include "sources/wav_reader.h"

// Puts each input through ReadWaveHeader by way of RunHeaderReader, which aborts on a broken
// result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sorel::fuzz::RunHeaderReader(sorel::ReadWaveHeader, data, size);
  return 0;
}
