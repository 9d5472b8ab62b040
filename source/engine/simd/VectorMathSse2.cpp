// The vector kernels' elementwise passes for SSE2, which every x86-64 processor
// has, four lanes (one sample) at a time, and the choice between them and the
// AVX2 passes.

#include <xsimd/xsimd.hpp>

#define VESTREL_SIMD_NAMESPACE sse2
#include "engine/simd/VectorMathPasses.h"

namespace vestrel::simd
{
namespace avx2
{
// VectorMathAvx2.cpp's passes: addresses of code that only a processor with
// AVX2 and FMA may run.
extern const MathPasses passes;
} // namespace avx2

namespace
{
constexpr MathPasses baseline = sse2::Passes<xsimd::batch<float, xsimd::sse2>>::table();
}

InstructionSet bestInstructionSet() noexcept
{
    static const bool avx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return avx2 ? InstructionSet::avx2 : InstructionSet::sse2;
}

const MathPasses& mathPasses (InstructionSet set) noexcept
{
    // Asked for AVX2 on a processor without it, the baseline passes do the same work.
    return set == InstructionSet::avx2 && bestInstructionSet() == InstructionSet::avx2 ? avx2::passes : baseline;
}
} // namespace vestrel::simd
