# Table sections: the cells of a top list, asked row by row as the report
# script writes them (a section word followed by a column word, the row as
# --index), the number of rows a section has (a Num word), and the page
# style that colours the rows. A row past the end answers the empty text.
# (Sourced by scripts/demo after 74-analyze.sh: $an is its application folder.)
range=(--from 2024-03-01 --to '2024-03-02 23:59:59')
step token --app "$an" 00000001 NumTopDocuments "${range[@]}"
for i in 0 1 9; do
  step token --app "$an" 00000001 TopDocumentsDesc --index "$i" "${range[@]}"
  step token --app "$an" 00000001 TopDocumentsHits --index "$i" "${range[@]}"
done
step token --app "$an" 00000001 TopBottomDesc --index 0 "${range[@]}"
step token --app "$an" 00000001 TopBrowsersHits --index 0 "${range[@]}"
step token --app "$an" 00000001 Style_RepeatRowBackgroundColor --index 1 "${range[@]}"
