/*
 * Describes the factory bank as fixed data: a function-local static table of categories, each
 * holding its presets as a stem and a flagship flag, returned by reference. allStems flattens that
 * table in category order, then preset order. presetCount and flagshipCount are written by hand
 * rather than derived from the table, so adding or removing a preset means changing them too.
 */
#pragma once

// The factory bank as the plug-in ships it: its categories in browser order, each
// with its presets in order. Tests compare the embedded manifest and files with it.

#include <string>
#include <vector>

namespace factorybank
{
// One preset. Its place in the category's vector is its place in the browser.
struct PresetLayout
{
    std::string stem; // file name without ".xml"
    // Set on eight presets in the table. Two of them are in bass-reese, and six other categories
    // have one each.
    bool flagship;
};

struct CategoryLayout
{
    // Matched exactly against the category ids the tests look up, such as the ids in the bank
    // test's plans.
    std::string id;
    // Holds non-ASCII bytes, so it must be decoded as UTF-8 wherever it becomes text.
    std::string name; // UTF-8
    std::vector<PresetLayout> presets;
};

// Builds the table once, on the first call. C++ makes that static initialisation thread-safe, and
// the vector lives until exit, so references kept across tests stay valid.
inline const std::vector<CategoryLayout>& layout()
{
    // Order matters twice: the categories in browser order, and the presets within each category
    // in order.
    static const std::vector<CategoryLayout> categories {
        { "init", "INIT", { { "init_clean", false }, { "init_shape", false }, { "init_reese", false }, { "init_sub", false } } },
        { "bass-reese",
          "BASS \xc2\xb7 REESE",
          { { "murk_line", true }, { "glass_reese", false }, { "hollow_drift", false }, { "pressure_fold", false },
            { "constant_beat", true }, { "diode_weight", false }, { "wide_crawl", false }, { "rubber_void", false },
            { "iron_split", false }, { "steady_roller", false } } },
        { "bass-sub",
          "BASS \xc2\xb7 SUB",
          { { "foundation_sine", true }, { "warm_hollow", false }, { "glide_floor", false }, { "knock_root", false },
            { "low_air", false }, { "low_grit", false }, { "octave_shadow", false } } },
        { "bass-mid",
          "BASS \xc2\xb7 MID",
          { { "square_bite", false }, { "wood_grain", false }, { "concrete_edge", true }, { "nasal_block", false },
            { "folded_plank", false }, { "rubber_stab", false }, { "hollow_cut", false }, { "dry_punch", false } } },
        { "bass-motion",
          "BASS \xc2\xb7 MOTION",
          { { "pulse_well", true }, { "vowel_bend", false }, { "sweep_range", false }, { "pressure_bloom", false },
            { "rising_growl", false }, { "sweep_shove", false }, { "drift_engine", false } } },
        { "bass-resonant",
          "BASS \xc2\xb7 RESONANT",
          { { "acid_runner", true }, { "squelch_knot", false }, { "ladder_throat", false }, { "liquid_notch", false },
            { "clipped_chirp", false } } },
        { "leads",
          "LEADS",
          { { "clean_ribbon", false }, { "glass_cry", true }, { "folded_horn", false }, { "reed_line", false },
            { "sweep_flare", false }, { "resonant_scream", false }, { "thin_whistle", false } } },
        { "plucks",
          "PLUCKS",
          { { "glass_tine", false }, { "wood_key", false }, { "clipped_clav", false }, { "hollow_bell", false },
            { "soft_mallet", false } } },
        { "textures",
          "TEXTURES",
          { { "tide_bed", true }, { "pink_vestrel", false }, { "pressure_dust", false }, { "frozen_wire", false },
            { "distant_choir", false } } },
        { "percussion", "PERCUSSION", { { "root_kick", false }, { "noise_body", false }, { "metal_tick", false } } },
        { "fx", "FX", { { "lift_shaft", false }, { "drop_stone", false }, { "sonar_ping", false } } },
    };
    return categories;
}

// Returns a new copy on every call. It has 64 stems, starting with "init_clean" and ending with
// "sonar_ping".
inline std::vector<std::string> allStems()
{
    std::vector<std::string> stems;
    for (const auto& category : layout())
        for (const auto& preset : category.presets)
            stems.push_back (preset.stem);
    return stems;
}

// Counted from the table: 4+10+7+8+7+5+7+5+5+3+3 = 64.
constexpr int presetCount = 64;
constexpr int flagshipCount = 8;
} // namespace factorybank
