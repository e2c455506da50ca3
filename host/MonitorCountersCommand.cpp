// quorvane monitor counters [OBJECT]
//
// The performance objects of this machine that performance-counter profiles
// watch: without an argument every object with its index, name and help
// text and its counters (index, name, size class, help text); with an
// object's index or name, that object's instances and each counter's current
// raw value, as a poll would read it ("unreadable" where its source cannot
// be read). Exit status 1 for an unknown object.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/MonitorCommand.h"
#include "platform/perfdata/PerfData.h"

namespace quorvane {
namespace {

namespace pd = qv::perfdata;

const char* SizeClass(uint32_t type) {
    switch (type & pd::kSizeMask) {
        case pd::kSize32: return "32-bit";
        case pd::kSize64: return "64-bit";
        case pd::kSizeText: return "text";
        default: return "no value";
    }
}

std::string Value(const pd::InstanceSample& instance, const pd::CounterSample& counter, size_t position) {
    if (position < 64 && (instance.Unreadable >> position & 1)) return "unreadable";
    const uint32_t size = (counter.Type & pd::kSizeMask) == pd::kSize64 ? 8 : 4;
    if ((counter.Type & pd::kSizeMask) == pd::kSizeText) {
        if (instance.Block.size() < counter.Offset + counter.Size) return "unreadable";
        std::string text(reinterpret_cast<const char*>(instance.Block.data() + counter.Offset), counter.Size);
        return "\"" + text.substr(0, text.find('\0')) + "\"";
    }
    if (instance.Block.size() < counter.Offset + size) return "unreadable";
    uint64_t v = 0;
    for (uint32_t i = size; i > 0; --i) v = v << 8 | instance.Block[counter.Offset + i - 1];
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64, v);
    return text;
}

int RunCounters(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    if (args.size() > 1) return MonitorUsageError("counters");
    if (args.empty()) {
        for (const pd::ObjectInfo& object : pd::Catalogue()) {
            std::printf("%d %s: %s\n", object.Index, object.Name, object.Help);
            for (const pd::CounterInfo& counter : object.Counters)
                std::printf("    %d %s (%s): %s\n", counter.Index, counter.Name, SizeClass(counter.Type), counter.Help);
        }
        return 0;
    }
    const pd::ObjectInfo* info = nullptr;
    for (const pd::ObjectInfo& object : pd::Catalogue())
        if (args[0] == object.Name || args[0] == std::to_string(object.Index)) info = &object;
    if (!info) {
        std::fprintf(stderr, "quorvane monitor counters: no object %s (see quorvane monitor counters)\n",
                     args[0].c_str());
        return 1;
    }
    std::vector<pd::ObjectSample> objects;
    if (!pd::OpenProcSource()->Sample(info->Index, &objects) || objects.empty()) {
        std::fprintf(stderr, "quorvane monitor counters: the performance data of this machine cannot be read\n");
        return 1;
    }
    const pd::ObjectSample& object = objects[0];
    std::printf("%d %s: %zu instance(s)\n", info->Index, info->Name, object.Instances.size());
    for (const pd::InstanceSample& instance : object.Instances) {
        std::printf("  instance \"%s\"\n", instance.Name.c_str());
        for (size_t i = 0; i < object.Counters.size() && i < info->Counters.size(); ++i)
            std::printf("    %d %s = %s\n", object.Counters[i].NameIndex, info->Counters[i].Name,
                        Value(instance, object.Counters[i], i).c_str());
    }
    return 0;
}

QUORVANE_MONITOR_COMMAND("counters", "[OBJECT]",
                         "list this machine's performance objects and counters, or one object's current values",
                         RunCounters);

}  // namespace
}  // namespace quorvane
