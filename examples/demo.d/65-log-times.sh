# Where a log starts and ends in time, and which bytes hold a time range.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane;
# 60-parse.sh wrote $work/access.log.)
step log-times "$work/access.log"
step log-range "$work/access.log" "2015-05-17 10:00:10" "2015-05-17 10:00:20"
