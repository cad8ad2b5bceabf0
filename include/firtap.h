/*
 * firtap.h — FIR oversampling of stereo frames to 352800 Hz.
 */
#ifndef FIRTAP_H
#define FIRTAP_H

#include <stdint.h>

#if defined(FIRTAP_BUILDING_LIBRARY)
#define FIRTAP_API __attribute__((visibility("default")))
#else
#define FIRTAP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Prepares the filter for an input rate in Hz: 1 ready, 0 not ready. */
FIRTAP_API int32_t FirtapInit(int32_t inputRate);
/* Converts one input frame (left, right); returns the output frames at 352800 Hz
 * (interleaved left/right floats) and stores their float count in *count. */
FIRTAP_API const float* FirtapConvert(const float* frame, int32_t* count);
/* Releases the filter. */
FIRTAP_API void FirtapFinalize(void);

#ifdef __cplusplus
}
#endif

#endif /* FIRTAP_H */
