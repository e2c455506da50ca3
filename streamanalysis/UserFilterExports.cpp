// The stream engine's exports that keep a filter's client lists in step:
// the Users words with the address ranges and subnets as one text, and the
// ranges and subnets rebuilt from the Users words.
#include <cstring>
#include <string>

#include "profile/FilterCriteria.h"
#include "qv/ExportGuard.h"
#include "zanthor/StreamFilters.h"

void UserFilterStringToStruct(FilterString** users, AddressRangeNode** ranges, SubnetNode** subnets) {
    if (!users || !ranges || !subnets) return;
    qv::Guarded([&] { AddressFilterStringToStruct(users, ranges, subnets); });
}

void UserFiltersStructsToString(ProfileFilter* filter, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = '\0';
    if (!filter) return;
    qv::Guarded([&] {
        std::string users(static_cast<size_t>(size), '\0');
        FilterStructToString(filter->Users, users.data(), static_cast<unsigned>(size - 1 > 0 ? size - 1 : 0));
        users.resize(std::strlen(users.c_str()));
        std::string addresses(static_cast<size_t>(size), '\0');
        AddressFiltersStructsToString(nullptr, filter->AddressRange, filter->Subnet, addresses.data(), size);
        addresses.resize(std::strlen(addresses.c_str()));
        std::string text = users;
        if (!addresses.empty()) {
            if (!text.empty()) text += ' ';
            text += addresses;
        }
        const size_t room = static_cast<size_t>(size) - 1;
        if (text.size() > room) text.resize(room);
        std::memcpy(out, text.c_str(), text.size() + 1);
    });
}

void UpdateUserFilters(ProfileFilter* filter) {
    if (!filter) return;
    qv::Guarded([&] {
        zan::FreeAddressRanges(filter->AddressRange);
        zan::FreeSubnets(filter->Subnet);
        filter->AddressRange = nullptr;
        filter->Subnet = nullptr;
        AddressFilterStringToStruct(&filter->Users, &filter->AddressRange, &filter->Subnet);
    });
}
