/*
 * Keeps a run's content groups attached to its context and counts successful hits in the
 * TopContentGroups rows of the groups that take them. The per-hit step filters the hit, the list
 * function finds the attached groups and walks them, and the single-group function checks the page
 * type, then the URL, before it touches the table. A 0 from a failed count ends the walk and
 * passes back up, while a hit that no group takes still gives 1.
 */
#include "webanalysis/ContentGroupCounts.h"

#include "webanalysis/AccumulatorSupport.h"

ZAN_NAMESPACE_BEGIN

using namespace accumulate;

namespace {

class ContentGroupsAttachment : public RunAttachment {
public:
    explicit ContentGroupsAttachment(ContentGroupList groups) : groups(std::move(groups)) {}
    ContentGroupList groups;
};

// The bits are alternatives: kGroupEveryHit ignores the hit class, the other two need their class
// bit, and a page type of 0 takes nothing.
bool GroupTakes(int32_t pageType, uint32_t hitClass) {
    return (pageType & kGroupEveryHit) || ((pageType & kGroupEveryHitClass) && (hitClass & REC_HIT)) ||
           ((pageType & kGroupPages) && (hitClass & REC_PAGE));
}

}  // namespace

const ContentGroupList* ContentGroupsOf(const AnalysisContext* context) {
    // The cast is unchecked, so this slot must hold nothing but a ContentGroupsAttachment.
    auto* attached =
        context ? static_cast<ContentGroupsAttachment*>(context->attachment(RunAttachmentKind::kContentGroups))
                : nullptr;
    return attached ? &attached->groups : nullptr;
}

void ContentGroups_Attach(AnalysisContext* context, ContentGroupList groups) {
    context->attachments[static_cast<size_t>(RunAttachmentKind::kContentGroups)] =
        std::make_unique<ContentGroupsAttachment>(std::move(groups));
}

std::unique_ptr<RunAttachment> ContentGroups_LoadForRun(AnalysisContext&, ReportRun&,
                                                        const RunIncludeLists& include) {
    try {
        ContentGroupList* loaded = nullptr;
        ContentGroups_LoadList(&loaded);
        // Owned before the include list is applied, so that an exception there still frees the
        // list.
        std::unique_ptr<ContentGroupList> owned(loaded);
        if (!owned) return nullptr;
        ContentGroups_ApplyIncludeList(owned.get(), include.contentGroups);
        return std::make_unique<ContentGroupsAttachment>(std::move(*owned));
    } catch (...) {
        return nullptr;
    }
}

int ContentGroup_CountHit(AnalysisContext*, const ContentGroupProfile& group, SummaryTable* tables,
                          const char* url, uint32_t hitClass, NameTableItem* visitor, uint32_t slot) {
    if (!GroupTakes(group.pageType, hitClass)) return 1;
    if (!ContentGroup_MatchesURL(group, url)) return 1;
    // Done only after both tests pass, so that a hit no group takes leaves the table marked empty.
    ClearEmpty(TopContentGroups);
    RowRef row = Row(&tables[TopContentGroups], ProfileRecord_GetName(group.header));
    if (!row.row) return 0;
    NameTableItem_CountHit(row.row, slot);
    // The row number is the key kept for the visitor: a repeat in the same visit adds a hit but no
    // visit.
    return CountVisitPerVisit(visitor, kKeysContentGroups, row.number, row.row, slot) ? 1 : 0;
}

int ContentGroups_CountHit(AnalysisContext* context, SummaryTable* tables, const ZanRecord* record,
                           NameTableItem* visitor, uint32_t slot) {
    const ContentGroupList* groups = ContentGroupsOf(context);
    if (!groups || groups->empty() || !Enabled(TopContentGroups) || !tables) return 1;
    const char* url = record->lpszURLLowerPath ? record->lpszURLLowerPath : "";
    for (const ContentGroupProfile& group : *groups)
        if (!ContentGroup_CountHit(context, group, tables, url, record->dwHitClass, visitor, slot)) return 0;
    return 1;
}

int ContentGroupsStep(HitAnalysis& hit) {
    if (!hit.record->bSuccess || hit.record->wMethod == REC_METHOD_OTHER) return 1;
    return ContentGroups_CountHit(hit.context, hit.context->templateTables.tables, hit.record, hit.visitor, hit.slot);
}

ZAN_NAMESPACE_END
