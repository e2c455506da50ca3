# The incremental update and a realtime report: update stores the profile's
# logs one UTC day per engine call (each day empty -> closed, the last one
# partial: its last second may still grow); lines appended to the log are
# added by the next update alone; analyze --realtime 0 makes the report of
# the stored days (range code 0: the given --from/--to) without reading the
# old logs again.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
u="$work/realtime"
mkdir -p "$u/app/qvm_log/datfiles" "$u/data"
for day in 15 16 17; do
  printf '192.0.2.1 - - [%s/May/2015:10:00:00 +0000] "GET /a.html HTTP/1.1" 200 100\n' "$day"
  printf '192.0.2.2 - - [%s/May/2015:23:55:00 +0000] "GET /b.html HTTP/1.1" 200 100\n' "$day"
done >"$u/access.log"
printf '[Profile]\r\nVersion=5\r\nDescription=Shop updated day by day\r\nLogFilePath=%s\r\nFleetbaseFlag=1\r\nRealtimeAnalysis=1\r\n' \
  "$u/access.log" >"$u/app/qvm_log/datfiles/00000001.wlp"
step update 00000001 --app "$u/app" --data "$u/data"
sleep 1
printf '192.0.2.3 - - [18/May/2015:08:00:00 +0000] "GET /a.html HTTP/1.1" 200 100\n' >>"$u/access.log"
step update 00000001 --app "$u/app" --data "$u/data"
step analyze 00000001 --realtime 0 --from 2015-05-15 --to 2015-05-18 --tables TopDocuments --rows 5 --app "$u/app" --data "$u/data" 2>&1
