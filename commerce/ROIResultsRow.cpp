/*
 * Counts visits per slot for the products of one results row and turns the counts into visit
 * totals and money. Init binds a row to its products and BuildCategoryCells to its categories;
 * once the counters hold their visits, Finish derives the totals, product cells first, then the
 * row, then the categories. Cells refer to profiles by address and categories refer to product
 * cells by position, so neither may move while a row is in use. The display order sorts lists of
 * positions and leaves product and category cells in place. The allocation functions at the top
 * draw on one slab pool for the process.
 */
#include "commerce/ROIResultsRow.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <numeric>

#include "analysis/SlabPool.h"
#include "foundation/FirstMade.h"
#include "platform/trace/Trace.h"

#if defined(__SANITIZE_ADDRESS__)
// Under a sanitizer each block is a heap allocation of its own, so the tool can see overruns and
// uses after free that blocks sharing a slab would hide.
#define QV_CELLS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define QV_CELLS_FROM_HEAP 1
#endif
#endif

ZAN_NAMESPACE_BEGIN

// --- Cell memory ---------------------------------------------------------------

#ifndef QV_CELLS_FROM_HEAP
namespace {

// 2 MiB. It has to stay a power of two, as WholeSlabs rounds with a mask; it is also the size from
// which a block is mapped on its own.
constexpr size_t kSlabBytes = size_t{2} << 20;

// Blocks of 64 bytes to 64 KiB in steps of 64.
SlabPool::Shape CellShape() {
    return SlabPool::Shape{.slabBytes = kSlabBytes,
                           .alignment = 64,
                           .smallestBlock = 64,
                           .sizeCount = 1024,
                           .largePagesAfterFirst = true};
}

// The cells' memory, one object for the process: the slabs (made at the
// first cell, never destroyed: rows of static tables may free their cells
// at exit) and the count of the blocks mapped on their own. When the
// library is unloaded (or the program ends) the empty slabs go back; blocks
// still held stay valid.
struct CellMemory {
    std::atomic<SlabPool*> slabs{nullptr};
    std::atomic<uint64_t> largeAllocations{0};

    ~CellMemory() {
        if (SlabPool* made = slabs.load()) made->ReleaseEmpty();
    }
};
// Initialized at compile time, so a static row in another source file can take cells before this
// file's dynamic initialization would have run.
constinit CellMemory gCellMemory;

// The first cell's call: makes the slabs, unless another thread's first
// cell made them at the same time.
[[gnu::noinline]] SlabPool& MakeCellSlabs() {
    return KeepFirstMade(gCellMemory.slabs, new SlabPool(CellShape()));
}

inline SlabPool& CellSlabs() {
    // Acquire, because the pool is read through this pointer at once and may have been built by
    // another thread.
    if (SlabPool* slabs = gCellMemory.slabs.load(std::memory_order_acquire)) [[likely]]
        return *slabs;
    return MakeCellSlabs();
}

// Rounds up to a multiple of the slab size: 3 MiB becomes 4 MiB, while exactly 2 MiB stays 2 MiB.
size_t WholeSlabs(size_t bytes) { return (bytes + kSlabBytes - 1) & ~(kSlabBytes - 1); }

// Blocks beyond the slabs' largest: those of a slab or more (a table's row
// vector) are mapped on their own, as large pages; those between are the
// heap's.
void* AllocateLarge(size_t bytes) {
    if (bytes < kSlabBytes) return ::operator new(bytes);
    void* block = SlabPool::MapAligned(WholeSlabs(bytes), kSlabBytes);
    if (!block) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only advice: its result is ignored, since the mapping serves just as well with ordinary
    // pages.
    madvise(block, WholeSlabs(bytes), MADV_HUGEPAGE);
#endif
    // Counts mapped blocks only, not the heap's, and is never lowered by a free. Relaxed is enough
    // for a number that orders no other memory.
    gCellMemory.largeAllocations.fetch_add(1, std::memory_order_relaxed);
    return block;
}

// Repeats AllocateLarge's choice from the size alone, so bytes must be the size asked for then;
// the rounding gives munmap the full mapped length.
void FreeLarge(void* block, size_t bytes) {
    if (bytes < kSlabBytes) return ::operator delete(block);
    munmap(block, WholeSlabs(bytes));
}

}  // namespace
#endif

