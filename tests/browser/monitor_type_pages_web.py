"""The SNMP Trap and Performance Data pages of the add wizard in headless
Chromium, from the main page of `quorvane monitor ui` on a scratch suite
folder with the example profiles: an SNMP Trap profile forwarding only
enterprise-specific trap 12 from 127.0.0.1 (the empty filter, a specific
number that is no number and an address with leading zeros refused first),
and a performance-counter profile on this machine's Memory object (Select
a System cancelled first). Screenshots of both pages and the two trap
dialogs."""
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


def stored(name, key, section="Monitor"):
    current = None
    with open(os.path.join(datfiles, name), encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith("["):
                current = line.strip("[]")
            elif current == section and line.startswith(key + "="):
                return line.split("=", 1)[1]
    return None


web = browser.Browser("monitor_type_pages_web")
program = browser.Quorvane(["monitor", "ui", "--app", suite], {"QUORVANE_KEY_FILE": os.path.join(suite, "key")})
WIZARD = "Create Alerting and Monitoring Profile"


def expect_title(title):
    if not web.wait_title(title):
        web.shot("unexpected")
        browser.fail("%r instead of %r:\n%s" % (web.title, title, web.text()))


def select(control, text):
    from selenium.webdriver.support.ui import Select
    web.stable(lambda: Select(web.find('select[name="c%d"]' % control)).select_by_visible_text(text))


def type_into(control, text):
    def do():
        field = web.find('input[name="c%d"]' % control)
        field.clear()
        field.send_keys(text)
    web.stable(do)


def value(control):
    return web.find('input[name="c%d"]' % control).get_attribute("value")


def click(control):
    web.stable(lambda: web.button("click", str(control)).click())


def press(name):
    web.stable(lambda: web.button("press", name).click())


def tick(control, on=True):
    def do():
        box = web.find('input[name="k%d"][type="checkbox"]' % control)
        if box.is_selected() != on:
            box.click()
    web.stable(do)


def update():
    """Sends the fields and presses nothing (the form's hidden default)."""
    web.stable(lambda: web.driver.execute_script("arguments[0].click()", web.button("update", "1")))


def answer(title, text, button="OK"):
    expect_title(title)
    check(text in web.text(), web.text())
    web.shot(title.lower().replace(" ", "-"))
    web.stable(lambda: web.button("answer", button).click())


def add_profile(type_name, description):
    """The wizard's General page: the type and a description, then Next."""
    web.stable(lambda: web.button("add", "1").click())
    expect_title(WIZARD)

    def choose():
        from selenium.webdriver.support.ui import Select
        options = web.finds('select[name="c1053"] option')
        index = [i for i, o in enumerate(options) if o.text.startswith(type_name + " ")][0]
        Select(web.find('select[name="c1053"]')).select_by_index(index)
    web.stable(choose)
    type_into(1055, description)
    press("Next")
    check(web.wait_text("Protocol Details"), web.text())


def finish():
    """Next through the alert pages, then Finish."""
    end = time.time() + 60
    while time.time() < end:
        if web.finds('button[name="press"][value="Finish"]:not([disabled])'):
            press("Finish")
            expect_title("Monitor profiles")
            return
        press("Next")
    browser.fail("no Finish:\n" + web.text())


def radio(control):
    web.stable(lambda: web.find('input[type="radio"][value="%d"]' % control).click())
    update()


def options(control):
    return [o.text for o in web.finds('select[name="c%d"] option' % control) if o.text]


def selected(control):
    from selenium.webdriver.support.ui import Select
    return Select(web.find('select[name="c%d"]' % control)).first_selected_option.text


def new_profile(before):
    new = [n for n in amp_files() if n not in before]
    check(len(new) == 1, "files: %r" % amp_files())
    return new[0]


try:
    web.open(program.address)
    expect_title("Monitor profiles")
    before = amp_files()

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
    web.stable(lambda: web.button("click", "1").click())
    answer("Invalid Data", "Enter a Enterprise Trap Specific ID")
    expect_title("Select a Trap Type")
    type_into(1219, "12")
    web.stable(lambda: web.button("click", "1").click())
    expect_title(WIZARD)
    check(options(1270) == ["Enterprise Specific (type=6, spec=12)"], options(1270))
    radio(1024)
    click(1171)
    expect_title("Enter an IP Address")
    type_into(1267, "010.1.1.1")
    update()  # OK is usable once the edit holds a text
    web.shot("enter-an-ip-address")
    web.stable(lambda: web.button("click", "1").click())
    answer("Invalid Data", "Enter a Valid IP Address")
    expect_title("Enter an IP Address")
    type_into(1267, "127.0.0.1")
    web.stable(lambda: web.button("click", "1").click())
    expect_title(WIZARD)
    check(options(1260) == ["127.0.0.1"], options(1260))
    web.shot("snmp-trap-page")
    finish()
    trap = new_profile(before)
    for key, expected, section in (("MonitorType", "SNMP Trap", "Monitor"), ("HostName", "SNMP Trap Monitor", "Monitor"),
                                   ("HostPath", "SNMP Trap Monitor", "Monitor"),
                                   ("EnableSNMPTrapOIDFilter", "1", "Monitor"), ("EnableSNMPTrapIPFilter", "1", "Monitor"),
                                   ("l0", "s6:12", "Monitor_SNMP_Trap_OID"), ("l0", "127.0.0.1", "Monitor_SNMP_Trap_Addr")):
        check(stored(trap, key, section) == expected, "%s %s=%r" % (section, key, stored(trap, key, section)))
    before = amp_files()

    # Performance Data: this machine's Memory object, "Less than" a limit.
    add_profile("NT Perfomance Data", "Memory of this machine")
    check(web.wait_text("Performance Data Monitor"), web.text())
    check("Local Machine" in web.text(), web.text())
    check("Memory" in options(1118), options(1118))
    click(1197)
    expect_title("Select a System")
    web.shot("perf-select-a-system")
    web.stable(lambda: web.button("click", "2").click())  # Cancel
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
    perf = new_profile(before)
    for key, expected in (("MonitorType", "NT PerfMon"), ("HostName", ""), ("PerfmonObjectID", "40"),
                          ("HostPath", "Memory," + counter), ("PerfmonCompare", "2"),
                          ("PerfmonComparator", "999999999999"), ("HostDesc", "")):
        check(stored(perf, key) == expected, "%s=%r" % (key, stored(perf, key)))
    check(stored(perf, "PerfmonCounterID") not in (None, "0"), stored(perf, "PerfmonCounterID"))
finally:
    web.close()
    status = program.stop()
    shutil.rmtree(suite, ignore_errors=True)

check(status == 0, "exit status %s\n%s" % (status, program.errors))
print("screenshots in " + web.shots)
