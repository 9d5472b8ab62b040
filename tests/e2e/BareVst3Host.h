/*
 * Plugin ties the rest together: its constructor loads the shared object, builds and initializes
 * component and controller, connects them and installs the recording ComponentHandler, and the
 * error string it leaves says whether any of that failed. After prepare, process runs one block
 * with ParameterChanges for input and output, the output side refilled by the plug-in each call.
 * States travel as MemoryStream bytes through getState and setState, and chunkXml and withChunkXml
 * read and rewrite the XML chunk at their head. Tests then inspect the recorded handler calls
 * through callsOffThread and countOf.
 */
#pragma once

// A bare VST3 host: the built bundle's shared object opened by hand, its factory
// asked for the component and the controller, both connected, and the host's side
// of every interface written here in the plain terms of the VST3 interfaces, with
// nothing of a framework's hosting in between. It sees what a strict host sees: on
// which thread the plug-in calls it, and what the plug-in hands back from a process
// call. The thread that creates the plug-in is the host's UI thread.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <juce_core/juce_core.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vestrel::testing::bare
{
using namespace Steinberg;

// TUID is a 16-byte array that decays to a pointer here, so the bytes are compared, not the
// addresses; sizeof (TUID) is still the full array size.
inline bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// String128 holds zero-terminated UTF-16, so the text ends at the first zero code unit.
inline juce::String fromString128 (const Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

// The host's objects live as long as the test that owns them: the plug-in may count
// references to them, never end them.
#define VESTREL_BARE_HOST_REFERENCES                          \
    uint32 PLUGIN_API addRef() override { return 1; }         \
    uint32 PLUGIN_API release() override { return 1; }

//==============================================================================
class MemoryStream final : public IBStream
{
public:
    // An empty stream to receive a state from getState; the second form wraps existing bytes to be
    // read from position 0.
    MemoryStream() = default;
    explicit MemoryStream (std::vector<char> content) : bytes (std::move (content)) {}

    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        if (sameIid (requested, FUnknown_iid) || sameIid (requested, IBStream_iid))
        {
            *obj = static_cast<IBStream*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    VESTREL_BARE_HOST_REFERENCES

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Bytes left after the position, clamped to 0..numBytes: with 10 bytes, position 8 and 5
        // asked, 2 are copied; at or past the end nothing is copied and the call still succeeds.
        const auto count = static_cast<int32> (std::clamp<int64> (static_cast<int64> (bytes.size()) - position, 0, numBytes));
        std::memcpy (buffer, bytes.data() + position, static_cast<size_t> (count));
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = count;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // Writing past the end grows the buffer; writing inside it overwrites in place.
        if (static_cast<size_t> (position + numBytes) > bytes.size())
            bytes.resize (static_cast<size_t> (position + numBytes));
        std::memcpy (bytes.data() + position, buffer, static_cast<size_t> (numBytes));
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Only kIBSeekCur and kIBSeekEnd change the base; any other mode counts from 0. The result
        // is clamped to the buffer, so seek (-3, kIBSeekEnd) on 10 bytes lands on 7 and no seek
        // goes beyond the end.
        const auto base = mode == kIBSeekCur ? position : mode == kIBSeekEnd ? static_cast<int64> (bytes.size()) : 0;
        position = std::clamp<int64> (base + pos, 0, static_cast<int64> (bytes.size()));
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return kResultOk;
    }

    // Left public so getState can take the written bytes directly.
    std::vector<char> bytes;
    int64 position = 0;
};

//==============================================================================
// The points of one parameter in one process call.
class ParamValueQueue final : public Vst::IParamValueQueue
{
public:
    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        if (sameIid (requested, FUnknown_iid) || sameIid (requested, Vst::IParamValueQueue_iid))
        {
            *obj = static_cast<Vst::IParamValueQueue*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    VESTREL_BARE_HOST_REFERENCES

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32> (points.size()); }

    // Out-of-range indices fail without touching the outputs.
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kResultFalse;
        sampleOffset = points[static_cast<size_t> (index)].first;
        value = points[static_cast<size_t> (index)].second;
        return kResultOk;
    }

    // Points are appended as given, with no ordering or duplicate check; the returned index is
    // that of the new last point.
    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        index = getPointCount();
        points.emplace_back (sampleOffset, value);
        return kResultOk;
    }

    Vst::ParamID id = 0;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

// Parameter changes into or out of one process call. Room for every parameter is
// made before the audio runs.
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    // A fixed number of slots, reused block after block; once a slot's points have been used,
    // clearing them keeps their storage.
    ParameterChanges() : queues (4096) {}

    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        if (sameIid (requested, FUnknown_iid) || sameIid (requested, Vst::IParameterChanges_iid))
        {
            *obj = static_cast<Vst::IParameterChanges*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    VESTREL_BARE_HOST_REFERENCES

    int32 PLUGIN_API getParameterCount() override { return used; }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        // Only the first `used` slots are live; any other index gives null.
        return index >= 0 && index < used ? &queues[static_cast<size_t> (index)] : nullptr;
    }

    // A second add for the same id returns the slot already holding it, with index set to that
    // slot, so repeated values for one parameter pile up as points of one queue.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (index = 0; index < used; ++index)
            if (queues[static_cast<size_t> (index)].id == id)
                return &queues[static_cast<size_t> (index)];

        // With every slot taken there is no queue; set then drops the value without a word.
        if (static_cast<size_t> (used) == queues.size())
            return nullptr;

        auto& queue = queues[static_cast<size_t> (used++)];
        queue.id = id;
        queue.points.clear();
        return &queue;
    }

    // A value at the start of the block.
    void set (Vst::ParamID id, Vst::ParamValue value)
    {
        // Both outputs are required by the interface and unused here.
        int32 index = 0, point = 0;
        if (auto* queue = addParameterData (id, index))
            queue->addPoint (0, value, point);
    }

    // Only the count is reset; stale slots are emptied when addParameterData hands them out again.
    void clear() { used = 0; }

    // Each parameter's last point.
    std::vector<std::pair<Vst::ParamID, Vst::ParamValue>> lastValues() const
    {
        std::vector<std::pair<Vst::ParamID, Vst::ParamValue>> values;
        // A queue the plug-in opened but left without points gives no value.
        for (int32 i = 0; i < used; ++i)
            if (const auto& queue = queues[static_cast<size_t> (i)]; ! queue.points.empty())
                values.emplace_back (queue.id, queue.points.back().second);
        return values;
    }

