"""The pager's settings dialogs in headless Chromium, from `quorvane monitor
ui` on a scratch suite folder with the example profiles: on the edit
sheet's Pager Alert page a named pager profile is added, and from its
dialog each settings dialog is opened, refuses a bad field with its
message, is changed and confirmed (Advanced Alpha-Numeric, Advanced
Numeric, Modem Settings with its Time Range, Advanced Web) or changed and
cancelled. The stored profile file holds what was confirmed and never the
password in clear; no page shows the password. Screenshots of each."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import monitorweb  # noqa: E402
from monitorweb import (SHEET, answer, check, click, edit, expect_title, open_window, press, radio,  # noqa: E402
                        select, tab, type_into, value)

PASSWORD = "do-not-echo"
PROFILE = "Pager Alert Profile"
ALPHA = "Advanced Alpha-Numeric Pager Settings"
NUMERIC = "Advanced Numeric Pager Settings"
WEB = "Advanced Web Pager Settings"
MODEM = "Modem Settings"

suite = monitorweb.Suite()
web = monitorweb.start("pager_dialogs_web", suite)
try:
    edit("Local host ping")
    expect_title(SHEET)
    tab(4)
    click(1176)
    open_window(PROFILE)
    type_into(1276, "Ops pager")
    type_into(1168, "12345")

    # Alpha-numeric: a length out of range is refused and nothing is taken.
    click(1003)
    open_window(ALPHA)
    type_into(1026, "500")
    type_into(1008, PASSWORD)
    web.shot("alpha")
    click(1)
    answer("Invalid Configuration", "Maximum message length must be between 20 and 220.")
    open_window(ALPHA)
    check(PASSWORD not in web.driver.page_source, "the password is not echoed")
    type_into(1026, "160")
    click(1)
    open_window(PROFILE)
    # Opened again: the length kept, the password still hidden; a change
    # cancelled.
    click(1003)
    open_window(ALPHA)
    check(value(1026) == "160", value(1026))
    check(PASSWORD not in web.driver.page_source, "the password is not echoed")
    type_into(1026, "40")
    click(2)
    open_window(PROFILE)

    # Numeric: a code a keypad cannot send is refused.
    radio(1042)
    click(1003)
    open_window(NUMERIC)
    check(value(1021) == "0000" and value(1022) == "9999", web.text())
    type_into(1021, "9-1-1")
    web.shot("numeric")
    click(1)
    answer("Invalid Configuration", "A numeric code may hold only the digits 0 to 9")
    open_window(NUMERIC)
    type_into(1021, "911")
    click(1)
    open_window(PROFILE)

    # Modem: a delay out of range is refused; Time Range opens the schedule.
    radio(1023)
    type_into(1063, "5551234")
    click(4546)
    open_window(MODEM)
    check(monitorweb.options(1009) == ["COM1", "COM2", "COM3", "COM4"], monitorweb.options(1009))
    select(1009, "COM2")
    select(1020, "9600")
    type_into(1033, "301")
    web.shot("modem")
    click(1)
    answer("Invalid Configuration", "The connection timeout must be from 0 to 300 seconds.")
    open_window(MODEM)
    type_into(1033, "45")
    click(1254)
    open_window("Edit Schedule")
    web.shot("time-range")
    click(2)
    open_window(MODEM)
    click(1)
    open_window(PROFILE)

    # Web: the service's argument rows; a value with "%" is refused.
    radio(1024)
    click(4546)
    open_window(WEB)
    web.shot("web")
    rows = [c for c in (1021, 1022, 1023, 1024, 1026, 1027) if web.finds('input[name="c%d"]' % c)]
    check(rows, "the shipped service has argument rows:\n" + web.text())
    type_into(rows[0], "50%")
    click(1)
    answer("Invalid Configuration", "may not hold")
    open_window(WEB)
    type_into(rows[0], "127.0.0.1")
    click(1)
    open_window(PROFILE)
    click(1)
    open_window(SHEET)
    press("Cancel")
    expect_title(monitorweb.MAIN)

    raps = sorted(n for n in os.listdir(suite.datfiles) if n.endswith(".rap"))
    check(len(raps) == 1, raps)
    stored = {key: suite.stored(raps[0], key, "Pager")
              for key in ("MaxLength", "DownID", "PortName", "BaudRate", "DialDelay", "WebPageUrl", "AlphaPassword")}
    check(stored["MaxLength"] == "160" and stored["DownID"] == "911", stored)
    check(stored["PortName"] == "COM2" and stored["BaudRate"] == "9600" and stored["DialDelay"] == "45", stored)
    check("=127.0.0.1%" in (stored["WebPageUrl"] or ""), stored)
    check(stored["AlphaPassword"] and PASSWORD not in stored["AlphaPassword"], stored)
    with open(os.path.join(suite.datfiles, raps[0]), encoding="latin-1") as f:
        check(PASSWORD not in f.read(), "the password is stored enciphered")
finally:
    status = monitorweb.stop()

check(status == 0, "exit status %s\n%s" % (status, monitorweb.program.errors))
print("screenshots in " + web.shots)
