#include <gtest/gtest.h>

#include "presets/BankListening.h"
#include "presets/Catalogue.h"
#include "presets/FactoryBankLayout.h"

#include <map>
#include <optional>

using namespace listening;
using vestrel::presets::Catalogue;
using vestrel::presets::PresetEntry;

namespace
{
// What a category promises to the player, and how the tests hear it.
enum class Character
{
    anything,     // no promise beyond sounding clean
    beats,        // a detuned pair: the level swells and dips a few times a second
    fundamental,  // a sub: nearly all of the power in the lowest partial
    moves,        // the spectrum travels while the note is held
    decays,       // a pluck: well down within a second while still held
    isShort,      // a hit: gone within half a second while still held
    swells,       // a pad: fades in rather than starting at full level
    leadRegister, // a lead: its fundamental sits where melodies are played
};

struct CategoryPlan
{
    const char* id;
    std::vector<int> notes; // three keys across the register the category is played in
    Character character;
};

const CategoryPlan plans[] = {
    { "init", { 36, 48, 60 }, Character::anything },
    { "bass-reese", { 36, 43, 50 }, Character::beats },
    { "bass-sub", { 36, 43, 50 }, Character::fundamental },
    { "bass-mid", { 36, 43, 50 }, Character::anything },
    { "bass-motion", { 36, 43, 50 }, Character::moves },
    { "bass-resonant", { 36, 43, 50 }, Character::anything },
    { "leads", { 60, 67, 74 }, Character::leadRegister },
    { "plucks", { 60, 67, 76 }, Character::decays },
    { "textures", { 48, 55, 64 }, Character::swells },
    { "percussion", { 36, 43, 50 }, Character::isShort },
    { "fx", { 48, 60, 72 }, Character::moves },
};

// The loudest 10 ms of each held note must reach this: the preset sounds.
constexpr double audibleDb = -30.0;
// No two presets may be closer than this (RMS of fingerprint differences, dB).
constexpr double distinctDb = 3.0;

// A held reese note: strongest level modulation between these rates, at least
// this deep (relative to the mean level). Below 0.3 Hz it is drift, above 8 Hz
// roughness rather than a beat.
constexpr int reeseNote = 48;
constexpr double reeseHoldSeconds = 3.5;
constexpr double beatDepth = 0.12, slowestBeatHz = 0.3, fastestBeatHz = 8.0;
// A sub keeps this share of its power in its fundamental.
constexpr double subFundamentalShare = 0.8;
// A motion bass or effect: its spectral centroid spans at least this ratio.
constexpr double centroidSwingRatio = 1.3;
// A pluck 0.85 s into a held note, and a hit 0.45 s in, against their attack.
constexpr double pluckDropDb = -24.0, hitDropDb = -40.0;
// A pad's first 50 ms against its level from 0.7 to 1.1 s.
constexpr double swellDb = -12.0;
// A lead's fundamental.
constexpr double lowestLeadHz = 200.0, highestLeadHz = 1500.0;

const CategoryPlan& planFor (const juce::String& categoryId)
{
    for (const auto& plan : plans)
        if (categoryId == plan.id)
            return plan;
    ADD_FAILURE() << "no plan for category " << categoryId;
    return plans[0];
}

struct BankPreset
{
    const PresetEntry* entry = nullptr;
    const CategoryPlan* plan = nullptr;
    std::unique_ptr<VestrelAudioProcessor> processor;
    Take take;
};

// Every preset of the shipped catalogue that `wanted` accepts, loaded into a
// processor of its own (on this thread).
template <typename Wanted>
std::vector<BankPreset> loadBank (const Catalogue& catalogue, Wanted wanted)
{
    std::vector<BankPreset> bank;
    for (const auto& category : catalogue.categories)
        for (const auto& entry : category.presets)
        {
            const auto& plan = planFor (category.id);
            if (! wanted (plan))
                continue;

            const auto xml = vestrel::presets::loadFactoryPresetXml (entry.xmlFile);
            if (xml == nullptr)
            {
                ADD_FAILURE() << entry.xmlFile << " does not load";
                continue;
            }
            bank.push_back ({ &entry, &plan, preparedProcessor (*xml), {} });
        }
    return bank;
}

bool everyPreset (const CategoryPlan&) { return true; }

// The accepted presets, loaded and played (on a few threads at once).
template <typename Wanted, typename Play>
std::vector<BankPreset> playBank (const Catalogue& catalogue, Wanted wanted, Play performance)
{
    auto bank = loadBank (catalogue, wanted);
    forEachInParallel (bank.size(), [&] (size_t i) { bank[i].take = performance (bank[i]); });
    return bank;
}

Take playPhrase (BankPreset& preset) { return play (*preset.processor, preset.plan->notes); }

std::map<juce::String, double> presetValues (const juce::String& xmlFile)
{
    std::map<juce::String, double> values;
    if (const auto xml = vestrel::presets::loadFactoryPresetXml (xmlFile))
        for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");
    return values;
}
} // namespace

