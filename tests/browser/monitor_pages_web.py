"""The monitor type pages in headless Chromium, from the main page of
`quorvane monitor ui` on a scratch suite folder with the example profiles:
an SNMP Get profile and a DNS profile made with the add wizard (each
written as a new profile file), and a working week painted in the Edit
Schedule dialog, opened from the General page's Advanced button.
Screenshots of each page and of the grid."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import browser  # noqa: E402

check = browser.check
source = os.environ["QV_SOURCE_DIR"]
suite = tempfile.mkdtemp(prefix="qv-suite-")
datfiles = os.path.join(suite, "qvm_alrt", "datfiles")
os.makedirs(datfiles)
shutil.copy(os.path.join(source, "examples", "rivid.ini"), os.path.join(suite, "qvm_alrt", "rivid.ini"))
examples = os.path.join(source, "examples", "monitor")
for name in sorted(os.listdir(examples)):
    if name.endswith(".amp"):
        shutil.copy(os.path.join(examples, name), os.path.join(datfiles, name))


def amp_files():
    return sorted(n for n in os.listdir(datfiles) if n.endswith(".amp"))


def stored(name, key):
    with open(os.path.join(datfiles, name), encoding="latin-1") as f:
        for line in f:
            if line.startswith(key + "="):
                return line.rstrip("\r\n").split("=", 1)[1]
    return None


web = browser.Browser("monitor_pages_web")
program = browser.Quorvane(["monitor", "ui", "--app", suite],
                           {"QUORVANE_KEY_FILE": os.path.join(suite, "key")})
WIZARD = "Create Alerting and Monitoring Profile"
SHEET = "Edit Alerting and Monitoring Profile"


def open_window(title):
    end = time.time() + 30
    while time.time() < end:
        if web.stable(lambda: web.title == title):
            return
        if web.title == "Monitor profiles" and web.finds('p.notice a'):
            web.stable(lambda: web.find('p.notice a').click())
        time.sleep(0.2)
    web.shot("unexpected")
    browser.fail("%r did not come: %r\n%s" % (title, web.title, web.text()))


def select(name, text):
    from selenium.webdriver.support.ui import Select
    element = Select(web.find('select[name="%s"]' % name))
    for option in element.options:
        if option.text.startswith(text):
            element.select_by_visible_text(option.text)
            return
    browser.fail("no option %r in %s" % (text, name))


def fill(name, text):
    field = web.find('input[name="%s"]' % name)
    field.clear()
    field.send_keys(text)


def new_profile(description, type_text, details, shot):
    """The wizard from Add to Finish; answers the new profile file."""
    before = amp_files()
    web.stable(lambda: web.button("add", "1").click())
    open_window(WIZARD)
    fill("c1055", description)
    select("c1053", type_text)
    web.button("press", "Next").click()
    # A type this machine cannot run is stored disabled, with a warning.
    if web.wait_title("Invalid Profile Type", 2):
        web.button("answer", "OK").click()
    check(web.wait_text("Protocol Details"), web.text())
    details()
    web.shot(shot)
    web.button("press", "Next").click()
    # The later pages keep their defaults.
    for _ in range(10):
        check(web.wait_text("Add Alerting and Monitoring Profile - "), web.text())
        if web.finds('button[name="press"][value="Finish"]:not([disabled])'):
            web.button("press", "Finish").click()
            break
        web.stable(lambda: web.button("press", "Next").click())
        time.sleep(0.2)
    check(web.wait_title("Monitor profiles"), "%r\n%s" % (web.title, web.text()))
    check(web.wait_text(description), web.text())
    added = [n for n in amp_files() if n not in before]
    check(len(added) == 1, "new files: %r" % added)
    return added[0]


try:
    web.open(program.address)
    check(web.wait_title("Monitor profiles"), web.title)

    # SNMP Get: host, community (a new profile shows "public"), OID, an
    # operator and a value.
    def snmp_details():
        check(web.wait_text("SNMP Request Monitor"), web.text())
        community = web.find('input[name="c1218"]').get_attribute("value")
        check(community == "public", community)
        fill("c1097", "127.0.0.1")
        fill("c1218", "watchers")
        fill("c1217", "1.3.6.1.2.1.1.5.0")
        select("c1118", "Contains substring")
        fill("c1025", "web")
    snmp = new_profile("Switch name", "SNMP Get", snmp_details, "snmp-get-page")
    check(stored(snmp, "MonitorType") == "SNMP Get", stored(snmp, "MonitorType"))
    check(stored(snmp, "HostName") == "127.0.0.1", stored(snmp, "HostName"))
    check(stored(snmp, "HostPath") == "1.3.6.1.2.1.1.5.0", stored(snmp, "HostPath"))
    check(stored(snmp, "SNMPCompareId") == "5", stored(snmp, "SNMPCompareId"))
    check(stored(snmp, "SNMPComparator") == "web", stored(snmp, "SNMPComparator"))
    check(stored(snmp, "HostDesc").startswith("qv1:"), "the community is stored enciphered")

    # DNS: Next with no server is refused on the page, then the server.
    def dns_details():
        check(web.wait_text("DNS Monitor"), web.text())
        web.button("press", "Next").click()
        check(web.wait_title("Invalid Profile Data"), web.title)
        check("You must enter a host name." in web.text(), web.text())
        web.shot("dns-refused")
        web.button("answer", "OK").click()
        check(web.wait_title(WIZARD), web.title)
        check(web.wait_text("DNS Monitor"), "the refused Next stays on the page")
        fill("c1097", "127.0.0.1")
    dns = new_profile("Name server", "DNS", dns_details, "dns-page")
    check(stored(dns, "MonitorType") == "DNS", stored(dns, "MonitorType"))
    check(stored(dns, "PortID") == "53", stored(dns, "PortID"))

    # A working week, Monday 08:00 to Friday 17:00, painted in the Edit
    # Schedule dialog of the DNS profile.
    check(web.profile_button("Name server"), web.text())
    open_window(SHEET)
    web.find('button[name="click"][value="1171"]').click()
    open_window("Advanced Monitor Settings")
    web.find('button[name="click"][value="1171"]').click()
    open_window("Edit Schedule")
    check(web.wait_text("Not Monitored"), web.text())
    check("Noon" in web.text() and "6 PM" in web.text(), web.text())
    web.shot("schedule-before")
    # Every hour starts monitored: clear the week, then paint the block.
    web.button("grid", "1310:0:0").click()
    web.stable(lambda: web.button("grid", "1310:6:23").click())
    check(web.wait_text("Click the cell where a drag begins"), web.text())
    web.stable(lambda: web.button("grid", "1310:1:8").click())
    web.stable(lambda: web.button("grid", "1310:5:17").click())
    check(web.wait_text("Click the cell where a drag begins"), web.text())
    on = [b.get_attribute("value") for b in web.finds('table.grid button.on')]
    check(len(on) == 50 and "1310:1:8" in on and "1310:5:17" in on and "1310:1:7" not in on, on)
    web.shot("schedule-working-week")
    web.button("click", "1").click()  # OK
    open_window("Advanced Monitor Settings")
    web.shot("advanced")
    web.button("click", "1").click()
    open_window(SHEET)
    web.button("press", "OK").click()
    check(web.wait_title("Monitor profiles"), "%r\n%s" % (web.title, web.text()))
    with open(os.path.join(datfiles, dns), encoding="latin-1") as f:
        text = f.read()
    check("day1=BOOL_SCHED_T:000000001111111111000000" in text, text)
    check("day0=BOOL_SCHED_T:000000000000000000000000" in text, text)
finally:
    web.close()
    status = program.stop()
    shutil.rmtree(suite, ignore_errors=True)

check(status == 0, "exit status %s\n%s" % (status, program.errors))
print("screenshots in " + web.shots)
