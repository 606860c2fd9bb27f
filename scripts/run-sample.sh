#!/usr/bin/env bash
# Sets up, builds the programs it runs, makes a small sample stack (a generated neuron: a cell body
# with branched dendrites), answers Spindlow's dialogue for it and runs it,
# then reads the HOC file back with the morphology loader; then makes a small
# noisy grey stack of neurites and filters it with Dorvane.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
# Only the programs the sample runs are built (the tests and benchmarks are
# built by scripts/test.sh); the compiler's output goes to a log.
programs=(Spindlow MakeSampleStack hocinfo Dorvane MakeNoisyStack MeasureStack)
jobs="$(nproc 2>/dev/null || echo 2)"
mkdir -p "$root/build"
echo "Building ${programs[*]} in $root/build (log: $root/build/run-sample-build.log) ..."
if ! { cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$root/build" -j "$jobs" --target "${programs[@]}"; } > "$root/build/run-sample-build.log" 2>&1; then
  tail -n 30 "$root/build/run-sample-build.log" >&2
  echo "The build failed; the whole log is $root/build/run-sample-build.log." >&2
  exit 1
fi
out="$root/sample"
mkdir -p "$out"
# Prints the cell-body position "x y z" of the stack it writes.
read -r bx by bz < <("$root/build/tracer/MakeSampleStack" "$out/sample-neuron.tif")
printf '%s\n%s\n%s\n%s\n%s\nA\n' "$out/sample-neuron.tif" "$bx" "$by" "$bz" "$out/sample-neuron.hoc" |
  "$root/build/tracer/Spindlow" > "$out/spindlow.log"
sections=$(grep -c '^{create ' "$out/sample-neuron.hoc")
echo "Spindlow traced $out/sample-neuron.tif (cell body at $bx $by $bz)."
echo "HOC file: $out/sample-neuron.hoc ($sections sections); program output: $out/spindlow.log"
echo "Read back with the morphology loader (build/hocloader/hocinfo):"
"$root/build/hocloader/hocinfo" "$out/sample-neuron.hoc" | tail -n 4

# Dorvane: a small grey stack of neurites with Gaussian noise, filtered with
# the defaults. Files are named relative to the sample folder: Dorvane takes
# an argument starting with '/' for an option.
"$root/build/commandlinetools/sample/MakeNoisyStack" "$out/neurites-clean.tif" "$out/neurites-noisy.tif" > /dev/null
(cd "$out" && "$root/build/commandlinetools/Dorvane" neurites-noisy.tif neurites-filtered.tif > dorvane.log)
echo "Dorvane filtered $out/neurites-noisy.tif into $out/neurites-filtered.tif; program output: $out/dorvane.log"
grep -E '^(Nummer of|iRes|Finsed)' "$out/dorvane.log"
# What the filter did: the PSNR against the clean stack, before and after.
for stack in neurites-noisy.tif neurites-filtered.tif; do
  (cd "$out" && "$root/build/commandlinetools/sample/MeasureStack" neurites-clean.tif "$stack")
done
