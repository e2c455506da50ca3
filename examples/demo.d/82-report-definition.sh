# The template tools and the report definition. `template trim` makes a run
# of the shop's profile with a content list of the sections named and writes
# the template trimmed to it: sections left out, chapters without a kept
# section and the lines between sections are gone, the repeat blocks are
# written out row by row ('^' the row number, '~' the row from the first row
# of the marker). `template lang` replaces its language strings by the texts
# of a language file. `wct` shows the report definition a run writes for the
# report script: the chapters of the shipped chapters.txt, each graph and
# table numbered within its chapter, the format taken from the output name.
# (Sourced by scripts/demo after 74-analyze.sh: $an is its application folder.)
cp tests/fixtures/templates/trim.rpl "$an/qvm_log/template/"
step template trim --app "$an" 00000001 --template trim.rpl --tables TopReferrers,TopHours -o "$work/trimmed.rpl"
tr -d '\r' < "$work/trimmed.rpl"
printf '<Domain>{www.shop.example}\r\n' > "$an/qvm_log/template/shop.rpl"
step template lang --app "$an" "$work/trimmed.rpl" --lang shop
grep -a 'QVHDR' "$work/trimmed.rpl" | tr -d '\r'
step wct --app "$an" 00000001 --template trim.rpl --out shop.xls --title "Shop site" --style Default --tables TopReferrers,TopHours,TopPages
