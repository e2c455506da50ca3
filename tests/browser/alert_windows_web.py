"""The cartridge's alert windows in the side panel of `quorvane monitor ui
--monitor`, in headless Chromium: a profile whose SNMP trap alert cannot be
sent (the suite names no trap destination) makes the hidden Alert Errors
window appear with its rows; Clear Display empties it; the pager status list
is listed folded while it is hidden."""
import os
import re
import shutil
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import browser  # noqa: E402

check = browser.check
source = os.environ["QV_SOURCE_DIR"]
suite = tempfile.mkdtemp(prefix="qv-suite-")
os.makedirs(os.path.join(suite, "qvm_alrt", "datfiles"))
shutil.copy(os.path.join(source, "examples", "rivid.ini"), os.path.join(suite, "qvm_alrt", "rivid.ini"))
# A loopback port held bound but not listening refuses every connection.
held = socket.socket()
held.bind(("127.0.0.1", 0))
port = held.getsockname()[1]
with open(os.path.join(suite, "qvm_alrt", "datfiles", "lert0000.amp"), "w", newline="") as f:
    f.write("[Profile]\r\nDescription=Closed port\r\n[Monitor]\r\nMonitorType=HTTP\r\nHostName=127.0.0.1\r\n"
            "PortID=%d\r\nPollTime=1\r\nPollTimeUnit=0\r\nFailTime=1\r\nFailTimeUnit=0\r\n[AlertConfig]\r\nsnmp=1\r\n"
            "[SNMP]\r\nMessage=<mt>\r\nMessageFormat=<mt>\r\nAddress=<mt>\r\nProfileName=<mt>\r\nCommunity=<mt>\r\n"
            "TestMode=0\r\n" % port)

web = browser.Browser("alert_windows_web")
program = browser.Quorvane(["monitor", "ui", "--app", suite, "--monitor"],
                           {"QUORVANE_KEY_FILE": os.path.join(suite, "key")})
try:
    web.open(program.address)
    check(web.wait_title("Monitor profiles"), web.title)
    check(web.wait_text("Pager Status (hidden)"), web.text())
    check(web.wait_text("SNMP alert generation failed"), web.text())

    def panel():
        return web.find("section.modeless").text

    shown = web.stable(panel)
    check("Alert Errors" in shown and "Closed port" in shown and "SNMP" in shown, shown)
    web.shot("alert-errors")

    def times(text):
        return set(re.findall(r"^(\d\d:\d\d:\d\d) Closed port SNMP SNMP alert generation failed$", text, re.M))

    # The alert is retried every second, so rows come again after the
    # clearing; they are told from the cleared ones by their time, once the
    # clock has left the second of the newest row shown.
    cleared = times(shown)
    check(cleared, shown)
    while time.strftime("%H:%M:%S", time.gmtime()) in cleared:
        time.sleep(0.05)
    web.click('section.modeless button[name="click"][value="2"]')
    check(web.wait_title("Monitor profiles"), web.title)
    # Cleared: the window stays shown until Close, with none of the rows it
    # showed, only those of retries since.
    after = web.stable(panel)
    check("Alert Errors" in after and not (times(after) & cleared), "%s\nafter clearing:\n%s" % (shown, after))
    web.shot("cleared")
finally:
    web.close()
    status = program.stop()
    held.close()
    shutil.rmtree(suite, ignore_errors=True)

check(status == 0, "exit status %s\n%s" % (status, program.errors))
print("screenshots in " + web.shots)
