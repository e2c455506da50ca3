"""The sample wizard of `quorvane ui demo --web` walked in headless Chromium:
type, spin, select, Next with an error, answer the box, Finish; then the
outcome the program prints and the dumps of the model are checked."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import browser  # noqa: E402

check = browser.check
web = browser.Browser("ui_demo_web")
program = browser.Quorvane(["ui", "demo", "--web", "--dump"])
try:
    web.open(program.address)
    check(web.title == "Sample Wizard", "the wizard opens first, not %r" % web.title)
    check(web.wait_text("Step 1 of 2"), web.text())
    web.shot("name-page")

    # Next with the name empty: the message box page.
    web.click('button[name="press"][value="Next"]')
    check(web.wait_title("Invalid Sample Data"), "a message box page, not %r" % web.title)
    check("You must enter a name." in web.text(), web.text())
    web.shot("message-box")
    web.click('button[name="answer"][value="OK"]')
    check(web.wait_title("Sample Wizard"), web.title)
    check(web.wait_text("Step 1 of 2"), "the refused Next stays on the page")
    name = web.find('input[name="c1001"]')
    check(web.driver.switch_to.active_element == name, "the focus is on the name")
    name.send_keys("Alice in the long name")  # the edit takes 10 characters
    check(name.get_attribute("value") == "Alice in t", name.get_attribute("value"))
    web.shot("name-typed")
    web.click('button[name="press"][value="Next"]')

    check(web.wait_text("Step 2 of 2"), web.text())
    web.shot("details-page")
    web.click('button[name="spin"][value="1003:up"]')
    check(web.wait_text("Step 2 of 2"), web.text())
    web.click('button[name="spin"][value="1003:up"]')
    check(web.wait_text("Step 2 of 2"), web.text())
    deadline = time.time() + browser.WAIT
    count = None
    while time.time() < deadline and count != "3":
        count = web.stable(lambda: web.find('input[name="c1002"]').get_attribute("value"))
        time.sleep(0.1)
    check(count == "3", "two presses of + from 1 make 3, not %r" % count)
    web.click('input[name="s1004"][value="1"]')  # Green
    web.click('input[name="k1005"][type="checkbox"]')
    web.shot("details-chosen")
    web.click('button[name="press"][value="Finish"]')

    check(web.wait_text("finished: name \"Alice in t\" count 3 colour 2 remember 1"), web.text())
    web.shot("outcome")
finally:
    web.close()
    status = program.stop()

out = "\n".join(program.lines)
check(status == 0, "exit status %s\n%s" % (status, program.errors))
check('finished: name "Alice in t" count 3 colour 2 remember 1' in out, out)
# The model's own dump of the last page agrees with what the browser showed.
last = out.rfind("window 1 wizard")
check(last >= 0, out)
dump = out[last:]
for line in ('1002 edit "3" limit 3 number', '#1 "Green" data 2 *', '1005 check "&Remember" checked'):
    check(line in dump, "%r not in the last dump:\n%s" % (line, dump))
print("screenshots in " + web.shots)
