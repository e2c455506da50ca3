# Damaged input: a log with a run of 60,000 junk lines between its two
# records is searched at once; a GZIP log cut short is a log that could not
# be read (the scan says so and exits 1); a pattern whose backtracking would
# take exponential time gives up on its step budget.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
d="$work/damaged"
mkdir -p "$d/app/qvm_log/datfiles" "$d/data"
{
  printf '945943200.123    150 10.0.0.1 TCP_MISS/200 1043 GET http://www.example.com/a.html - DIRECT/192.0.2.1 text/html\n'
  awk 'BEGIN { for (i = 0; i < 60000; i++) print "x" }'
  printf '945943500.456     20 10.0.0.2 TCP_HIT/304 210 GET http://www.example.com/b.png - NONE/- image/png\n'
} >"$d/squid.log"
step log-range "$d/squid.log" "1999-12-23 10:01" "1999-12-23 10:10"
awk 'BEGIN { for (i = 0; i < 500; i++) printf "192.0.2.1 - - [17/May/2015:10:%02d:%02d +0000] \"GET /p%d.html HTTP/1.1\" 200 %d\n", i / 60, i % 60, i, i }' \
  >"$d/whole.log"
gzip -c "$d/whole.log" >"$d/whole.log.gz"
head -c 400 "$d/whole.log.gz" >"$d/cut.log.gz"
printf '[Profile]\r\nVersion=5\r\nDescription=Cut archive\r\nIsServerCluster=0\r\nServerName=web1\r\nLogFilePath=%s\r\n' \
  "$d/cut.log.gz" >"$d/app/qvm_log/datfiles/00000001.wlp"
step scan --app "$d/app" --data "$d/data" 00000001 || true
step match --regex '^(a+)+$' "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!" "aaaa" || true