private:
    std::vector<ParamValueQueue> queues;
    int32 used = 0;
};

// Events for one process call; process passes an empty one.
class EventList final : public Vst::IEventList
{
public:
    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        if (sameIid (requested, FUnknown_iid) || sameIid (requested, Vst::IEventList_iid))
        {
            *obj = static_cast<Vst::IEventList*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    VESTREL_BARE_HOST_REFERENCES

    int32 PLUGIN_API getEventCount() override { return static_cast<int32> (events.size()); }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= getEventCount())
            return kResultFalse;
        e = events[static_cast<size_t> (index)];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }

    std::vector<Vst::Event> events;
};

//==============================================================================
class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        if (sameIid (requested, FUnknown_iid) || sameIid (requested, Vst::IHostApplication_iid))
        {
            *obj = static_cast<Vst::IHostApplication*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    VESTREL_BARE_HOST_REFERENCES

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        // The literal has 14 characters plus its zero, 30 bytes, and the zero is copied too, well
        // inside the 128 code units of a String128.
        const char16_t text[] = u"Bare test host";
        std::memcpy (name, text, sizeof (text));
        return kResultOk;
    }

    // Component and controller live in one process and find each other directly.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        // Refuses every class, so the plug-in cannot get host-made objects from here.
        return kResultFalse;
    }
};

// One call the plug-in made into the host's component handler.
struct HandlerCall
{
    // groupEdit stands for both the start and the finish of a group edit.
    enum Kind { beginEdit, performEdit, endEdit, restartComponent, setDirty, requestOpenEditor, groupEdit };

    Kind kind;
    Vst::ParamID id = 0;
    double value = 0.0;
    std::thread::id thread;
};

inline const char* nameOf (HandlerCall::Kind kind)
{
    // Indexed by Kind, so this list must stay in the enum's order.
    const char* names[] = { "beginEdit", "performEdit", "endEdit", "restartComponent", "setDirty", "requestOpenEditor", "groupEdit" };
    return names[kind];
}

