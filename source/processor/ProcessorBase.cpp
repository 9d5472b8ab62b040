#include "processor/PluginProcessor.h"

#include "processor/ParameterLayout.h"
#include "processor/XmlNesting.h"

#include <cmath>
#include <map>

namespace vestrel
{
namespace
{
// How much of the way to the newest load figure one block moves it: the block's
// own length in seconds, so the figure responds in about the same wall-clock
// time whatever the host's block size.
constexpr double minimumLoadSmoothing = 0.005;
constexpr double maximumLoadSmoothing = 0.5;

constexpr float minimumSyncTempo = 40.0f;
constexpr float maximumSyncTempo = 240.0f;
constexpr float fallbackTempo = 120.0f;

// The host chunk: JUCE's XML-in-binary wrapper. The magic is the bytes "VC2!" read
// as a little-endian number, followed by the text length and the text.
constexpr juce::uint32 stateChunkMagic = 0x21324356;
constexpr int stateChunkHeaderSize = 8;

const juce::Identifier parameterTreeType ("PARAMS");
const juce::Identifier midiLearnType ("MIDILEARN");
const juce::Identifier mapType ("MAP");
const juce::Identifier uiStateType ("UISTATE");
const juce::Identifier ccProperty ("cc");
const juce::Identifier paramProperty ("param");
const juce::Identifier presetNameProperty ("presetName");
const juce::Identifier presetSourceProperty ("presetSource");
const juce::Identifier presetDirtyProperty ("presetDirty");
const juce::Identifier activeViewProperty ("activeView");
const juce::Identifier parameterType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// The XML of a host chunk, or null when the chunk is refused: too short, wrong magic,
// a length field that isn't positive, text too long or nested too deep to parse
// safely, or text that doesn't parse. The text is at most the length field and never
// runs past the bytes present, whatever the length field claims.
std::unique_ptr<juce::XmlElement> parseStateChunk (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= stateChunkHeaderSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateChunkMagic)
        return {};

    const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return {};

    const int textBytes = juce::jmin (sizeInBytes - stateChunkHeaderSize, static_cast<int> (length));
    if (textBytes > maximumXmlTextBytes)
        return {};

    return parseUntrustedXml (juce::String::fromUTF8 (bytes + stateChunkHeaderSize, textBytes));
}

void removeChildrenOfType (juce::ValueTree& tree, const juce::Identifier& type)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (type))
            tree.removeChild (i, nullptr);
}

// The invisible characters that steer the direction of text: the embeddings and
// overrides (U+202A to U+202E), the isolates (U+2066 to U+2069) and the marks (U+200E,
// U+200F, U+061C). An override turns "gpj.xml" into what reads as "lmx.jpg", and one
// left open carries on into whatever follows the name. A name's letters say which way
// it reads; none of these adds anything a name needs.
bool isDirectionControl (juce::juce_wchar c) noexcept
{
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f || c == 0x061c;
}

// Control characters, and what XML can't hold at all: a name carrying them would
// show as boxes, break a line in the title, read in another order than it is written
// or make the written state invalid XML.
bool belongsInAName (juce::juce_wchar c) noexcept
{
    const auto isControl = c < 0x20 || (c >= 0x7f && c <= 0x9f) || isDirectionControl (c);
    const auto isSurrogate = c >= 0xd800 && c <= 0xdfff;
    return ! isControl && ! isSurrogate && c != 0xfffe && c != 0xffff && c <= 0x10ffff;
}

juce::String keepableSource (const juce::String& source)
{
    return source.length() <= maximumPresetSourceLength ? source : juce::String();
}

// The value a parameter holds once the tree has given it `value`: clamped to its
// range, snapped to its steps, through its normalised form and back as the tree and
// the parameter each convert it. The tree keeps what the parameter holds rather than
// the text it read, and that value loads as itself again, so a project saved after a
// load reopens in a fresh instance as the same bytes. A few rounds find that value
// for any range; the conversions settle after one or two.
float settledValue (const juce::RangedAudioParameter& parameter, float value)
{
    const auto load = [&parameter] (float v)
    { return parameter.convertFrom0to1 (parameter.convertTo0to1 (parameter.convertFrom0to1 (parameter.convertTo0to1 (v)))); };

    for (int round = 0; round < 8; ++round)
    {
        const auto next = load (value);
        if (next == value)
            break;
        value = next;
    }

    return value;
}

