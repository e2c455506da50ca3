// The table of contents of a stream report with frames: the JavaScript data
// that the template's table-of-contents page pulls in (the
// "TableOfContentsData" token), made from the content pages already
// written, and the choice of a caption's variant when the template's
// language variables are filled in.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"
#include "zanthor/ReportTemplates.h"

ZAN_NAMESPACE_BEGIN

struct ReportRun;

// The data of the pages of fileList (zero-terminated paths, ended by an
// empty text; null is an empty list): every "<a name=\"ANCHOR\"" followed by
// a comment "<!--CHAPTER::TITLE-->" is an item of its page; a chapter starts
// where the chapter text changes, across pages. The text:
//   CHAPTERS[k] = items of chapter k          (k from 1)
//   (empty line)
//   ITEMS[i] = new anItem("PAGE#ANCHOR","TITLE")
//   (empty line)
//   VOLUMES[k] = new anItem("PAGE#ANCHOR","CHAPTER")   (the chapter's first item)
// each line ended by CR LF, PAGE the page's file name without folder. An
// anchor without its comment is no item. The whole is written into value
// (size bytes with its zero); a longer text ends at its last whole line
// that fits, and the cut is traced. A page that cannot be read is shown on
// the host's error display and leaves value as it was.
void BuildTableOfContentsData(const char* fileList, char* value, uint32_t size);

// The text of BuildTableOfContentsData, whole; false when a page cannot be
// read (*why says which).
bool TableOfContentsText(const char* fileList, std::string* text, std::string* why);

// The language variable whose text a caption of the template takes: the
// Joinwell variants of the user captions when the run's profile has that
// join enabled, the cluster variants of the country and error captions for
// logs of two servers or more, else name itself. Writes into out (at most
// LANGUAGE_VARIABLE_NAME_SIZE bytes with its zero); answers 1.
int32_t GetTOCSectionName(ReportRun* run, const char* name, char* out);

// GetTOCSectionName in the form ReplaceLanguageVar takes.
int32_t GetTOCSectionNameFn(ZanReportRun* run, const char* name, char* out);

ZAN_NAMESPACE_END
