// A qualification rule as the exports show it (ZanQualification): its kind,
// description, URL match and conditions, or its content group and whether
// that group is bound. Shared by the rule lists and the commerce levels.
#pragma once

#include "customanalysis/QualificationList.h"
#include "zanthor/CustomAnalyses.h"

ZAN_NAMESPACE_BEGIN

void DescribeQualification(const qvQualifyingHit& rule, ZanQualification* out);

ZAN_NAMESPACE_END
