/* A second-order sigma-delta modulator, independent of the engine, that turns test
 * signals into the DSD inputs of the quality report.  Its in-band noise lies well
 * below the engine's, so the engine's re-modulation is what the DSD figures show.
 *
 * x: n samples at the one-bit rate, already scaled to the modulation depth (|x| below
 * about 0.7 keeps the loop stable).  out: n/8 bytes, the earliest bit in the most
 * significant position. */
#include <stddef.h>
#include <stdint.h>

void modulate(const double* x, size_t n, uint8_t* out) {
  double i1 = 0.0, i2 = 0.0, y = 1.0;
  for (size_t k = 0; k < n; ++k) {
    i1 += x[k] - y;
    i2 += i1 - 2.0 * y;
    y = i2 >= 0.0 ? 1.0 : -1.0;
    if ((k & 7) == 0) out[k >> 3] = 0;
    if (y > 0) out[k >> 3] |= (uint8_t)(0x80u >> (k & 7));
  }
}
