// SNMP trap datagrams as the trap listener receives them: each input (after
// the selector byte, which picks nothing) is decoded; a trap is described.
// The decoder reads only the input's bytes and never crashes; a damaged
// datagram answers a kind of fault; a description starts with its time line
// and names the trap's type.
#include <cstdint>
#include <string>

#include "cartridge/engine/SnmpTrapListener.h"
#include "fuzz/FuzzSupport.h"
#include "platform/snmp/Snmp.h"
#include "platform/snmp/TrapReceiver.h"

namespace {

// A version 1 trap (enterprise 1.3.6.1.4.1.8072, generic 6, specific 12)
// and a version 2c linkDown with one integer binding, as agents send them.
const unsigned char kVersion1Trap[] = {
    0x30, 0x27, 0x02, 0x01, 0x00, 0x04, 0x06, 'p',  'u',  'b',  'l',  'i',  'c',  0xa4,
    0x1a, 0x06, 0x07, 0x2b, 0x06, 0x01, 0x04, 0x01, 0xbf, 0x08, 0x40, 0x04, 0x7f, 0x00,
    0x00, 0x01, 0x02, 0x01, 0x06, 0x02, 0x01, 0x0c, 0x43, 0x01, 0x00, 0x30, 0x00};
const unsigned char kVersion2Trap[] = {
    0x30, 0x4f, 0x02, 0x01, 0x01, 0x04, 0x06, 'p',  'u',  'b',  'l',  'i',  'c',  0xa7, 0x42, 0x02, 0x01,
    0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x37, 0x30, 0x0d, 0x06, 0x08, 0x2b, 0x06, 0x01, 0x02,
    0x01, 0x01, 0x03, 0x00, 0x43, 0x01, 0x05, 0x30, 0x17, 0x06, 0x0a, 0x2b, 0x06, 0x01, 0x06, 0x03, 0x01,
    0x01, 0x04, 0x01, 0x00, 0x06, 0x09, 0x2b, 0x06, 0x01, 0x06, 0x03, 0x01, 0x01, 0x05, 0x03, 0x30, 0x0d,
    0x06, 0x08, 0x2b, 0x06, 0x01, 0x04, 0x01, 0xbf, 0x08, 0x01, 0x02, 0x01, 0x2a};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        QV_FUZZ_CHECK(qv::snmp::Bind(), "net-snmp cannot be set up");
        if (qvfuzz::WritingSeeds()) {
            qvfuzz::WriteSeed("trap-v1", 0, std::string_view(reinterpret_cast<const char*>(kVersion1Trap),
                                                             sizeof kVersion1Trap));
            qvfuzz::WriteSeed("trap-v2c", 0, std::string_view(reinterpret_cast<const char*>(kVersion2Trap),
                                                              sizeof kVersion2Trap));
        }
        return true;
    }();
    (void)ready;
    qvfuzz::Selected in = qvfuzz::Select(data, size, 1);
    // A copy of exactly the input's size, so that the sanitizer sees any read
    // past it.
    const std::string bytes(in.rest);
    qv::snmp::Trap trap;
    qv::snmp::TrapFault fault = qv::snmp::TrapFault::kBadMessage;
    if (!qv::snmp::DecodeTrap(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {127, 0, 0, 1}, &trap,
                              &fault)) {
        QV_FUZZ_CHECK(static_cast<size_t>(fault) < qv::snmp::kTrapFaultKinds, "a fault of no kind");
        return 0;
    }
    const std::string text = qvm::DescribeTrap(trap, 0);
    QV_FUZZ_CHECK(text.rfind("Trap Time:\t", 0) == 0, "the description does not start with its time");
    QV_FUZZ_CHECK(text.find("\r\nTrap Type:\t") != std::string::npos, "the description has no type line");
    return 0;
}
