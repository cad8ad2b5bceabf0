#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   tools/test.sh                 plain build in build/
#   SOREL_SANITIZE=address,undefined tools/test.sh   sanitizer build in build-asan/
#   SOREL_SANITIZE=thread SOREL_TEST_LABEL=threaded tools/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

tools/bootstrap.sh

sanitize="${SOREL_SANITIZE:-}"
case "$sanitize" in
  "") dir=build ;;
  thread) dir=build-tsan ;;
  *) dir=build-asan ;;
esac
jobs=$(nproc)

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOREL_SANITIZE="$sanitize" \
  -DSOREL_BUILD_BENCH="$([ -z "$sanitize" ] && echo ON || echo OFF)" >/dev/null
cmake --build "$dir" -j "$jobs"

label_args=()
if [ -n "${SOREL_TEST_LABEL:-}" ]; then label_args=(-L "$SOREL_TEST_LABEL"); fi
ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${label_args[@]}"
