#!/usr/bin/env bash
# Runs the sound capture cases of a test program (those of the audio tests
# unless a filter names others) with an ALSA device of their own that
# records into a WAVE file: a private HOME holds its configuration, so no
# other run's sound set-up changes.
#
#   capture-sound.sh TEST_PROGRAM [GTEST_FILTER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${WINEPREFIX:-}" ]; then
  exec "$here/../../scripts/wine-session" "$0" "$@"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cat > "$home/.asoundrc" <<ASOUND
# 16-bit samples, because the WAVE header the file device writes cannot
# describe the float samples the mixer would hand it.
pcm.!default {
  type plug
  slave { pcm "capture" format S16_LE }
}
pcm.capture {
  type file
  slave.pcm { type null }
  file "$home/capture.wav"
  format "wav"
}
ctl.!default { type hw card 0 }
ASOUND
HOME=$home AUDIO_CAPTURE_FILE="Z:$home/capture.wav" \
  "$here/../../scripts/run-gtest" "$1" --filter="${2:-SoundCapture.*}"