#ifdef QV_CELLS_FROM_HEAP
void* ROITableMemory_Allocate(size_t bytes) { return ::operator new(bytes); }
void ROITableMemory_Free(void* block, size_t) noexcept { ::operator delete(block); }
size_t ROITableMemory_Slabs() { return 0; }
uint64_t ROITableMemory_Allocations() { return 0; }
#else
// Three sources by size: up to 64 KiB the slabs, then the heap below 2 MiB, then a mapping. So 100
// KiB comes from the heap and 3 MiB is mapped as 4 MiB. Each path throws std::bad_alloc when
// memory runs out, so the result is never null.
void* ROITableMemory_Allocate(size_t bytes) {
    SlabPool& slabs = CellSlabs();
    if (bytes > slabs.LargestBlock()) return AllocateLarge(bytes);
    void* block = slabs.Allocate(bytes);
    if (!block) throw std::bad_alloc();
    return block;
}

// The block carries no mark of its source: bytes must equal the size given to
// ROITableMemory_Allocate, or the block goes back to the wrong place. A null block returns before
// the pool is touched.
void ROITableMemory_Free(void* block, size_t bytes) noexcept {
    if (!block) return;
    SlabPool& slabs = CellSlabs();
    if (bytes > slabs.LargestBlock()) return FreeLarge(block, bytes);
    slabs.Free(block);
}

size_t ROITableMemory_Slabs() { return CellSlabs().Slabs(); }
// The pool's own count plus the mapped blocks; blocks of the sizes in between, which the heap
// serves, are not in it. Asking makes the pool if no cell has done so yet.
uint64_t ROITableMemory_Allocations() {
    return CellSlabs().Allocations() + gCellMemory.largeAllocations.load(std::memory_order_relaxed);
}
#endif

namespace {

// to := from, at least as wide as to was. Two bit masks (a new row's
// counters and the template row's) copy one word.
void CopyCounter(SlotCounter& to, const SlotCounter& from) {
    if (to.MaxValue() == 1 && from.MaxValue() == 1) return to.CopyFrom(from);
    to.Reset();
    // An empty bit mask has nothing to copy, so the counter stays as Reset left it. Total is asked
    // only of a one-bit source.
    if (from.MaxValue() == 1 && from.Total() == 0) return;
    to.CopyFrom(from);
}

}  // namespace

// --- Cells -------------------------------------------------------------------

qvROICellBase& qvROICellBase::operator=(const qvROICellBase& other) {
    if (this == &other) return *this;
    for (int k = 0; k < kROILevels; ++k) CopyCounter(Levels[k], other.Levels[k]);
    Visits = other.Visits;
    Value = other.Value;
    return *this;
}

void qvROICellBase::Clear() {
    for (SlotCounter& counter : Levels) counter.Reset();
    Visits = 0;
    Value = qvMoney();
}

// Adds the stored totals as well as the counters, without deriving them again, so other's Visits
// and Value must be up to date before the call.
void qvROICellBase::AddFrom(const qvROICellBase& other) {
    for (int k = 0; k < kROILevels; ++k) SlotCounter_Merge(&Levels[k], &other.Levels[k]);
    Visits += other.Visits;
    Value += other.Value;
}

// All bits set marks a level out of range, which tells it from a level without visits.
uint32_t qvROICellBase::LevelVisits(int level) const {
    return level >= 0 && level < kROILevels ? Levels[level].Total() : 0xFFFFFFFFu;
}

uint32_t qvROICellBase::VisitsAt(uint32_t slot) const {
    if (slot >= SlotCounter::kSlots) return 0xFFFFFFFFu;
    return Levels[0].Get(slot) + Levels[1].Get(slot) + Levels[2].Get(slot);
}

