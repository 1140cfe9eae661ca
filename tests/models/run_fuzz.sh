#!/usr/bin/env bash
# Builds the OBJ/MTL import (parser, mesh building, material values) into a
# libFuzzer program with AddressSanitizer and UndefinedBehaviorSanitizer, then
# fuzzes it for a bounded time, starting from the committed demo models, the
# snippets in tests/models/fuzz_seeds and, when the corpus is there, the
# parser's third-party edge-case files.
# Usage: run_fuzz.sh SOURCE_ROOT OUTPUT_DIR SECONDS
# The corpus folder is $MARROWLIGHT_TESTDATA (relative paths from SOURCE_ROOT),
# by default SOURCE_ROOT/../shared/testdata.
set -euo pipefail
root=$1 out=$2 seconds=$3

compiler=$(command -v clang++ || command -v clang++-14 || true)
if [[ -z $compiler ]]; then
  echo "FAILED: clang++ is needed to build the fuzz target (libFuzzer) and was not found" >&2
  exit 1
fi

mkdir -p "$out"
binary=$out/fuzz_obj_import
# The sources of the import without OpenGL (the ml_obj_parse library).
sources=("$root/tests/models/fuzz_obj_import.cpp")
for name in ObjParse ObjPrescan NormalGeneration NormalSource MtlMaterials ModelSources ModelHeap; do
  sources+=("$root/model_loading/$name.cpp")
done
stale=0
[[ -x $binary ]] || stale=1
ignorelist=$root/tests/models/fuzz_ignorelist.txt
for input in "${sources[@]}" "$root"/model_loading/*.hpp "$0" "$ignorelist"; do [[ $input -nt $binary ]] && stale=1; done
if ((stale)); then
  echo "compiling $binary with $compiler"
  "$compiler" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -fsanitize-ignorelist="$ignorelist" \
    -I"$root" "${sources[@]}" -o "$binary.tmp"
  mv "$binary.tmp" "$binary"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/seeds"
# A seed is an OBJ file, then a NUL byte and the MTL file beside it (if any).
n=0
add_seed() { # OBJ [MTL]
  { cat "$1"; if [[ -n ${2:-} ]]; then printf '\0'; cat "$2"; fi; } >"$work/seeds/seed-$((n++))"
}
while IFS= read -r -d '' obj; do
  mtl=$(find "$(dirname "$obj")" -maxdepth 1 -name '*.mtl' | sort | head -n 1)
  add_seed "$obj" "$mtl"
done < <(find "$root/models" -name '*.obj' -print0)
for obj in "$root"/tests/models/fuzz_seeds/*.obj; do
  mtl=${obj%.obj}.mtl
  [[ -f $mtl ]] || mtl=
  add_seed "$obj" "$mtl"
done
testdata=${MARROWLIGHT_TESTDATA:-../shared/testdata}
[[ $testdata = /* ]] || testdata=$root/$testdata
edge=$testdata/obj-edge/tinyobjloader
if [[ -d $edge ]]; then
  while IFS= read -r -d '' obj; do add_seed "$obj"; done < <(find "$edge" -name '*.obj' -size -8k -print0)
else
  echo "no third-party seeds: $edge not found"
fi
echo "$(ls "$work/seeds" | wc -l) seed files"

# New inputs go to the empty first folder; a crash, a leak, a sanitizer report,
# an allocation above 64 MiB or a 10 s input ends the run with a non-zero status.
"$binary" -max_total_time="$seconds" -max_len=24576 -timeout=10 -malloc_limit_mb=64 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$out/" "$work/corpus" "$work/seeds"
