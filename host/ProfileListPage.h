// The host's list of monitor profiles as a web page: the rows the cartridge
// gives (QVM_FindProfile, QVM_GetMainListText with each row's display
// state), sorted per column by QVM_CompareFunc, shown a page of rows at a
// time so that a machine with very many profiles stays usable.
//
// Everything here runs on the cartridge's user-interface thread. The records
// the cartridge allocates for the list are reused on every reading (one per
// profile, never one per request); a record whose profile was deleted is
// the cartridge's to free, and Forget drops it from the list first. The sort
// order is kept between requests: rows the cartridge reports as changed are
// moved to their new places, and the whole list is sorted again only when
// the sort column changed or the list was read whole.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/WebServer.h"
#include "qvm/Cartridge.h"

namespace quorvane {

struct ProfileListCalls {
    uint32_t (*find)(void* window, PROFILE* previous, PROFILE* record, PROFILE** out) = nullptr;
    uint32_t (*listText)(PROFILE* profile, char* buffer, int size) = nullptr;
    int (*compare)(PROFILE* a, PROFILE* b, int column) = nullptr;
};

// The actions a row or the page offers (a button is disabled when its
// export is missing).
struct ProfileListActions {
    bool add = false, edit = false, copy = false, remove = false, options = false;
    bool report = false;     // the row's on-demand report
    bool schedules = false;  // the page of scheduled reports
    bool status = false;  // the row's status panel
    bool monitoring = false;  // Stop is offered, else Start
    bool canMonitor = false;
};

class ProfileListPage {
public:
    static constexpr size_t kPageRows = 300;

    explicit ProfileListPage(ProfileListCalls calls) : calls_(calls) {}

    // Reads the rows again; answers whether anything changed.
    bool Load();
    // Reads again only the rows of the profiles the cartridge reported as
    // changed (their handles, PROFILE.Handle), or every row when the list
    // was never read or Invalidate was called since. Handles of profiles
    // not listed are passed over.
    bool Refresh(const std::vector<void*>& changed);
    // The next Refresh reads the whole list (after a profile was added,
    // copied, edited or deleted).
    void Invalidate() { loaded_ = false; }
    // Sorts by a column from now on; the same column again turns the order
    // round. -1: the cartridge's own order. False for a column not shown.
    bool SortBy(int column);
    int sortColumn() const { return sortColumn_; }
    bool descending() const { return descending_; }

    size_t size() const { return rows_.size(); }
    size_t pages() const { return rows_.empty() ? 1 : (rows_.size() + kPageRows - 1) / kPageRows; }
    const std::vector<std::string>& header() const { return header_; }
    // The rows in the order shown: cells, display state, profile file.
    struct Row {
        PROFILE* record = nullptr;
        std::vector<std::string> cells;
        uint32_t state = 0;
        std::string file;
    };
    const Row& RowAt(size_t shownIndex);

    // The record of a profile file, or null.
    PROFILE* RecordOf(const std::string& file) const;
    // Drops a record whose profile is gone (before the cartridge frees it).
    void Forget(PROFILE* record);

    // The table of one page (1 and up, clamped) with its page links and the
    // rows' buttons, as a form posting to BASE/list.
    std::string Render(const WebRequest& request, size_t page, const ProfileListActions& actions);

private:
    void Sort();

    ProfileListCalls calls_;
    bool Reread(size_t index);
    // Row a before row b in the shown order (ties: the cartridge's order).
    bool Before(size_t a, size_t b) const;
    // Moves changed rows to their places in a valid order.
    void Replace(const std::vector<size_t>& rows);

    std::vector<PROFILE*> records_;  // reused, in the cartridge's order
    std::unordered_map<void*, size_t> byHandle_;  // a profile's row
    bool loaded_ = false;
    std::vector<Row> rows_;          // in the cartridge's order
    std::vector<size_t> order_;      // shown order: indexes into rows_
    bool orderValid_ = false;
    std::vector<std::string> header_;
    int sortColumn_ = -1;
    bool descending_ = false;
    std::vector<char> line_ = std::vector<char>(1024);
};

}  // namespace quorvane