//==============================================================================
TEST (FactoryBank, EveryPresetSoundsCleanlyWithinFullScaleAndUnlikeTheOthers)
{
    const Catalogue catalogue;
    const auto bank = playBank (catalogue, everyPreset, playPhrase);
    ASSERT_EQ (static_cast<int> (bank.size()), factorybank::presetCount);

    std::vector<Fingerprint> prints;
    for (const auto& preset : bank)
    {
        SCOPED_TRACE (preset.entry->xmlFile);
        ASSERT_TRUE (allFinite (preset.take));
        EXPECT_LE (peakDb (preset.take), 0.0);

        for (int note = 0; note < 3; ++note)
            EXPECT_GT (loudestDb (preset.take.mid, Take::noteStart (note), 0.0, holdSeconds), audibleDb)
                << "key " << preset.plan->notes[static_cast<size_t> (note)];

        prints.push_back (fingerprint (preset.take));
    }

    double closest = 1.0e9;
    for (size_t a = 0; a < bank.size(); ++a)
        for (size_t b = a + 1; b < bank.size(); ++b)
        {
            const double distance = distanceDb (prints[a], prints[b]);
            closest = std::min (closest, distance);
            EXPECT_GE (distance, distinctDb) << bank[a].entry->xmlFile << " sounds like " << bank[b].entry->xmlFile;
        }
    RecordProperty ("closestPairDb", juce::String (closest, 2).toStdString());
}

TEST (FactoryBank, EveryPresetLivesUpToItsCategory)
{
    const Catalogue catalogue;
    const auto bank = playBank (
        catalogue, [] (const CategoryPlan& plan) { return plan.character != Character::anything; },
        [] (BankPreset& preset) {
            return preset.plan->character == Character::beats ? play (*preset.processor, { reeseNote }, reeseHoldSeconds)
                                                              : playPhrase (preset);
        });
    ASSERT_FALSE (bank.empty());

    for (const auto& preset : bank)
    {
        SCOPED_TRACE (preset.entry->xmlFile);
        const auto& audio = preset.take.mid;

        if (preset.plan->character == Character::beats)
        {
            const auto beat = levelBeat (audio, 0.5, reeseHoldSeconds - 0.05);
            EXPECT_GE (beat.depth, beatDepth) << "at " << beat.rateHz << " Hz";
            EXPECT_GE (beat.rateHz, slowestBeatHz);
            EXPECT_LE (beat.rateHz, fastestBeatHz);
            continue;
        }

        // The first note starts from silence; the later ones may start in the
        // release of the one before, as in play.
        for (int note = 0; note < 3; ++note)
        {
            const int start = Take::noteStart (note);
            SCOPED_TRACE ("key " + std::to_string (preset.plan->notes[static_cast<size_t> (note)]));

            switch (preset.plan->character)
            {
                case Character::fundamental:
                    EXPECT_GE (fundamentalShare (audio, start, 0.3), subFundamentalShare);
                    break;
                case Character::moves:
                    EXPECT_GE (centroidSwing (audio, start, 0.05, holdSeconds), centroidSwingRatio);
                    break;
                case Character::decays:
                    EXPECT_LE (levelDb (audio, start, 0.85, 0.1) - attackPeakDb (audio, start), pluckDropDb);
                    break;
                case Character::isShort:
                    EXPECT_LE (levelDb (audio, start, 0.45, 0.05) - attackPeakDb (audio, start), hitDropDb);
                    break;
                case Character::swells:
                    if (note == 0)
                    {
                        EXPECT_LE (levelDb (audio, start, 0.0, 0.05) - levelDb (audio, start, 0.7, 0.4), swellDb);
                    }
                    break;
                case Character::leadRegister:
                {
                    const double fundamental = lowestStrongPartialHz (audio, start, 0.3);
                    EXPECT_GE (fundamental, lowestLeadHz);
                    EXPECT_LE (fundamental, highestLeadHz);
                    break;
                }
                case Character::beats:
                case Character::anything:
                    break;
            }
        }
    }
}