qvMoney qvROIProductCell::LevelValue(int level) const {
    // The range is checked here first, so LevelVisits' out-of-range mark is never multiplied into
    // a value. No product or an unconfigured level gives the empty amount.
    const qvROILevel* configured = Product && level >= 0 && level < kROILevels ? Product->FindLevel(level) : nullptr;
    return configured ? qvMoney(configured->Value.Amount() * LevelVisits(level)) : qvMoney();
}

// Prices the slot's counts level by level: levels worth 10 and 25 with 3 and 1 visits give 10 * 3
// + 25 * 1 = 55. A slot out of range answers -1, which differs from a slot worth nothing.
qvMoney qvROIProductCell::ValueAt(uint32_t slot) const {
    if (slot >= SlotCounter::kSlots) return qvMoney(-1.0);
    double value = 0;
    for (int k = 0; k < kROILevels; ++k)
        if (const qvROILevel* configured = Product ? Product->FindLevel(k) : nullptr)
            value += configured->Value.Amount() * Levels[k].Get(slot);
    return qvMoney(value);
}

// Starts from zero, so it can run again after more visits. Levels the product does not configure
// add neither visits nor value.
void qvROIProductCell::Finish() {
    Visits = 0;
    Value = qvMoney();
    for (int k = 0; k < kROILevels; ++k) {
        if (!Product || !Product->HasLevel(k)) continue;
        Visits += LevelVisits(k);
        Value += LevelValue(k);
    }
}

// Sums the members' own values, because each product prices its levels itself and the category's
// merged counters no longer tell the products apart. Members at 5 and 20 with 2 visits each give
// 10 + 40 = 50. Positions outside cells are skipped.
qvMoney qvROICategoryCell::LevelValue(int level, const qvROIProductCells& cells) const {
    qvMoney sum;
    for (int member : Members)
        if (member >= 0 && static_cast<size_t>(member) < cells.size()) sum += cells[member].LevelValue(level);
    return sum;
}

qvMoney qvROICategoryCell::ValueAt(uint32_t slot, const qvROIProductCells& cells) const {
    if (slot >= SlotCounter::kSlots) return qvMoney(-1.0);
    qvMoney sum;
    for (int member : Members)
        if (member >= 0 && static_cast<size_t>(member) < cells.size()) sum += cells[member].ValueAt(slot);
    return sum;
}

// --- Rows --------------------------------------------------------------------

qvROIResultsRow::qvROIResultsRow(const qvROIResultsRow& other) { *this = other; }

qvROIResultsRow& qvROIResultsRow::operator=(const qvROIResultsRow& other) {
    if (this == &other) return *this;
    Campaign = other.Campaign;
    Referrer = other.Referrer;
    ProductCells = other.ProductCells;
    CategoryCells = other.CategoryCells;
    AllProducts = other.AllProducts;
    CopyCounter(NonQualified, other.NonQualified);
    Visits = other.Visits;
    std::copy(std::begin(other.LevelVisits), std::end(other.LevelVisits), LevelVisits);
    NonQualifiedVisitorValue = other.NonQualifiedVisitorValue;
    NonQualifiedValue = other.NonQualifiedValue;
    Value = other.Value;
    std::copy(std::begin(other.LevelValue), std::end(other.LevelValue), LevelValue);
    return *this;
}

// Leaves the row without category cells, so BuildCategoryCells has to come after it.
void qvROIResultsRow::Init(const std::vector<qvROIProductProfile>& products, const qvMoney& nonQualifiedVisitorValue) {
    NonQualifiedVisitorValue = nonQualifiedVisitorValue;
    ProductCells.clear();
    ProductCells.resize(products.size());
    // Keeps the address of the vector's element: products must outlive the row and must not
    // reallocate meanwhile.
    for (size_t i = 0; i < products.size(); ++i) ProductCells[i].Product = &products[i];
    CategoryCells.clear();
    AllProducts = qvROIProductCell();
    NonQualified.Reset();
    Visits = 0;
    std::fill(std::begin(LevelVisits), std::end(LevelVisits), 0);
    std::fill(std::begin(LevelValue), std::end(LevelValue), qvMoney());
    NonQualifiedValue = Value = qvMoney();
}

