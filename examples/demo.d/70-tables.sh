# The 54 report tables of a web report and their row limits: a limit in the
# module INI's [MaxTableSizes] stops a table (and the tables that follow its
# rows) from growing once it holds that many rows; -1 takes the limit away.
# Sourced by scripts/demo (step runs quorvane, $work is a scratch folder).
mkdir -p "$work/app/qvm_log"
step tables --app "$work/app" --set-limit TopDocuments 5000
step tables --app "$work/app" --set-limit TopReferers 2000
step tables --app "$work/app"

# Counting into a report table with a cache: rows idle for more than 1800
# seconds leave the cache for the top list (a limit of 3 keeps 2 rows) or
# for the "Others" row; the stored form reads back with the same rows.
printf '%s\n' '/index.html 1000' '/about.html' '/INDEX.html 1100' '/news.html 3000' '/shop.html 3100' \
  '/index.html 3200' '/contact.html 6000' '/faq.html 9000' > "$work/names.txt"
step table count "$work/names.txt" --cache-seconds 1800 --top-limit 3 --stored "$work/table.bin"
