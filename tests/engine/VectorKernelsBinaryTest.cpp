#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <unistd.h>
#include <string>

// The AVX2 math passes are compiled in a file of their own with AVX2 and FMA
// switched on, and the engine reaches them only where the processor has both.
// Should the linker ever keep that file's copy of a function the rest of the
// plug-in also calls (an inline function or template both files use), the
// plug-in would stop with an illegal instruction on a processor without AVX2.
// So every function in the built program that holds an AVX instruction must be
// one of the AVX2 passes. The test program is linked from the same library as
// the plug-in, and is read here with objdump.
namespace
{
bool isAvxInstruction (const std::string& mnemonic, const std::string& operands)
{
    const bool vexMnemonic = ! mnemonic.empty() && mnemonic[0] == 'v' && mnemonic != "verr" && mnemonic != "verw";
    return vexMnemonic || operands.find ("%ymm") != std::string::npos || operands.find ("%zmm") != std::string::npos;
}

bool belongsToAvx2Passes (const std::string& function)
{
    return function.find ("vestrel::simd::avx2::") != std::string::npos || function.find ("vestrel_xsimd_avx2") != std::string::npos;
}

TEST (VectorKernelsBinary, OnlyTheAvx2PassesHoldAvxInstructions)
{
    const std::string command = "objdump -d --no-show-raw-insn -C /proc/" + std::to_string (getpid()) + "/exe 2>/dev/null";
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen (command.c_str(), "r"), pclose);
    ASSERT_NE (pipe, nullptr);

    std::set<std::string> avx2Functions, strayFunctions;
    std::string function;
    char buffer[8192];
    while (std::fgets (buffer, sizeof (buffer), pipe.get()) != nullptr)
    {
        const std::string line (buffer);

        // "0000000000123456 <name>:" starts a function.
        const auto open = line.find (" <");
        if (! line.empty() && line[0] != ' ' && open != std::string::npos && line.find (">:") != std::string::npos)
        {
            function = line.substr (open + 2, line.rfind (">:") - open - 2);
            continue;
        }

        // "  123456:\tmnemonic operands"
        const auto tab = line.find ('\t');
        if (tab == std::string::npos || line.find (':') > tab)
            continue;
        const auto rest = line.substr (tab + 1);
        const auto space = rest.find_first_of (" \n");
        const auto mnemonic = rest.substr (0, space);
        const auto operands = space == std::string::npos ? std::string() : rest.substr (space);

        if (isAvxInstruction (mnemonic, operands))
            (belongsToAvx2Passes (function) ? avx2Functions : strayFunctions).insert (function);
    }

    EXPECT_FALSE (avx2Functions.empty()) << "objdump found none of the AVX2 passes";
    for (const auto& stray : strayFunctions)
        ADD_FAILURE() << "AVX instructions outside the AVX2 passes, in " << stray;
}
} // namespace
