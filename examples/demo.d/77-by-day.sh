# Reports over stored days: the realtime range of a range code at a given
# moment (code 9, the last seven days; code 21, this year by months), then
# the shop's two days analysed day by day, each day a period of its own
# merged into the run: the same day slots as one pass over the range.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
step range 9 --now '2024-03-02 10:07:30'
step range 21 --now '2024-03-02 10:07:30' | sed -n '1,9p'
step analyze --app "$work/analyze-app" 00000001 --from 2024-03-01 --to '2024-03-02 23:59:59' --totals --by-day
