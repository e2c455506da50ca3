# Compressed logs: a profile whose log pattern matches a ZIP archive of three
# daily logs, a GZIP log and a self-extracting archive. The scan unpacks each
# member once into the profile's work folder (.../datfiles/00000001.ZIP/,
# files UNZIP1.LOG ... with their registry QV_ZIP.INI); the second scan reads
# them from there and its time cache, records reads them as one stream, and
# zip-clean removes the work folder.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
if ! command -v zip >/dev/null || ! command -v gzip >/dev/null; then
  printf '\n(zip or gzip is not installed: compressed-log demo skipped)\n'
else
  z="$work/zipdemo"
  mkdir -p "$z/app/qvm_log/datfiles" "$z/data" "$z/logs" "$z/src"
  for d in 1 2 3; do
    for s in 00 20 40; do
      printf '192.0.2.%d - - [17/May/2015:10:%d0:%s +0000] "GET /day%d/page%s.html HTTP/1.1" 200 %d\n' \
        "$d" "$d" "$s" "$d" "$s" "$((d * 100))"
    done >"$z/src/day$d.log"
  done
  (cd "$z/src" && zip -q ../logs/week.zip day1.log day2.log day3.log)
  printf '192.0.2.7 - - [17/May/2015:11:00:00 +0000] "GET /old.html HTTP/1.1" 200 70\n' | gzip -c >"$z/logs/old.log.gz"
  printf '192.0.2.8 - - [17/May/2015:12:00:00 +0000] "GET /sfx.html HTTP/1.1" 200 80\n' >"$z/src/sfx.log"
  (cd "$z/src" && zip -q ../sfx.zip sfx.log)
  { printf 'MZ'; head -c 1000 /dev/zero; cat "$z/sfx.zip"; } >"$z/logs/setup.exe"
  zip -q -A "$z/logs/setup.exe"
  printf '[Profile]\r\nVersion=5\r\nDescription=Archived logs\r\nIsServerCluster=0\r\nServerName=web1\r\nLogFilePath=%s\r\n' \
    "$z/logs/*" >"$z/app/qvm_log/datfiles/00000001.wlp"
  step scan --app "$z/app" --data "$z/data" 00000001
  printf '\n$ cat .../datfiles/00000001.ZIP/QV_ZIP.INI\n'
  tr -d '\r' <"$z/app/qvm_log/datfiles/00000001.ZIP/QV_ZIP.INI"
  step scan --app "$z/app" --data "$z/data" 00000001
  step records --app "$z/app" --data "$z/data" 00000001 "2015-05-17 10:00" "2015-05-17 12:30"
  step zip-clean --app "$z/app" 00000001
fi