// Records every call with the thread it came on; a host checks that thread.
class ComponentHandler final : public Vst::IComponentHandler, public Vst::IComponentHandler2
{
public:
    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        if (sameIid (requested, FUnknown_iid) || sameIid (requested, Vst::IComponentHandler_iid))
        {
            *obj = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }
        if (sameIid (requested, Vst::IComponentHandler2_iid))
        {
            *obj = static_cast<Vst::IComponentHandler2*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    VESTREL_BARE_HOST_REFERENCES

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override { return record (HandlerCall::beginEdit, id); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        return record (HandlerCall::performEdit, id, value);
    }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override { return record (HandlerCall::endEdit, id); }
    // The flags are kept in the value field, since a call has no other number to carry.
    tresult PLUGIN_API restartComponent (int32 flags) override { return record (HandlerCall::restartComponent, 0, flags); }
    tresult PLUGIN_API setDirty (TBool) override { return record (HandlerCall::setDirty); }
    tresult PLUGIN_API requestOpenEditor (FIDString) override { return record (HandlerCall::requestOpenEditor); }
    tresult PLUGIN_API startGroupEdit() override { return record (HandlerCall::groupEdit); }
    tresult PLUGIN_API finishGroupEdit() override { return record (HandlerCall::groupEdit); }

    // A copy taken under the lock, so the caller can walk it while the audio thread may still be
    // recording.
    std::vector<HandlerCall> calls() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return recorded;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        recorded.clear();
    }

private:
    tresult record (HandlerCall::Kind kind, Vst::ParamID id = 0, double value = 0.0)
    {
        // Each call records its own thread id; the lock lets calls from any thread append without
        // clashing.
        const std::lock_guard<std::mutex> lock (mutex);
        recorded.push_back ({ kind, id, value, std::this_thread::get_id() });
        return kResultOk;
    }

    mutable std::mutex mutex;
    std::vector<HandlerCall> recorded;
};

//==============================================================================
// Calls a host should never have met off its UI thread, one line each.
inline std::string callsOffThread (const std::vector<HandlerCall>& calls, std::thread::id uiThread)
{
    // Empty when every call came on uiThread, which is what the tests compare against.
    std::string text;
    for (const auto& call : calls)
        if (call.thread != uiThread)
            text += std::string (nameOf (call.kind)) + " " + std::to_string (call.id) + " = " + std::to_string (call.value) + "\n";
    return text;
}

inline int countOf (const std::vector<HandlerCall>& calls, std::initializer_list<HandlerCall::Kind> kinds)
{
    // Counts calls of any of the listed kinds; a kind listed twice is still counted once per call.
    return static_cast<int> (std::count_if (calls.begin(), calls.end(), [&] (const HandlerCall& call)
                                            { return std::find (kinds.begin(), kinds.end(), call.kind) != kinds.end(); }));
}

//==============================================================================
// One instance of the plug-in: component and controller, connected, with the
// host's handler set. Create, use and end it on the host's UI thread; only
// process() belongs on the audio thread.
class Plugin
{
public:
    // The constructor body is empty; open does all the work, and a failure partway leaves its
    // partly made objects for the destructor.
    explicit Plugin (const juce::File& bundle) : error (open (bundle)) {}

