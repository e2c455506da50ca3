# The first counted run: two days of a small shop's log read in time order,
# filtered by the profile and counted: hits, visits, bytes and page views
# per day, the status counters, the form submissions and the rows of the
# error tables (a 404 also names the page that linked to it).
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
an="$work/analyze-app"
mkdir -p "$an/qvm_log/datfiles"
cat > "$work/shop.log" <<'LOG'
10.0.0.1 - - [01/Mar/2024:10:00:00 +0000] "GET /index.html HTTP/1.0" 200 1000 "-" "Mozilla/5.0"
10.0.0.1 - - [01/Mar/2024:10:00:05 +0000] "GET /img/logo.gif HTTP/1.0" 200 500 "http://www.shop.example/index.html" "Mozilla/5.0"
10.0.0.1 - - [01/Mar/2024:10:01:00 +0000] "GET /missing.html HTTP/1.0" 404 0 "http://www.shop.example/index.html" "Mozilla/5.0"
10.0.0.2 - - [01/Mar/2024:11:00:00 +0000] "POST /cgi-bin/order.cgi HTTP/1.0" 200 300 "-" "Mozilla/5.0"
10.0.0.2 - - [01/Mar/2024:11:00:10 +0000] "GET /index.html HTTP/1.0" 304 0 "-" "Mozilla/5.0"
10.0.0.3 - - [02/Mar/2024:09:00:00 +0000] "GET /products/ HTTP/1.0" 500 0 "-" "Mozilla/5.0"
10.0.0.3 - - [02/Mar/2024:09:00:30 +0000] "GET /products/a.html HTTP/1.0" 200 2000 "-" "Mozilla/5.0"
10.0.0.1 - - [02/Mar/2024:12:00:00 +0000] "GET /index.html HTTP/1.0" 200 1000 "-" "Mozilla/5.0"
10.0.0.4 - - [02/Mar/2024:12:30:00 +0000] "GET /private/ HTTP/1.0" 403 0 "-" "Mozilla/5.0"
LOG
printf '[Profile]\r\nVersion=5\r\nDescription=Shop site\r\nIsServerCluster=0\r\nServerName=shop\r\nLogFilePath=%s\r\nHomePageBaseDir=http://www.shop.example/\r\nHomePageDefaults=index.html\r\n' \
  "$work/shop.log" > "$an/qvm_log/datfiles/00000001.wlp"
step analyze --app "$an" 00000001 --from 2024-03-01 --to '2024-03-02 23:59:59' --totals
# Then the run ended as a report ends it: the last day and the open visits
# closed, the tables sorted and cut into report order; the day record and a
# few of the final tables, three rows each.
step analyze --app "$an" 00000001 --from 2024-03-01 --to '2024-03-02 23:59:59' \
  --tables TopClientErrors,NewVsReturningUsers,TopVisitsByDuration --rows 3 | sed -n '/^day record:/,$p'
