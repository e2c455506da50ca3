# Remote logs over FTP: a profile whose log source is an ftp:// URL with two
# patterns. fetch mirrors the listed files into <data>/00000001.ftp/ and
# writes the file list <data>/00000001.dir (the password is stored enciphered
# in the profile and shown nowhere); the second fetch (FTPDownload "Detect",
# the default) transfers nothing; a file that changed on the server is
# fetched again and one removed from it loses its local copy. upload sends a
# file to the server. The server is a throw-away one on 127.0.0.1.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
if ! /usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null; then
  printf '\n(python3-pyftpdlib is not installed: FTP demo skipped)\n'
else
  f="$work/ftpdemo"
  mkdir -p "$f/server/logs" "$f/server/old" "$f/server/up" "$f/app/qvm_log/datfiles" "$f/data"
  for s in 00 20 40; do
    printf '192.0.2.1 - - [17/May/2015:10:00:%s +0000] "GET /page%s.html HTTP/1.1" 200 100\n' "$s" "$s"
  done >"$f/server/logs/access.log"
  printf '192.0.2.2 - - [17/May/2015:11:00:00 +0000] "GET /shop.html HTTP/1.1" 200 200\n' >"$f/server/logs/shop.log"
  printf '192.0.2.3 - - [16/May/2015:09:00:00 +0000] "GET /old.html HTTP/1.1" 200 300\n' >"$f/server/old/access.log"
  /usr/bin/python3 tests/support/ftp_server.py --root "$f/server" --user logs --password demo-pw >"$f/port" &
  ftp_pid=$!
  trap 'kill "$ftp_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
  for _ in $(seq 50); do [ -s "$f/port" ] && break; sleep 0.1; done
  port=$(head -1 "$f/port")
  printf '[Profile]\r\nVersion=5\r\nDescription=Remote logs\r\nIsServerCluster=0\r\nServerName=web\r\nLogFilePath=ftp://127.0.0.1:%s/logs/*.log|/old/*.log\r\nLogFileUsername=%s\r\nLogFilePassword=%s\r\n' \
    "$port" "$("$q" secret enc logs)" "$("$q" secret enc demo-pw)" >"$f/app/qvm_log/datfiles/00000001.wlp"
  step fetch --app "$f/app" --data "$f/data" 00000001
  printf '\n$ cat .../data/00000001.dir\n'
  tr -d '\r' <"$f/data/00000001.dir"
  step fetch --app "$f/app" --data "$f/data" 00000001
  printf '192.0.2.1 - - [17/May/2015:10:01:00 +0000] "GET /new.html HTTP/1.1" 200 100\n' >>"$f/server/logs/access.log"
  rm "$f/server/logs/shop.log"
  printf '\n(access.log grows on the server, shop.log goes)\n'
  step fetch --app "$f/app" --data "$f/data" 00000001
  printf '\n$ QUORVANE_FTP_PASSWORD=... quorvane upload ftp://logs@127.0.0.1:PORT/up/report.log FILE\n'
  QUORVANE_FTP_PASSWORD=demo-pw "$q" upload "ftp://logs@127.0.0.1:$port/up/report.log" "$f/data/00000001.ftp/access.log"
  kill "$ftp_pid" 2>/dev/null || true
  wait "$ftp_pid" 2>/dev/null || true
  trap 'rm -rf "$work"' EXIT
fi
