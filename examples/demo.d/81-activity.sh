# Activity detail: the same shop log written record by record into view
# buffers, one per value of the split (here the result: successful or
# failed), in the event layout or the column layout. Every buffer is shown
# with its label; --view, --next and --prev page to one of them as the
# host's buttons do. The buffers live in a private folder of the run, which
# closing the run removes.
# (Sourced by scripts/demo after 74-analyze.sh: $an is its application folder.)
step activity --app "$an" 00000001 --from 2024-03-01 --to '2024-03-01 23:59:59' --layout events --split result \
  --name 'Shop, first day'
step activity --app "$an" 00000001 --layout columns --width 72 --split client --next | sed -n '1,3p;/^---/,$p'
