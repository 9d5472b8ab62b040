// The vector kernels' elementwise passes for AVX2 with FMA, eight lanes (two
// samples) at a time. This file is compiled with -mavx2 -mfma, so nothing in it
// may end up running on a processor without them: the engine reaches it only
// through mathPasses (InstructionSet::avx2), chosen when the processor has both.
// xsimd is renamed here so that not even its own inline functions are shared
// with the baseline code, which the linker might otherwise take from this file.

// Everything xsimd includes from the standard library comes first, untouched.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <tuple>
#include <type_traits>
#include <utility>

#define xsimd vestrel_xsimd_avx2
#include <xsimd/xsimd.hpp>

#define VESTREL_SIMD_NAMESPACE avx2
#include "engine/simd/VectorMathPasses.h"

namespace vestrel::simd::avx2
{
MathPasses table() noexcept
{
    return Passes<xsimd::batch<float, xsimd::fma3<xsimd::avx2>>>::table();
}
} // namespace vestrel::simd::avx2
