// Hit records for the qualification-rule tests: a URL text as the record
// holds it, its lower-case copy, the start of its query text and its query
// parameters, as the URL normalisation of a run leaves them.
#pragma once

#include <cctype>
#include <cstring>
#include <string>

#include "logsource/QueryParamMap.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

struct QualifyingTestHit {
    explicit QualifyingTestHit(const std::string& url) {
        std::memset(&record, 0, sizeof record);
        std::strncpy(record.szURL, url.c_str(), sizeof record.szURL - 1);
        for (size_t i = 0; record.szURL[i]; ++i)
            record.szURLLower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(record.szURL[i])));
        record.lpszURLPath = record.szURL;
        if (char* mark = std::strchr(record.szURL, '?')) {
            record.lpszURLQuery = mark + 1;
            QueryParamMap_Parse(mark + 1, &record.lpQueryParams);
        }
    }
    ~QualifyingTestHit() { QueryParams_Free(record.lpQueryParams); }
    QualifyingTestHit(const QualifyingTestHit&) = delete;
    QualifyingTestHit& operator=(const QualifyingTestHit&) = delete;

    ZanRecord record;
};

ZAN_NAMESPACE_END