// The controller a learn-map entry names, or -1: only a plain decimal number (at most
// three digits, nothing else around them) of a controller that can be learnt. JUCE
// would read "1e3" as 1 and "0x7f" as 0, binding controllers the entry never named.
int learnableControllerIn (const juce::var& cc)
{
    const auto text = cc.toString();

    if (text.isEmpty() || text.length() > 3 || ! text.containsOnly ("0123456789"))
        return -1;

    const int controller = text.getIntValue();
    return isChannelModeController (controller) || controller > 127 ? -1 : controller;
}
} // namespace

juce::String cleanPresetName (const juce::String& name)
{
    juce::String cleaned;
    int length = 0;

    for (auto p = name.getCharPointer(); ! p.isEmpty() && length < maximumPresetNameLength;)
    {
        if (const auto c = p.getAndAdvance(); belongsInAName (c))
        {
            cleaned += c;
            ++length;
        }
    }

    return cleaned;
}

ProcessorBase::ProcessorBase()
    : juce::AudioProcessor (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, parameterTreeType, createParameterLayout())
{
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        parameterList.push_back (ranged);
        rawParameterValues.push_back (ranged != nullptr ? apvts.getRawParameterValue (ranged->getParameterID())
                                                        : nullptr);
    }

    learntMoves = std::make_unique<LearntMove[]> (parameterList.size());
    lfoSyncBpmValue = apvts.getRawParameterValue ("lfoSyncBpm");
    legatoValue = apvts.getRawParameterValue ("legato");

    for (auto& binding : midiLearnMap)
        binding.store (-1, std::memory_order_relaxed);

    for (auto* parameter : parameterList)
        if (parameter != nullptr)
            apvts.addParameterListener (parameter->paramID, &dirtyTracker);

    // The tree lists the parameters in host order from the start, as every load
    // leaves it: a project saved by a fresh instance then reopens as the same bytes.
    replaceParameterState (juce::ValueTree (parameterTreeType));
}

ProcessorBase::~ProcessorBase()
{
    for (auto* parameter : parameterList)
        if (parameter != nullptr)
            apvts.removeParameterListener (parameter->paramID, &dirtyTracker);
}

juce::AudioProcessorValueTreeState::ParameterLayout ProcessorBase::createParameterLayout()
{
    return vestrel::createParameterLayout();
}

bool ProcessorBase::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

float ProcessorBase::readTempo() const noexcept
{
    float tempo = lfoSyncBpmValue != nullptr
                      ? juce::jlimit (minimumSyncTempo, maximumSyncTempo, lfoSyncBpmValue->load (std::memory_order_relaxed))
                      : fallbackTempo;

    // The host's own tempo wins whenever it reports one, unclamped.
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                tempo = static_cast<float> (*bpm);

    return tempo;
}

void ProcessorBase::updateCpuLoad (juce::int64 startTicks, int numSamples) noexcept
{
    const auto sampleRate = getSampleRate();
    if (sampleRate <= 0.0 || numSamples <= 0)
        return;

    const auto blockSeconds = static_cast<double> (numSamples) / sampleRate;
    const auto elapsed = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    const auto load = elapsed / blockSeconds * 100.0;
    const auto current = static_cast<double> (cpuLoadPercent.load (std::memory_order_relaxed));
    const auto smoothing = juce::jlimit (minimumLoadSmoothing, maximumLoadSmoothing, blockSeconds);

    cpuLoadPercent.store (static_cast<float> (current + (load - current) * smoothing), std::memory_order_relaxed);
}

void ProcessorBase::prepareLongBlockRoom()
{
    // Other wrappers, and hosts that hold the processor themselves, hand over
    // buffers that hold the length they claim.
    if (wrapperType == wrapperType_VST3)
        longBlockRoom.setSize (getTotalNumOutputChannels(), longBlockRoomSamples, false, false, true);
}

bool ProcessorBase::makeRoomForBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // The wrapper's buffer holds the size it last prepared for (which it also tells
    // the processor as its block size), however many samples it claims.
    const int held = getBlockSize();
    if (wrapperType != wrapperType_VST3 || numSamples <= held)
        return true;

    // Silent, for a wrapper that should copy out of its own buffer after all.
    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (channel), juce::jmax (held, 0));

    if (numSamples <= longBlockRoom.getNumSamples() && numChannels <= longBlockRoom.getNumChannels())
    {
        buffer.setDataToReferTo (longBlockRoom.getArrayOfWritePointers(), numChannels, numSamples);
        return true;
    }

    // What the wrapper copies past its buffer's end is beyond the processor's reach.
    buffer.setDataToReferTo (buffer.getArrayOfWritePointers(), numChannels, juce::jmax (held, 0));
    return false;
}

