// The agent tables of a run: which program sent each hit. The client's
// agent text decides five tables at once: TopSpiders (robots, by the
// spider tokens), TopBrowsers (by the browser table, with Netscape and the
// "compatible" agents told apart), TopExplorer and TopNetscape (the major
// versions of the two browsers) and TopPlatforms (by the platform table).
//
// The tests are made once per distinct agent: the five rows an agent gave
// are kept in the context's agent cache (the string map, keyed by the
// upper-cased agent), so the next hit with the same agent only counts.
// The cache holds at most kAgentCacheLimit agents; the agent that would
// exceed it empties the cache first. Web engine only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/ReportTableDescriptors.h"
#include "foundation/Flavor.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct NameTableItem;
struct StrMap;

// Agents the cache holds before it is emptied.
inline constexpr size_t kAgentCacheLimit = 2000;
// Characters of an agent that name its cache entry, its spider row and a
// browser named by the agent itself.
inline constexpr size_t kAgentNameLength = 99;

// 1 when the upper-cased agent holds one of the spider tokens ("CRAWLER",
// "SPIDER", "SLURP", ... "OBOT" ...) and none of the exclusions ("U.S.
// ROBOTICS"), else 0.
int IsSpiderAgent(const char* upperAgent);

// The browser of an agent (not a spider): "Others" (the vocabulary's text,
// given as others) for an empty agent; otherwise the first entry of the
// browser table found in the upper-cased agent (today's browsers included),
// else "Netscape" for a Mozilla agent that is not "compatible", "Other
// Netscape Compatible" for a compatible one, else the agent itself (first
// 99 characters).
std::string BrowserNameOf(const char* agent, const char* upperAgent, const char* others);

// The platform of an upper-cased agent: the first entry of the platform
// table whose pattern occurs and whose second pattern, when it has one,
// occurs after it; null when none matches.
const char* PlatformNameOf(const char* upperAgent);

// "Explorer 4.x" for an agent holding "Microsoft Internet Explorer/4",
// else "Explorer " and the two characters after "MSIE " and "x" ("Explorer
// 5.x"), else "Explorer 1.x".
std::string MSIEVersionText(const char* agent);
// The browser name, a blank, the agent's text after its first "/" up to and
// including the next "." and "x" ("Netscape 4.x"); the browser name alone
// when the agent has no "/" or no "." after it.
std::string NetscapeVersionText(const char* agent, const char* browser = "Netscape");

// The agent accumulator of a successful hit: nothing unless one of the five
// agent tables is enabled, then every "+" of the record's agent becomes a
// blank and the agent's rows (from the cache, or found by the tests and
// then cached) count the hit, and a visit for a new visitor. 1 done, 0 when
// a table ran out of memory (an agent whose cache entry cannot be made is
// counted but not cached).
int Agents_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, int newVisitor);
// The same with the engine's descriptors fetched already (the table steps
// fetch them once per hit).
int Agents_CountHit(ReportTableDescriptors& d, AnalysisContext* context, ZanRecord* record, uint32_t slot,
                    int newVisitor);

// Forgets what Agents_CountHit remembers of the entries of an agent cache:
// called before the cache is emptied or freed.
void AgentTables_ForgetCache(const StrMap* cache);

ZAN_NAMESPACE_END
