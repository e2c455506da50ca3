// The monitoring cartridge's files: the selector byte picks the reader (0 a
// monitor profile, 1 an alert profile, 2 the protocol table rivid.ini, 3 the
// status log). A profile that reads is written, read back and written
// again: both writings are the same (enciphered values compared as such).
// The protocol table reads the same twice; the entries of a status log
// written to a new log read back with the same fields.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cartridge/engine/AlertProfile.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/ProtocolTable.h"
#include "fuzz/FuzzSupport.h"
#include "platform/statuslog/StatusLog.h"
#include "qvm/Cartridge.h"

namespace {

// Feeds raw bytes to the cartridge's readers and holds their answers to what its own writers
// produce. The readers take paths, so an input is first put into a file under the scratch folder.
// LLVMFuzzerTestOneInput builds the suite folder and attaches the library once per process, passes
// the bytes to one of four functions, then runs the fence check. Those functions share the
// attached library and fixed file names, so they must clear or replace what an earlier input left.
// LLVMFuzzerInitialize does its own setup for a seed run and takes it down again.
std::string Suite() { return qvfuzz::Scratch() + "suite/"; }
std::string Dat(const std::string& name) { return Suite() + "qvm_alrt/datfiles/" + name; }

// A refusal by the first Read or the first Write ends the input without a finding, since arbitrary
// bytes need not make a profile. After that each step must succeed, because the reader is then
// given the cartridge's own output.
void MonitorProfileFile(std::string_view input) {
    const std::string path = Dat("lert0000.amp"), out = Dat("lert0001.amp");
    qvfuzz::WriteFile(path, input);
    qvm::MonitorProfile first;
    if (!first.Read(path)) return;
    if (!first.Write(out)) return;
    const std::string written = qvfuzz::ReadFile(out);
    // A fresh object, so nothing the first one holds can hide a value missing from the file. It
    // writes over the same path, which is why the first writing was taken into a string before.
    qvm::MonitorProfile second;
    QV_FUZZ_CHECK(second.Read(out), "a written monitor profile does not read");
    QV_FUZZ_CHECK(second.Write(out), "a monitor profile read back cannot be written");
    const std::string again = qvfuzz::ReadFile(out);
    // The message is built from the raw texts, not from the masked ones compared here.
    QV_FUZZ_CHECK(qvfuzz::MaskedCiphers(again) == qvfuzz::MaskedCiphers(written),
                  "a monitor profile written, read and written again changed " + qvfuzz::FirstDifference(written, again));
}

// Takes the same course as MonitorProfileFile; the .rap names keep the two kinds of profile from
// overwriting each other's files.
void AlertProfileFile(std::string_view input) {
    const std::string path = Dat("lert0000.rap"), out = Dat("lert0001.rap");
    qvfuzz::WriteFile(path, input);
    qvm::AlertProfile first;
    if (!first.Read(path)) return;
    if (!first.Write(out)) return;
    const std::string written = qvfuzz::ReadFile(out);
    qvm::AlertProfile second;
    QV_FUZZ_CHECK(second.Read(out), "a written alert profile does not read");
    QV_FUZZ_CHECK(second.Write(out), "an alert profile read back cannot be written");
    const std::string again = qvfuzz::ReadFile(out);
    QV_FUZZ_CHECK(qvfuzz::MaskedCiphers(again) == qvfuzz::MaskedCiphers(written),
                  "an alert profile written, read and written again changed " + qvfuzz::FirstDifference(written, again));
}

// Flattens the loaded table into text, so that two loads compare as strings. Entries are asked for
// by type number, counted from 13: a table of three is asked for 13, 14 and 15.
std::string ProtocolsText() {
    std::string out;
    for (int i = 0; i < qvm::GetProtocolCount(); ++i) {
        const qvm::ProtocolEntry* entry = qvm::GetProtocolEntry(13 + i);
        // A type without an entry leaves no line and is no finding in itself.
        if (!entry) continue;
        out += std::to_string(entry->MonitorType) + "|" + entry->Name + "|" + entry->Description + "|" + entry->Text +
               "|" + std::to_string(entry->Port) + "\n";
        QV_FUZZ_CHECK(qvm::IsProtocolType(entry->MonitorType), entry->Name);
        // The answer is dropped, so a name that leads to another type is not reported; the call
        // just runs the lookup on names taken from the input.
        qvm::GetProtocolType(entry->Name.c_str());
    }
    return out;
}

void ProtocolTable(std::string_view input) {
    const std::string path = qvfuzz::Scratch() + "rivid.ini";
    qvfuzz::WriteFile(path, input);
    // A failed load is no finding, but the table it leaves is still compared: the second load must
    // fail too and leave the same entries.
    bool ok = qvm::LoadProtocolTable(path);
    std::string first = ProtocolsText();
    QV_FUZZ_CHECK(qvm::LoadProtocolTable(path) == ok, "two loads of the protocol table differ");
    QV_FUZZ_CHECK(ProtocolsText() == first, "two loads of the protocol table differ");
    // The table belongs to the process, not to this call. Without freeing it and loading the
    // suite's own file again, later inputs would run with this input's protocols.
    qvm::FreeProtocolTable();
    qvm::LoadProtocolTable(Suite() + "qvm_alrt/rivid.ini");
}

// Every entry of the log as "id=text" fields, one line per entry.
std::vector<std::vector<QVLS_Field>> ReadStatusLog(const std::string& path, std::string* text) {
    std::vector<std::vector<QVLS_Field>> entries;
    QVLS_LogRecord record{};
    // A log that cannot be started gives no entries and leaves *text alone; Cleanup is called only
    // after a start that succeeded.
    if (!QVLS_LogStatusFileStartup(path.c_str(), &record)) return entries;
    // The bound stops a reader that keeps answering without reaching an end; entries past 100000
    // are ignored.
    for (int guard = 0; guard < 100000; ++guard) {
        int count = 0;
        uint32_t unused = 0;
        QVLS_ReadField* fields = QVLS_ReadEntryFromLogStatusFile(nullptr, &record, 0, &unused, 0, &count, nullptr);
        if (!fields) break;
        QV_FUZZ_CHECK(count >= 0, "a negative field count");
        std::vector<QVLS_Field> entry;
        for (int i = 0; i < count; ++i) {
            // Checked before the copy below, which reads the text up to its terminator.
            QV_FUZZ_CHECK(std::memchr(fields[i].text, 0, sizeof fields[i].text), "an unterminated field");
            // The field is copied into the type the writer takes, so the entry outlives the
            // reader's array. *text is built from this copy, and so shows any shortening by
            // snprintf.
            QVLS_Field field{};
            field.id = fields[i].id;
            std::snprintf(field.text, sizeof field.text, "%s", fields[i].text);
            entry.push_back(field);
            *text += std::to_string(field.id) + "=" + field.text + "\t";
        }
        *text += "\n";
        QVLS_FreeMemory(&fields, count);
        entries.push_back(std::move(entry));
    }
    QVLS_LogStatusFileCleanup(&record);
    return entries;
}

void StatusLog(std::string_view input) {
    const std::string path = qvfuzz::Scratch() + "status.log", copy = qvfuzz::Scratch() + "copy.log";
    qvfuzz::WriteFile(path, input);
    std::error_code ec;
    // Entries are added to the copy one call at a time, so a copy left by an earlier input would
    // put its entries before these. With ec, a missing file raises no exception.
    std::filesystem::remove(copy, ec);
    std::string first;
    std::vector<std::vector<QVLS_Field>> entries = ReadStatusLog(path, &first);
    for (const std::vector<QVLS_Field>& entry : entries) {
        if (entry.empty()) continue;
        QV_FUZZ_CHECK(QVLS_WriteEntryIntoLogStatusFile(0, entry.data(), static_cast<int>(entry.size()), 0,
                                                       copy.c_str(), 0) == 1,
                      "an entry read cannot be written");
    }
    std::string again;
    std::vector<std::vector<QVLS_Field>> back = ReadStatusLog(copy, &again);
    // The text in first cannot serve here, because ReadStatusLog gives an entry without fields a
    // line of its own. For the entries 1=a, an empty one and 2=b, first has three lines while
    // expected has two, as the empty one was not written.
    std::string expected;
    for (const auto& entry : entries) {
        if (entry.empty()) continue;
        for (const QVLS_Field& field : entry) expected += std::to_string(field.id) + "=" + field.text + "\t";
        expected += "\n";
    }
    QV_FUZZ_CHECK(again == expected, "entries written again read back otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        qvfuzz::UseFixedSecretKey();
        std::filesystem::create_directories(Suite() + "qvm_alrt/datfiles");
        qvfuzz::WriteFile(Suite() + "qvm_alrt/rivid.ini", "[protocols]\r\nFTP=File transfer,21,USER anonymous\r\n");
        QV_FUZZ_CHECK(QVM_AttachLibrary(Suite().c_str()) == 1, "the cartridge does not attach");
        return true;
    }();
    (void)ready;
    // The numbers given to WriteSeed in LLVMFuzzerInitialize must follow these cases, or a seed
    // would go to the wrong reader.
    qvfuzz::Selected in = qvfuzz::Select(data, size, 4);
    switch (in.which) {
        case 0: MonitorProfileFile(in.rest); break;
        case 1: AlertProfileFile(in.rest); break;
        case 2: ProtocolTable(in.rest); break;
        default: StatusLog(in.rest); break;
    }
    // The readers return here even when they refuse an input, so refused inputs are checked as
    // well.
    qvfuzz::CheckFence();
    return 0;
}

// Profiles and a status log as the cartridge writes them, for the seed
// corpus.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // An ordinary run leaves all setup to the first input.
    if (!qvfuzz::WritingSeeds()) return 0;
    qvfuzz::UseFixedSecretKey();
    std::filesystem::create_directories(Suite() + "qvm_alrt/datfiles");
    qvfuzz::WriteFile(Suite() + "qvm_alrt/rivid.ini", "[protocols]\r\nFTP=File transfer,21,USER anonymous\r\n");
    if (QVM_AttachLibrary(Suite().c_str()) != 1) return 0;
    {
        qvm::AlertProfile alert;
        alert.SetDescription("Mail the team");
        alert.SetType("EMAIL");
        if (alert.Write(Dat("lert0007.rap"))) qvfuzz::WriteSeed("alert", 1, qvfuzz::ReadFile(Dat("lert0007.rap")));
    }
    {
        qvm::MonitorProfile profile;
        profile.SetDescription("Web server");
        profile.GetSettings()->SetHostName("www.example");
        // The list names the alert profile by its path, so the block above that writes it comes
        // first.
        profile.AlertEmailList.push_back(Dat("lert0007.rap"));
        if (profile.Write(Dat("lert0008.amp"))) qvfuzz::WriteSeed("monitor", 0, qvfuzz::ReadFile(Dat("lert0008.amp")));
    }
    {
        const std::string path = qvfuzz::Scratch() + "seed-status.log";
        // The tab, the backslash and the CR LF show in the seed how the writer keeps such
        // characters within a field. The second entry below takes just the first field, so the log
        // has entries of three fields and of one.
        QVLS_Field fields[3] = {{1, "Hello"}, {2, "www.example\tport 80"}, {7, "back\\slash\r\nline"}};
        QVLS_WriteEntryIntoLogStatusFile(0, fields, 3, 0, path.c_str(), 0);
        QVLS_WriteEntryIntoLogStatusFile(0, fields, 1, 0, path.c_str(), 0);
        qvfuzz::WriteSeed("status", 3, qvfuzz::ReadFile(path));
    }
    // Detached before the folder it was attached to is cleared; the first input then sets up its
    // own.
    QVM_DetachLibrary();
    qvfuzz::ClearScratch();
    return 0;
}
