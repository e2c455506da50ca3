"""`quorvane monitor ui --monitor` in headless Chromium on a scratch suite
folder holding the example protocol table and monitor profiles (which watch
only this machine): the list shows live states, a column sorts, and a
profile is deleted from the main page after its confirmation."""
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
os.makedirs(os.path.join(suite, "qvm_alrt", "datfiles"))
shutil.copy(os.path.join(source, "examples", "rivid.ini"), os.path.join(suite, "qvm_alrt", "rivid.ini"))
examples = os.path.join(source, "examples", "monitor")
for name in sorted(os.listdir(examples)):
    if name.endswith(".amp"):
        shutil.copy(os.path.join(examples, name), os.path.join(suite, "qvm_alrt", "datfiles", name))
profiles = len([n for n in os.listdir(os.path.join(suite, "qvm_alrt", "datfiles")) if n.endswith(".amp")])

web = browser.Browser("monitor_ui_web")
program = browser.Quorvane(["monitor", "ui", "--app", suite, "--monitor"],
                           {"QUORVANE_KEY_FILE": os.path.join(suite, "key")})
try:
    web.open(program.address)
    check(web.wait_title("Monitor profiles"), web.title)
    check(web.wait_text("Monitoring is running"), web.text())
    # The page refreshes itself every two seconds while the monitor runs:
    # every reading is retried when the page was replaced under it.
    def cells():
        return web.table("profiles")

    rows = web.stable(cells)
    check(len(rows) == profiles, "%d rows for %d profiles" % (len(rows), profiles))
    # The states arrive as the monitor polls.
    deadline = time.time() + browser.WAIT
    while time.time() < deadline and not any(r[3] == "Up" for r in web.stable(cells)):
        time.sleep(1)
    rows = web.stable(cells)
    check(any(r[3] == "Up" for r in rows), "no profile is up: %r" % rows)
    # Each row's colour class is its display state.
    states = web.stable(lambda: [r.get_attribute("class") for r in web.finds("table.profiles tbody tr")])
    check(all(cls.startswith("state-") for cls in states), states)
    web.shot("main-page")

    web.click('table.profiles th a[href$="?sort=0"]')
    # The sorted page replaces the one shown: read until it came.
    deadline = time.time() + browser.WAIT
    names = [r[0] for r in web.stable(cells)]
    while time.time() < deadline and names != sorted(names, key=str.lower):
        time.sleep(0.2)
        names = [r[0] for r in web.stable(cells)]
    check(names == sorted(names, key=str.lower), "sorted by description: %r" % names)
    web.shot("sorted")

    victim = names[0]

    # A click that falls in the instant the page, which refreshes itself,
    # is being replaced is lost with the old page: pressed again until the
    # confirmation comes.
    check(web.profile_button(victim, "delete"), "%r is not listed" % victim)
    end = time.time() + browser.WAIT
    while not web.wait_title("Delete a profile", timeout=10):
        check(time.time() < end, "no confirmation: %r" % web.title)
        if web.title == "Monitor profiles":
            check(web.profile_button(victim, "delete"), "%r is not listed" % victim)
    web.shot("confirm-delete")
    web.click('button[name="confirm"][value="Yes"]')
    check(web.wait_title("Monitor profiles"), web.title)
    check(web.wait_text("Deleted \"%s\"." % victim), web.text())
    rows = web.stable(cells)
    check(len(rows) == profiles - 1, "%d rows after the delete" % len(rows))
    check(victim not in [r[0] for r in rows], "the profile is gone")
    web.shot("after-delete")
finally:
    web.close()
    status = program.stop()
    left = len([n for n in os.listdir(os.path.join(suite, "qvm_alrt", "datfiles")) if n.endswith(".amp")])
    shutil.rmtree(suite, ignore_errors=True)

check(status == 0, "exit status %s\n%s" % (status, program.errors))
check(left == profiles - 1, "%d profile files left" % left)
print("screenshots in " + web.shots)
