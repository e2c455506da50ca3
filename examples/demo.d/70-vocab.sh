# Report vocabulary and page styles: `vocab` shows the words a report run
# writes (day and month names, return-code texts, time scales, countries and
# states); the first use puts the shipped English report.ini, english.rpl and
# style.ini into the application folder. A language file of our own replaces
# the words it translates; a language name that holds a path is refused and
# the report falls back to English. `style` shows a page style's fields.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
vocab_app="$work/vocab-app"
mkdir -p "$vocab_app"
step vocab --app "$vocab_app" | sed -n '1,14p;/^interval scales/,/^$/p'
sed -e 's/{January}/{Januar}/; s/{February}/{Februar}/; s/{Sunday}/{Sonntag}/; s/{Monday}/{Montag}/' \
  -e 's/{Germany}/{Deutschland}/' \
  "$vocab_app/qvm_log/template/english.rpl" > "$vocab_app/qvm_log/template/deutsch.rpl"
step vocab --app "$vocab_app" --lang deutsch | grep -E '^(\$ quorvane|vocabulary|  language|weekdays|months| +[A-Z][a-z]+ [A-Z]|  de )'
step vocab --app "$vocab_app" --lang ../../../etc/passwd | sed -n '1,5p'
step style --app "$vocab_app" "Printer Friendly" | sed -n '1,4p;/Font/p;/Table Columns/p'
