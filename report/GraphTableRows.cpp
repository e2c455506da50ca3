// The rows of a report table as a graph reads them.
#include <algorithm>

#include "analysis/NameTableItem.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "report/GraphDrawing.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Does not own the table, which must outlive the object. A null table counts as one without rows,
// and a row past the end gives 0 or an empty name.
class TableRows final : public GraphRows {
public:
    TableRows(const SummaryTable* table, uint32_t tableNumber, bool reversed)
        : table_(table), bandwidth_(tableNumber == TopBandwidth), reversed_(reversed) {}

    uint32_t Count() const override {
        // Takes the smaller of the stated count and the items present, so a larger count does not
        // lead past the end of the vector.
        return table_ ? static_cast<uint32_t>(std::min<size_t>(table_->count, table_->items.size())) : 0;
    }
    double Hits(uint32_t row) const override {
        const NameTableItem* item = Row(row);
        return item ? item->hits : 0;
    }
    double Users(uint32_t row) const override {
        const NameTableItem* item = Row(row);
        return item ? item->visits : 0;
    }
    double Bytes(uint32_t row) const override {
        const NameTableItem* item = Row(row);
        if (!item) return 0;
        if (!bandwidth_) return item->bytes;
        // The bandwidth table's total is added up from its time slots, so it agrees with what
        // SlotBytes gives.
        double sum = 0;
        for (uint32_t slot = 0; slot < SlotCounter::kSlots; ++slot) sum += SlotBytes(row, slot);
        return sum;
    }
    double SlotHits(uint32_t row, uint32_t slot) const override {
        const NameTableItem* item = Row(row);
        return item ? item->hitSlots.Get(slot) : 0;
    }
    double SlotUsers(uint32_t row, uint32_t slot) const override {
        const NameTableItem* item = Row(row);
        return item ? item->visitSlots.Get(slot) : 0;
    }
    bool HasSlotBytes() const override { return bandwidth_; }
    double SlotBytes(uint32_t row, uint32_t slot) const override {
        const NameTableItem* item = Row(row);
        // subEntries is untyped: only the SlotBytes kind allows the cast to double below.
        if (!item || item->subKind != SubEntryKind::SlotBytes || !item->subEntries) return 0;
        if (slot >= SlotCounter::kSlots || slot >= item->subCount) return 0;
        return static_cast<const double*>(item->subEntries)[slot];
    }
    std::string Name(uint32_t row) const override {
        const NameTableItem* item = Row(row);
        return item && item->name ? item->name : "";
    }

private:
    // Null for a row past the end or an empty place in the table; the callers treat both alike.
    const NameTableItem* Row(uint32_t row) const {
        uint32_t count = Count();
        if (row >= count) return nullptr;
        // With 5 rows reversed, row 0 reads item 4 and row 4 reads item 0.
        return table_->items[reversed_ ? count - 1 - row : row];
    }

    const SummaryTable* table_;
    bool bandwidth_;
    bool reversed_;
};

}  // namespace

std::unique_ptr<GraphRows> TableGraphRows(const SummaryTable* table, uint32_t tableNumber, bool reversed) {
    return std::make_unique<TableRows>(table, tableNumber, reversed);
}

ZAN_NAMESPACE_END
