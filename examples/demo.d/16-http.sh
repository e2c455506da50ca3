# Remote logs over HTTP, and page titles. A profile whose log source is an
# http:// URL: the first fetch gets the whole log; after lines are appended
# on the server the next fetch asks only for what follows the local copy
# ("Range: bytes=<size-1024>-", after checking that the copy's last 1024
# bytes are unchanged there); a log that is gone from the server (404) ends
# with an error text and the mirror keeps what it had. title prints a page's
# title and keeps it in the data folder's title.wdb. The server is a
# throw-away one on 127.0.0.1 that logs each request's Range line.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
h="$work/httpdemo"
mkdir -p "$h/site/logs" "$h/app/qvm_log/datfiles" "$h/data"
for m in 00 10 20 30 40 50; do
  for s in 00 15 30 45; do
    printf '192.0.2.1 - - [17/May/2015:10:%s:%s +0000] "GET /page%s.html HTTP/1.1" 200 1234\n' "$m" "$s" "$m"
  done
done >"$h/site/logs/access.log"
printf '<html><head><title>Welcome to the <b>demo</b> site</title></head></html>\n' >"$h/site/index.html"
cat >"$h/server.py" <<'PY'
import http.server, os, re, sys
root = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = os.path.join(root, self.path.lstrip('/'))
        rng = self.headers.get('Range', '')
        sys.stderr.write('server: GET %s%s\n' % (self.path, ' Range: ' + rng if rng else ''))
        if not os.path.isfile(path):
            self.send_response(404); self.send_header('Content-Length', '0'); self.end_headers(); return
        data = open(path, 'rb').read()
        m = re.match(r'bytes=(\d+)-$', rng)
        if m and int(m.group(1)) < len(data):
            start = int(m.group(1))
            self.send_response(206)
            self.send_header('Content-Range', 'bytes %d-%d/%d' % (start, len(data) - 1, len(data)))
            data = data[start:]
        else:
            self.send_response(200)
        self.send_header('Content-Length', str(len(data))); self.end_headers(); self.wfile.write(data)
    def log_message(self, *args): pass
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
/usr/bin/python3 "$h/server.py" "$h/site" >"$h/port" &
http_pid=$!
trap 'kill "$http_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$h/port" ] && break; sleep 0.1; done
port=$(head -1 "$h/port")
printf '[Profile]\r\nVersion=5\r\nDescription=Logs over HTTP\r\nLogFilePath=http://127.0.0.1:%s/logs/access.log\r\n' \
  "$port" >"$h/app/qvm_log/datfiles/00000001.wlp"
step fetch --app "$h/app" --data "$h/data" 00000001
printf '192.0.2.9 - - [17/May/2015:11:00:00 +0000] "GET /new.html HTTP/1.1" 200 99\n' >>"$h/site/logs/access.log"
printf '\n(a line is appended to the log on the server)\n'
step fetch --app "$h/app" --data "$h/data" 00000001
rm "$h/site/logs/access.log"
printf '\n(the log is removed from the server)\n'
step fetch --app "$h/app" --data "$h/data" 00000001 || true
step title --app "$h/app" --data "$h/data" "http://127.0.0.1:$port/index.html"
printf '\n$ cat .../data/title.wdb\n'
tr -d '\r' <"$h/data/title.wdb" | sed "s/^[0-9]*$/(expiry time)/"
kill "$http_pid" 2>/dev/null || true
wait "$http_pid" 2>/dev/null || true
trap 'rm -rf "$work"' EXIT
