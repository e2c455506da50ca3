# Report tokens: the run of the shop log handed to a report engine of ours,
# which asks one template token through the engine's token callback, the
# way the host's report script asks every value of its templates. Each
# answer comes with the status text of the call.
# (Sourced by scripts/demo after 74-analyze.sh: $an is its application folder.)
for word in HeaderTotalHits HeaderAverageHitsPerDay TopHoursWorkHoursHits SummaryByDayMostActiveDayEver; do
  step token --app "$an" 00000001 "$word" --from 2024-03-01 --to '2024-03-02 23:59:59'
done
# Several families read the count as a second number: with count 1 the
# visits of every visit-duration row from the index on, with count 0 those
# of that row alone. A word the vocabulary does not know answers the empty
# text.
step token --app "$an" 00000001 TopVisitsByDurationUsers --index 0 --count 1 --from 2024-03-01 \
  --to '2024-03-02 23:59:59'
step token --app "$an" 00000001 NoSuchToken --from 2024-03-01 --to '2024-03-02 23:59:59'
# Several words asked in turn of one run, as a script asks them: the
# visitor-tracking words read a histogram of visits per visitor that
# VisitorTrackingThreshold counts, so it comes first ("no": the visitor table
# kept every visitor).
step token --app "$an" 00000001 VisitorTrackingThreshold VisitorTrackingUsers1 VisitorTrackingUsers2 \
  VisitorTrackingUsersPercent1 --from 2024-03-01 --to '2024-03-02 23:59:59'
# A path section: the enclosing section's parameter names the path row, the
# index the step. The path's name shows on its first step only; a step past
# the last answers the empty text.
for i in 0 1 9; do
  step token --app "$gp" 00000001 TopPathsMainEntry TopPathsUsers TopPathsPercentOfTotal --index "$i" \
    --params TopPaths:0 --from 2024-03-01 --to '2024-03-01 23:59:59'
done
