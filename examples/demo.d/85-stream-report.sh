# The streaming-media engine writes its report itself: generated media logs
# of three days, a stream profile ("slp", kept in the data folder), then the
# report of the logs in the shipped "Stream" style (frames: the content
# pages, the table of contents and the frames page, with the pictures beside
# them), and last the report of the stored days from the profile's results
# database (--realtime 0: the given range), its days first brought up to
# date. Both reports are kept beside the web report.
# (Sourced by scripts/demo: $work is its scratch folder, $kept the kept one,
# step runs quorvane.)
s="$work/stream"
mkdir -p "$s/app" "$s/data"
examples/make-stream-logs --kind w3c --fields twenty --lines 3000 --days 3 --start 2026-03-01 "$s/media.log" >/dev/null
printf '[Profile]\r\nVersion=5\r\nDescription=Media site\r\nLogFilePath=%s\r\nFleetbaseFlag=1\r\nRealtimeAnalysis=1\r\n[Filter1]\r\nName=Include All\r\nFilterType=include\r\n' \
  "$s/media.log" >"$s/data/00000001.slp"
step analyze 00000001 --stream --app "$s/app" --data "$s/data" --style Stream --out "$kept/stream/report.htm"
step analyze 00000001 --stream --app "$s/app" --data "$s/data" --realtime 0 --from 2026-03-01 \
  --to "2026-03-03 23:59:59" --out "$kept/stream-stored/report.htm" 2>&1
printf '\nThe stream reports: %s and %s\n' "$kept/stream/report.htm" "$kept/stream-stored/report.htm"
