# Content groups and paths through the site: the groups and path profiles of
# an application folder, then a run that counts each group's hits and
# visits, the paths that start at the home page and the two steps that lead
# to the checkout.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
gp="$work/paths-app"
mkdir -p "$gp/qvm_log/datfiles/ContentGroups" "$gp/qvm_log/datfiles/PathsAnalysis"
cp "$PWD/tests/fixtures/paths/ContentGroups.ini" "$gp/qvm_log/datfiles/ContentGroups/Default.ini"
cp "$PWD/tests/fixtures/paths/PathsAnalysis.ini" "$gp/qvm_log/datfiles/PathsAnalysis/Default.ini"
printf '[Profile]\r\nVersion=5\r\nDescription=Shop site\r\nIsServerCluster=0\r\nServerName=shop\r\nLogFilePath=%s\r\nHomePageBaseDir=http://www.shop.example/\r\nHomePageDefaults=index.html\r\n' \
  "$PWD/tests/fixtures/paths/site.log" > "$gp/qvm_log/datfiles/00000001.wlp"
step groups list --app "$gp"
step paths list --app "$gp"
step analyze --app "$gp" 00000001 --from 2024-03-01 --to '2024-03-01 23:59:59' \
  --tables TopContentGroups,TopPaths,TopReversePaths | sed -n '/^== /,$p'
