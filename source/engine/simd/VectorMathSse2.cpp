// The vector kernels' elementwise passes for SSE2, which every x86-64 processor
// has, four lanes (one sample) at a time.

#include <xsimd/xsimd.hpp>

#define VESTREL_SIMD_NAMESPACE sse2
#include "engine/simd/VectorMathPasses.h"

namespace vestrel::simd
{
namespace avx2
{
MathPasses table() noexcept;
}

InstructionSet bestInstructionSet() noexcept
{
    static const bool avx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return avx2 ? InstructionSet::avx2 : InstructionSet::sse2;
}

const MathPasses& mathPasses (InstructionSet set) noexcept
{
    static const MathPasses baseline = sse2::Passes<xsimd::batch<float, xsimd::sse2>>::table();
    static const MathPasses wide = avx2::table();
    return set == InstructionSet::avx2 ? wide : baseline;
}
} // namespace vestrel::simd