// Unlike Init, keeps the cells in place. The price of a non-qualified visitor is reset too, so it
// must be set again before Finish can value those visits.
void qvROIResultsRow::Clear() {
    for (qvROIProductCell& cell : ProductCells) cell.Clear();
    for (qvROICategoryCell& cell : CategoryCells) cell.Clear();
    AllProducts.Clear();
    NonQualified.Reset();
    Visits = 0;
    std::fill(std::begin(LevelVisits), std::end(LevelVisits), 0);
    std::fill(std::begin(LevelValue), std::end(LevelValue), qvMoney());
    NonQualifiedVisitorValue = NonQualifiedValue = Value = qvMoney();
}

// The answer is false in either case; a slot out of range is refused without a trace line.
bool qvROIResultsRow::RefuseVisitor(uint32_t slot, int32_t product, int32_t level) const {
    if (slot < SlotCounter::kSlots)
        qvTrace("Commerce results: a visit of product %d, level %d is not counted: the row has %zu products", product,
                level, ProductCells.size());
    return false;
}

void qvROIResultsRow::BuildCategoryCells(const std::vector<qvROICategoryProfile>& categories) {
    BuildCategoryCellsLike(categories, nullptr);
}

// Copying a matching model's member lists saves asking every category about every product. With no
// model, or one that does not match, the lists are built from the product IDs.
void qvROIResultsRow::BuildCategoryCellsLike(const std::vector<qvROICategoryProfile>& categories,
                                             const qvROIResultsRow* model) {
    // The model's members hold when it was built from the same categories
    // and its cells are bound to the same products in the same order.
    bool same = model && model != this && model->CategoryCells.size() == categories.size() &&
                model->ProductCells.size() == ProductCells.size();
    // Compares addresses, not contents: an equal copy of the categories does not count as the
    // same.
    for (size_t c = 0; same && c < categories.size(); ++c) same = model->CategoryCells[c].Category == &categories[c];
    for (size_t i = 0; same && i < ProductCells.size(); ++i)
        same = ProductCells[i].Product == model->ProductCells[i].Product;
    // The model's lists are read after this, which is why the row itself was ruled out as its own
    // model above.
    CategoryCells.clear();
    CategoryCells.resize(categories.size());
    for (size_t c = 0; c < categories.size(); ++c) {
        qvROICategoryCell& cell = CategoryCells[c];
        cell.Category = &categories[c];
        if (same) {
            cell.Members = model->CategoryCells[c].Members;
            continue;
        }
        for (size_t i = 0; i < ProductCells.size(); ++i) {
            const qvROIProductProfile* product = ProductCells[i].Product;
            // Stores the cell's position, not the product's ID: with products 7, 9 and 12 and a
            // category holding 9 and 12, Members becomes 1, 2.
            if (product && categories[c].HasMember(product->Header().GetID())) cell.Members.push_back(static_cast<int>(i));
        }
    }
}

// Derives everything but the counters afresh, so it may be called again after the counters change.
void qvROIResultsRow::Finish() {
    AllProducts.Clear();
    std::fill(std::begin(LevelVisits), std::end(LevelVisits), 0);
    std::fill(std::begin(LevelValue), std::end(LevelValue), qvMoney());
    for (qvROIProductCell& cell : ProductCells) {
        // The cell's Finish, with each level's total and value found once
        // for the cell, the row's level sums and AllProducts.
        uint32_t visits[kROILevels];
        qvMoney values[kROILevels];
        cell.Visits = 0;
        cell.Value = qvMoney();
        for (int k = 0; k < kROILevels; ++k) {
            // Taken before the check for a configured level, so the row's LevelVisits include
            // these visits although the cell's Visits do not.
            visits[k] = cell.Levels[k].Total();
            const qvROILevel* configured = cell.Product ? cell.Product->FindLevel(k) : nullptr;
            if (!configured) continue;
            values[k] = qvMoney(configured->Value.Amount() * visits[k]);
            cell.Visits += visits[k];
            cell.Value += values[k];
        }
        // Must follow the loop above, since AddFrom takes over the cell's Visits and Value.
        AllProducts.AddFrom(cell);
        for (int k = 0; k < kROILevels; ++k) {
            LevelVisits[k] += visits[k];
            LevelValue[k] += values[k];
        }
    }
    // With 8 non-qualified visits at 0.5 each and products totalling 3 visits worth 30, the row
    // ends with 11 visits and a value of 34.
    NonQualifiedValue = qvMoney(NonQualifiedVisitorValue.Amount() * NonQualifiedVisits());
    Visits = NonQualifiedVisits() + AllProducts.Visits;
    Value = AllProducts.Value;
    Value += NonQualifiedValue;
    // Comes last because it adds up finished product cells. A product may belong to several
    // categories and counts in each, so the row's totals are taken from AllProducts instead.
    for (qvROICategoryCell& category : CategoryCells) {
        category.Clear();
        for (int member : category.Members)
            if (member >= 0 && static_cast<size_t>(member) < ProductCells.size())
                category.AddFrom(ProductCells[member]);
    }
}

