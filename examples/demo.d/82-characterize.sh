# Characterization: a diagnostic run chosen by a word in the style name. With
# "CharacterizeAnalysis" the records are measured instead of analysed (lines
# per file, unparsable and out-of-order lines, sample lines, the variety of
# agents, users, folders, URLs and query parameters, the memory the tables
# would take) and the page goes to --out instead of the report; the query
# parameters worth tracking are also written as profiles into
# characterizeparms.txt in the reports folder. "CharacterizeAndAnalyze"
# writes characterize.htm into the reports folder and then analyses as ever.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
cat > "$work/characterize.log" <<'LOG'
10.0.0.1 - - [01/Mar/2024:10:00:00 +0000] "GET /index.html HTTP/1.0" 200 1000 "-" "Mozilla/5.0"
10.0.0.2 - - [01/Mar/2024:10:00:01 +0000] "GET /shop/item.asp?id=7&color=red HTTP/1.0" 200 2000 "-" "Mozilla/5.0"
not a log line at all
10.0.0.1 - - [01/Mar/2024:09:00:00 +0000] "GET /late.html HTTP/1.0" 200 500 "-" "Mozilla/5.0"
10.0.0.3 - - [01/Mar/2024:10:00:05 +0000] "GET /shop/item.asp?id=7&color=blue HTTP/1.0" 200 2000 "-" "Mozilla/5.0"
10.0.0.2 - - [01/Mar/2024:10:00:09 +0000] "GET /shop/item.asp?id=8&color=red HTTP/1.0" 200 2000 "-" "<script>alert(1)</script>"
LOG
ca="$work/characterize-app"
mkdir -p "$ca/qvm_log/datfiles"
printf '[Profile]\r\nVersion=5\r\nDescription=Shop site\r\nIsServerCluster=0\r\nServerName=shop\r\nLogFilePath=%s\r\nHomePageBaseDir=http://www.shop.example/\r\n' \
  "$work/characterize.log" > "$ca/qvm_log/datfiles/00000001.wlp"
step analyze --app "$ca" 00000001 --from 2024-03-01 --to '2024-03-01 23:59:59' --style CharacterizeAnalysis \
  --out "$work/characterize.htm"
# The counts of the page, its tags taken out.
sed -n '/Record Info<\/B><\/TD><\/TR>/,/<\/TABLE>/p' "$work/characterize.htm" | sed 's/<[^>]*>/ /g; s/  */ /g; /^ *$/d'
cat "$ca/reports/Web Analysis/characterizeparms.txt" | sed -n '1,8p'
step analyze --app "$ca" 00000001 --from 2024-03-01 --to '2024-03-01 23:59:59' --style CharacterizeAndAnalyze --totals \
  2>&1 | sed -n '1,5p'
