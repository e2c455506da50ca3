// The live status of every monitor profile for other processes: the
// monitoring process serves its MonitorDataRecords on a Unix stream socket
// in the suite's run folder ("<suite>/run/monitordata.sock", the folder of
// the named mutexes; mode 0600), from a thread of its own.
//
// The exchange: the asking process sends one byte; the server answers a
// 32-bit little-endian count and that many records of 1040 bytes, each laid
// out as MonitorDataRecord says (little-endian), and closes. The server
// answers only a peer of its own user (SO_PEERCRED), and drops a peer that
// sends more than its byte or goes away midway; it only reads the records,
// each copied under its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cartridge/engine/MonitorData.h"

namespace qvm {

// The socket's path for the current lock folder.
std::string MonitorDataSocketPath();

// Starts the server of this process (nothing when it runs). False, with a
// trace, when the socket cannot be made or another process of the suite
// serves already.
bool StartMonitorDataServer();
// Stops the server, joins its thread and removes the socket.
void StopMonitorDataServer();

// Asks the server at path: the record count (0 leaves *data untouched), or
// -1 when there is no server, the server is not of this user, or the answer
// is short or damaged (nothing is kept then). *data must be null; the block
// is freed with FreeMonitorData.
int FetchMonitorData(const std::string& path, MonitorDataRecord** data);

// A record in its exchanged form and back (texts always end within their
// field when read).
void EncodeMonitorDataRecord(const MonitorDataRecord& record, unsigned char out[sizeof(MonitorDataRecord)]);
void DecodeMonitorDataRecord(const unsigned char in[sizeof(MonitorDataRecord)], MonitorDataRecord* record);

}  // namespace qvm
