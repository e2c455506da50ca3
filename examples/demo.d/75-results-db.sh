# A profile's results database: showing the profile makes its period index,
# one record per UTC day of its logs (all empty: nothing is analysed into it
# yet); logs that reach a day further add a record; an index cut short is
# kept as master.dat.bad and made again (the day with a period file is
# closed); delete removes the database and leaves the profile.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
r="$work/resultsdb"
mkdir -p "$r/app/qvm_log/datfiles" "$r/data"
for day in 15 16 17; do
  printf '192.0.2.1 - - [%s/May/2015:10:00:00 +0000] "GET /a.html HTTP/1.1" 200 100\n' "$day"
done >"$r/access.log"
printf '[Profile]\r\nVersion=5\r\nDescription=Shop with a results database\r\nLogFilePath=%s\r\nFleetbaseFlag=1\r\nRealtimeAnalysis=1\r\n' \
  "$r/access.log" >"$r/app/qvm_log/datfiles/00000001.wlp"
step db show 00000001 --app "$r/app" --data "$r/data"
printf '192.0.2.1 - - [18/May/2015:09:00:00 +0000] "GET /b.html HTTP/1.1" 200 100\n' >>"$r/access.log"
step db show 00000001 --app "$r/app" --data "$r/data"
d="$r/app/qvm_log/datfiles/00000001.dat/daily"
head -c 500 "$d/master.dat" >"$d/cut" && mv "$d/cut" "$d/master.dat"
printf 'stored day' >"$d/55568880.dat"
printf '\n$ (master.dat cut to 500 bytes; a period file for 16 May)'
step db show 00000001 --app "$r/app" --data "$r/data" 2>&1
ls "$d"
step db delete 00000001 --app "$r/app" --data "$r/data"
# A period file: one day's tables (here the sample of the tests: one page
# of 3 hits) with its header offsets, totals and the rows of each table; a
# copy cut short is refused, not read past its end.
step db dump tests/fixtures/period/38616600.dat --app "$r/app" --data "$r/data"
head -c 5000 tests/fixtures/period/38616600.dat >"$r/38616600.dat"
step db dump "$r/38616600.dat" --app "$r/app" --data "$r/data" 2>&1 || true
# One UTC day analysed on its own (24 hour slots) and stored as its period
# file, then the day's record in the index: complete, as the logs go on
# past it.
step db store-day 00000001 2015-05-16 --app "$r/app" --data "$r/data"
step db show 00000001 --app "$r/app" --data "$r/data"
