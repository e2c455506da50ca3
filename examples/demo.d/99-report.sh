# From logs to the HTML report in one command: a week of a small shop's
# log, the older days rotated and compressed, handed to analyze in place of
# a profile. The first run makes a profile with the defaults for those logs
# in the application folder (~/.quorvane/app unless --app names another), a
# second run reuses it; the report page (the logs and the range, the totals,
# every table) and its graphs go to --out.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
r="$work/report-demo"
examples/make-shop-logs.sh "$r/logs"
step analyze --app "$r/app" "$r/logs/access.log" "$r/logs/access.log.1.gz" --out "$r/report" --totals
# Again with the same logs, named in another order: the profile is reused
# (nothing made); the first lines of its totals.
step analyze --app "$r/app" "$r/logs/access.log.1.gz" "$r/logs/access.log" --totals | sed -n '1,3p'
printf '\n$ ls .../report\n'
ls "$r/report"
printf '\n$ grep -o "<title>.*</title>" .../report/report.htm\n'
grep -o '<title>.*</title>' "$r/report/report.htm" || true
