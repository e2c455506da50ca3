# Monitoring cartridge: the host attaches it to a fresh suite folder holding
# only the protocol table; the cartridge makes its folders and first-run
# settings and tells the host what it offers. A second start changes nothing.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
mkdir -p "$work/suite/qvm_alrt"
cp examples/rivid.ini "$work/suite/qvm_alrt/"
step monitor info --app "$work/suite"
printf '\n$ cat .../qvm_alrt/qvm_alrt.ini\n'
tr -d '\r' <"$work/suite/qvm_alrt/qvm_alrt.ini"
# The example monitor profiles: the host lists them as its profile list shows
# them (the SNMP community of the last one, stored in clear, is enciphered as
# it is read), sorted by type, and deletes one.
cp examples/monitor/*.amp "$work/suite/qvm_alrt/datfiles/"
step monitor list --app "$work/suite"
step monitor list --app "$work/suite" --sort 1
step monitor delete --app "$work/suite" lert0002.amp
step monitor list --app "$work/suite"
printf '\n$ grep HostDesc .../datfiles/lert0006.amp   (cut at 40 columns)\n'
grep -a '^HostDesc' "$work/suite/qvm_alrt/datfiles/lert0006.amp" | tr -d '\r' | cut -c1-40
# Profiles of older versions: one with inline e-mail settings (MinorVersion 1),
# one of the oldest form with an inline web pager. Reading them turns the
# inline settings into named alert profiles (lert0000.rap, lert0001.rap) and
# rewrites the profiles in the current form.
cp examples/monitor/old/*.amp "$work/suite/qvm_alrt/datfiles/"
step monitor list --app "$work/suite"
step ini get "$work/suite/qvm_alrt/datfiles/lert0000.rap" Profile Description
step ini get "$work/suite/qvm_alrt/datfiles/lert0005.amp" Alert_Email_List l0
step ini get "$work/suite/qvm_alrt/datfiles/lert0005.amp" AlertConfig email
step ini get "$work/suite/qvm_alrt/datfiles/lert0001.rap" Pager PagerID
# Reachability checks of the host through the cartridge (ICMP needs root or a
# ping group; the demo goes on either way), and a status log written by the
# monitor's entry writers.
step monitor ping 127.0.0.1 || true
step monitor connect --timeout 2000 127.0.0.1 9 || true
step monitor connect --type 3 127.0.0.1 9 || true
step monitor log --file tests/fixtures/monitor/qvm_alrt.log
# The monitor run: a fresh suite folder with one PING profile of the loopback
# address, polled for a few seconds (its first poll is due a second after the
# start); each change of the profile is printed, then the status log shows
# HELLO, the profile's INIT entry and GOODBYE. Without ICMP (no root, no ping
# group) the profile goes "Down / Verifying" instead of "Up".
mkdir -p "$work/run/qvm_alrt/datfiles"
cp examples/rivid.ini "$work/run/qvm_alrt/"
printf '[Profile]\r\nDescription=Loopback\r\n[Monitor]\r\nMonitorType=PING\r\nHostName=127.0.0.1\r\nPollTime=1\r\nPollTimeUnit=0\r\nFailTime=10\r\nFailTimeUnit=0\r\n' \
    >"$work/run/qvm_alrt/datfiles/lert0000.amp"
step monitor run --app "$work/run" --seconds 4
step monitor log --file "$work/run/qvm_alrt/qvm_alrt.log"
