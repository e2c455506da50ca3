"""The SNMP Trap and Performance Data pages of the add wizard in headless
Chromium, from the main page of `quorvane monitor ui` on a scratch suite
folder with the example profiles: an SNMP Trap profile forwarding only
enterprise-specific trap 12 from 127.0.0.1 (the empty filter, a specific
number that is no number and an address with leading zeros refused first),
and a performance-counter profile on this machine's Memory object (Select
a System cancelled first). Screenshots of both pages and the two trap
dialogs."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import monitorweb  # noqa: E402
from monitorweb import (WIZARD, add_profile, answer, check, click, expect_title, finish, options, press,  # noqa: E402
                        radio, select, selected, type_into, update)

suite = monitorweb.Suite()
web = monitorweb.start("monitor_type_pages_web", suite)

try:
    before = suite.amp_files()

    # SNMP Trap: only enterprise-specific trap 12, only from 127.0.0.1.
    add_profile("SNMP Trap", "Traps of this machine")
    check(web.wait_text("SNMP Trap Monitor"), web.text())
    check(web.find('button[name="click"][value="1173"]').get_attribute("disabled") is not None,
          "Add is off while all trap types are forwarded")
    radio(1020)
    press("Next")
    answer("Invalid Profile Data", "You must specify at least one trap type to enable trap type filtering.")
    expect_title(WIZARD)
    click(1173)
    expect_title("Select a Trap Type")
    check("SMTP Service Started (type=0)" in options(1118), options(1118))
    select(1118, "Enterprise Specific (type=6)")
    update()  # the specific number is usable for type 6
    type_into(1219, "twelve")
    web.shot("select-a-trap-type")
    web.click('button[name="click"][value="1"]')
    answer("Invalid Data", "Enter a Enterprise Trap Specific ID")
    expect_title("Select a Trap Type")
    type_into(1219, "12")
    web.click('button[name="click"][value="1"]')
    expect_title(WIZARD)
    # The list is refilled after the dialog closed, before the page is sent.
    check(web.wait_text("Enterprise Specific (type=6, spec=12)"), web.text())
    check(options(1270) == ["Enterprise Specific (type=6, spec=12)"], options(1270))
    radio(1024)
    click(1171)
    expect_title("Enter an IP Address")
    type_into(1267, "010.1.1.1")
    update()  # OK is usable once the edit holds a text
    web.shot("enter-an-ip-address")
    web.click('button[name="click"][value="1"]')
    answer("Invalid Data", "Enter a Valid IP Address")
    expect_title("Enter an IP Address")
    type_into(1267, "127.0.0.1")
    web.click('button[name="click"][value="1"]')
    expect_title(WIZARD)
    check(web.wait_text("127.0.0.1"), web.text())
    check(options(1260) == ["127.0.0.1"], options(1260))
    web.shot("snmp-trap-page")
    finish()
    trap = suite.new_file(before)
    for key, expected, section in (("MonitorType", "SNMP Trap", "Monitor"), ("HostName", "SNMP Trap Monitor", "Monitor"),
                                   ("HostPath", "SNMP Trap Monitor", "Monitor"),
                                   ("EnableSNMPTrapOIDFilter", "1", "Monitor"), ("EnableSNMPTrapIPFilter", "1", "Monitor"),
                                   ("l0", "s6:12", "Monitor_SNMP_Trap_OID"), ("l0", "127.0.0.1", "Monitor_SNMP_Trap_Addr")):
        check(suite.stored(trap, key, section) == expected, "%s %s=%r" % (section, key, suite.stored(trap, key, section)))
    before = suite.amp_files()

    # Performance Data: this machine's Memory object, "Less than" a limit.
    add_profile("NT Perfomance Data", "Memory of this machine")
    check(web.wait_text("Performance Data Monitor"), web.text())
    check("Local Machine" in web.text(), web.text())
    check("Memory" in options(1118), options(1118))
    click(1197)
    expect_title("Select a System")
    web.shot("perf-select-a-system")
    web.click('button[name="click"][value="2"]')  # Cancel
    expect_title(WIZARD)
    check("Local Machine" in web.text(), web.text())
    select(1118, "Memory")
    update()  # the object's counters
    counters = options(1282)
    check(len(counters) > 0, counters)
    check(options(1283) == ["Equal", "Greater than", "Less than", "Not Equal"], options(1283))
    counter = selected(1282)
    select(1283, "Less than")
    press("Next")
    answer("Invalid Profile Data", "You must enter a valid comparator.")
    expect_title(WIZARD)
    type_into(1025, "999999999999")
    web.shot("performance-data-page")
    finish()
    perf = suite.new_file(before)
    for key, expected in (("MonitorType", "NT PerfMon"), ("HostName", ""), ("PerfmonObjectID", "40"),
                          ("HostPath", "Memory," + counter), ("PerfmonCompare", "2"),
                          ("PerfmonComparator", "999999999999"), ("HostDesc", "")):
        check(suite.stored(perf, key) == expected, "%s=%r" % (key, suite.stored(perf, key)))
    check(suite.stored(perf, "PerfmonCounterID") not in (None, "0"), suite.stored(perf, "PerfmonCounterID"))
finally:
    status = monitorweb.stop()

check(status == 0, "exit status %s\n%s" % (status, monitorweb.program.errors))
print("screenshots in " + web.shots)
