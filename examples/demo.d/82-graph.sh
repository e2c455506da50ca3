# Graphs: the shop log's report run once more, then the graphs that two graph
# tokens of a template ask for, drawn beside the report output in drawing
# order (rep00.gif, rep01.gif): a 3-D bar of the browsers and a pie of the
# pages' share of the hits.
# (Sourced by scripts/demo after 74-analyze.sh: $an is its application folder.)
step graph --app "$an" 00000001 --from 2024-03-01 --to '2024-03-02 23:59:59' --out "$work/graphs/rep.htm" \
  --token TopBrowsersGraph --spec '[ZBAR, {Browsers}, 3D, Items {Browser}, Hits {Hits}, 0-9]' \
  --token TopDocumentsGraph --spec '[PIE, {Pages}, 3D, Items {Page}, Percent {Share}, 0-4]'
ls "$work/graphs"
