#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <unistd.h>
#include <string>
#include <vector>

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
// What a command prints, line by line (each with its newline).
std::vector<std::string> outputLines (const std::string& command)
{
    std::vector<std::string> lines;
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen (command.c_str(), "r"), pclose);
    if (pipe == nullptr)
        return lines;
    char buffer[8192];
    while (std::fgets (buffer, sizeof (buffer), pipe.get()) != nullptr)
        lines.emplace_back (buffer);
    return lines;
}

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
    std::set<std::string> avx2Functions, strayFunctions;
    std::string function;
    for (const auto& line : outputLines ("objdump -d --no-show-raw-insn -C /proc/" + std::to_string (getpid()) + "/exe 2>/dev/null"))
    {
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

// The test above sees only functions, and allows the AVX2 passes anything. But
// the passes' file must also run nothing before the processor check (no static
// initialiser, which the loader runs on every processor) and offer the linker
// nothing that the rest of the plug-in could take instead of its own copy: of
// its defined symbols, only its table of passes (data) and its own renamed code
// may be seen outside it.
TEST (VectorKernelsBinary, TheAvx2FileRunsNothingAtLoadAndSharesNoFunction)
{
    const std::string object = VESTREL_AVX2_OBJECT;

    const auto sections = outputLines ("objdump -h '" + object + "' 2>&1");
    ASSERT_GT (sections.size(), 5u) << "objdump read nothing from " << object;
    for (const auto& line : sections)
    {
        EXPECT_EQ (line.find (".init_array"), std::string::npos) << "a static initialiser: " << line;
        EXPECT_EQ (line.find (".ctors"), std::string::npos) << "a static initialiser: " << line;
    }

    bool sawTable = false;
    for (const auto& line : outputLines ("nm -C --defined-only '" + object + "' 2>&1"))
    {
        // "0000000000000000 D vestrel::simd::avx2::passes"
        if (line.size() < 20 || line[16] != ' ' || line[18] != ' ')
        {
            ADD_FAILURE() << "unexpected nm output: " << line;
            continue;
        }
        const char kind = line[17];
        const std::string name = line.substr (19, line.find_last_not_of ('\n') - 18);
        EXPECT_EQ (name.find ("_GLOBAL__sub_I"), std::string::npos) << "a static initialiser: " << name;
        const bool local = kind >= 'a' && kind <= 'z' && kind != 'u' && kind != 'v' && kind != 'w';
        if (local)
            continue;

        sawTable = sawTable || name == "vestrel::simd::avx2::passes";
        const bool ownCode = name.rfind ("vestrel::simd::avx2::", 0) == 0 || name.find ("vestrel_xsimd_avx2") != std::string::npos;
        // The compiler's pointer to the exception personality routine: data.
        const bool personality = name == "DW.ref.__gxx_personality_v0";
        EXPECT_TRUE (ownCode || personality) << "shared with the rest of the plug-in: " << kind << " " << name;
    }
    EXPECT_TRUE (sawTable) << "the table of AVX2 passes is missing from " << object;
}
} // namespace
