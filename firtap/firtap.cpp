// Placeholder until the filter library lands.
#include "firtap.h"

extern "C" {
int32_t FirtapInit(int32_t) { return 0; }
const float* FirtapConvert(const float*, int32_t*) { return nullptr; }
void FirtapFinalize(void) {}
}
