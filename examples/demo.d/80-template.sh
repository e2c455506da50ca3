# Report templates as the host's content editor sees them: `template
# sections` lists the sections a report can hold (the content list a run is
# given), `template items` where each section and its editable parameter lie
# in the file, merged here with a user's own template (sections are matched
# by title; not-editable ones are never taken from the user). `template set`
# writes a template with one parameter changed: a table's row count, or
# fields of a graph's description. A template is only ever replaced whole.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
tpl="$work/templates"
mkdir -p "$tpl"
cp tests/fixtures/templates/report.rpl tests/fixtures/templates/user.rpl "$tpl/"
step template sections "$tpl/report.rpl"
step template items "$tpl/report.rpl" --user "$tpl/user.rpl" | sed -n '1,4p;/^ *[0-9]* *included/,+2p'
step template set "$tpl/report.rpl" "top referrers" 25 -o "$tpl/mine.rpl"
step template set "$tpl/mine.rpl" "Hits by Day" type=BAR rows=0-13 total=1 -o "$tpl/mine.rpl"
step template sections "$tpl/mine.rpl" | sed -n '1,3p;/HitsByDay\|TopReferrers/p'
