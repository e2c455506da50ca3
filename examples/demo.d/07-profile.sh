# Analysis profiles: create two in a scratch application folder, list them,
# show one with every field, then delete the second (the change counter that
# hosts poll moves by one). A profile of an older installation with its log
# password in clear text is shown too: reading it stores the password
# enciphered and empties the clear key.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
mkdir -p "$work/app/qvm_log/datfiles"
step profile create --app "$work/app" --description "Shop site" --log "$work/access.log"
step profile create --app "$work/app" --description "Scratch"
step profile list --app "$work/app"
step profile show 00000001 --app "$work/app"
step profile delete 00000002 --app "$work/app"
cp tests/fixtures/profile/legacy-plaintext.wlp "$work/app/qvm_log/datfiles/00000004.wlp"
step profile show 00000004 --app "$work/app"
printf '\n$ grep ^Log .../datfiles/00000004.wlp   (values cut at 40 columns)\n'
grep -a '^Log' "$work/app/qvm_log/datfiles/00000004.wlp" | tr -d '\r' | cut -c1-40
