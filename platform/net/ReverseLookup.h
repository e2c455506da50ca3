// Reverse name look-ups of IPv4 addresses (address to host name).
//
// The system's back end is the C library's getnameinfo (NI_NAMEREQD: an
// address without a name fails instead of answering its own numeric text),
// which is thread-safe and honours the machine's name-service configuration
// (so a hosts file named by NSS_WRAPPER_HOSTS answers under libnss_wrapper).
// Whoever makes the look-ups may take a back end of its own in its place
// (ReverseLookupBackEnd): tests do, so that no look-up ever leaves the
// process.
//
// Addresses are given as the four bytes of the dotted form in order (a.b.c.d
// in the bytes of the value as they lie in memory, network byte order), the
// form the engine stores them in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qv::net {

// A back end: the name of the address, or nothing when it has none or the
// look-up failed. Called from any thread, possibly from several at once.
using ReverseLookupBackEnd = std::function<std::optional<std::string>(uint32_t address)>;

// The C library's back end (getnameinfo with NI_NAMEREQD). Any thread.
std::optional<std::string> SystemReverseLookup(uint32_t address);

// Looks up the name of address with backEnd, or with the C library's when
// it is null or empty. Any thread.
std::optional<std::string> ReverseLookup(uint32_t address, const ReverseLookupBackEnd* backEnd);

// The address of a dotted text ("10.0.0.5") in the stored form; nothing when
// text is no dotted IPv4 address.
std::optional<uint32_t> ParseDottedAddress(const char* text);

// The dotted text of an address in the stored form.
std::string DottedAddress(uint32_t address);

}  // namespace qv::net
