# Profile filters: a small profile with an include filter on the shop pages
# during office hours, written in the older hour/day form, and an exclude
# filter for robots. `filters show` lists what the engine reads from it.
# Sourced by scripts/demo (step runs quorvane, $work is a scratch folder).
printf '%s\r\n' \
  '[Profile]' 'Version=5' 'Description=Shop traffic' \
  '[Filter1]' 'Name=Shop in office hours' 'FilterType=include' \
  'Directory=/shop /cart' 'IncludeSubDirs=1' 'Files=*.htm* index' 'IncludeDefaultPages=1' \
  'Users=10.0.0.0-10.0.0.255 *.example.com' 'HourEnabled=1' 'HourAll/None=0' 'HourBegin=9' 'HourEnd=17' \
  'DaysEnabled=1' 'Days=1 2 3 4 5' \
  '[Filter2]' 'Name=Robots' 'FilterType=exclude' 'Browser=bot crawler spider' 'Referrer=(No Referrer)' \
  > "$work/shop.wlp"
step filters show "$work/shop.wlp"
