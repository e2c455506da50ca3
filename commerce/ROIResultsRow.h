// One row of the commerce results: per time slot, the visits credited to
// each product at each of its three levels (0, 1, 2) and the visits that
// qualified for nothing, and the figures derived from them and from the
// configured values (Finish).
//
// Counting (AddVisitor) touches only the product cells' level counters and
// NonQualified; everything else is derived by Finish, which can run any
// number of times: each run clears what it derives first. Category cells
// are built from the categories (BuildCategoryCells), each naming its member
// products by their position among the row's product cells.
//
// A row refers to the products and categories it was built with; they must
// outlive it (or be bound again with RemapProducts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "analysis/SlotCounter.h"
#include "commerce/AdCampaignProfile.h"
#include "commerce/Money.h"
#include "commerce/ProductProfile.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

inline constexpr int kROILevels = 3;

// The counters and figures a product cell and a category cell share.
class qvROICellBase {
public:
    qvROICellBase() = default;
    // A new cell's counters are empty bit masks, which take the other's
    // counters as they are (one word each while they are bit masks: a new
    // referrer row copies thirty cells this way).
    qvROICellBase(const qvROICellBase& other) : Visits(other.Visits), Value(other.Value) {
        for (int k = 0; k < kROILevels; ++k) Levels[k].CopyFrom(other.Levels[k]);
    }
    qvROICellBase& operator=(const qvROICellBase& other);
    qvROICellBase(qvROICellBase&&) = default;
    qvROICellBase& operator=(qvROICellBase&&) = default;

    // Counters reset, Visits and Value 0.
    void Clear();
    // Counters merged level by level, Visits and Value added.
    void AddFrom(const qvROICellBase& other);
    // The level counter's total; 0xFFFFFFFF for a level outside 0 to 2.
    uint32_t LevelVisits(int level) const;
    // The sum of the three level counters at slot; 0xFFFFFFFF for a slot of
    // 32 or more.
    uint32_t VisitsAt(uint32_t slot) const;

    SlotCounter Levels[kROILevels];
    int64_t Visits = 0;
    qvMoney Value;
};

class qvROIProductCell : public qvROICellBase {
public:
    // The level's configured value times its visits; 0 when the product has
    // no level of that rank (or no product is bound).
    qvMoney LevelValue(int level) const;
    // The configured values times the level counters at slot, over the
    // levels the product has; -1.0 for a slot of 32 or more.
    qvMoney ValueAt(uint32_t slot) const;
    // Visits and Value from the counters, over the levels the product has.
    void Finish();

    // Null in a row's AllProducts cell.
    const qvROIProductProfile* Product = nullptr;
};

// The memory of the commerce tables: their rows and the rows' product
// cells. A referrer table holds thousands of rows that the counting reads
// at random; from the general heap each row's cells lie on pages of their
// own, and nearly every counted visit waits for an address translation.
// Blocks up to 64 KiB (cells) come instead from slabs of 2 MiB (a slab
// pool, analysis/SlabPool.h), each holding blocks of one size (rounded up
// to 64 bytes, so a block starts a cache line), and every slab after the
// first of a size is offered to the system as one large page; blocks of
// 2 MiB or more (the row vectors of large tables) are mapped on their own,
// also as large pages; those between come from the heap. Any thread may
// allocate and free (one lock); a slab goes back to the system once all
// its blocks are freed, except the last one of its size, and that one too
// when the library is unloaded. Under the address sanitizer every block
// comes from the heap.
//
// ROITableMemory_Allocate throws std::bad_alloc when memory runs out, as
// operator new does.
void* ROITableMemory_Allocate(size_t bytes);
void ROITableMemory_Free(void* block, size_t bytes) noexcept;
// Slabs held, and blocks handed out since the start but for those of the
// heap (for the benchmarks).
size_t ROITableMemory_Slabs();
uint64_t ROITableMemory_Allocations();

template <class T>
class qvROITableAllocator {
public:
    using value_type = T;
    using is_always_equal = std::true_type;
    qvROITableAllocator() noexcept = default;
    template <class U>
    qvROITableAllocator(const qvROITableAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(ROITableMemory_Allocate(n * sizeof(T))); }
    void deallocate(T* block, size_t n) noexcept { ROITableMemory_Free(block, n * sizeof(T)); }
    template <class U>
    bool operator==(const qvROITableAllocator<U>&) const noexcept {
        return true;
    }
};

// A row's product cells, in the table memory above.
using qvROIProductCells = std::vector<qvROIProductCell, qvROITableAllocator<qvROIProductCell>>;

class qvROICategoryCell : public qvROICellBase {
public:
    // The sums over the member cells (positions among cells).
    qvMoney LevelValue(int level, const qvROIProductCells& cells) const;
    qvMoney ValueAt(uint32_t slot, const qvROIProductCells& cells) const;

    const qvROICategoryProfile* Category = nullptr;
    // Positions of the member products among the row's product cells, in
    // category order until sorted.
    std::vector<int> Members;
};

class qvROIResultsRow {
public:
    qvROIResultsRow() = default;

