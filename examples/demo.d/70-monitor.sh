# Monitoring cartridge: the host attaches it to a fresh suite folder holding
# only the protocol table; the cartridge makes its folders and first-run
# settings and tells the host what it offers. A second start changes nothing.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
mkdir -p "$work/suite/qvm_alrt"
cp examples/rivid.ini "$work/suite/qvm_alrt/"
step monitor info --app "$work/suite"
printf '\n$ cat .../qvm_alrt/qvm_alrt.ini\n'
tr -d '\r' <"$work/suite/qvm_alrt/qvm_alrt.ini"
