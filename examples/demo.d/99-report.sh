# From logs to the HTML report in one command: a week of a small shop's
# log, the older days rotated and compressed, handed to analyze in place of
# a profile. The first run makes a profile with the defaults for those logs
# in the application folder (~/.quorvane/app unless --app names another), a
# second run reuses it; the report page and its graphs go to --out.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
r="$work/report-demo"
mkdir -p "$r/logs"
pages=(/index.html /products/ /products/lamp.html /products/chair.html /products/desk.html /cart.html
  /checkout.html /about.html /img/logo.gif /css/shop.css /search.html /missing.html)
referrers=("-" "http://www.google.com/search?q=oak+desk" "http://www.bing.com/search?q=reading+lamp"
  "http://www.shop.example/index.html" "http://www.shop.example/products/" "http://news.example.org/deals")
agents=("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36"
  "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0"
  "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148 Safari/604.1"
  "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)")
statuses=(200 200 200 200 304 200 404 200 200 302)
# Seven days of 300 hits from 40 visitors, one line every 4 minutes and 48
# seconds or so; the first five days rotated away into a compressed log.
for day in 1 2 3 4 5 6 7; do
  for i in $(seq 0 299); do
    s=$((i * 288 + (i * 37) % 60))
    n=$((day * 300 + i))
    page=${pages[$(((n * 7) % ${#pages[@]}))]}
    status=${statuses[$((n % ${#statuses[@]}))]}
    [ "$page" = /missing.html ] && status=404
    bytes=$(((n * 7919) % 40000 + 200))
    [ "$status" = 304 ] || [ "$status" = 404 ] && bytes=0
    printf '192.0.2.%d - - [%02d/Mar/2024:%02d:%02d:%02d +0000] "GET %s HTTP/1.1" %d %d "%s" "%s"\n' \
      $(((n * 13) % 40 + 1)) "$day" $((s / 3600)) $((s / 60 % 60)) $((s % 60)) "$page" "$status" "$bytes" \
      "${referrers[$(((n * 5) % ${#referrers[@]}))]}" "${agents[$(((n * 3) % ${#agents[@]}))]}"
  done >"$r/logs/day$day.log"
done
cat "$r"/logs/day[1-5].log | gzip -c >"$r/logs/access.log.1.gz"
cat "$r"/logs/day[67].log >"$r/logs/access.log"
rm "$r"/logs/day*.log
step analyze --app "$r/app" "$r/logs/access.log" "$r/logs/access.log.1.gz" --out "$r/report" --totals
# Again with the same logs: the profile is reused (nothing made), and the
# full report is written.
step analyze --app "$r/app" "$r/logs/access.log" "$r/logs/access.log.1.gz" --out "$r/report" \
  --tables TopPages,TopReferringSites --rows 3 | sed -n '/^TopPages/,$p'
printf '\n$ ls .../report\n'
ls "$r/report" 2>/dev/null || printf '(no page written)\n'
