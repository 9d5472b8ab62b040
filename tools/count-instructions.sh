#!/usr/bin/env bash
# Counts the instructions per host sample of the blocks a benchmark times, with
# callgrind: a count, so unlike a time it holds on a busy machine. The argument
# picks the benchmark (a Google Benchmark filter); by default the engine holding
# a note with everything on. Each timed block is 512 host samples. For the editor's
# benchmarks, which time frames rather than blocks, it counts instructions per frame.
#
#   bash tools/count-instructions.sh
#   bash tools/count-instructions.sh 'factoryPresetHoldingANote/12$'
#   bash tools/count-instructions.sh liveScopeFrame
#
# With VESTREL_BENCHMARK_SSE2=1 in the environment the engine runs its SSE2
# passes even where the processor has AVX2: the count of an older processor.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VESTREL_BUILD_DIR:-$root/build}"
filter="${1:-engineHoldingANote/ladder$}"
block_size=512

command -v valgrind > /dev/null || { echo "valgrind is needed (tools/deps.sh installs it)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Only the benchmarks' measured functions are counted: their set-up and
# warm-up blocks are not.
valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    --toggle-collect='*renderMeasuredBlock*' --toggle-collect='*processMeasuredBlock*' \
    --toggle-collect='*paintMeasuredFrame*' \
    "$build/benchmarks/vestrel_benchmarks" --benchmark_filter="$filter" --benchmark_min_time=0.2 \
    > "$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }

python3 - "$work/callgrind.out" "$block_size" <<'EOF'
import re
import sys

path, block_size = sys.argv[1], int(sys.argv[2])
names, callee, blocks, frames, total = {}, None, 0, 0, 0
for line in open(path):
    match = re.match(r'(c?fn)=\((\d+)\)(?: (.*))?', line)
    if match:
        kind, number, name = match.groups()
        if name:
            names[number] = name
        callee = names.get(number, '') if kind == 'cfn' else None
        continue
    match = re.match(r'calls=(\d+)', line)
    if match and callee and re.search(r'(render|process)MeasuredBlock', callee):
        blocks += int(match.group(1))
    if match and callee and 'paintMeasuredFrame' in callee:
        frames += int(match.group(1))
    if line.startswith(('summary:', 'totals:')):
        total = int(line.split()[1])

if frames > 0:
    print(f'{total / frames:.0f} instructions per frame ({frames} frames)')
elif blocks == 0:
    sys.exit('no measured block ran: check the benchmark filter')
else:
    print(f'{total / (blocks * block_size):.0f} instructions per host sample ({blocks} blocks of {block_size})')
EOF