void ProcessorBase::captureScope (const juce::AudioBuffer<float>& buffer) noexcept
{
    scopeRing.write (buffer);
}

void ProcessorBase::resetScope() noexcept
{
    scopeRing.reset();
}

//==============================================================================
bool ProcessorBase::isValidParameterIndex (int index) const noexcept
{
    return index >= 0 && static_cast<size_t> (index) < parameterList.size();
}

int ProcessorBase::indexOfParameter (const juce::String& parameterID) const noexcept
{
    for (size_t i = 0; i < parameterList.size(); ++i)
        if (parameterList[i] != nullptr && parameterList[i]->paramID == parameterID)
            return static_cast<int> (i);

    return -1;
}

bool ProcessorBase::isLearningParameter (const juce::String& parameterID) const noexcept
{
    const int index = indexOfParameter (parameterID);
    return index != -1 && index == pendingLearnIndex.load (std::memory_order_acquire);
}

void ProcessorBase::beginMidiLearn (const juce::String& parameterID) noexcept
{
    pendingLearnIndex.store (indexOfParameter (parameterID), std::memory_order_release);
}

void ProcessorBase::cancelMidiLearn() noexcept
{
    pendingLearnIndex.store (-1, std::memory_order_release);
}

void ProcessorBase::handleLearnableController (int controller, int value) noexcept
{
    if (controller < 0 || controller >= numControllers || isChannelModeController (controller))
        return;

    auto& binding = midiLearnMap[static_cast<size_t> (controller)];

    // Taken by compare-exchange, so a learn armed on the message thread while this
    // runs is either bound here or left pending for the next controller, never lost.
    auto pending = pendingLearnIndex.load (std::memory_order_acquire);
    if (isValidParameterIndex (pending)
        && pendingLearnIndex.compare_exchange_strong (pending, -1, std::memory_order_acq_rel, std::memory_order_acquire))
        binding.store (pending, std::memory_order_relaxed);

    const int index = binding.load (std::memory_order_relaxed);
    if (isValidParameterIndex (index))
        applyLearnedController (index, static_cast<float> (value) / 127.0f);
}

void ProcessorBase::applyLearnedController (int parameterIndex, float normalisedValue) noexcept
{
    if (! isValidParameterIndex (parameterIndex))
        return;

    const auto index = static_cast<size_t> (parameterIndex);
    auto* parameter = parameterList[index];
    auto* raw = rawParameterValues[index];
    if (parameter == nullptr || raw == nullptr)
        return;

    const float position = normalisedValue > 0.0f ? juce::jmin (normalisedValue, 1.0f) : 0.0f; // NaN -> 0

    // Through the parameter's own range, so a skewed range follows its skew and a
    // choice or switch lands on its nearest legal value.
    const float value = parameter->convertTo0to1 (parameter->convertFrom0to1 (position));

    // A controller message that moves nothing, for the host or the engine, is no edit.
    if (parameter->getValue() == value && raw->load (std::memory_order_relaxed) == parameter->convertFrom0to1 (value))
        return;

    // The parameter and the engine's value move now, without a lock, so the engine
    // plays the move from its place in the block. Telling the listeners here would
    // cost their locks (and the wrapper's check of the thread, another lock) for each
    // message of a dense controller stream; they hear the value the block ends on,
    // at its end.
    auto& move = learntMoves[index];
    if (! move.pending.load (std::memory_order_relaxed))
    {
        move.plainBefore.store (raw->load (std::memory_order_relaxed), std::memory_order_relaxed);
        move.pending.store (true, std::memory_order_relaxed);
    }

    parameter->setValue (value);
    raw->store (parameter->convertFrom0to1 (parameter->getValue()), std::memory_order_relaxed);
}

void ProcessorBase::announceLearntMoves() noexcept
{
    for (size_t index = 0; index < parameterList.size(); ++index)
    {
        if (! learntMoves[index].pending.exchange (false, std::memory_order_relaxed))
            continue;

        auto* parameter = parameterList[index];

        // The tree passes a change on to its own listeners, and into the state a
        // host saves, only when the parameter's value differs from the plain value
        // the engine reads, which the moves already set: that value goes back to
        // where the block found it for the length of this call, which sets it again.
        // Nothing renders in between.
        rawParameterValues[index]->store (learntMoves[index].plainBefore.load (std::memory_order_relaxed),
                                          std::memory_order_relaxed);

        // Told on the audio thread: the host's wrapper hands it to the host with this
        // block's output parameter changes. Nothing reaches the host from a thread of
        // the plug-in's own.
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
    }
}

