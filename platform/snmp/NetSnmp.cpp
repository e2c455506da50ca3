/*
 * Fills a table of net-snmp function pointers by symbol name and hands it to the rest of the
 * folder. LoadNetSnmp and NetSnmpLoadError go through the same object, made in TheLibrary, so the
 * error text belongs to the load that gave the pointer. A failed load gives null, which NetSnmp()
 * in the header dereferences without a test; BindOnce therefore checks LoadNetSnmp before its
 * first library call.
 */
#include "platform/snmp/NetSnmp.h"

#include <cstdlib>

#include "platform/fs/PinnedLibrary.h"

namespace qv::snmp {
namespace {

// A function added to NetSnmpApi needs its line here too, or its pointer keeps the null it starts
// with.
void BindAll(qv::fs::SymbolBinder& bind, NetSnmpApi& api) {
    bind("init_snmp", api.init_snmp);
    bind("netsnmp_ds_set_boolean", api.ds_set_boolean);
    bind("netsnmp_ds_set_int", api.ds_set_int);
    bind("netsnmp_ds_set_string", api.ds_set_string);
    bind("snmp_disable_log", api.disable_log);
    bind("netsnmp_find_loghandler", api.find_loghandler);
    bind("netsnmp_register_loghandler", api.register_loghandler);
    bind("netsnmp_enable_this_loghandler", api.enable_this_loghandler);
    bind("snmp_register_callback", api.register_callback);
    bind("snmp_unregister_callback", api.unregister_callback);
    bind("read_objid", api.read_objid);
    bind("snprint_objid", api.snprint_objid);
    bind("snmp_sess_init", api.sess_init);
    bind("snmp_sess_open", api.sess_open);
    bind("snmp_sess_close", api.sess_close);
    bind("snmp_sess_transport", api.sess_transport);
    bind("snmp_sess_send", api.sess_send);
    bind("snmp_sess_async_send", api.sess_async_send);
    bind("snmp_sess_select_info2", api.sess_select_info2);
    bind("snmp_sess_read2", api.sess_read2);
    bind("snmp_sess_timeout", api.sess_timeout);
    bind("snmp_pdu_create", api.pdu_create);
    bind("snmp_pdu_add_variable", api.pdu_add_variable);
    bind("snmp_add_null_var", api.add_null_var);
    bind("snmp_free_pdu", api.free_pdu);
    bind("snmp_pdu_parse", api.pdu_parse);
    bind("snmp_comstr_parse", api.comstr_parse);
    bind("netsnmp_large_fd_set_init", api.large_fd_set_init);
    bind("netsnmp_large_fd_setfd", api.large_fd_setfd);
    bind("netsnmp_large_fd_set_cleanup", api.large_fd_set_cleanup);
    bind("netsnmp_tdomain_transport", api.tdomain_transport);
    bind("netsnmp_transport_free", api.transport_free);
}

// The number is the library's ABI version: it has to fit the net-snmp headers that give NetSnmpApi
// its types.
const char* LibraryName() { return "libnetsnmp.so.40"; }

// A local static is built on the first call, even when threads race for it, and does not depend on
// the order of static initialisers.
qv::fs::PinnedLibrary<NetSnmpApi>& TheLibrary() {
    static qv::fs::PinnedLibrary<NetSnmpApi> library(&LibraryName, &BindAll);
    return library;
}

}  // namespace

const NetSnmpApi* LoadNetSnmp() { return TheLibrary().Get(); }

std::string NetSnmpLoadError() { return TheLibrary().error(); }

}  // namespace qv::snmp
