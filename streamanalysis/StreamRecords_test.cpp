// The streaming-media engine's forms of the records the host reads in
// memory: the server entry, the server list and the analysis profile keep
// the sizes and field offsets a 32-bit host counts, with native pointers
// (and the native log-file list) in their places.
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "zanthor/AnalysisProfile.h"
#include "zanthor/ServerList.h"

namespace {

// The checks below use the plain names AnalysisProfile and ServerList. Were either to resolve to
// another form of the record, the offsets would be measured on the wrong type, so the build stops
// here first.
static_assert(std::is_same_v<AnalysisProfile, StreamAnalysisProfile>, "the stream engine sees its own form");
// The list is checked by itself as well, since the first test measures it outside the profile.
static_assert(std::is_same_v<ServerList, StreamServerList>, "the stream engine sees its own form");

// Where a field counted by a 32-bit host lies here: every pointer before it
// is wider, and so is the log-file list (64 bytes on such a host).
size_t Native(size_t hostOffset, size_t pointersBefore, bool afterLogFiles = false) {
    // With 8-byte pointers each earlier pointer adds 4: Native(16, 1) is 20, where Corrupt follows
    // an Items pointer that starts at 12 and takes 8 bytes. With 4-byte pointers the term is 0 and
    // the host's number stands. The list's share is whatever FileInfo measures beyond 64 bytes, so
    // a change in that type moves the expected values with it.
    return hostOffset + pointersBefore * (sizeof(void*) - 4) + (afterLogFiles ? sizeof(FileInfo) - 64 : 0);
}

// One row of a layout table: the measured offset, or the whole size in the last row, beside the
// value it must have. The name serves only to label a failure.
struct FieldCase {
    const char* name;
    size_t offset;
    size_t expected;
};

TEST(StreamRecords, ServerEntryAndListSizesAndOffsets) {
    // The entry holds no pointer, so its numbers are the same on every host and need no Native.
    // Password starts at 620 and the size of 684 leaves it 64 bytes; a protocol field added to the
    // entry would break the sum.
    EXPECT_EQ(684u, sizeof(ServerInfo)) << "no protocol of its own";
    EXPECT_EQ(0u, offsetof(ServerInfo, Name));
    EXPECT_EQ(256u, offsetof(ServerInfo, Path));
    EXPECT_EQ(556u, offsetof(ServerInfo, Username));
    EXPECT_EQ(620u, offsetof(ServerInfo, Password));

    // Items is itself the pointer, so its own offset is still 12 and only what follows it shifts.
    // On a 64-bit build the size is 324 rather than 320, which leaves no room for padding.
    const FieldCase list[] = {
        {"Protocol", offsetof(ServerList, Protocol), 0},
        {"IsCluster", offsetof(ServerList, IsCluster), 4},
        {"Count", offsetof(ServerList, Count), 8},
        {"Items", offsetof(ServerList, Items), 12},
        {"Corrupt", offsetof(ServerList, Corrupt), Native(16, 1)},
        {"CorruptFile", offsetof(ServerList, CorruptFile), Native(20, 1)},
        {"(size)", sizeof(ServerList), Native(320, 1)},
    };
    // EXPECT_EQ goes on after a mismatch, so one run names all the fields that moved, not just the
    // first.
    for (const FieldCase& c : list) EXPECT_EQ(c.expected, c.offset) << c.name;
}

// The pointer count goes up in the row after a pointer, not in the pointer's own row. Servers
// stays at 758, but ReservedText counts the pointer inside the list. FleetbaseConnection makes it
// 2 from LogFiles on, and Filters, JoinwellIP and JoinwellAuthUser bring it to 5 at WebLogPath.
TEST(StreamRecords, ProfileSizeAndOffsets) {
    using P = AnalysisProfile;
    // The record is packed: Servers begins at 758, which is no multiple of 4. A field inserted,
    // widened or aligned therefore moves all the rows after it.
    const FieldCase fields[] = {
        {"Version", offsetof(P, Version), 0},
        {"Name", offsetof(P, Name), 2},
        {"Extension", offsetof(P, Extension), 262},
        {"Description", offsetof(P, Description), 294},
        {"ReservedSource", offsetof(P, ReservedSource), 375},
        {"Servers", offsetof(P, Servers), 758},
        {"ReservedText", offsetof(P, ReservedText), Native(1078, 1)},
        {"HomePageDefaults", offsetof(P, HomePageDefaults), Native(1338, 1)},
        {"HomePageBaseDir", offsetof(P, HomePageBaseDir), Native(1598, 1)},
        {"HomePageUsername", offsetof(P, HomePageUsername), Native(1858, 1)},
        {"HomePagePassword", offsetof(P, HomePagePassword), Native(1899, 1)},
        {"DNSLookup", offsetof(P, DNSLookup), Native(1940, 1)},
        {"OverrideMultiHome", offsetof(P, OverrideMultiHome), Native(1941, 1)},
        {"FastRefresh", offsetof(P, FastRefresh), Native(1945, 1)},
        {"ReservedText2", offsetof(P, ReservedText2), Native(1946, 1)},
        {"TotalLogSizeKB", offsetof(P, TotalLogSizeKB), Native(1994, 1)},
        {"FirstRecordTime", offsetof(P, FirstRecordTime), Native(1998, 1)},
        {"LastRecordTime", offsetof(P, LastRecordTime), Native(2006, 1)},
        {"RealtimeAnalysis", offsetof(P, RealtimeAnalysis), Native(2014, 1)},
        {"FleetbaseFlag", offsetof(P, FleetbaseFlag), Native(2018, 1)},
        {"ReservedWord", offsetof(P, ReservedWord), Native(2020, 1)},
        {"RealtimeRunMode", offsetof(P, RealtimeRunMode), Native(2022, 1)},
        {"RealtimeNothingAdded", offsetof(P, RealtimeNothingAdded), Native(2026, 1)},
        {"IncrementalUpdate", offsetof(P, IncrementalUpdate), Native(2030, 1)},
        {"ReservedBlock", offsetof(P, ReservedBlock), Native(2034, 1)},
        {"LogTotal", offsetof(P, LogTotal), Native(2300, 1)},
        {"FleetbaseFirstTime", offsetof(P, FleetbaseFirstTime), Native(2304, 1)},
        {"FleetbaseLastTime", offsetof(P, FleetbaseLastTime), Native(2308, 1)},
        {"LogFileFormat", offsetof(P, LogFileFormat), Native(2312, 1)},
        {"ODBCDataSource", offsetof(P, ODBCDataSource), Native(2316, 1)},
        {"FleetbaseRepository", offsetof(P, FleetbaseRepository), Native(3340, 1)},
        {"LogOwner", offsetof(P, LogOwner), Native(3600, 1)},
        {"ODBCFleetbase", offsetof(P, ODBCFleetbase), Native(3700, 1)},
        {"FleetbaseConnection", offsetof(P, FleetbaseConnection), Native(4724, 1)},
        {"LogFiles", offsetof(P, LogFiles), Native(4728, 2)},
        {"LogSourceFlags", offsetof(P, LogSourceFlags), Native(4792, 2, true)},
        {"DontShowOverlapMsg", offsetof(P, DontShowOverlapMsg), Native(4794, 2, true)},
        {"HostValue", offsetof(P, HostValue), Native(4798, 2, true)},
        {"Filters", offsetof(P, Filters), Native(4802, 2, true)},
        {"JoinwellIP", offsetof(P, JoinwellIP), Native(4806, 3, true)},
        {"JoinwellAuthUser", offsetof(P, JoinwellAuthUser), Native(4810, 4, true)},
        {"WebLogPath", offsetof(P, WebLogPath), Native(4814, 5, true)},
        {"WebLogUsername", offsetof(P, WebLogUsername), Native(5115, 5, true)},
        {"WebLogPassword", offsetof(P, WebLogPassword), Native(5156, 5, true)},
        {"(size)", sizeof(P), Native(5197, 5, true)},
    };
    for (const FieldCase& c : fields) EXPECT_EQ(c.expected, c.offset) << c.name;
    // These widths close the tail of the record: 4814 + 301 is 5115, plus 41 is 5156, plus 41 is
    // the host size of 5197.
    EXPECT_EQ(301u, sizeof(P::WebLogPath));
    EXPECT_EQ(41u, sizeof(P::WebLogUsername));
    EXPECT_EQ(41u, sizeof(P::WebLogPassword));
}

}  // namespace
