# Joined user tables: a profile's client-address join names a table of an
# outside data source (here an SQLite file); each row of the TopUsers table
# shows the columns of the matching row, escaped and joined with <BR>, and
# N/A where the table knows no such address. The connection text is stored
# enciphered in the profile; the look-ups use a read-only session.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
if command -v sqlite3 >/dev/null 2>&1 &&
  { odbcinst -q -d -n SQLite3 >/dev/null 2>&1 || grep -q '^\[SQLite3\]' /etc/odbcinst.ini 2>/dev/null; }; then
  j="$work/joinwell"
  mkdir -p "$j/app/qvm_log/datfiles" "$j/data"
  sqlite3 "$j/staff.db" "CREATE TABLE staff (addr VARCHAR(40), name VARCHAR(40), room INTEGER);
    INSERT INTO staff VALUES ('192.0.2.1', 'Ann <web team>', 12);"
  for addr in 192.0.2.1 192.0.2.1 192.0.2.7; do
    printf '%s - - [15/May/2015:10:00:00 +0000] "GET /a.html HTTP/1.1" 200 100\n' "$addr"
  done >"$j/access.log"
  stored=$("$q" secret enc "Driver=SQLite3;Database=$j/staff.db")
  printf '[Profile]\r\nVersion=5\r\nDescription=Staff site\r\nLogFilePath=%s\r\n[JoinwellIP]\r\nJoinwellEnabled=1\r\nJoinwellDSN=%s\r\nJoinwellTable=staff\r\nJoinwellKeyColumn=addr\r\nJoinwellReportTitle=Staff\r\nJoinwellShowOnlyJoinwell=0\r\nJoinwellDataType1=12\r\nJoinwellDataColumn1=name\r\nJoinwellColumnNumber1=2\r\nJoinwellReportSequence1=0\r\nJoinwellDataType2=4\r\nJoinwellDataColumn2=room\r\nJoinwellColumnNumber2=3\r\nJoinwellReportSequence2=1\r\n' \
    "$j/access.log" "$stored" >"$j/app/qvm_log/datfiles/00000001.wlp"
  for index in 0 1; do
    step token --app "$j/app" --data "$j/data" 00000001 TopUsersDesc --index "$index" --from 2015-05-15 --to '2015-05-15 23:59:59'
    step token --app "$j/app" --data "$j/data" 00000001 TopUsersJoinwellData --index "$index" --from 2015-05-15 \
      --to '2015-05-15 23:59:59'
  done
fi