    // The non-qualified visitor value and one empty cell per product
    // (bound to it, in order); no category cells; every figure 0.
    void Init(const std::vector<qvROIProductProfile>& products, const qvMoney& nonQualifiedVisitorValue);
    // Every counter reset and every figure 0, NonQualifiedVisitorValue
    // included; the cells stay.
    void Clear();
    // One visit at slot: product -1 counts as non-qualified, a product
    // position below the cell count at level 0 to 2 in that cell. Answers
    // false, counting nothing, for any other product or level, or a slot of
    // 32 or more. This is the counting step of every closed visit: it
    // touches one counter and allocates nothing unless the counter widens.
    bool AddVisitor(uint32_t slot, int32_t product, int32_t level) {
        if (slot < SlotCounter::kSlots) {
            if (product == -1) {
                NonQualified.Increment(slot);
                return true;
            }
            if (static_cast<uint32_t>(product) < ProductCells.size() && static_cast<uint32_t>(level) < kROILevels) {
                ProductCells[static_cast<uint32_t>(product)].Levels[level].Increment(slot);
                return true;
            }
        }
        return RefuseVisitor(slot, product, level);
    }
    // The row's category cells become one per category in order, bound to
    // it, whose members are the positions of the product cells whose product
    // belongs to it (cells are replaced, never added to).
    void BuildCategoryCells(const std::vector<qvROICategoryProfile>& categories);
    // The same, taking the members from model's category cells when model
    // was built from these categories over the same products in the same
    // order (every row of a table is), which spares the member look-ups;
    // otherwise as BuildCategoryCells. Model may be null.
    void BuildCategoryCellsLike(const std::vector<qvROICategoryProfile>& categories, const qvROIResultsRow* model);
    // Derives every figure from the counters and configured values; running
    // it again gives the same figures.
    void Finish();
    // Cells added pairwise (as far as both have them), AllProducts,
    // NonQualified and every figure added; NonQualifiedVisitorValue taken
    // from other.
    void AddFrom(const qvROIResultsRow& other);
    // Adds the counters of other's slots firstSlot to slotCount - 1 into
    // the slots slotMap gives them: other's cell i into this row's cell
    // cellMap[i] (-1: dropped), and NonQualified. Slots the map sends to 32
    // or beyond are dropped. Figures are left to Finish.
    void MergeFrom(const qvROIResultsRow& other, const std::vector<int>& cellMap, const std::vector<int>& slotMap,
                   uint32_t slotCount, uint32_t firstSlot);
    // Visits and value of one slot over every cell and NonQualified.
    uint32_t VisitsAt(uint32_t slot) const;
    qvMoney ValueAt(uint32_t slot) const;
    // When the cell count equals remap's length: each cell whose entry is -1
    // is removed, every other is bound to products[entry] (an entry outside
    // products removes the cell too). Otherwise nothing.
    void RemapProducts(const std::vector<qvROIProductProfile>& products, const std::vector<int>& remap);

    uint32_t NonQualifiedVisits() const { return NonQualified.Total(); }
    int64_t QualifiedVisits() const { return AllProducts.Visits; }
    qvMoney QualifiedValue() const { return AllProducts.Value; }

    // The key: the campaign of a campaign row (null for the total, the
    // no-campaign and the template row), the referrer index of a referrer
    // row (-1 allowed).
    const qvROIAdCampaignProfile* Campaign = nullptr;
    int32_t Referrer = -1;

    qvROIProductCells ProductCells;
    std::vector<qvROICategoryCell> CategoryCells;
    qvROIProductCell AllProducts;
    SlotCounter NonQualified;
    int64_t Visits = 0;
    int64_t LevelVisits[kROILevels] = {};
    qvMoney NonQualifiedVisitorValue;
    qvMoney NonQualifiedValue;
    qvMoney Value;
    qvMoney LevelValue[kROILevels];

    qvROIResultsRow(const qvROIResultsRow& other);
    qvROIResultsRow& operator=(const qvROIResultsRow& other);
    qvROIResultsRow(qvROIResultsRow&&) = default;
    qvROIResultsRow& operator=(qvROIResultsRow&&) = default;

private:
    // The visit AddVisitor cannot count: traced (unless the slot is out of
    // range), and false.
    bool RefuseVisitor(uint32_t slot, int32_t product, int32_t level) const;
};

// A table's rows, in the table memory.
using qvROIResultsRows = std::vector<qvROIResultsRow, qvROITableAllocator<qvROIResultsRow>>;

// The display order of the product and category cells of the rows of one
// report: product position i of a row is the cell ProductOrder[i], category
// position i the cell CategoryOrder[i]. Whenever either length differs from
// the asking row's cell counts, both start again as identities. A sort made
// in one row applies to the rows asked after it in the same report; a new
// report starts with a new order.
class qvROIDisplayOrder {
public:
    // The product cell / category cell at position i of the row; -1 when i
    // is beyond its cells.
    int ProductAt(const qvROIResultsRow& row, size_t i);
    int CategoryAt(const qvROIResultsRow& row, size_t i);
    // Sorts the positions by the row's cells' Value (byValue) or Visits,
    // descending.
    void SortProducts(const qvROIResultsRow& row, bool byValue);
    void SortCategories(const qvROIResultsRow& row, bool byValue);
    // Sorts a category cell's members by their product cells' Value or
    // Visits, descending.
    static void SortMembers(qvROICategoryCell* cell, const qvROIProductCells& cells, bool byValue);
    void Reset();

    std::vector<int> ProductOrder;
    std::vector<int> CategoryOrder;

private:
    void Fit(const qvROIResultsRow& row);
};

ZAN_NAMESPACE_END