    ~Plugin()
    {
        // Only after prepare: processing stops before the component is deactivated, the reverse of
        // prepare's order.
        if (active)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }
        // The handler is removed before the disconnection so the plug-in stops calling the host
        // during teardown.
        if (controller != nullptr)
            controller->setComponentHandler (nullptr);
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }
        // These four came from queryInterface, each holding a reference of its own to drop.
        for (FUnknown* object : { static_cast<FUnknown*> (midiMapping), static_cast<FUnknown*> (controllerConnection),
                                  static_cast<FUnknown*> (componentConnection), static_cast<FUnknown*> (processor) })
            if (object != nullptr)
                object->release();
        // Controller and component are terminated before their last release, the reverse of
        // initialize.
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        // The module stays loaded: the framework inside it keeps threads of its own
        // for the rest of the process.
    }

    // True only when open returned an empty string.
    explicit operator bool() const noexcept { return error.isEmpty(); }

    // Sets the plug-in up to process and switches it on, MIDI input included.
    void prepare (double rate, int32 maximumBlock)
    {
        sampleRate = rate;
        // Realtime mode, 32-bit samples, at most maximumBlock samples a call, at this rate.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maximumBlock, rate };
        processor->setupProcessing (setup);
        // The event input bus carries the MIDI; both buses are switched on before the component is
        // activated.
        component->activateBus (Vst::kEvent, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        component->setActive (true);
        processor->setProcessing (true);
        active = true;
        // The output buffers are sized to maximumBlock, so process must never be asked for more
        // samples than that.
        left.assign (static_cast<size_t> (maximumBlock), 0.0f);
        right.assign (static_cast<size_t> (maximumBlock), 0.0f);
    }

    // One block of stereo output, on the calling thread (the host's audio thread).
    void process (int32 numSamples, ParameterChanges& in, ParameterChanges& out, bool playing, int64 samplePosition)
    {
        // Stereo output only: no audio inputs, and the buffers are overwritten on each call.
        float* channels[] = { left.data(), right.data() };
        Vst::AudioBusBuffers outputBus;
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = channels;

        Vst::ProcessContext context {};
        // The tempo is always marked valid at 120; only the playing flag changes with the
        // transport.
        context.state = (playing ? Vst::ProcessContext::kPlaying : 0) | Vst::ProcessContext::kTempoValid;
        context.sampleRate = sampleRate;
        context.projectTimeSamples = samplePosition;
        context.tempo = 120.0;

        // A fresh, empty event list each call: no notes reach the plug-in.
        EventList noEvents;
        // Emptied before the call so that out holds only what this block hands back.
        out.clear();

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = 0;
        data.numOutputs = 1;
        data.outputs = &outputBus;
        data.inputParameterChanges = &in;
        data.outputParameterChanges = &out;
        data.inputEvents = &noEvents;
        data.processContext = &context;
        // Its result is not checked; the tests look only at parameter changes and handler calls.
        processor->process (data);
    }

    std::vector<char> getState()
    {
        MemoryStream stream;
        // The component writes into the empty stream, and its bytes are the state.
        component->getState (&stream);
        return stream.bytes;
    }

    // Loads a component state into the component and tells the controller, as a
    // host does when it opens a project.
    void setState (const std::vector<char>& state)
    {
        MemoryStream stream (state);
        component->setState (&stream);
        // Rewound so the controller reads the same state from its start, after the component has
        // read it through.
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (&stream);
    }

    std::vector<Vst::ParameterInfo> parameters() const
    {
        std::vector<Vst::ParameterInfo> infos;
        // Parameters whose info cannot be read are skipped, so indices in the result need not
        // match the controller's.
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == kResultOk)
                infos.push_back (info);
        }
        return infos;
    }

    // The parameter a host shows under this title, if any.
    std::optional<Vst::ParameterInfo> parameterTitled (const juce::String& title) const
    {
        // The first parameter in the controller's order whose title matches exactly.
        for (const auto& info : parameters())
            if (fromString128 (info.title) == title)
                return info;
        return std::nullopt;
    }

    // The parameter a host sends a MIDI controller on (channel 1), as the plug-in maps it.
    std::optional<Vst::ParamID> controllerParameter (int controllerNumber) const
    {
        Vst::ParamID id = 0;
        // Bus 0, channel 0; without an IMidiMapping, or with no parameter assigned, there is no
        // answer.
        if (midiMapping == nullptr
            || midiMapping->getMidiControllerAssignment (0, 0, static_cast<Vst::CtrlNumber> (controllerNumber), id) != kResultTrue)
            return std::nullopt;
        return id;
    }

    juce::String textOf (Vst::ParamID id, Vst::ParamValue value) const
    {
        // Zeroed so that a failed call reads as an empty text.
        Vst::String128 text {};
        controller->getParamStringByValue (id, value, text);
        return fromString128 (text);
    }

    ComponentHandler handler;
    Vst::IEditController* controller = nullptr;

