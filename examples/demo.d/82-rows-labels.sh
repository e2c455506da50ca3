# The finished report's values: a table's rows as the report shows them
# (hits, users and bytes with their thousands marked, each row's share of
# the table's hits), then the same rows last row first as the report's
# bottom lists count them; and the labels of the run's time (the analysed
# range with its scale, each slot's start and span) with the histogram of
# visits per visitor and its bar labels.
# (Sourced by scripts/demo after 74-analyze.sh: $an is its application folder.)
step rows --app "$an" 00000001 TopDirectory --from 2024-03-01 --to '2024-03-02 23:59:59' --rows 3
step rows --app "$an" 00000001 TopDirectory --from 2024-03-01 --to '2024-03-02 23:59:59' --rows 3 --reversed
step labels --app "$an" 00000001 --from 2024-03-01 --to '2024-03-02 23:59:59'
