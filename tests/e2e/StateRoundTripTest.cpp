#include <gtest/gtest.h>

#include "host/VestrelHost.h"
#include "support/OversizedXml.h"

#include <cstring>

// The plug-in's state as a host keeps it: saved from one instance of the built
// Vestrel.vst3, restored into fresh ones. The host wraps the plug-in's chunk in its
// own record (the component's stream in base64); the helpers below unwrap and
// rewrap it so the test can read and craft the plug-in's bytes themselves.
namespace
{
constexpr double sampleRate = 48000.0;

vestrel::host::LoadedPlugin loadFresh()
{
    auto loaded = vestrel::host::loadVst3 (vestrel::host::builtBundle(), sampleRate, 512);
    EXPECT_TRUE (loaded) << loaded.error.toStdString();
    return loaded;
}

juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

struct PluginChunk
{
    juce::String text;        // the state XML
    juce::MemoryBlock trailer; // whatever the wrapper put after the chunk
};

// Reads the plug-in's chunk byte by byte, checking its layout on the way.
PluginChunk splitChunk (const juce::MemoryBlock& stream)
{
    PluginChunk chunk;
    const auto* bytes = static_cast<const unsigned char*> (stream.getData());
    EXPECT_GT (stream.getSize(), 9u);
    if (stream.getSize() <= 9)
        return chunk;

    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    const auto length = static_cast<size_t> (bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (bytes[7] << 24));
    EXPECT_LT (8 + length, stream.getSize());
    if (8 + length >= stream.getSize())
        return chunk;

    EXPECT_EQ (bytes[8 + length], 0) << "a zero byte ends the chunk";
    chunk.text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes) + 8, static_cast<int> (length));
    EXPECT_FALSE (chunk.text.containsAnyOf ("\r\n")) << "one line";
    chunk.trailer.append (bytes + 9 + length, stream.getSize() - 9 - length);
    return chunk;
}

juce::MemoryBlock joinChunk (const juce::String& text, const juce::MemoryBlock& trailer)
{
    const auto utf8 = text.toStdString();
    const auto length = static_cast<juce::uint32> (utf8.size());
    const unsigned char header[] = { 'V', 'C', '2', '!', static_cast<unsigned char> (length & 0xff),
                                     static_cast<unsigned char> ((length >> 8) & 0xff),
                                     static_cast<unsigned char> ((length >> 16) & 0xff),
                                     static_cast<unsigned char> (length >> 24) };
    juce::MemoryBlock chunk (header, sizeof (header));
    chunk.append (utf8.data(), utf8.size());
    const char zero = 0;
    chunk.append (&zero, 1);
    chunk.append (trailer.getData(), trailer.getSize());
    return chunk;
}

std::vector<float> parameterValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* parameter : vestrel::host::automatableParameters (plugin))
        values.push_back (parameter->getValue());
    return values;
}

