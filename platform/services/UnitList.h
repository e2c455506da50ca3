// The list of services a service manager knows: every loaded unit whose
// name matches "*.service" (ListUnitsByPatterns of systemd's manager over
// D-Bus), each with its unit name and its description, which stands for the
// service's display name.
//
// Another machine is reached as ServiceManager.h reaches it: through ssh
// with keys ("ssh host systemd-stdio-bridge"); no password is ever used or
// passed on. The user's own manager (the user bus) can be asked instead of
// the system's, for checks on a machine where only that one runs.
//
// Tests put a lister of their own in place (units by host) so that nothing
// leaves the process. The variable QUORVANE_UNITS_FILE names a stand-in
// file for a whole program (lines "unit<TAB>description", on every host).
#pragma once

#include <string>
#include <vector>

namespace qv::services {

struct UnitEntry {
    std::string name;         // "cron.service"
    std::string description;  // "Regular background program processing daemon"
};

class UnitLister {
public:
    virtual ~UnitLister() = default;
    // The service units of host (empty: this machine), within timeoutMs.
    // False, with an errno value in *error, when the manager cannot be asked.
    virtual bool List(const std::string& host, unsigned timeoutMs, std::vector<UnitEntry>* units, int* error) = 0;
};

// The lister over D-Bus: the system bus, or the calling user's bus.
class SystemdUnitLister : public UnitLister {
public:
    explicit SystemdUnitLister(bool userBus = false) : userBus_(userBus) {}
    bool List(const std::string& host, unsigned timeoutMs, std::vector<UnitEntry>* units, int* error) override;

private:
    bool userBus_;
};

// The stand-in: units by host (a unit added for "" is on every host that
// has none of its own), and hosts that cannot be reached.
class TableUnitLister : public UnitLister {
public:
    void Add(const std::string& host, const std::string& unit, const std::string& description);
    void Refuse(const std::string& host);
    bool List(const std::string& host, unsigned timeoutMs, std::vector<UnitEntry>* units, int* error) override;

private:
    std::vector<std::pair<std::string, UnitEntry>> units_;
    std::vector<std::string> refused_;
};

// The service units of host through the lister in use, in the order the
// manager gives them.
bool ListServiceUnits(const std::string& host, unsigned timeoutMs, std::vector<UnitEntry>* units, int* error);

// Puts in a lister (null: the stand-in file or systemd again). Only while
// nothing lists; the lister must outlive its use.
void SetUnitListerForTesting(UnitLister* lister);

}  // namespace qv::services
