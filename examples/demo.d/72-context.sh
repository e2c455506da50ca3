# The analysis context of a run, before its first hit: for a profile and a
# time range, the time slots (three days: one slot a day; two months: a
# scale of 32 slots), the texts of the range, the limits of the module INI,
# the report tables the report asks for with their row limits, the
# organisation types, the intranet entries (QVINTRA.TXT) and advertising
# campaigns (ADVIEWS.TXT) of the application folder, and the home page of
# the profile. The run's two temporary files go with the context.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
ctx="$work/context-app"
mkdir -p "$ctx/qvm_log/datfiles"
printf '[Profile]\r\nVersion=5\r\nDescription=Shop site\r\nHomePageBaseDir=http://www.shop.example/\r\nHomePageDefaults=index.html default.asp\r\n' \
  > "$ctx/qvm_log/datfiles/00000001.wlp"
printf '[Defaults]\r\ncom_OrgType=com biz\r\nMaxTopCount=70000\r\nCachedTime=600\r\n[MaxTableSizes]\r\nTopUsers=5000\r\n' \
  > "$ctx/qvm_log/qvm_log.ini"
printf '%s\r\n' 'lab.shop.example,Shop Labs,Boston,MA,US,10.1.0.0/16' \
  'vpn.shop.example,Shop Labs,Boston,MA,US,192.0.2.10-192.0.2.40' \
  '*.office.shop.example,Shop Office,Austin,TX,US,*.office.shop.example' > "$ctx/QVINTRA.TXT"
printf '%s\r\n' '; campaigns of the spring' '"/ads/spring.gif /ads/spring2.gif" "/go/spring" "Spring sale"' \
  '"/ads/news.gif" "/go/news" "Newsletter"' > "$ctx/ADVIEWS.TXT"
step context --app "$ctx" 00000001 --from 2024-03-01 --to 2024-03-03T23:59:59 \
  --tables TopDocuments,TopUsers,TopReferers --rows 20 2>&1 | grep -v '^created:'
step context --app "$ctx" 00000001 --from 2024-03-01 --to 2024-05-01 2>&1 | grep -E '^(\$|range|slots)'
