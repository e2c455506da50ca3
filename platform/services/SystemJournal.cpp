#include "platform/services/SystemJournal.h"

#include <systemd/sd-journal.h>

#include <cstring>
#include <string>

namespace qv::services {
namespace {

// The value of "FIELD=value" data, or false when the entry lacks the field.
bool Field(sd_journal* j, const char* name, std::string_view* value) {
    const void* data = nullptr;
    size_t length = 0;
    if (sd_journal_get_data(j, name, &data, &length) < 0) return false;
    // The data comes with its name in front: for "PRIORITY=6" the prefix is 8 + 1 = 9 bytes, which
    // leaves "6".
    const size_t prefix = std::strlen(name) + 1;
    if (length < prefix) return false;
    *value = std::string_view(static_cast<const char*>(data) + prefix, length - prefix);
    return true;
}

// Returns -1 for empty text, for anything but digits and for values above max. The limit of three
// digits keeps v at 999 or less, so it cannot overflow. With max 7, "6" gives 6 and "8" gives -1.
int SmallNumber(std::string_view text, int max) {
    if (text.empty() || text.size() > 3) return -1;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v <= max ? v : -1;
}

class SystemJournal : public JournalReader {
public:
    // Takes over the open journal, which the destructor closes. Copying is deleted because two
    // copies would close the same handle twice.
    explicit SystemJournal(sd_journal* j) : j_(j) {}
    ~SystemJournal() override { sd_journal_close(j_); }
    SystemJournal(const SystemJournal&) = delete;
    SystemJournal& operator=(const SystemJournal&) = delete;

    // Only sets the position; the following Next moves onto an entry.
    bool SeekRealtime(uint64_t usec) override { return sd_journal_seek_realtime_usec(j_, usec) >= 0; }

    void WantIdentifier(std::string_view identifier) override {
        std::string match = "SYSLOG_IDENTIFIER=";
        match.append(identifier);
        // sd-journal treats matches on the same field as alternatives, so a second identifier
        // widens the selection.
        sd_journal_add_match(j_, match.data(), match.size());
    }

    // Returns 1 with an entry, 0 at the end and -1 on an error. The entry is reset before it is
    // filled, so no field carries over from the one before.
    int Next(JournalEntry* entry) override {
        const int r = sd_journal_next(j_);
        if (r < 0) return -1;
        if (r == 0) return 0;
        *entry = JournalEntry();
        uint64_t usec = 0;
        if (sd_journal_get_realtime_usec(j_, &usec) < 0) return -1;
        entry->RealtimeUsec = usec;
        // A field's data lives only until the next read of a field: the texts
        // are copied into buffers kept from entry to entry.
        std::string_view text;
        // A field that is absent keeps the default of JournalEntry, while one that is present but
        // out of range becomes -1.
        if (Field(j_, "PRIORITY", &text)) entry->Priority = SmallNumber(text, 7);
        if (Field(j_, "SYSLOG_FACILITY", &text)) entry->Facility = SmallNumber(text, 23);
        if (Field(j_, "SYSLOG_IDENTIFIER", &text)) {
            identifier_.assign(text);
            entry->Identifier = identifier_;
        }
        if (Field(j_, "MESSAGE", &text)) {
            message_.assign(text);
            entry->Message = message_;
            // Tells an entry with an empty message from one that has no MESSAGE field.
            entry->HasMessage = true;
        }
        return 1;
    }

private:
    sd_journal* j_;
    std::string identifier_, message_;
};

}  // namespace

std::unique_ptr<JournalReader> OpenSystemJournal(std::string* error) {
    sd_journal* j = nullptr;
    const int r = sd_journal_open(&j, SD_JOURNAL_LOCAL_ONLY);
    if (r < 0) {
        // sd-journal returns a negative errno, so the sign is turned for strerror.
        if (error) *error = std::string("cannot open the system journal: ") + std::strerror(-r);
        return nullptr;
    }
    return std::make_unique<SystemJournal>(j);
}

std::unique_ptr<JournalReader> OpenEventJournal(std::string* error) {
    const std::string standIn = StandInJournalFile();
    if (!standIn.empty()) return OpenJsonJournal(standIn, error);
    return OpenSystemJournal(error);
}

}  // namespace qv::services
