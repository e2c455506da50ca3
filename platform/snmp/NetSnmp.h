// The SNMP library's functions this folder calls, bound by name when SNMP is
// first set up (Bind, Snmp.h): the library is opened by its soname then, so
// a program that never speaks SNMP never maps it (nor the TLS libraries it
// brings). It stays mapped to the end of the process.
//
// Only this folder's sources include this header; every caller has made
// sure the library is bound (Available) before it calls NetSnmp().
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/large_fd_set.h>
#include <net-snmp/library/snmp_impl.h>

#include <string>

namespace qv::snmp {

struct NetSnmpApi {
    decltype(&::init_snmp) init_snmp = nullptr;
    decltype(&::netsnmp_ds_set_boolean) ds_set_boolean = nullptr;
    decltype(&::netsnmp_ds_set_int) ds_set_int = nullptr;
    decltype(&::netsnmp_ds_set_string) ds_set_string = nullptr;
    decltype(&::snmp_disable_log) disable_log = nullptr;
    decltype(&::netsnmp_find_loghandler) find_loghandler = nullptr;
    decltype(&::netsnmp_register_loghandler) register_loghandler = nullptr;
    decltype(&::netsnmp_enable_this_loghandler) enable_this_loghandler = nullptr;
    decltype(&::snmp_register_callback) register_callback = nullptr;
    decltype(&::snmp_unregister_callback) unregister_callback = nullptr;
    decltype(&::read_objid) read_objid = nullptr;
    decltype(&::snprint_objid) snprint_objid = nullptr;
    decltype(&::snmp_sess_init) sess_init = nullptr;
    decltype(&::snmp_sess_open) sess_open = nullptr;
    decltype(&::snmp_sess_close) sess_close = nullptr;
    decltype(&::snmp_sess_transport) sess_transport = nullptr;
    decltype(&::snmp_sess_send) sess_send = nullptr;
    decltype(&::snmp_sess_async_send) sess_async_send = nullptr;
    decltype(&::snmp_sess_select_info2) sess_select_info2 = nullptr;
    decltype(&::snmp_sess_read2) sess_read2 = nullptr;
    decltype(&::snmp_sess_timeout) sess_timeout = nullptr;
    decltype(&::snmp_pdu_create) pdu_create = nullptr;
    decltype(&::snmp_pdu_add_variable) pdu_add_variable = nullptr;
    decltype(&::snmp_add_null_var) add_null_var = nullptr;
    decltype(&::snmp_free_pdu) free_pdu = nullptr;
    decltype(&::snmp_pdu_parse) pdu_parse = nullptr;
    decltype(&::snmp_comstr_parse) comstr_parse = nullptr;
    decltype(&::netsnmp_large_fd_set_init) large_fd_set_init = nullptr;
    decltype(&::netsnmp_large_fd_setfd) large_fd_setfd = nullptr;
    decltype(&::netsnmp_large_fd_set_cleanup) large_fd_set_cleanup = nullptr;
    decltype(&::netsnmp_tdomain_transport) tdomain_transport = nullptr;
    decltype(&::netsnmp_transport_free) transport_free = nullptr;
};

// Opens and binds the library on the first call; nullptr when it or one of
// its functions is missing (NetSnmpLoadError says which).
const NetSnmpApi* LoadNetSnmp();
std::string NetSnmpLoadError();

// The bound library.
inline const NetSnmpApi& NetSnmp() { return *LoadNetSnmp(); }

}  // namespace qv::snmp
