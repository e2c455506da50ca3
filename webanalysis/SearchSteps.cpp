// The search steps of the web engine's per-hit analysis
// (analysis/SearchEngines.h).
#include <cstring>

#include "webanalysis/AnalysisContext.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SearchEngines.h"

ZAN_NAMESPACE_BEGIN

namespace {

bool SearchTablesEnabled(const ReportTableDescriptors& d) {
    return d[TopSearchKeywords].enabled || d[TopSearchEngines].enabled || d[TopSearchKeyPhrases].enabled ||
           d[TopSearchEnginesKeyPhraseDetail].enabled;
}

// A search table that holds rows is no longer empty. Once it is marked, a
// hit reads only its flag.
void MarkFilled(const AnalysisContext* context, ReportTableDescriptors& d, uint32_t table) {
    if (d[table].empty && table < context->templateTables.tableCount &&
        !context->templateTables.tables[table].items.empty())
        d[table].empty = 0;
}

}  // namespace

int SearchKeywordsStep(HitAnalysis& hit) {
    hit.searchMatch.known = false;
    ReportTableDescriptors& d = DescriptorsOf(hit);
    if (!hit.record || !hit.record->bSuccess || !SearchTablesEnabled(d)) return 1;
    const char* referrer = hit.record->lpszReferrer;
    int result = 1;
    if (referrer) hit.referrerStop = ::strchrnul(referrer, '?');
    if (!referrer || !*hit.referrerStop) {
        // A referrer without a query names no search: its match is known
        // without reading the engines, and the phrase step takes it.
        hit.searchMatch.known = true;
        hit.searchMatch.engine = nullptr;
        hit.searchMatch.found = false;
        hit.searchMatch.position = 0;
        hit.searchMatch.phraseRead = false;
    } else {
        result = AnalyzeSearchKeywords(hit.run, hit.context, referrer, hit.slot, hit.newVisitor != 0, &hit.searchMatch);
    }
    if (hit.context && hit.context->templateTables.tables) {
        MarkFilled(hit.context, d, TopSearchEngines);
        MarkFilled(hit.context, d, TopSearchKeywords);
    }
    return result;
}

int SearchPhraseStep(HitAnalysis& hit) {
    ReportTableDescriptors& d = DescriptorsOf(hit);
    if (!hit.record || !hit.record->bSuccess || !SearchTablesEnabled(d)) return 1;
    // The keyword step matched this very referrer: its match is taken, and
    // a referrer it found no search engine in has no phrase to count.
    int result = 1;
    if (hit.searchMatch.known && hit.searchMatch.engine && hit.searchMatch.phraseRead)
        result = CountSearchPhrase(hit.context, hit.searchMatch.engine, hit.searchMatch.phrase, hit.slot,
                                   hit.newVisitor != 0);
    else if (!hit.searchMatch.known || hit.searchMatch.engine)
        result = AnalyzeSearchPhrase(hit.run, hit.context, hit.record->lpszReferrer, hit.slot, hit.newVisitor != 0,
                                     &hit.searchMatch);
    hit.searchMatch.known = false;
    if (hit.context && hit.context->templateTables.tables) {
        MarkFilled(hit.context, d, TopSearchEnginesKeyPhraseDetail);
        MarkFilled(hit.context, d, TopSearchKeyPhrases);
    }
    return result;
}

ZAN_NAMESPACE_END
