/*
 * Checks the preset XML compiled into the plug-in's resources against the processor's own
 * parameter list. embeddedPresets gathers every embedded .xml except the manifest. The fixture's
 * storedParameters gives host order minus six IDs, and both tests pair the nth PARAM child with
 * the nth stored parameter, so file order must follow parameter order. One test checks file names,
 * structure, value syntax and exact bytes. The other checks that two presets hold the given values
 * and parameter defaults everywhere else.
 */
#include <gtest/gtest.h>

#include "presets/Catalogue.h"
#include "presets/FactoryBankLayout.h"
#include "processor/PluginProcessor.h"

#include <BinaryData.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace
{
// Parameters a factory file never lists: loading a factory preset leaves the
// player's own setting of these alone.
const std::set<juce::String> omittedFromFactoryFiles { "filterEnabled", "driveEnabled", "lfoSyncBpm",
                                                       "drivePosition", "subRouting", "lfo1Retrig" };

// The first test asserts that storedParameters returns exactly this many. Adding a parameter means
// updating this number and every factory file.
constexpr int parametersInFactoryFiles = 76;

// A resource's original file name, and its bytes decoded as UTF-8.
struct EmbeddedPreset
{
    juce::String fileName;
    juce::String text;
};

// Every preset file compiled into the plug-in: all the XML except the manifest.
std::vector<EmbeddedPreset> embeddedPresets()
{
    std::vector<EmbeddedPreset> presets;

    // namedResourceList and originalFilenames are parallel arrays, so the same i selects a
    // resource's identifier and its file name.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName (BinaryData::originalFilenames[i]);

        // Any other .xml placed in the resources would count as a preset and fail the count or
        // stem check.
        if (fileName.endsWith (".xml") && fileName != "manifest.xml")
        {
            int size = 0;
            // size is an output; passing it to fromUTF8 bounds the decode to this resource's
            // bytes.
            const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
            presets.push_back ({ fileName, juce::String::fromUTF8 (data, size) });
        }
    }

    return presets;
}

class FactoryPresetFiles : public ::testing::Test
{
protected:
    // The parameters a factory file lists, in the order it lists them: host order
    // without the omitted six.
    std::vector<juce::RangedAudioParameter*> storedParameters()
    {
        std::vector<juce::RangedAudioParameter*> stored;

        // Parameters that are not ranged are skipped; the rest keep the host order that
        // getParameters gives.
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (omittedFromFactoryFiles.count (ranged->getParameterID()) == 0)
                    stored.push_back (ranged);

        return stored;
    }

    // gtest builds a fresh fixture, and so a fresh processor, for each test.
    VestrelAudioProcessor processor;
};

// Choices must be a plain index below the number of choices, so "4" needs at least five. Bools
// must be exactly "0" or "1". Everything else needs digits on both sides of a point, so "700.0"
// and "-6.0" pass while "700", "+1.0" and "1e3" fail.
bool isWellFormedValue (const juce::RangedAudioParameter& parameter, const juce::String& value)
{
    static const std::regex index ("[0-9]+");
    static const std::regex decimal ("-?[0-9]+\\.[0-9]+");
    const auto text = value.toStdString();

    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return std::regex_match (text, index) && value.getIntValue() < choice->choices.size();

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return value == "0" || value == "1";

    return std::regex_match (text, decimal);
}
} // namespace

