"""The Audio Alert and SNMP Trap Alert pages and the Advanced Monitor
Settings dialog of the edit sheet in headless Chromium, from `quorvane
monitor ui --monitor` on a scratch suite folder with the example profiles
(which watch only this machine): the audio Test played on ALSA's null
device and followed in the Test Alert Status dialog; the SNMP Test sent to
a private snmptrapd on 127.0.0.1 (skipped with a message when snmptrapd is
not installed); on the General page's Advanced, a dependency ticked and
saved, a schedule painted, and a refused field. Screenshots of each."""
import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import monitorweb  # noqa: E402
from monitorweb import SHEET, check, click, edit, expect_title, press, tab, tick_row  # noqa: E402

suite = monitorweb.Suite()
suite.write("qvm_alrt/qvm_alrt.ini", "[Audio]\r\nDevice=null\r\n")

# A private trap receiver on a free loopback port.
trapd = None
trapd_lines = []
if os.access("/usr/sbin/snmptrapd", os.X_OK):
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    trap_port = probe.getsockname()[1]
    probe.close()
    state = suite.file("snmp-state")
    os.makedirs(state)
    with open(suite.file("snmptrapd.conf"), "w") as f:
        f.write("disableAuthorization yes\n")
    trapd = subprocess.Popen(["/usr/sbin/snmptrapd", "-f", "-Lo", "-C", "-c", suite.file("snmptrapd.conf"),
                              "udp:127.0.0.1:%d" % trap_port],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             env={"SNMP_PERSISTENT_DIR": state, "MIBS": "", "MIBDIRS": state, "PATH": "/usr/bin:/bin"})
    os.set_blocking(trapd.stdout.fileno(), False)
    with open(suite.file("quorvane.ini"), "w", newline="") as f:
        f.write("[SNMP]\r\nTrapSink=udp:127.0.0.1:%d\r\nTrapCommunity=alerts\r\n" % trap_port)
else:
    print("snmptrapd is not installed (scripts/setup installs it): the SNMP Test is not sent")


def trap_output(wanted, timeout=monitorweb.browser.WAIT):
    end = time.time() + timeout
    while time.time() < end:
        try:
            chunk = trapd.stdout.read()
        except (BlockingIOError, TypeError):
            chunk = None
        if chunk:
            trapd_lines.append(chunk)
        if wanted in "".join(trapd_lines):
            return True
        time.sleep(0.2)
    return False


web = monitorweb.start("monitor_alert_pages_web", suite, args=["--monitor"])

try:
    edit("Local host ping")
    expect_title(SHEET)

    # Audio: enabled, the wave file shown; Test plays it on the null device.
    tab(2)
    check(web.wait_text("Generate a Audio alert on device failure or reactivation."), web.text())
    check(web.find('input[name="c1085"]').get_attribute("value").endswith("qvm_alrt/alarm.wav"),
          web.find('input[name="c1085"]').get_attribute("value"))
    # A tab button posts the boxes ticked.
    web.click('input[name="k1037"][type="checkbox"]')
    tab(2)
    web.click('input[name="r1039"][value="1040"]')
    tab(2)
    check(web.find('input[name="r1039"][value="1040"]').is_selected(), "Wave File chosen")
    web.shot("audio-page")
    click(1011)
    expect_title("Test Alert Status")
    # The status window's page loads itself again while lines come.
    check(web.wait_text("Audio alert done."), web.text())
    # Read each line from the whole page that shows the end.
    check(web.wait_text("Audio alert generated successfully"), web.text())
    check(web.wait_text("Generating audio alert..."), web.text())
    web.shot("audio-test")
    click(1)
    expect_title(SHEET)
    # A refused field: the wave edit emptied.
    field = web.find('input[name="c1085"]')
    field.clear()
    click(1011)
    expect_title("Invalid Profile Data")
    check("You must enter a wave file name." in web.text(), web.text())
    web.shot("audio-refused")
    web.click('button[name="answer"][value="OK"]')
    expect_title(SHEET)
    field = web.find('input[name="c1085"]')
    field.send_keys(suite.file("qvm_alrt", "alarm.wav"))

    # SNMP: Test sends the fixed test text.
    tab(5)
    check(web.wait_text("Generate a SNMP alert on device failure or reactivation."), web.text())
    web.click('input[name="k1241"][type="checkbox"]')
    tab(5)
    web.shot("snmp-page")
    if trapd:
        click(1011)
        expect_title("Test Alert Status")
        check(web.wait_text("SNMP Alert"), web.text())
        check(trap_output('profile \\"TEST\\"') or trap_output('profile "TEST"'), "".join(trapd_lines))
        check("is down at" in "".join(trapd_lines), "".join(trapd_lines))
        web.shot("snmp-test")
        click(1)
        expect_title(SHEET)

    # Advanced: a dependency, a painted schedule; a ring is refused.
    tab(0)
    click(1171)
    expect_title("Advanced Monitor Settings")
    rows = [r.text for r in web.finds("table.list tbody tr")]
    check(not any("Local host ping" in r for r in rows), rows)
    web_row = [i for i, r in enumerate(rows) if "Intranet web server" in r]
    check(len(web_row) == 1, rows)
    tick_row(1275, web_row[0], True)
    click(1171)
    expect_title("Edit Schedule")
    web.click('button[name="grid"][value="1310:0:0"]')
    web.click('button[name="grid"][value="1310:0:5"]')
    web.shot("advanced-schedule")
    click(1)
    expect_title("Advanced Monitor Settings")
    web.shot("advanced")
    click(1)
    expect_title(SHEET)
    press("OK")
    expect_title("Monitor profiles")
    dependencies = suite.stored_list("lert0000.amp", "Up_Dependency_List")
    check(len(dependencies) == 1 and dependencies[0].endswith("lert0001.amp"), dependencies)
    check(suite.stored("lert0000.amp", "PlayMode", "Audio") == "1", suite.stored("lert0000.amp", "PlayMode", "Audio"))
    check(suite.stored("lert0000.amp", "audio", "AlertConfig") == "1", suite.stored("lert0000.amp", "audio", "AlertConfig"))
    with open(os.path.join(suite.datfiles, "lert0000.amp"), encoding="latin-1") as f:
        text = f.read()
    check("day0=BOOL_SCHED_T:000000111111111111111111" in text, text)
    # Nothing listens on 127.0.0.1:80, so the web server is down and the
    # ping waits for it.
    check(web.wait_text("Disabled: Failed Dependency Conditions", timeout=60), web.text())
    web.shot("dependency-waits")

    # The web server waiting for the ping closes a ring: refused.
    edit("Intranet web server")
    expect_title(SHEET)
    click(1171)
    expect_title("Advanced Monitor Settings")
    rows = [r.text for r in web.finds("table.list tbody tr")]
    ping_row = [i for i, r in enumerate(rows) if "Local host ping" in r]
    tick_row(1275, ping_row[0], True)
    click(1)
    expect_title("Invalid Profile Data")
    check("This dependency would make profiles wait for each other: Intranet web server -> Local host ping -> "
          "Intranet web server." in web.text(), web.text())
    web.shot("advanced-ring")
    web.click('button[name="answer"][value="OK"]')
    expect_title("Advanced Monitor Settings")
    click(2)
    expect_title(SHEET)
    press("Cancel")
    expect_title("Monitor profiles")
finally:
    if trapd:
        trapd.terminate()
        trapd.wait(timeout=10)
    status = monitorweb.stop()

check(status == 0, "exit status %s\n%s" % (status, monitorweb.program.errors))
print("screenshots in " + web.shots)