// Pairs cells by position, so both rows need the same products and categories in the same order;
// cells beyond the shorter list are ignored. Totals are added as they stand, so finish both rows
// first.
void qvROIResultsRow::AddFrom(const qvROIResultsRow& other) {
    for (size_t i = 0; i < std::min(ProductCells.size(), other.ProductCells.size()); ++i)
        ProductCells[i].AddFrom(other.ProductCells[i]);
    for (size_t i = 0; i < std::min(CategoryCells.size(), other.CategoryCells.size()); ++i)
        CategoryCells[i].AddFrom(other.CategoryCells[i]);
    AllProducts.AddFrom(other.AllProducts);
    SlotCounter_Merge(&NonQualified, &other.NonQualified);
    Visits += other.Visits;
    for (int k = 0; k < kROILevels; ++k) {
        LevelVisits[k] += other.LevelVisits[k];
        LevelValue[k] += other.LevelValue[k];
    }
    NonQualifiedValue += other.NonQualifiedValue;
    Value += other.Value;
    // Taken over rather than added, being a price per visit.
    NonQualifiedVisitorValue = other.NonQualifiedVisitorValue;
}

// Adds other's counters, moving cells by cellMap and slots by slotMap; a negative or too large
// target drops the entry. Sources may share a target: counts 2, 3, 4 with slotMap 0, 0, 1 add 5 to
// slot 0 and 4 to slot 1. Totals and category cells are untouched until Finish runs.
void qvROIResultsRow::MergeFrom(const qvROIResultsRow& other, const std::vector<int>& cellMap,
                                const std::vector<int>& slotMap, uint32_t slotCount, uint32_t firstSlot) {
    // Keeps every slot read below within both the counters and slotMap; a firstSlot at or past
    // this limit merges nothing.
    slotCount = std::min<uint32_t>({slotCount, SlotCounter::kSlots, static_cast<uint32_t>(slotMap.size())});
    auto target = [&](uint32_t s) -> int {
        const int to = slotMap[s];
        return to >= 0 && static_cast<uint32_t>(to) < SlotCounter::kSlots ? to : -1;
    };
    for (size_t i = 0; i < other.ProductCells.size() && i < cellMap.size(); ++i) {
        const int to = cellMap[i];
        if (to < 0 || static_cast<size_t>(to) >= ProductCells.size()) continue;
        for (int k = 0; k < kROILevels; ++k)
            for (uint32_t s = firstSlot; s < slotCount; ++s)
                if (target(s) >= 0)
                    SlotCounter_Add(&ProductCells[to].Levels[k], static_cast<uint32_t>(target(s)),
                                    other.ProductCells[i].Levels[k].Get(s));
    }
    for (uint32_t s = firstSlot; s < slotCount; ++s)
        if (target(s) >= 0) SlotCounter_Add(&NonQualified, static_cast<uint32_t>(target(s)), other.NonQualified.Get(s));
}

uint32_t qvROIResultsRow::VisitsAt(uint32_t slot) const {
    // Checked before the sum, so no cell's out-of-range mark can be added in.
    if (slot >= SlotCounter::kSlots) return 0xFFFFFFFFu;
    uint32_t visits = NonQualified.Get(slot);
    for (const qvROIProductCell& cell : ProductCells) visits += cell.VisitsAt(slot);
    return visits;
}

