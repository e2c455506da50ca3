// What a hit record says about its client host: whether the host is a
// numeric address, and its domain, organisation type and country.
//
// The labels are the host's texts (foundation/HostTexts.h): 5613 the
// country list (lines "Name,CODE"), 5615 and 5616 the organisation type and
// country of a host without a dot, 5617 the organisation type of a
// top-level domain that is not in the table below, 5618 to 5626 the
// organisation types of "gov", "mil", "net", "org", "int", "arpa", "edu",
// "com" and "us", and 5626 also the country of those nine.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

inline constexpr uint16_t kCountryListTextId = 5613;
inline constexpr uint16_t kNoDotOrgTypeTextId = 5615;
inline constexpr uint16_t kNoDotCountryTextId = 5616;
inline constexpr uint16_t kOtherOrgTypeTextId = 5617;
inline constexpr uint16_t kFirstOrgTypeTextId = 5618;  // "gov"; + index in the table
inline constexpr uint16_t kUnitedStatesTextId = 5626;

// 1 when text is a dotted IPv4 address: four parts of one to three decimal
// digits, each 0 to 255, three dots and nothing else; else 0 (also null).
int IsItAnIPAddr(const char* text);

// IsItAnIPAddr of a record's fixed text (szHost, szSite): the same answer,
// decided in a few steps over the text's first 16 bytes at once, which a
// field of REC_HOST_SIZE bytes always holds (an address is at most 15
// bytes long; the bytes behind the terminator are not looked at).
int IsFieldAnIPAddr(const char* field);
static_assert(REC_HOST_SIZE >= 16 && REC_SITE_SIZE >= 16, "a record's host and site hold 16 bytes");

// Classifies host into domain (room REC_DOMAIN_SIZE), orgType
// (REC_ORGTYPE_SIZE) and country (REC_COUNTRY_SIZE):
// - the last label (the top-level domain) is looked up, whole and ignoring
//   ASCII case, in the table "gov" "mil" "net" "org" "int" "arpa" "edu"
//   "com" "us": found, orgType is its text followed by the top-level domain
//   and country the United States text followed by "US"; else orgType is
//   the other-type text, and country is the country list's name of that code
//   followed by the top-level domain, or the top-level domain itself when
//   the list lacks it;
// - the domain is the last two labels, or the last three for a host under
//   "us" or a country code of the list (the whole host when it has fewer);
//   a host without a dot is its own domain, with the no-dot texts as
//   organisation type and country.
// The second texts follow the first text's NUL; both are always written and
// cut to fit. Never reads past host's terminator.
void ClassifyHost(const char* host, char* domain, char* orgType, char* country);

// ClassifyHost of the record's szHost into szDomain, szOrgType and
// szCountry.
void ClassifyHostDomain(ZanRecord* record);

ZAN_NAMESPACE_END