//==============================================================================
void ProcessorBase::DirtyTracker::parameterChanged (const juce::String&, float)
{
    if (! processor.loadingState.load (std::memory_order_acquire))
        processor.currentPresetDirty.store (true, std::memory_order_release);
}

juce::String ProcessorBase::getPresetName() const
{
    const juce::ScopedLock lock (presetLock);
    return currentPresetName;
}

juce::String ProcessorBase::getPresetSource() const
{
    const juce::ScopedLock lock (presetLock);
    return currentPresetSource;
}

void ProcessorBase::setPresetName (const juce::String& name)
{
    const auto cleaned = cleanPresetName (name);
    const juce::ScopedLock lock (presetLock);
    currentPresetName = cleaned;
}

void ProcessorBase::setPresetInfo (const juce::String& name, const juce::String& source)
{
    const auto cleaned = cleanPresetName (name);
    const auto kept = keepableSource (source);
    {
        const juce::ScopedLock lock (presetLock);
        currentPresetName = cleaned;
        currentPresetSource = kept;
    }
    currentPresetDirty.store (false, std::memory_order_release);
}

//==============================================================================
void ProcessorBase::getStateInformation (juce::MemoryBlock& destData)
{
    // One load at a time, and a save never between the parts of one.
    const juce::ScopedLock serialised (stateLock);
    auto state = apvts.copyState();

    juce::ValueTree learnt (midiLearnType);
    for (int controller = 0; controller < numControllers; ++controller)
    {
        const int index = midiLearnMap[static_cast<size_t> (controller)].load (std::memory_order_relaxed);
        if (! isValidParameterIndex (index) || parameterList[static_cast<size_t> (index)] == nullptr)
            continue;

        juce::ValueTree map (mapType);
        map.setProperty (ccProperty, controller, nullptr);
        map.setProperty (paramProperty, parameterList[static_cast<size_t> (index)]->paramID, nullptr);
        learnt.appendChild (map, nullptr);
    }
    if (learnt.getNumChildren() > 0)
        state.appendChild (learnt, nullptr);

    juce::ValueTree uiState (uiStateType);
    {
        const juce::ScopedLock lock (presetLock);
        if (currentPresetName.isNotEmpty())
            uiState.setProperty (presetNameProperty, currentPresetName, nullptr);
        if (currentPresetSource.isNotEmpty())
            uiState.setProperty (presetSourceProperty, currentPresetSource, nullptr);
    }
    uiState.setProperty (presetDirtyProperty, currentPresetDirty.load (std::memory_order_acquire) ? 1 : 0, nullptr);
    uiState.setProperty (activeViewProperty, static_cast<int> (activeViewIndex.load (std::memory_order_relaxed)), nullptr);
    state.appendChild (uiState, nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ProcessorBase::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = parseStateChunk (data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    const auto learnt = tree.getChildWithName (midiLearnType);
    const auto uiState = tree.getChildWithName (uiStateType);
    removeChildrenOfType (tree, midiLearnType);
    removeChildrenOfType (tree, uiStateType);

    // Another program's file, or this plug-in's settings, would otherwise replace
    // the parameter tree and the record with whatever its elements happen to say.
    if (! isOwnParameterTree (tree))
        return;

    // A host may load a project on a thread of its own while the editor loads a
    // preset on the message thread: the loads take turns, whole.
    const juce::ScopedLock serialised (stateLock);

    repairNonFiniteValues (tree);
    replaceParameterState (tree);

    for (auto& binding : midiLearnMap)
        binding.store (-1, std::memory_order_relaxed);

    for (const auto& map : learnt)
    {
        if (! map.hasType (mapType))
            continue;

        const int controller = learnableControllerIn (map.getProperty (ccProperty));
        const int index = indexOfParameter (map.getProperty (paramProperty).toString());
        if (controller != -1 && index != -1)
            midiLearnMap[static_cast<size_t> (controller)].store (index, std::memory_order_relaxed);
    }

    {
        // Cleaned as when they were set, so what is saved again always loads again.
        const auto name = cleanPresetName (uiState.getProperty (presetNameProperty).toString());
        const auto source = keepableSource (uiState.getProperty (presetSourceProperty).toString());
        const juce::ScopedLock lock (presetLock);
        currentPresetName = name;
        currentPresetSource = source;
    }
    currentPresetDirty.store (static_cast<bool> (uiState.getProperty (presetDirtyProperty, false)),
                              std::memory_order_release);
    activeViewIndex.store (static_cast<int> (uiState.getProperty (activeViewProperty, 0)), std::memory_order_relaxed);

    resetRequested.store (true, std::memory_order_release);
}

void ProcessorBase::beginUndoStep()
{
    const juce::ScopedLock serialised (stateLock);
    undoManager.beginNewTransaction();
}

std::unique_ptr<juce::XmlElement> ProcessorBase::copyStateXml()
{
    const juce::ScopedLock serialised (stateLock);
    return apvts.copyState().createXml();
}

bool ProcessorBase::loadStateXml (const juce::XmlElement& xml)
{
    if (xml.isTextElement() || ! xmlNestingWithin (xml))
        return false;

    auto tree = juce::ValueTree::fromXml (xml);
    if (! tree.isValid())
        return false;

    removeChildrenOfType (tree, midiLearnType);
    removeChildrenOfType (tree, uiStateType);

    if (! isOwnParameterTree (tree))
        return false;

    const juce::ScopedLock serialised (stateLock);

    repairNonFiniteValues (tree);
    replaceParameterState (tree);

    currentPresetDirty.store (false, std::memory_order_release);
    return true;
}

bool ProcessorBase::isOwnParameterTree (const juce::ValueTree& tree) const
{
    if (! tree.hasType (parameterTreeType))
        return false;

    for (const auto& child : tree)
        if (child.hasType (parameterType) && indexOfParameter (child.getProperty (idProperty).toString()) != -1)
            return true;

    return false;
}

void ProcessorBase::repairNonFiniteValues (juce::ValueTree& tree) const
{
    for (auto child : tree)
    {
        if (! child.hasProperty (idProperty) || ! child.hasProperty (valueProperty))
            continue;

        const auto value = static_cast<float> (static_cast<double> (child.getProperty (valueProperty)));
        if (std::isfinite (value))
            continue;

        if (const auto* parameter = apvts.getParameter (child.getProperty (idProperty).toString()))
            child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }
}

void ProcessorBase::replaceParameterState (const juce::ValueTree& loaded)
{
    // The tree that replaces the state holds only what the processor itself writes:
    // one "PARAM" per parameter, with its id and value. Whatever else a file carries
    // (other elements, attributes, text, ids of no parameter, a second entry for a
    // parameter) would otherwise stay in the tree and ride along in every later host
    // chunk and preset file, growing them past what the readers accept. As in JUCE's
    // own replacement, the first entry for a parameter counts, and one without a
    // value stands for the default.
    std::map<juce::String, juce::var> listed;
    for (const auto& child : loaded)
        if (child.hasType (parameterType) && child.hasProperty (idProperty))
            listed.emplace (child.getProperty (idProperty).toString(), child.getProperty (valueProperty));

    juce::ValueTree tree (parameterTreeType);

    for (size_t i = 0; i < parameterList.size(); ++i)
    {
        const auto* parameter = parameterList[i];
        if (parameter == nullptr)
            continue;

        float value = 0.0f;

        if (const auto entry = listed.find (parameter->paramID); entry != listed.end())
            value = settledValue (*parameter, entry->second.isVoid() ? parameter->convertFrom0to1 (parameter->getDefaultValue())
                                                                     : static_cast<float> (entry->second));
        else if (rawParameterValues[i] != nullptr)
            // A parameter the tree doesn't list keeps its value: the factory presets
            // leave several out.
            value = rawParameterValues[i]->load (std::memory_order_relaxed);
        else
            continue;

        tree.appendChild (juce::ValueTree (parameterType, { { idProperty, parameter->paramID }, { valueProperty, value } }),
                          nullptr);
    }

    // Every parameter the tree moves reaches the listeners at once, on this thread;
    // none of that is an edit of the preset. JUCE's replacement clears the undo
    // history itself, under the tree's lock: cleared again out here, it would race
    // with the tree's timer writing values (and undo steps) on the message thread.
    loadingState.store (true, std::memory_order_release);
    apvts.replaceState (tree);
    loadingState.store (false, std::memory_order_release);
}
} // namespace vestrel
