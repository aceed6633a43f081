// A minimal LV2 host that runs N instances of one plug-in in its own process and prints the
// process's resident memory before and after, for scripts/lv2-memory. It offers what JUCE's
// LV2 wrapper requires (URID map and unmap, options with the block sizes, bounded block
// length), connects every port, plays one note on every instance and renders a few seconds of
// blocks, so that whatever an instance builds on its first notes is resident when measured.
//
// usage: ondrel_lv2_instances URI COUNT [SECONDS [--mappings]]
// prints: "baseline_kb N" (the host with the world loaded), then "resident_kb N" after the
// instances have played; with --mappings also the resident kB of each mapped file and of the
// anonymous memory (heap and the like), largest first.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockLength = 512;
constexpr uint32_t atomCapacity = 8192;

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// URIs to numbers and back, for the plug-in and for the atoms the host writes.
class UridTable
{
public:
    LV2_URID map(const char* uri)
    {
        const std::lock_guard<std::mutex> guard(lock);
        const auto found = ids.find(uri);
        if (found != ids.end())
            return found->second;
        uris.emplace_back(uri);
        const auto id = static_cast<LV2_URID>(uris.size());
        ids.emplace(uris.back(), id);
        return id;
    }

    const char* unmap(LV2_URID id)
    {
        const std::lock_guard<std::mutex> guard(lock);
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature { this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridTable*>(h)->map(uri); } };
    LV2_URID_Unmap unmapFeature { this, [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridTable*>(h)->unmap(id); } };

private:
    std::mutex lock;
    std::vector<std::string> uris;
    std::map<std::string, LV2_URID> ids;
};

// Resident kB by what is mapped: a file's name, or "[anonymous]" for heap and other memory.
void printMappings()
{
    std::ifstream smaps("/proc/self/smaps");
    std::map<std::string, long> byName;
    std::string line, name;
    while (std::getline(smaps, line))
    {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' '))
        {
            // address perms offset dev inode [path]
            std::istringstream fields(line);
            std::string address, perms, offset, device, inode;
            fields >> address >> perms >> offset >> device >> inode;
            std::getline(fields >> std::ws, name);
            if (name.empty() || name[0] == '[')
                name = name == "[heap]" || name.empty() ? "[anonymous]" : name;
        }
        else if (line.rfind("Rss:", 0) == 0)
        {
            byName[name] += std::strtol(line.c_str() + 4, nullptr, 10);
        }
    }
    std::vector<std::pair<long, std::string>> sorted;
    for (const auto& [mapping, kb] : byName)
        if (kb > 0)
            sorted.emplace_back(kb, mapping);
    std::sort(sorted.rbegin(), sorted.rend());
    for (const auto& [kb, mapping] : sorted)
        std::printf("mapping_kb %ld %s\n", kb, mapping.c_str());
}

struct AtomBuffer
{
    std::vector<uint64_t> storage = std::vector<uint64_t>((sizeof(LV2_Atom_Sequence) + atomCapacity) / 8 + 1);
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(storage.data()); }
};

// One running instance with a buffer for every port.
struct Instance
{
    LilvInstance* handle = nullptr;
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    std::vector<AtomBuffer> atoms;
    std::vector<uint32_t> atomInputs, atomOutputs;
};

void prepareInputs(Instance& instance, UridTable& urids, bool noteOn)
{
    for (uint32_t index : instance.atomInputs)
    {
        auto* seq = instance.atoms[index].sequence();
        seq->atom.type = urids.map(LV2_ATOM__Sequence);
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->body.unit = 0;
        seq->body.pad = 0;
        if (!noteOn)
            continue;
        struct
        {
            LV2_Atom_Event event;
            uint8_t message[4];
        } note {};
        note.event.time.frames = 0;
        note.event.body.type = urids.map(LV2_MIDI__MidiEvent);
        note.event.body.size = 3;
        note.message[0] = 0x90;
        note.message[1] = 60;
        note.message[2] = 100;
        lv2_atom_sequence_append_event(seq, atomCapacity, &note.event);
    }
    for (uint32_t index : instance.atomOutputs)
    {
        auto* seq = instance.atoms[index].sequence();
        seq->atom.type = urids.map(LV2_ATOM__Chunk);
        seq->atom.size = atomCapacity;
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s URI COUNT [SECONDS]\n", argv[0]);
        return 2;
    }
    const std::string uri = argv[1];
    const int count = std::atoi(argv[2]);
    const double seconds = argc > 3 ? std::atof(argv[3]) : 3.0;
    if (count < 0 || count > 64 || !(seconds >= 0.0 && seconds <= 600.0))
    {
        std::fprintf(stderr, "COUNT must be 0..64 and SECONDS 0..600\n");
        return 2;
    }

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uriNode = lilv_new_uri(world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "no LV2 plug-in %s in LV2_PATH\n", uri.c_str());
        return 1;
    }

    UridTable urids;
    const int32_t maxBlock = blockLength, minBlock = 1, sequenceSize = atomCapacity;
    const float rate = static_cast<float>(sampleRate);
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), urids.map(LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), urids.map(LV2_ATOM__Int), &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), urids.map(LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), urids.map(LV2_ATOM__Int), &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, urids.map("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof(float), urids.map(LV2_ATOM__Float), &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeature };
    LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeature };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options) };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);

    std::printf("baseline_kb %ld\n", residentKilobytes());
    std::fflush(stdout);

    const uint32_t numPorts = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());

    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < count; ++i)
    {
        auto instance = std::make_unique<Instance>();
        instance->handle = lilv_plugin_instantiate(plugin, sampleRate, features);
        if (instance->handle == nullptr)
        {
            std::fprintf(stderr, "instance %d of %s could not be made\n", i + 1, uri.c_str());
            return 1;
        }
        instance->audio.resize(numPorts);
        instance->controls.resize(numPorts);
        instance->atoms.resize(numPorts);
        for (uint32_t p = 0; p < numPorts; ++p)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            void* data = nullptr;
            if (lilv_port_is_a(plugin, port, audioClass))
            {
                instance->audio[p].assign(blockLength, 0.0f);
                data = instance->audio[p].data();
            }
            else if (lilv_port_is_a(plugin, port, atomClass))
            {
                (lilv_port_is_a(plugin, port, inputClass) ? instance->atomInputs : instance->atomOutputs).push_back(p);
                data = instance->atoms[p].sequence();
            }
            else
            {
                instance->controls[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
                data = &instance->controls[p];
            }
            lilv_instance_connect_port(instance->handle, p, data);
        }
        lilv_instance_activate(instance->handle);
        instances.push_back(std::move(instance));
    }

    // Every instance plays a note and renders, block by block, for the given time.
    const auto blocks = static_cast<long>(seconds * sampleRate / blockLength);
    for (long b = 0; b < blocks; ++b)
        for (auto& instance : instances)
        {
            prepareInputs(*instance, urids, b == 0);
            lilv_instance_run(instance->handle, blockLength);
        }
    // Background work the notes started (tables built on other threads) settles meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::printf("resident_kb %ld\n", residentKilobytes());
    if (argc > 4 && std::string(argv[4]) == "--mappings")
        printMappings();
    std::fflush(stdout);

    for (auto& instance : instances)
    {
        lilv_instance_deactivate(instance->handle);
        lilv_instance_free(instance->handle);
    }
    lilv_node_free(audioClass);
    lilv_node_free(controlClass);
    lilv_node_free(atomClass);
    lilv_node_free(inputClass);
    lilv_node_free(uriNode);
    lilv_world_free(world);
    return 0;
}
