/*
 * sorel.h — the public interface of libsorel, a DSD-over-PCM playback engine.
 *
 * Overview
 * --------
 * libsorel plays a list of audio files, one after another and without gaps,
 * through one ALSA playback device opened exclusively.  Every track becomes
 * one-bit DSD and reaches the DAC as DoP (DSD over PCM): the device always runs
 * at 352800 frames per second, two channels, 24- or 32-bit samples.
 *
 *  - PCM tracks (RIFF/WAVE and RF64 read by the library itself, every other
 *    format through FFmpeg) are oversampled to 352.8 kHz by libfirtap and
 *    sigma-delta modulated.
 *  - DSD tracks (DSDIFF, WSD and DSF at 2822400 or 5644800 Hz) are re-modulated.
 *  - The volume (0 to -48 steps of about 1 dB) is applied in the modulators.
 *
 * The host hands over a play request (an argument vector, see PlayFilesUtf8),
 * then polls PlayingInfo, and may pause, resume, stop and set the volume at any
 * time.  All state is process-wide: there is one player per process.
 *
 * Threads
 * -------
 * Every function may be called from any host thread at any time.  Only
 * StopPlaying blocks (until the render side has finished, polling every
 * 100 ms, bounded).  Play requests are expected from one host thread at a time.
 * The library starts its own threads (a playback thread that decodes, a render
 * control thread and a render thread that feeds the device) and ends them
 * before a playback reaches the Idle state.
 *
 * Result codes
 * ------------
 * Negative codes are returned directly by the export that can see the failure
 * at once, or stored in the last error (PlayingStatus field 3) by the threads:
 */
#ifndef SOREL_H
#define SOREL_H

#include <stdint.h>
#include <wchar.h>

#if defined(SOREL_BUILDING_LIBRARY)
#define SOREL_API __attribute__((visibility("default")))
#else
#define SOREL_API
#endif

/* Result codes. */
#define SOREL_OK 0
/* GetFileSpec*: the file cannot be opened.  Last error: a track's file cannot be opened. */
#define SOREL_ERR_CANNOT_OPEN (-1)
/* GetFileSpec*: the file is not playable (no reader accepts it, or a DSD file with a
 * rate other than 2822400 or 5644800 Hz).  Last error: a track is not playable, or the
 * filter could not be prepared for its rate. */
#define SOREL_ERR_NOT_PLAYABLE (-2)
/* PlayFiles*: malformed request (no path after the options, an unreadable "-B", "-bit="
 * or "-L" value, or an option whose values are missing at the end of the vector). */
#define SOREL_ERR_BAD_REQUEST (-3)
/* PlayFiles*: the track list or the playback thread cannot be allocated.
 * Last error: the ring buffer cannot be allocated (a "-B" size too large). */
#define SOREL_ERR_NO_MEMORY (-4)
/* PlayFiles*: a playback exists (the state is not Idle). */
#define SOREL_ERR_BUSY (-5)
/* Last error: the render side cannot be started (the device cannot be opened, or a
 * recorder file cannot be created). */
#define SOREL_ERR_RENDER_START (-6)
/* Last error: the output device failed or was lost during playback. */
#define SOREL_ERR_DEVICE_LOST (-7)
/* Last error: no device has the name given with "-D", or the device accepts none of
 * the output formats. */
#define SOREL_ERR_NO_DEVICE (-9)

/* Player state codes (PlayingStatus field 6). */
#define SOREL_STATE_IDLE 0             /* no playback */
#define SOREL_STATE_PAUSED 1           /* rendering; the device gets DoP silence */
#define SOREL_STATE_PLAYING 2          /* rendering from the tracks */
#define SOREL_STATE_STANDBY 3          /* a playback exists, nothing rendered: starting or ending */
#define SOREL_STATE_STOPPING 4         /* a stop was acknowledged; the render side is ending */
#define SOREL_STATE_PAUSE_REQUESTED 5  /* PauseOn accepted, not yet carried out */
#define SOREL_STATE_STOP_REQUESTED 6   /* StopPlaying called, or the tracks have played out */
#define SOREL_STATE_RESUME_REQUESTED 7 /* PauseOff accepted, not yet carried out */