TEST_F (FactoryPresetFiles, EveryFileHasTheFixedFormat)
{
    const auto stored = storedParameters();
    ASSERT_EQ (static_cast<int> (stored.size()), parametersInFactoryFiles);

    const auto presets = embeddedPresets();
    ASSERT_EQ (static_cast<int> (presets.size()), factorybank::presetCount);

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.fileName);
        const auto stems = factorybank::allStems();
        // Dropping four characters removes ".xml". Each file must name a stem in the layout, and
        // the count check above rules out extras.
        EXPECT_NE (std::find (stems.begin(), stems.end(), preset.fileName.dropLastCharacters (4).toStdString()), stems.end());
        const auto root = juce::parseXML (preset.text);
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getTagName(), "PARAMS");
        EXPECT_EQ (root->getNumAttributes(), 0);
        // Asserted rather than expected, because the loop below indexes children 0 to 75.
        ASSERT_EQ (root->getNumChildElements(), parametersInFactoryFiles);

        for (int i = 0; i < parametersInFactoryFiles; ++i)
        {
            const auto& child = *root->getChildElement (i);
            const auto& parameter = *stored[static_cast<size_t> (i)];
            SCOPED_TRACE (parameter.getParameterID());

            EXPECT_EQ (child.getTagName(), "PARAM");
            ASSERT_EQ (child.getNumAttributes(), 2);
            EXPECT_EQ (child.getAttributeName (0), "id");
            EXPECT_EQ (child.getAttributeName (1), "value");
            EXPECT_EQ (child.getStringAttribute ("id"), parameter.getParameterID());
            EXPECT_TRUE (isWellFormedValue (parameter, child.getStringAttribute ("value")))
                << child.getStringAttribute ("value");
        }

        // Byte for byte: the declaration, one PARAM per line indented by two
        // blanks, Unix line ends, nothing else.
        juce::String expected ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMS>\n");
        // Rebuilds the text from the parsed values. Comparing it to the raw text catches
        // indentation, attribute order, CRLF line ends or anything else the parser dropped.
        for (const auto* child : root->getChildIterator())
            expected << "  <PARAM id=\"" << child->getStringAttribute ("id") << "\" value=\""
                     << child->getStringAttribute ("value") << "\"/>\n";
        expected << "</PARAMS>\n";
        EXPECT_EQ (preset.text, expected);
    }
}

TEST_F (FactoryPresetFiles, TheTwoGivenPresetsLoadWithTheirValuesAndDefaultsElsewhere)
{
    // The values init_clean sets away from their defaults; every other parameter must sit at its
    // default.
    const std::map<juce::String, juce::String> initClean { { "osc2Level", "-90.0" },
                                                           { "ampRelease", "0.18" },
                                                           { "mod1Amount", "0.4" } };

    // Starts from init_clean's values and overrides them. For example, osc2Level "-90.0" becomes
    // "0.0" and ampRelease 0.18 becomes 0.25, while mod1Amount 0.4 stays.
    auto murkLine = initClean;
    for (const auto& [id, value] : std::map<juce::String, juce::String> {
             { "osc2Level", "0.0" },     { "osc2Detune", "14.0" },   { "oscDrift", "0.1" },
             { "subMode", "1" },         { "subWave", "4" },         { "subDcwDepth", "0.35" },
             { "subLevel", "-6.0" },     { "drive", "4.0" },         { "driveAutoMakeup", "1" },
             { "filterCutoff", "700.0" }, { "filterReso", "0.25" },  { "ampAttack", "0.01" },
             { "ampDecay", "0.4" },      { "ampSustain", "0.85" },   { "ampRelease", "0.25" },
             { "octave", "1" },          { "mod2Source", "3" },      { "mod2Dest", "1" },
             { "mod2Amount", "0.4" },    { "matrix2Curve", "1" } })
        murkLine[id] = value;

    const std::pair<const char*, const std::map<juce::String, juce::String>*> cases[] = {
        { "init_clean.xml", &initClean },
        { "murk_line.xml", &murkLine },
    };

    const auto stored = storedParameters();

    for (const auto& [fileName, changes] : cases)
    {
        SCOPED_TRACE (fileName);
        // Loads by file name through the same loader the bank test uses.
        const auto root = vestrel::presets::loadFactoryPresetXml (fileName);
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getTagName(), "PARAMS");
        ASSERT_EQ (root->getNumChildElements(), parametersInFactoryFiles);

        for (int i = 0; i < parametersInFactoryFiles; ++i)
        {
            const auto& parameter = *stored[static_cast<size_t> (i)];
            const auto id = parameter.getParameterID();
            const auto value = root->getChildElement (i)->getStringAttribute ("value");

            // Listed values are compared as exact strings, so "700" would not match "700.0". Other
            // values are compared as floats against the default mapped from 0..1 into the
            // parameter's own range.
            if (const auto change = changes->find (id); change != changes->end())
                EXPECT_EQ (value, change->second) << id;
            else
                EXPECT_FLOAT_EQ (value.getFloatValue(), parameter.convertFrom0to1 (parameter.getDefaultValue())) << id;
        }
    }
}
