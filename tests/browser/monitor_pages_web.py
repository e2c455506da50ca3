"""The monitor type pages in headless Chromium, from the main page of
`quorvane monitor ui` on a scratch suite folder with the example profiles:
an SNMP Get profile and a DNS profile made with the add wizard (each
written as a new profile file), and a working week painted in the Edit
Schedule dialog, opened from the General page's Advanced button.
Screenshots of each page and of the grid."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import monitorweb  # noqa: E402
from monitorweb import SHEET, WIZARD, add_profile, check, finish, open_window, press, select, type_into  # noqa: E402

suite = monitorweb.Suite()
web = monitorweb.start("monitor_pages_web", suite)


def new_profile(description, type_text, details, shot):
    """The wizard from Add to Finish, the later pages on their defaults;
    answers the new profile file."""
    before = suite.amp_files()
    add_profile(type_text, description)
    details()
    web.shot(shot)
    finish()
    check(web.wait_text(description), web.text())
    return suite.new_file(before)


try:
    # SNMP Get: host, community (a new profile shows "public"), OID, an
    # operator and a value.
    def snmp_details():
        check(web.wait_text("SNMP Request Monitor"), web.text())
        community = web.find('input[name="c1218"]').get_attribute("value")
        check(community == "public", community)
        type_into(1097, "127.0.0.1")
        type_into(1218, "watchers")
        type_into(1217, "1.3.6.1.2.1.1.5.0")
        select(1118, "Contains substring", prefix=True)
        type_into(1025, "web")
    snmp = new_profile("Switch name", "SNMP Get", snmp_details, "snmp-get-page")
    check(suite.stored(snmp, "MonitorType") == "SNMP Get", suite.stored(snmp, "MonitorType"))
    check(suite.stored(snmp, "HostName") == "127.0.0.1", suite.stored(snmp, "HostName"))
    check(suite.stored(snmp, "HostPath") == "1.3.6.1.2.1.1.5.0", suite.stored(snmp, "HostPath"))
    check(suite.stored(snmp, "SNMPCompareId") == "5", suite.stored(snmp, "SNMPCompareId"))
    check(suite.stored(snmp, "SNMPComparator") == "web", suite.stored(snmp, "SNMPComparator"))
    check(suite.stored(snmp, "HostDesc").startswith("qv1:"), "the community is stored enciphered")

    # DNS: Next with no server is refused on the page, then the server.
    def dns_details():
        check(web.wait_text("DNS Monitor"), web.text())
        press("Next")
        check(web.wait_title("Invalid Profile Data"), web.title)
        check("You must enter a host name." in web.text(), web.text())
        web.shot("dns-refused")
        web.click('button[name="answer"][value="OK"]')
        check(web.wait_title(WIZARD), web.title)
        check(web.wait_text("DNS Monitor"), "the refused Next stays on the page")
        type_into(1097, "127.0.0.1")
    dns = new_profile("Name server", "DNS", dns_details, "dns-page")
    check(suite.stored(dns, "MonitorType") == "DNS", suite.stored(dns, "MonitorType"))
    check(suite.stored(dns, "PortID") == "53", suite.stored(dns, "PortID"))

    # A working week, Monday 08:00 to Friday 17:00, painted in the Edit
    # Schedule dialog of the DNS profile.
    check(web.profile_button("Name server"), web.text())
    open_window(SHEET)
    web.click('button[name="click"][value="1171"]')
    open_window("Advanced Monitor Settings")
    web.click('button[name="click"][value="1171"]')
    open_window("Edit Schedule")
    check(web.wait_text("Not Monitored"), web.text())
    check("Noon" in web.text() and "6 PM" in web.text(), web.text())
    web.shot("schedule-before")
    # Every hour starts monitored: clear the week, then paint the block.
    web.click('button[name="grid"][value="1310:0:0"]')
    web.click('button[name="grid"][value="1310:6:23"]')
    check(web.wait_text("Click the cell where a drag begins"), web.text())
    web.click('button[name="grid"][value="1310:1:8"]')
    web.click('button[name="grid"][value="1310:5:17"]')
    check(web.wait_text("Click the cell where a drag begins"), web.text())
    on = [b.get_attribute("value") for b in web.finds('table.grid button.on')]
    check(len(on) == 50 and "1310:1:8" in on and "1310:5:17" in on and "1310:1:7" not in on, on)
    web.shot("schedule-working-week")
    web.click('button[name="click"][value="1"]')  # OK
    open_window("Advanced Monitor Settings")
    web.shot("advanced")
    web.click('button[name="click"][value="1"]')
    open_window(SHEET)
    press("OK")
    check(web.wait_title("Monitor profiles"), "%r\n%s" % (web.title, web.text()))
    with open(os.path.join(suite.datfiles, dns), encoding="latin-1") as f:
        text = f.read()
    check("day1=BOOL_SCHED_T:000000001111111111000000" in text, text)
    check("day0=BOOL_SCHED_T:000000000000000000000000" in text, text)
finally:
    status = monitorweb.stop()

check(status == 0, "exit status %s\n%s" % (status, monitorweb.program.errors))
print("screenshots in " + web.shots)