TEST (HostedState, ParameterValuesSurviveIntoAFreshInstance)
{
    auto original = loadFresh();
    ASSERT_TRUE (original);
    const auto defaults = parameterValues (*original.instance);

    const auto parameters = vestrel::host::automatableParameters (*original.instance);
    ASSERT_EQ (parameters.size(), 82);
    juce::Random random (5);
    for (int i = 0; i < parameters.size(); i += 3)
    {
        // Choices and switches at one of their own positions, which is where the
        // plug-in keeps them; everything else anywhere.
        auto* parameter = parameters[i];
        const int steps = parameter->getNumSteps();
        parameter->setValueNotifyingHost (parameter->isDiscrete() && steps > 1 && steps < 1000
                                              ? static_cast<float> (random.nextInt (steps)) / static_cast<float> (steps - 1)
                                              : random.nextFloat());
    }
    const auto edited = parameterValues (*original.instance);
    ASSERT_NE (edited, defaults);

    const auto state = hostState (*original.instance);
    const auto chunk = splitChunk (vestrel::host::componentStream (state));
    const auto xml = juce::parseXML (chunk.text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (chunk.text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));
    EXPECT_EQ (xml->getNumChildElements(), 83) << "82 parameters and the record";
    EXPECT_NE (xml->getChildByName ("UISTATE"), nullptr);

    auto restored = loadFresh();
    ASSERT_TRUE (restored);
    restored.instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    const auto got = parameterValues (*restored.instance);
    ASSERT_EQ (got.size(), edited.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR (got[i], edited[i], 1.0e-5f) << parameters[static_cast<int> (i)]->getName (100);
}

TEST (HostedState, BindingsAndThePresetRecordSurviveTwoHostRoundTrips)
{
    auto first = loadFresh();
    ASSERT_TRUE (first);
    const auto baseState = hostState (*first.instance);
    const auto base = splitChunk (vestrel::host::componentStream (baseState));

    // The plug-in's own state with bindings and a record spliced in, as a project
    // saved after a MIDI learn and a preset load would hold it.
    auto xml = juce::parseXML (base.text);
    ASSERT_NE (xml, nullptr);
    xml->deleteAllChildElementsWithTagName ("UISTATE");
    auto* learnt = xml->createNewChildElement ("MIDILEARN");
    for (const auto& [cc, param] : { std::pair { 1, "octave" }, std::pair { 74, "filterCutoff" } })
    {
        auto* map = learnt->createNewChildElement ("MAP");
        map->setAttribute ("cc", cc);
        map->setAttribute ("param", param);
    }
    const auto name = juce::String::fromUTF8 ("Gl\xc3\xa4ss \"bell\" & <pad>");
    auto* ui = xml->createNewChildElement ("UISTATE");
    ui->setAttribute ("presetName", name);
    ui->setAttribute ("presetSource", "factory:glass-bell");
    ui->setAttribute ("presetDirty", "1");
    ui->setAttribute ("activeView", "3");
    xml->getChildByAttribute ("id", "filterCutoff")->setAttribute ("value", 1234.0);

    const auto crafted = vestrel::host::withComponentStream (
        baseState, joinChunk (xml->toString (juce::XmlElement::TextFormat().singleLine()), base.trailer));

    auto second = loadFresh();
    ASSERT_TRUE (second);
    second.instance->setStateInformation (crafted.getData(), static_cast<int> (crafted.getSize()));
    const auto secondState = hostState (*second.instance);
    const auto secondChunk = splitChunk (vestrel::host::componentStream (secondState));

    auto third = loadFresh();
    ASSERT_TRUE (third);
    third.instance->setStateInformation (secondState.getData(), static_cast<int> (secondState.getSize()));
    const auto thirdChunk = splitChunk (vestrel::host::componentStream (hostState (*third.instance)));

    for (const auto* chunk : { &secondChunk, &thirdChunk })
    {
        const auto saved = juce::parseXML (chunk->text);
        ASSERT_NE (saved, nullptr);
        EXPECT_TRUE (chunk->text.contains ("<MIDILEARN><MAP cc=\"1\" param=\"octave\"/>"
                                           "<MAP cc=\"74\" param=\"filterCutoff\"/></MIDILEARN>"));
        const auto* record = saved->getChildElement (saved->getNumChildElements() - 1);
        ASSERT_TRUE (record->hasTagName ("UISTATE"));
        EXPECT_EQ (record->getStringAttribute ("presetName"), name);
        EXPECT_EQ (record->getStringAttribute ("presetSource"), "factory:glass-bell");
        EXPECT_EQ (record->getStringAttribute ("presetDirty"), "1");
        EXPECT_EQ (record->getStringAttribute ("activeView"), "3");
        EXPECT_NEAR (saved->getChildByAttribute ("id", "filterCutoff")->getDoubleAttribute ("value"), 1234.0, 0.01);
    }
    EXPECT_EQ (secondChunk.text, thirdChunk.text);

    // The host's view of the parameter moved with the load.
    for (auto* parameter : vestrel::host::automatableParameters (*third.instance))
    {
        if (parameter->getName (100) == "cutoff")
        {
            EXPECT_NEAR (parameter->getText (parameter->getValue(), 100).getFloatValue(), 1234.0f, 1.0f);
        }
    }
}

// A project whose chunk holds, besides the plug-in's own state, an element it doesn't
// write, just under the size limit: it loads, and the chunk the host saves after it
// reopens the same sound (it used to carry the element on, past the limit, and the
// project reopened at the defaults).
TEST (HostedState, AProjectSavedAfterAnOversizedChunkReopensWithItsSound)
{
    auto first = loadFresh();
    ASSERT_TRUE (first);
    const auto parameters = vestrel::host::automatableParameters (*first.instance);
    parameters[40]->setValueNotifyingHost (0.3f);
    const auto sound = parameterValues (*first.instance);
    const auto baseState = hostState (*first.instance);
    const auto base = splitChunk (vestrel::host::componentStream (baseState));
    const auto crafted = vestrel::host::withComponentStream (
        baseState, joinChunk (vestrel::testing::withForeignElement (base.text, 1048000), base.trailer));

    auto second = loadFresh();
    ASSERT_TRUE (second);
    second.instance->setStateInformation (crafted.getData(), static_cast<int> (crafted.getSize()));
    ASSERT_EQ (parameterValues (*second.instance), sound) << "the crafted chunk loads";
    const auto saved = hostState (*second.instance);
    EXPECT_LT (splitChunk (vestrel::host::componentStream (saved)).text.getNumBytesAsUTF8(), 32768u);

    auto reopened = loadFresh();
    ASSERT_TRUE (reopened);
    reopened.instance->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (parameterValues (*reopened.instance), sound);
}

TEST (HostedState, AChunkNestedDeepEnoughToBreakTheParserIsIgnored)
{
    auto plugin = loadFresh();
    ASSERT_TRUE (plugin);
    const auto parameters = vestrel::host::automatableParameters (*plugin.instance);
    parameters[40]->setValueNotifyingHost (0.3f);
    const auto before = parameterValues (*plugin.instance);

    const auto baseState = hostState (*plugin.instance);
    const auto base = splitChunk (vestrel::host::componentStream (baseState));
    const auto text = base.text.replace ("</PARAMS>", juce::String::repeatedString ("<a>", 100000)
                                                    + juce::String::repeatedString ("</a>", 100000) + "</PARAMS>");
    const auto crafted = vestrel::host::withComponentStream (baseState, joinChunk (text, base.trailer));

    plugin.instance->setStateInformation (crafted.getData(), static_cast<int> (crafted.getSize()));
    EXPECT_EQ (parameterValues (*plugin.instance), before);

    // The plug-in is still alive and playing.
    juce::MidiMessageSequence midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0.0);
    const auto audio = vestrel::host::render (*plugin.instance, midi, sampleRate, 4800, 512);
    EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.001f);
}
// The render tool's way in: a preset file restored as a host restores a project.
// What the preset lists arrives; what it leaves out keeps its value.
TEST (HostedState, APresetFileRestoresThroughTheHostAndKeepsWhatItLeavesOut)
{
    auto plugin = loadFresh();
    ASSERT_TRUE (plugin);
    const auto parameters = vestrel::host::automatableParameters (*plugin.instance);
    auto* cutoff = parameters[40];    // filterCutoff
    auto* filterOn = parameters[39];  // filterEnabled, absent from factory presets
    filterOn->setValueNotifyingHost (0.0f);

    const auto preset = juce::parseXML (R"(<?xml version="1.0" encoding="UTF-8"?>
        <PARAMS><PARAM id="filterCutoff" value="400.0"/><PARAM id="filterReso" value="0.85"/></PARAMS>)");
    ASSERT_NE (preset, nullptr);
    ASSERT_TRUE (vestrel::host::restoreStateXml (*plugin.instance, *preset));

    EXPECT_NEAR (cutoff->getText (cutoff->getValue(), 100).getFloatValue(), 400.0f, 0.5f);
    EXPECT_EQ (filterOn->getValue(), 0.0f);
}
} // namespace
