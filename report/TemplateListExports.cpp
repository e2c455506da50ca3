// The exported template list readers and writer (include/zanthor/
// TemplateLists.h).
#include <cstdlib>
#include <cstring>

#include "foundation/StringHelpers.h"
#include "qv/ExportGuard.h"
#include "report/TemplateLists.h"
#include "zanthor/TemplateLists.h"

namespace {

// Hands the records out in a block from malloc, which the host frees; an
// empty list is a null pointer. The content list's block keeps room for an
// item record per entry, as hosts have sized it.
template <typename Record>
bool HandOut(const std::vector<Record>& records, size_t recordRoom, uint16_t* count, Record** list) {
    if (records.empty()) return true;
    void* block = std::calloc(records.size(), recordRoom);
    if (!block) return false;
    std::memcpy(block, records.data(), records.size() * sizeof(Record));
    *list = static_cast<Record*>(block);
    *count = static_cast<uint16_t>(records.size());
    return true;
}

void PutHeader(const std::optional<std::string>& header, char* out) {
    if (header && out) zan::CopyCut(out, TEMPLATE_HEADER_TEXT_SIZE, *header);
}

}  // namespace

int ZAN_ReadTemplateSectionList(const char* path, uint16_t* count, ContentListEntry** list, char* header) {
    if (!count || !list) return 0;
    *count = 0;
    *list = nullptr;
    return qv::Guarded(0, [&] {
        std::vector<zan::SectionEntry> entries;
        std::optional<std::string> headerText;
        if (!zan::ReadTemplateSections(path, &entries, &headerText)) return 0;
        // The streaming engine's entries are shorter; the host reads them by
        // offset through the one pointer type of the export.
        constexpr size_t room = zan::Flavor::kStream ? STREAM_CONTENT_LIST_ENTRY_ROOM : sizeof(TemplateItem);
        zan::SectionEntry* block = nullptr;
        if (!HandOut(entries, room, count, &block)) return 0;
        *list = reinterpret_cast<ContentListEntry*>(block);
        PutHeader(headerText, header);
        return 1;
    });
}

int ZAN_ReadTemplateItemList(const char* path, const char* userPath, uint16_t* count, TemplateItem** list,
                             char* header) {
    if (!count || !list) return 0;
    *count = 0;
    *list = nullptr;
    return qv::Guarded(0, [&] {
        std::vector<TemplateItem> items;
        std::optional<std::string> headerText;
        if (!zan::ReadTemplateItemList(path, userPath, &items, &headerText)) return 0;
        if (!HandOut(items, sizeof(TemplateItem), count, list)) return 0;
        PutHeader(headerText, header);
        return 1;
    });
}

int ZAN_WriteTemplateItemList(const char* path, uint16_t count, const TemplateItem* list, const char* header) {
    return qv::Guarded(0, [&] { return zan::WriteTemplateItemList(path, list, count, header) ? 1 : 0; });
}
