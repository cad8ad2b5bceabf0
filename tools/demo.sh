#!/usr/bin/env bash
# Makes a demo playlist on the spot and plays it through the best output device, or
# records it when there is none, and says where the result went.
#   1. a sweep at 44.1 kHz (WAV), 2. two tones at 96 kHz (FLAC), 3. a DSD track that the
#   engine's own recorder writes from a PCM tone (DSDIFF, 5644800 Hz).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash tools/bootstrap.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target sorel_cli >/dev/null
sorel=$root/build/bin/sorel

demo=$root/build/demo
mkdir -p "$demo"
cd "$demo"
echo "demo: making the playlist in $demo"
sox -n -r 44100 -c 2 -b 16 1-sweep-44k1.wav synth 8 sine 50-12000 gain -6 fade 0.05 8 0.1
sox -n -r 96000 -c 2 -b 24 2-tones-96k.flac synth 6 sine 440 sine 554.37 \
  gain -9 fade 0.3 6 1
sox -n -r 48000 -c 2 -b 24 tone-48k.wav synth 6 sine 880 gain -6 fade 0.3 6 1
"$sorel" play --lead-in 0 -o 3-tone-dsd128.dff tone-48k.wav >/dev/null
rm -f tone-48k.wav
playlist=(1-sweep-44k1.wav 2-tones-96k.flac 3-tone-dsd128.dff)
"$sorel" info "${playlist[@]}"

# Without a usable hardware device the command records to sorel-out.dff here.
rm -f sorel-out.dff
echo "demo: playing (space pauses, + and - change the volume, q stops)"
status=0
"$sorel" play "${playlist[@]}" || status=$?
if [ -f sorel-out.dff ]; then
  echo "demo: there is no hardware device that takes DoP; the playlist was recorded to"
  echo "      $demo/sorel-out.dff (DSDIFF, 2 channels, 5644800 Hz)"
  echo "      play it with a DSD-capable player, or turn it into PCM to listen anywhere:"
  echo "      ffmpeg -i $demo/sorel-out.dff -ar 88200 -c:a pcm_s24le $demo/sorel-out.wav"
elif [ "$status" -eq 0 ]; then
  echo "demo: played through the device named above"
fi
exit "$status"
