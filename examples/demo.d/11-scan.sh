# A profile's log list: two servers' logs listed and scanned through the
# profile's time cache, a second scan answered from the cache, and the
# records of a time range merged in time order.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
mkdir -p "$work/scan/app/qvm_log/datfiles" "$work/scan/data" "$work/scan/logs"
for server in 1 2; do
  for i in $(seq 0 5); do
    s=$((i * 20 + server * 7))
    printf '192.0.2.%d - - [17/May/2015:10:%02d:%02d +0000] "GET /server%d/page%d.html HTTP/1.1" 200 %d\n' \
      "$server" $((s / 60)) $((s % 60)) "$server" "$i" $((1000 + i))
  done > "$work/scan/logs/server$server.log"
done
printf '[Profile]\r\nVersion=5\r\nDescription=Two servers\r\nIsServerCluster=0\r\nServerName=one\r\nLogFilePath=%s\r\nServerName2=two\r\nLogFilePath2=%s\r\n' \
  "$work/scan/logs/server1.log" "$work/scan/logs/server2.log" > "$work/scan/app/qvm_log/datfiles/00000001.wlp"
step scan --app "$work/scan/app" --data "$work/scan/data" 00000001
step scan --app "$work/scan/app" --data "$work/scan/data" 00000001
step records --app "$work/scan/app" --data "$work/scan/data" 00000001 "2015-05-17 10:00:00" "2015-05-17 10:01:00"
