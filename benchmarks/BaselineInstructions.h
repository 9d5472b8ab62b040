#pragma once

// With VESTREL_BENCHMARK_SSE2=1 in the environment, the engine benchmarks run the
// vector kernels' SSE2 passes even where the processor offers AVX2 and FMA: what
// the engine costs on a processor without them (tools/count-instructions.sh
// counts either).

#include "engine/SynthEngine.h"

#include <cstdlib>
#include <cstring>

namespace benchmarksupport
{
inline bool baselineInstructionsRequested()
{
    const char* value = std::getenv ("VESTREL_BENCHMARK_SSE2");
    return value != nullptr && std::strcmp (value, "1") == 0;
}

inline void chooseInstructions (vestrel::SynthEngine& engine)
{
    engine.useBaselineInstructions = baselineInstructionsRequested();
}
} // namespace benchmarksupport