private:
    // Opens the bundle and makes the instance; what went wrong, or nothing.
    juce::String open (const juce::File& bundle)
    {
        // The shared object sits under Contents/x86_64-linux in the bundle, named after it.
        const auto so = bundle.getChildFile ("Contents/x86_64-linux/" + bundle.getFileNameWithoutExtension() + ".so");
        // RTLD_NOW resolves every symbol at load; RTLD_LOCAL keeps the module's symbols out of the
        // global namespace.
        library = dlopen (so.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return juce::String ("dlopen: " + juce::String (dlerror()));

        using Entry = bool (*) (void*);
        // ModuleEntry is optional: a module without it passes, one that has it and returns false
        // is refused.
        if (auto* entry = reinterpret_cast<Entry> (dlsym (library, "ModuleEntry")); entry != nullptr && ! entry (library))
            return juce::String ("ModuleEntry refused");

        using GetFactory = IPluginFactory* (*) ();
        auto* getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
        // The factory pointer is kept even on failure so the destructor can release it.
        if (getFactory == nullptr || (factory = getFactory()) == nullptr)
            return juce::String ("no factory");

        // The first class in the audio effect category becomes the component; the loop ends once
        // it exists.
        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
        }
        if (component == nullptr || component->initialize (&hostApplication) != kResultOk)
            return juce::String ("no component");

        TUID controllerId;
        // Checked in order: the class id, creating the controller, then initializing it; the first
        // failure stops the rest.
        if (component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController_iid, reinterpret_cast<void**> (&controller)) != kResultOk
            || controller == nullptr || controller->initialize (&hostApplication) != kResultOk)
            return juce::String ("no controller");

        // The processor and both connection points are required below; the MIDI mapping may stay
        // null, which controllerParameter handles.
        component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor));
        component->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&componentConnection));
        controller->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&controllerConnection));
        controller->queryInterface (Vst::IMidiMapping_iid, reinterpret_cast<void**> (&midiMapping));
        if (processor == nullptr || componentConnection == nullptr || controllerConnection == nullptr)
            return juce::String ("no processor or connection points");

        // Connected both ways, so messages pass in either direction.
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
        controller->setComponentHandler (&handler);

        // What a host does after creating an instance: the controller learns the
        // component's state.
        setState (getState());
        return {};
    }

    HostApplication hostApplication;
    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint* componentConnection = nullptr;
    Vst::IConnectionPoint* controllerConnection = nullptr;
    Vst::IMidiMapping* midiMapping = nullptr;
    bool active = false;
    double sampleRate = 48000.0;
    std::vector<float> left, right;

public:
    // Made last, once everything it opens has its place.
    const juce::String error;
};

#undef VESTREL_BARE_HOST_REFERENCES

//==============================================================================
// The plug-in's chunk at the head of a component state: "VC2!", the length of the
// XML text, the text and a zero byte. What follows it is the wrapper's own.
inline std::unique_ptr<juce::XmlElement> chunkXml (const std::vector<char>& state)
{
    // 9 bytes at least: 4 for the tag, 4 for the length and the zero after the text.
    if (state.size() < 9)
        return {};
    // The length sits at offset 4, little-endian; the tag is not checked.
    const auto length = static_cast<size_t> (juce::ByteOrder::littleEndianInt (state.data() + 4));
    // A length that runs past the state's end, counting its zero, gives no XML.
    if (length + 9 > state.size())
        return {};
    // The text starts right after the length, at offset 8.
    return juce::parseXML (juce::String::fromUTF8 (state.data() + 8, static_cast<int> (length)));
}

inline std::vector<char> withChunkXml (const std::vector<char>& state, const juce::XmlElement& xml)
{
    // Reads the old length without checks, so the state must already have passed chunkXml.
    const auto length = static_cast<size_t> (juce::ByteOrder::littleEndianInt (state.data() + 4));
    const auto text = xml.toString (juce::XmlElement::TextFormat().singleLine());
    const auto utf8 = text.toRawUTF8();
    // The length in UTF-8 bytes, not characters.
    const auto newLength = static_cast<uint32> (std::strlen (utf8));

    // The tag is kept as it was.
    std::vector<char> result (state.begin(), state.begin() + 4);
    // Stored little-endian, as chunkXml reads it.
    const auto lengthBytes = juce::ByteOrder::swapIfBigEndian (newLength);
    result.insert (result.end(), reinterpret_cast<const char*> (&lengthBytes), reinterpret_cast<const char*> (&lengthBytes) + 4);
    result.insert (result.end(), utf8, utf8 + newLength);
    result.push_back (0);
    // Whatever followed the old text and its zero is copied unchanged: with an old length of 100
    // it starts at byte 109.
    result.insert (result.end(), state.begin() + static_cast<std::ptrdiff_t> (8 + length + 1), state.end());
    return result;
}
} // namespace vestrel::testing::bare
