// The rows of a report table as a graph reads them, through the table-row
// accessors of the report values.
#include "webreport/GraphDrawing.h"

#include "analysis/ReportTableDescriptors.h"
#include "analysis/SlotCounter.h"
#include "webanalysis/SummaryTableValues.h"
ZAN_NAMESPACE_BEGIN

namespace {

// Every call goes through the table pointer, which is kept but not owned, so the table must
// outlive this object. Row numbers are passed on as given, without a range check here.
class TableRows final : public GraphRows {
public:
    // The table number is needed only to recognise the bandwidth table; it is not stored, just the
    // outcome of the comparison.
    TableRows(const SummaryTable* table, uint32_t tableNumber, bool reversed)
        : table_(table), bandwidth_(tableNumber == TopBandwidth), reversed_(reversed) {}

    uint32_t Count() const override { return SummaryTable_RowCount(table_); }
    double Hits(uint32_t row) const override { return SummaryTable_Hits(table_, reversed_, row); }
    double Users(uint32_t row) const override { return SummaryTable_Users(table_, reversed_, row); }
    // The bandwidth table gets its row bytes from the slot total, the other tables from the row's
    // own byte value. HasSlotBytes follows the same flag.
    double Bytes(uint32_t row) const override {
        return bandwidth_ ? SummaryTable_SlotBytesTotal(table_, reversed_, row)
                          : SummaryTable_Bytes(table_, reversed_, row);
    }
    double SlotHits(uint32_t row, uint32_t slot) const override {
        return SummaryTable_SlotHits(table_, reversed_, row, slot);
    }
    double SlotUsers(uint32_t row, uint32_t slot) const override {
        return SummaryTable_SlotUsers(table_, reversed_, row, slot);
    }
    bool HasSlotBytes() const override { return bandwidth_; }
    // The bytes per slot are read in table order, as the report reads them.
    double SlotBytes(uint32_t row, uint32_t slot) const override {
        return SummaryTable_SlotBytes(table_, row, slot);
    }
    std::string Name(uint32_t row) const override {
        // A missing row or a row without a name gives the empty string, since a std::string must
        // not be built from a null pointer.
        const NameTableItem* item = SummaryTable_ValueRow(table_, reversed_, row);
        return item && item->name ? item->name : "";
    }

private:
    const SummaryTable* table_;
    bool bandwidth_;
    bool reversed_;
};

}  // namespace

// The caller owns the returned object, but not the table behind it.
std::unique_ptr<GraphRows> TableGraphRows(const SummaryTable* table, uint32_t tableNumber, bool reversed) {
    return std::make_unique<TableRows>(table, tableNumber, reversed);
}

ZAN_NAMESPACE_END
