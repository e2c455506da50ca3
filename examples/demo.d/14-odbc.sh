# Logs kept in a database table (one row per request) read like any other
# log: the profile names the table, its ODBC connection text is stored
# enciphered, and scan and records read the rows in time order.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
if /usr/bin/python3 -c 'import sqlite3' 2>/dev/null; then
  mkdir -p "$work/odbc/app/qvm_log/datfiles" "$work/odbc/data"
  /usr/bin/python3 - "$work/odbc/web.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE logfile (ClientHost varchar(255), username varchar(255), LogTime datetime,"
           " service varchar(255), machine varchar(255), serverip varchar(50), processingtime int,"
           " bytesrecvd int, bytessent int, servicestatus int, win32status int, operation varchar(255),"
           " target varchar(255), parameters varchar(255))")
for host, time, url in [("10.0.0.2", "2015-05-17 10:00:20", "/b.htm"), ("10.0.0.1", "2015-05-17 10:00:10", "/a.htm"),
                        ("10.0.0.3", "2015-05-17 10:00:30", "/c.htm")]:
    db.execute("INSERT INTO logfile VALUES (?, '-', ?, 'W3SVC1', 'WEB1', '10.0.0.9', 15, 210, 1043, 200, 0,"
               " 'GET', ?, '-')", (host, time, url))
db.commit()
PY
  source=$("$q" secret enc "Driver=SQLite3;Database=$work/odbc/web.db;UID=reader;PWD=not-shown")
  printf '[Profile]\r\nVersion=5\r\nDescription=Logs in a database\r\nIsServerCluster=0\r\nServerName=web\r\nLogFilePath=odbc:logfile\r\nODBCDataSource=%s\r\n' \
    "$source" > "$work/odbc/app/qvm_log/datfiles/00000001.wlp"
  step scan --app "$work/odbc/app" --data "$work/odbc/data" 00000001
  step records --app "$work/odbc/app" --data "$work/odbc/data" 00000001 2015-05-17 2015-05-18
fi
