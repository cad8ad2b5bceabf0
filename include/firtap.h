/*
 * firtap.h — FIR oversampling of stereo frames to 352800 Hz.
 *
 * Overview
 * --------
 * libfirtap turns a stream of stereo frames at a track's sample rate into stereo
 * frames at 352800 Hz.  Each input frame is held until the next one (a zero-order
 * hold at 352800 Hz) and the held stream is low-pass filtered by a linear-phase FIR
 * filter with built-in weights.  There are two paths, chosen on every call by the
 * rate given to FirtapInit:
 *
 *   input rate    output frames per call             filter                      gain
 *   44100 Hz      always 8                           8191 taps, hold droop       0.9
 *                                                    compensated
 *   any other     0 to 8 (352800 / rate on average)  1023 taps                   1.0
 *
 * 44100 Hz path: flat within +-0.05 dB from 20 Hz to 20 kHz (relative to the 0.9
 * gain), at least 120 dB down from 24.1 kHz to 176.4 kHz; delay about 4099 output
 * frames (11.6 ms).  Any-rate path: its filter is flat within 0.001 dB to 19 kHz,
 * about -3 dB at 20 kHz, at least 85 dB down from 22.05 kHz and 88 dB down from
 * 23 kHz to 176.4 kHz; delay about 511 output frames (1.45 ms).  A fresh
 * preparation starts from silence: at 44100 Hz the first call returns 16 zeros.
 *
 * On the any-rate path each input frame is held for a whole number of output
 * frames (at 48000 Hz, 7 or 8 in a pattern that repeats every 20 input frames), so
 * the hold droops like a sinc of the input rate (about -2.6 dB at 20 kHz for
 * 48000 Hz) and, at rates that do not divide 352800, its uneven timing adds
 * in-band components (about -26 to -33 dB below tones of 8 to 19 kHz at 48000
 * and 96000 Hz).  Rates that divide 352800 (88200, 176400, 352800) hold evenly.
 *
 * Units and conventions
 * ---------------------
 *  - Rates are in Hz (frames per second).
 *  - A frame is two single-precision floats, left then right, full scale 1.0.
 *  - Counts returned by FirtapConvert are counts of floats: two per output frame.
 *  - Results are plain integers and pointers; nothing raises an exception.
 *
 * Calling order
 * -------------
 *   FirtapInit(rate);                 once per stream, 1 when ready
 *   FirtapConvert(frame, &count);     once per input frame
 *   FirtapFinalize();                 when the stream ends
 *
 * A second FirtapInit without FirtapFinalize in between only changes the rate: the
 * filter goes on with the history it has (a rate change within a stream).  After
 * FirtapFinalize, the next FirtapInit prepares afresh (silence history, phase 0).
 *
 * Threads
 * -------
 * The library keeps one filter in process-wide state; there is no handle.  The
 * three functions must be called from one thread at a time (in practice one thread
 * for the life of a stream) and are not reentrant.  None of them blocks.
 * FirtapConvert allocates nothing and takes no lock; FirtapInit allocates about
 * 130 KiB on a fresh preparation.
 *
 * Processor
 * ---------
 * On x86-64 FirtapInit demands SSE3 and returns 0 without it; the inner sums use
 * AVX2 with FMA where the processor has them, SSE otherwise, chosen at run time.  On
 * 64-bit ARM they use NEON.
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

/*
 * Prepares the filter for input at `inputRate` Hz.
 *
 * Returns 1 when the filter is ready, 0 when it is not.  Returns 0 and changes
 * nothing when the rate is below 44100 (including zero and negative rates) or the
 * processor lacks SSE3.  Returns 0 with the filter released when memory runs out.
 * On a filter that is already prepared it only stores the new rate and returns 1.
 * Rates above 352800 are served: some calls then emit no frame and their input
 * frame is dropped.
 */
FIRTAP_API int32_t FirtapInit(int32_t inputRate);

/*
 * Converts one input frame.
 *
 * `frame` points to two floats (left, right).  Returns a pointer to the output
 * frames that fall due, interleaved left/right at 352800 Hz, and stores their float
 * count in *count: always 16 at 44100 Hz, 0 to 16 at other rates.  The buffer
 * belongs to the library and stays valid until the next call of any function here.
 *
 * Returns null and leaves *count untouched when `frame` or `count` is null or the
 * filter is not prepared (no successful FirtapInit, or FirtapFinalize since).
 */
FIRTAP_API const float* FirtapConvert(const float* frame, int32_t* count);

/*
 * Releases the filter and its memory.  Harmless when nothing is prepared (twice in
 * a row, or before any FirtapInit).
 */
FIRTAP_API void FirtapFinalize(void);

#ifdef __cplusplus
}
#endif

#endif /* FIRTAP_H */