//==============================================================================
namespace
{
// A signature number as printed ("700 hz", "+9¢", "0.85"), with the tolerance
// its printed digits allow.
struct PrintedNumber
{
    double value = 0.0;
    double tolerance = 0.5;
    juce::String unit;
};

std::optional<PrintedNumber> readPrintedNumber (const juce::String& text)
{
    const auto number = text.initialSectionContainingOnly ("+-0123456789.");
    if (! number.containsAnyOf ("0123456789"))
        return std::nullopt;

    const int point = number.indexOfChar ('.');
    const int decimals = point < 0 ? 0 : number.length() - point - 1;
    return PrintedNumber { number.getDoubleValue(), 0.5 * std::pow (10.0, -decimals),
                           text.substring (number.length()).trim() };
}

// Which parameter a numeric signature pair shows, and in which unit; empty when
// the pair isn't one of the kinds the bank prints.
std::pair<juce::String, double> parameterShown (const juce::String& label, const juce::String& unit)
{
    const juce::String cents = juce::String::fromUTF8 ("\xc2\xa2");
    const std::map<std::pair<juce::String, juce::String>, std::pair<juce::String, double>> kinds {
        { { "DETUNE", cents }, { "osc2Detune", 1.0 } },   { { "DETUNE", "hz" }, { "osc2DetuneHz", 1.0 } },
        { { "CUTOFF", "hz" }, { "filterCutoff", 1.0 } },  { { "CUTOFF", "khz" }, { "filterCutoff", 0.001 } },
        { { "DRIVE", "db" }, { "drive", 1.0 } },          { { "SUB", "db" }, { "subLevel", 1.0 } },
        { { "NOISE", "db" }, { "noiseLevel", 1.0 } },     { { "GLIDE", "ms" }, { "glideTime", 1000.0 } },
        { { "ATTACK", "ms" }, { "ampAttack", 1000.0 } },  { { "RELEASE", "ms" }, { "ampRelease", 1000.0 } },
        { { "ATTACK", "s" }, { "ampAttack", 1.0 } },      { { "RELEASE", "s" }, { "ampRelease", 1.0 } },
        { { "RESO", "" }, { "filterReso", 1.0 } },        { { "ENV", "st" }, { "filterEnvAmount", 1.0 } },
        { { "LFO", "hz" }, { "lfo1Rate", 1.0 } },
    };
    const auto found = kinds.find ({ label, unit });
    return found != kinds.end() ? found->second : std::pair<juce::String, double> {};
}

// Whether a matrix slot routes `source` (any source when 0) to one of `destinations`.
bool hasRouting (const std::map<juce::String, double>& values, int source, std::initializer_list<int> destinations)
{
    for (int slot = 1; slot <= 4; ++slot)
    {
        const juce::String n (slot);
        const bool sourceFits = source == 0 ? values.at ("mod" + n + "Source") != 0 : values.at ("mod" + n + "Source") == source;
        const bool destinationFits = std::find (destinations.begin(), destinations.end(),
                                                static_cast<int> (values.at ("mod" + n + "Dest"))) != destinations.end();
        if (sourceFits && destinationFits && values.at ("mod" + n + "Amount") != 0.0)
            return true;
    }
    return false;
}

// A word that names a setting: the filter model, a drive, detune or mix mode,
// legato, oscillator 1's waveform, a modulation destination or the mod wheel's
// use. Returns whether the preset has it, or nothing when the word names no
// setting (such as "pure sub").
std::optional<bool> presetHasNamedSetting (const juce::String& label, const juce::String& word,
                                           const std::map<juce::String, double>& values)
{
    constexpr int modWheel = 3;
    const auto is = [&] (const char* id, double value) { return values.at (id) == value; };
    const juce::StringArray filters { "ladder", "diode", "state", "phase" };
    const juce::StringArray drives { "soft", "diode", "fold" };
    const juce::StringArray waves { "saw", "square", "pulse", "sinepulse", "halfsine", "ressaw", "restriangle", "restrapezoid", "pwm" };

    if (label == "FILTER" && filters.contains (word))
        return is ("filterModel", filters.indexOf (word));
    if (label == "MODE" && drives.contains (word))
        return is ("driveMode", drives.indexOf (word));
    if (label == "MODE" && (word == "cents" || word == "hz"))
        return is ("detuneMode", word == "hz" ? 1 : 0);
    if (label == "MODE" && (word == "mix" || word == "ring"))
        return is ("mode", word == "ring" ? 1 : 0);
    if (label == "MODE" && word == "legato")
        return is ("legato", 1);
    if (label == "OSC" && waves.contains (word))
        return is ("osc1Wave", waves.indexOf (word));
    if (label == "OSC" && word == "sine") // a phase-distortion shape with no DCW is a cosine
        return is ("osc1DcwDepth", 0.0) && juce::Array<double> { 0, 1, 2, 4 }.contains (values.at ("osc1Wave"));
    if (label == "DEST" && word == "cutoff")
        return hasRouting (values, 0, { 1 });
    if (label == "DEST" && word == "pulse width")
        return hasRouting (values, 0, { 21, 22 });
    if (label == "MOD" && word == "wheel top") // the wheel opens the filter
        return hasRouting (values, modWheel, { 1 });
    if (label == "MOD" && word == "wheel vibrato") // the wheel brings in the LFO, which moves the pitch
        return hasRouting (values, modWheel, { 18 }) && hasRouting (values, 5, { 7 });
    return std::nullopt;
}
} // namespace

