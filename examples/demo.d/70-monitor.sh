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
