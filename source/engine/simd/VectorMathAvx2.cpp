// The vector kernels' elementwise passes for AVX2 with FMA, eight lanes (two
// samples) at a time. This file is compiled with -mavx2 -mfma, so nothing in it
// may run on a processor without them, and nothing in it may be shared with the
// rest of the plug-in:
// - its one entry point is a table of addresses, constant data, that
//   mathPasses() hands out only where the processor has both; no code here
//   runs to build it, and the file has no static initialiser at all (it
//   includes nothing that brings one, such as JUCE or <iostream>);
// - xsimd is renamed, so that not even its own inline functions are shared with
//   the baseline code, which the linker might otherwise take from this file;
// - the inline functions of the standard library and of the engine's headers
//   that it may still emit (a copy loop, a limit; more of them when built without
//   optimisation) are kept private to it by -fno-weak (see source/CMakeLists.txt).
// VectorKernelsBinaryTest reads this object's symbols to hold all of it.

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
extern const MathPasses passes;
constexpr MathPasses passes = Passes<xsimd::batch<float, xsimd::fma3<xsimd::avx2>>>::table();
} // namespace vestrel::simd::avx2