TEST (FactoryBank, SignatureNumbersAndNamedSettingsMatchTheirPresets)
{
    const Catalogue catalogue;
    int checked = 0;

    for (const auto* entry : catalogue.allEntries())
    {
        const auto values = presetValues (entry->xmlFile);
        for (const auto& [label, value] : entry->signature)
        {
            SCOPED_TRACE (entry->xmlFile + " " + label + " " + value);

            // The one printed figure that disagrees with its file, kept as shipped.
            if (entry->xmlFile == "murk_line.xml" && label == "DETUNE")
            {
                EXPECT_EQ (value, juce::String::fromUTF8 ("+5\xc2\xa2"));
                EXPECT_EQ (values.at ("osc2Detune"), 14.0);
                continue;
            }

            if (const auto printed = readPrintedNumber (value))
            {
                const auto [parameter, scale] = parameterShown (label, printed->unit);
                ASSERT_TRUE (parameter.isNotEmpty()) << "a figure no test checks";
                EXPECT_NEAR (values.at (parameter) * scale, printed->value, printed->tolerance) << parameter;
                ++checked;
            }
            else if (const auto matches = presetHasNamedSetting (label, value, values))
            {
                EXPECT_TRUE (*matches);
                ++checked;
            }
        }
    }

    EXPECT_GE (checked, 3 * factorybank::flagshipCount) << "most signature pairs state something checkable";
}

//==============================================================================
namespace
{
// The whole keyboard at full velocity, as a player will use the bank: single
// notes from silence on every sixth key, and a phrase of overlapping keys up and
// down the register the preset's category is played in.
constexpr int lowestKey = 24, highestKey = 96, keyStep = 6;
constexpr int fullVelocity = 127;
constexpr double sweepHoldSeconds = 1.5;

// Headroom every preset leaves the host's master, on every key and in the phrase ...
constexpr double ceilingDb = -1.0;
// ... and how far the quietest preset's loudest key may sit below the loudest
// preset's, so that stepping through the bank doesn't jump in level.
constexpr double bankSpreadDb = 12.0;

struct KeyboardSweep
{
    std::vector<std::pair<int, double>> keyPeaksDb; // key, peak
    double phrasePeakDb = silenceDb;
    bool finite = true;