#ifdef __cplusplus
extern "C" {
#endif

/* FileSpec: what GetFileSpec reports about a file. */
typedef struct FileSpec {
  int32_t sampleRate; /* Hz; for DSD files the one-bit rate per channel (2822400, 5644800) */
  int32_t channels;   /* 2 for WAV, RF64 and DSD files; the stream's own count for FFmpeg */
  int32_t seconds;    /* length in whole seconds (0 when the container gives no duration) */
} FileSpec;

/* PlayingStatus: seven int32 values written by PlayingInfo, in this order. */
typedef struct PlayingStatus {
  int32_t trackIndex;    /* 1: index of the track being heard, from 0 */
  int32_t seconds;       /* 2: position in that track, whole seconds (results 0 and 2 only) */
  int32_t lastError;     /* 3: last error of the playback, 0 = none */
  int32_t trackIndex2;   /* 4: the track index again */
  int32_t fillPercent;   /* 5: buffer fill level in whole percent (results 0 and 2 only) */
  int32_t state;         /* 6: a SOREL_STATE_ code */
  int32_t reserved;      /* 7: always -1 */
} PlayingStatus;

/*
 * Play request
 * ------------
 * PlayFilesUtf8(count, argv, startPaused) takes an argument vector in the manner of
 * a command line.  Element 0 is ignored.  Then options, then the paths of the tracks
 * in playing order.  Options are recognised by their first characters:
 *
 *   "-B" SIZE        ring buffer size: a decimal number of bytes, optionally with a
 *                    "K" (x1024) or "M" (x1048576) suffix.  0, negative or below 1 MiB
 *                    means the minimum, 1048560 bytes.  Kept for later playbacks.
 *   "-D" NAME INDEX  output device by its name (see DeviceNameUtf8), and the index to
 *                    try first.  The name "file:PATH" selects the built-in DSD file
 *                    recorder, which writes PATH as fast as the tracks are decoded:
 *                    ".dff" DSDIFF, ".dsf" DSF, ".wav" the DoP stream as 352.8 kHz
 *                    PCM.  Kept for later playbacks; without any "-D" ever given the
 *                    playback fails with SOREL_ERR_NO_DEVICE.
 *   "-w" VALUE       ignored, with its value.
 *   "-bit=N"         sample width: 24 tries 24-bit packed then 24 in 32; 32 tries
 *                    32-bit only; anything else tries 32, 24 packed, 24 in 32.
 *                    Reset to automatic by every request.
 *   "-L" MS          lead-in: milliseconds (0 to 2000, default 100) of DoP silence
 *                    before the first note, so that the DAC can switch to DSD.
 *                    Reset to 100 by every request.
 *
 * The first element that is not an option is the first path.  The call returns at
 * once: 0 when the playback thread was started, SOREL_ERR_BAD_REQUEST,
 * SOREL_ERR_NO_MEMORY or SOREL_ERR_BUSY otherwise.  Whether the files play is found
 * out by the playback thread (every file is opened once before the first sound) and
 * reported through the last error.  A non-zero startPaused begins in Paused.
 *
 * Narrow strings are passed unchanged to the file system (on Linux, UTF-8).
 */
SOREL_API int32_t PlayFilesUtf8(int32_t count, const char* const* argv, int32_t startPaused);
/* The same with wide strings, converted in the user's locale. */
SOREL_API int32_t PlayFiles(int32_t count, const wchar_t* const* argv, int32_t startPaused);

/*
 * GetFileSpecUtf8(path, out): opens the file exactly as a playback would, fills out
 * and closes the file.  0 on success; SOREL_ERR_CANNOT_OPEN or SOREL_ERR_NOT_PLAYABLE
 * with out untouched.  Safe during a playback.  Paths longer than 260 bytes are cut.
 */
SOREL_API int32_t GetFileSpecUtf8(const char* path, FileSpec* out);
SOREL_API int32_t GetFileSpec(const wchar_t* path, FileSpec* out);

/*
 * PlayingInfo(status): writes fields 1, 3, 4, 6, 7 always, 2 and 5 only for the
 * results 0 and 2, and returns: 0 Playing; 2 Paused or a request pending; 1 Standby
 * (starting up, or the render side has finished); -2 Stopping; -1 Idle or no
 * current track.  After a failed playback it returns -1 with the code in field 3.
 */
SOREL_API int32_t PlayingInfo(PlayingStatus* status);

/* StopPlaying: asks the playback to stop and returns when the render side has
 * finished (the state may read Standby for a moment after).  Returns at once in
 * Idle, Standby or Stopping.  The only blocking call; every wait inside is bounded. */
SOREL_API void StopPlaying(void);

/* PauseOn: 1 when the state was Playing and a pause was requested, else 0.
 * PauseOff: 1 when the state was Paused and a resume was requested, else 0.
 * Both return before the request takes effect (at the next device period). */
SOREL_API int32_t PauseOn(void);
SOREL_API int32_t PauseOff(void);

/* ClearError: sets the last error to 0. */
SOREL_API void ClearError(void);

/* SetVolume(level): level 0 (full) to -48 (mute), in steps of about 1 dB; returns
 * the level now in force (any other level changes nothing).  Applies to the sound
 * not yet buffered, and to every later playback.  GetVolume: the current level. */
SOREL_API int32_t SetVolume(int32_t level);
SOREL_API int32_t GetVolume(void);

/*
 * Devices
 * -------
 * DeviceCount: the number of output devices: every ALSA playback device of every
 * card (opened directly, without conversion or mixing), then the PCMs that the ALSA
 * configuration describes (ALSA's "null" among them).  0 when there is no list at all;
 * -1 only when the list's object cannot be allocated.  An index is meaningful while
 * the set of devices does not change.
 * DeviceNameUtf8(index, buffer, size): writes the device's name, always terminated
 * and never beyond size bytes (a multi-byte character is never cut); an empty string
 * for an index out of range.  DeviceName: the same into wide characters; returns the
 * number of characters written without the terminator, -1 when the name does not
 * convert.  DeviceKind(index): 0 a hardware device, 1 a software PCM, -1 out of range.
 * DeviceFormats(index): which of the output formats (352800 Hz, 2 channels) the device
 * takes, as SOREL_FORMAT_ bits; 0 when it takes none, or cannot be opened now (another
 * program, or a running playback, holds it); -1 out of range.  It opens the device for
 * a moment: do not call it for the device a playback is using.
 */
#define SOREL_FORMAT_24 1        /* 24-bit packed samples (6-byte frames) */
#define SOREL_FORMAT_32 2        /* 32-bit samples */
#define SOREL_FORMAT_24_IN_32 4  /* 24 valid bits in a 32-bit slot */
SOREL_API int32_t DeviceCount(void);
SOREL_API int32_t DeviceName(int32_t index, wchar_t* buffer, int32_t size);
SOREL_API void DeviceNameUtf8(int32_t index, char* buffer, int32_t size);
SOREL_API int32_t DeviceKind(int32_t index);
SOREL_API int32_t DeviceFormats(int32_t index);

#ifdef __cplusplus
} /* extern "C" */

/* The same five operations under C++ names (mangled by the compiler). */
SOREL_API int32_t current_play(int32_t* status);
SOREL_API void stop_playing();
SOREL_API int32_t pause_on();
SOREL_API int32_t pause_off();
SOREL_API void clear_error();
#endif

#endif /* SOREL_H */