qvMoney qvROIResultsRow::ValueAt(uint32_t slot) const {
    if (slot >= SlotCounter::kSlots) return qvMoney(-1.0);
    qvMoney value(NonQualifiedVisitorValue.Amount() * NonQualified.Get(slot));
    for (const qvROIProductCell& cell : ProductCells) value += cell.ValueAt(slot);
    return value;
}

// Drops cells whose entry is no position in products and binds the rest to their new profiles, in
// their old relative order: remap 0, -1, 1 keeps the first and third cells. A remap of another
// length changes nothing. Positions shift, so category cells must be built again afterwards.
void qvROIResultsRow::RemapProducts(const std::vector<qvROIProductProfile>& products, const std::vector<int>& remap) {
    if (ProductCells.size() != remap.size()) return;
    qvROIProductCells kept;
    kept.reserve(ProductCells.size());
    for (size_t i = 0; i < ProductCells.size(); ++i) {
        const int entry = remap[i];
        if (entry < 0 || static_cast<size_t>(entry) >= products.size()) continue;
        ProductCells[i].Product = &products[entry];
        kept.push_back(std::move(ProductCells[i]));
    }
    ProductCells = std::move(kept);
}

// --- Display order -----------------------------------------------------------

void qvROIDisplayOrder::Fit(const qvROIResultsRow& row) {
    // Only the sizes are compared, so a sorted order carries over to another row of the same
    // shape. If either size differs, both lists return to the cells' own order.
    if (ProductOrder.size() == row.ProductCells.size() && CategoryOrder.size() == row.CategoryCells.size()) return;
    ProductOrder.resize(row.ProductCells.size());
    std::iota(ProductOrder.begin(), ProductOrder.end(), 0);
    CategoryOrder.resize(row.CategoryCells.size());
    std::iota(CategoryOrder.begin(), CategoryOrder.end(), 0);
}

int qvROIDisplayOrder::ProductAt(const qvROIResultsRow& row, size_t i) {
    Fit(row);
    // Turns a place on display into a cell position, with -1 past the end.
    return i < ProductOrder.size() ? ProductOrder[i] : -1;
}

int qvROIDisplayOrder::CategoryAt(const qvROIResultsRow& row, size_t i) {
    Fit(row);
    return i < CategoryOrder.size() ? CategoryOrder[i] : -1;
}

namespace {

template <class Cells>
void SortDescending(std::vector<int>* order, const Cells& cells, bool byValue) {
    // Sorts positions, not cells: Visits of 4, 9 and 6 give the order 1, 2, 0. The comparison must
    // stay strict, as std::sort requires; ties come out in no fixed order.
    std::sort(order->begin(), order->end(), [&](int a, int b) {
        return byValue ? cells[a].Value.Amount() > cells[b].Value.Amount() : cells[a].Visits > cells[b].Visits;
    });
}

}  // namespace

// Reads the cells' stored Visits or Value, so the row must be finished first.
void qvROIDisplayOrder::SortProducts(const qvROIResultsRow& row, bool byValue) {
    Fit(row);
    SortDescending(&ProductOrder, row.ProductCells, byValue);
}

void qvROIDisplayOrder::SortCategories(const qvROIResultsRow& row, bool byValue) {
    Fit(row);
    SortDescending(&CategoryOrder, row.CategoryCells, byValue);
}

void qvROIDisplayOrder::SortMembers(qvROICategoryCell* cell, const qvROIProductCells& cells, bool byValue) {
    if (!cell) return;
    // The comparison indexes cells unchecked, so positions outside them have to go first; they are
    // removed from the category for good.
    std::erase_if(cell->Members, [&](int m) { return m < 0 || static_cast<size_t>(m) >= cells.size(); });
    SortDescending(&cell->Members, cells, byValue);
}

// Needed to drop a sort when the next row has the same sizes; the next Fit then starts from the
// cells' own order.
void qvROIDisplayOrder::Reset() {
    ProductOrder.clear();
    CategoryOrder.clear();
}

ZAN_NAMESPACE_END
