# A results database kept in an ODBC data source (here an SQLite file, no
# server): the results tables are asked for, created, found again on a
# second create, and the profile's period index is its master rows, one per
# UTC day of its logs. A day analysed and stored goes into the tables in one
# transaction (its master row says it is closed). The incremental update stores the other days there
# and a realtime report reads them back as it reads period files. The connection text is stored
# enciphered in the profile and never printed. Dropping the tables removes the database.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
if odbcinst -q -d -n SQLite3 >/dev/null 2>&1 || grep -q '^\[SQLite3\]' /etc/odbcinst.ini 2>/dev/null; then
  o="$work/resultsodbc"
  mkdir -p "$o/app/qvm_log/datfiles" "$o/data"
  conn="Driver=SQLite3;Database=$o/fleetbase.db"
  for day in 15 16 17; do
    printf '192.0.2.1 - - [%s/May/2015:10:00:00 +0000] "GET /a.html HTTP/1.1" 200 100\n' "$day"
  done >"$o/access.log"
  step odbc exists --conn "$conn"
  step odbc create --conn "$conn"
  step odbc create --conn "$conn"
  stored=$("$q" secret enc "$conn")
  printf '[Profile]\r\nVersion=5\r\nDescription=Shop with its results in a data source\r\nLogFilePath=%s\r\nFleetbaseFlag=2\r\nODBCFleetbase=%s\r\nRealtimeAnalysis=1\r\n' \
    "$o/access.log" "$stored" >"$o/app/qvm_log/datfiles/00000001.wlp"
  step db show 00000001 --app "$o/app" --data "$o/data"
  step db store-day 00000001 2015-05-16 --app "$o/app" --data "$o/data"
  step db show 00000001 --app "$o/app" --data "$o/data"
  step update 00000001 --app "$o/app" --data "$o/data"
  step analyze 00000001 --realtime 0 --from 2015-05-15 --to 2015-05-18 --tables TopDocuments --rows 5 --app "$o/app" --data "$o/data"
  step odbc drop --conn "$conn"
  step odbc exists --conn "$conn"
fi
