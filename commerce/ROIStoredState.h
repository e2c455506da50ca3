// The stored forms of the commerce analysis: the "ROIv" block a period file
// keeps of a qvROIAnalysisSet (layout in docs/stored-files.md), the file
// form of one open visitor's state, and how both are fitted to the current
// settings when a period is read back.
//
// Reading is done in two steps, so that a period that turns out bad halfway
// leaves the analysis as it was: ROIStoredState_Read takes the block apart
// into a qvROIStoredState (nothing of the set changes), and
// ROIStoredState_Apply puts it into the set's tables. The ODBC reader of
// the results database fills the same qvROIStoredState from its rows.
//
// Fitting to the current settings: every stored product cell goes to the
// cell of the current product with the same ProfileID (a product missing
// from the stored period keeps an empty cell, one no longer configured is
// dropped), so every row has one cell per current product in product
// order; each stored campaign row goes to the row of the current campaign
// with the same ProfileID, or into the no-campaign row when that campaign
// is gone; referrer rows keep their keys (a key of -1 is dropped). The
// maps made on the way (ProductRemap, CampaignRemap) fit the stored
// visitors' states (ROIVisitor_Adopt).
//
// Readers look only at the block they are given: a count, a counter or a
// row that does not fit answers "bad" and never reads past the block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/SlotCounter.h"
#include "commerce/ROIAnalysis.h"
#include "foundation/ByteCoding.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

inline constexpr char kROIStateMagic[4] = {'R', 'O', 'I', 'v'};
inline constexpr uint32_t kROIStateVersion = 2;
// The file form of a visitor state: 16 + 12 n bytes.
inline constexpr size_t kROIVisitorFixedBytes = 16;
inline constexpr size_t kROIVisitorProductBytes = 12;

// The counters of one stored row: three level counters per product cell (in
// the stored product order) and the non-qualified counter.
struct qvROIStoredRow {
    std::vector<std::array<SlotCounter, kROILevels>> Cells;
    SlotCounter NonQualified;
};

struct qvROIStoredState {
    uint32_t Version = kROIStateVersion;
    std::vector<uint64_t> ProductIDs;
    // Campaign rows with the ProfileID of each row's campaign, and the
    // no-campaign row.
    std::vector<qvROIStoredRow> CampaignRows;
    std::vector<uint64_t> CampaignIDs;
    qvROIStoredRow NoCampaignRow;
    // Referrer rows with their keys.
    std::vector<qvROIStoredRow> ReferrerRows;
    std::vector<int32_t> ReferrerKeys;
};

// Appends the "ROIv" block of the set (version 2), building its tables
// first when they are not; the bytes written (0 for no set or short
// memory).
size_t ROIAnalysis_SaveState(qvROIAnalysisSet* set, ByteWriter& out);

// Takes the block at the reader's position apart: true with *stored
// filled. A block that does not begin with "ROIv" is read as version 1
// (no magic, no version word). False, the reader marked failed, for a
// version above 2, a block that does not fit, a row whose cell count is
// not the product count, or short memory.
bool ROIStoredState_Read(ByteReader& in, qvROIStoredState* stored);

// The stored state as text, for the host's dump of a period file: the
// version, the product ids, each campaign and referrer row with the totals
// of its level counters per product and its non-qualified visits.
std::string ROIStoredState_Describe(const qvROIStoredState& stored);

// The product and campaign maps of a stored state against the set's
// current settings: for each stored product (campaign row) the position of
// the current one of the same ProfileID, or -1.
std::vector<int> ROIStoredState_ProductRemap(const qvROIAnalysisSet& set, const qvROIStoredState& stored);
std::vector<int> ROIStoredState_CampaignRemap(const qvROIAnalysisSet& set, const qvROIStoredState& stored);

// The set's tables built again from the current settings and filled with
// the stored counters as described above; ProductRemap and CampaignRemap
// set. The tables count as built, not completed. False when memory ran out
// (the tables are then left built and empty).
bool ROIStoredState_Apply(qvROIAnalysisSet* set, const qvROIStoredState& stored);

// ROIStoredState_Read and _Apply: the bytes consumed, or 0 when the block
// is refused (the set unchanged) or memory ran out (the set's tables empty
// and built).
size_t ROIAnalysis_LoadState(qvROIAnalysisSet* set, ByteReader& in);

// Fits a state of a stored period to the current products and campaigns
// through the maps: the state gets productCount entries, stored entry i
// going to productRemap[i] (dropped for -1); a campaign index of 0 or more
// within campaignRemap becomes its entry (-1 when gone), -1 and -2 stay.
// False, the state unchanged, when its product count is not the map's.
bool ROIVisitor_Adopt(qvROIVisitorState* state, const std::vector<int>& productRemap,
                      const std::vector<int>& campaignRemap, size_t productCount);

// Appends the state's file form and answers its size (16 + 12 n); 0 for no
// state.
size_t ROIVisitor_Save(ByteWriter& out, const qvROIVisitorState* state);
// A new state read from the file form at the reader's position; null (the
// reader marked failed) when it does not fit the block, or for short memory.
qvROIVisitorState* ROIVisitor_Load(ByteReader& in);

ZAN_NAMESPACE_END