    std::pair<int, double> loudestKey() const
    {
        return *std::max_element (keyPeaksDb.begin(), keyPeaksDb.end(),
                                  [] (const auto& a, const auto& b) { return a.second < b.second; });
    }
};

// Up and back down through the category's keys, each key pressed shortly before
// the one before it is let go, the last one held and then released.
std::vector<Note> legatoPhrase (const CategoryPlan& plan)
{
    constexpr double step = 0.3, overlap = 0.04, lastHold = 0.6;
    const auto& n = plan.notes;
    const std::vector<int> keys { n[0], n[1], n[2], n[1], n[0] };

    std::vector<Note> notes;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const double on = step * static_cast<double> (i);
        const double off = on + (i + 1 < keys.size() ? step + overlap : lastHold);
        notes.push_back ({ keys[i], at (on), at (off), fullVelocity });
    }
    return notes;
}

// Each take starts from silence: a re-prepare resets the voice, its noise and drift.
KeyboardSweep sweepKeyboard (BankPreset& preset)
{
    auto& processor = *preset.processor;
    KeyboardSweep sweep;
    const auto measure = [&] (const std::vector<Note>& notes, size_t length) {
        processor.prepareToPlay (sampleRate, blockSize);
        const auto take = perform (processor, notes, length);
        sweep.finite = sweep.finite && allFinite (take);
        return peakDb (take);
    };

    const int hold = at (sweepHoldSeconds);
    for (int key = lowestKey; key <= highestKey; key += keyStep)
        sweep.keyPeaksDb.emplace_back (key, measure ({ { key, 0, hold, fullVelocity } }, static_cast<size_t> (hold)));

    constexpr double phraseTail = 0.4;
    const auto phrase = legatoPhrase (*preset.plan);
    sweep.phrasePeakDb = measure (phrase, static_cast<size_t> (phrase.back().off + at (phraseTail)));
    return sweep;
}
} // namespace

TEST (FactoryBank, EveryPresetKeepsHeadroomAcrossTheKeyboardAndTheBankSitsAtOneLevel)
{
    const Catalogue catalogue;
    auto bank = loadBank (catalogue, everyPreset);
    ASSERT_EQ (static_cast<int> (bank.size()), factorybank::presetCount);

    std::vector<KeyboardSweep> sweeps (bank.size());
    forEachInParallel (bank.size(), [&] (size_t i) { sweeps[i] = sweepKeyboard (bank[i]); });

    double worstPeakDb = silenceDb;
    std::vector<std::pair<double, const PresetEntry*>> loudestKeys; // each preset's loudest key, in dBFS

    for (size_t i = 0; i < bank.size(); ++i)
    {
        const auto& sweep = sweeps[i];
        SCOPED_TRACE (bank[i].entry->xmlFile);
        EXPECT_TRUE (sweep.finite);

        for (const auto& [key, peak] : sweep.keyPeaksDb)
            EXPECT_LE (peak, ceilingDb) << "key " << key;
        EXPECT_LE (sweep.phrasePeakDb, ceilingDb) << "legato phrase";

        loudestKeys.emplace_back (sweep.loudestKey().second, bank[i].entry);
        worstPeakDb = std::max ({ worstPeakDb, loudestKeys.back().first, sweep.phrasePeakDb });
    }

    const auto [quietest, loudest] = std::minmax_element (loudestKeys.begin(), loudestKeys.end());
    const double spreadDb = loudest->first - quietest->first;
    EXPECT_LE (spreadDb, bankSpreadDb) << quietest->second->xmlFile << " peaks at " << juce::String (quietest->first, 2)
                                       << " dBFS on its loudest key, " << loudest->second->xmlFile << " at "
                                       << juce::String (loudest->first, 2) << " dBFS";

    RecordProperty ("worstPeakDbfs", juce::String (worstPeakDb, 2).toStdString());
    RecordProperty ("spreadDb", juce::String (spreadDb, 2).toStdString());
}
