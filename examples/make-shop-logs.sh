#!/usr/bin/env bash
# Writes a week of a small shop's web log (Apache combined format) into the
# folder FOLDER: access.log (the last two days) and access.log.1.gz (the five
# days before, rotated and compressed), as a server's log rotation leaves
# them. 60 visits a day from 40 visitors, each visit five pages a few
# seconds apart with the shop's logo, some from search engines, one page
# missing (404).
#   examples/make-shop-logs.sh FOLDER
set -euo pipefail
logs=${1:?usage: examples/make-shop-logs.sh FOLDER}
mkdir -p "$logs"
pages=(/index.html /products/ /products/lamp.html /products/chair.html /products/desk.html /cart.html
  /checkout.html /about.html /search.html /missing.html)
referrers=("-" "http://www.google.com/search?q=oak+desk" "http://www.bing.com/search?q=reading+lamp"
  "http://news.example.org/deals" "http://www.google.com/search?q=shop+example+chairs")
agents=("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36"
  "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0"
  "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148 Safari/604.1"
  "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)")
# Seven days of 60 visits from 40 visitors, each visit five pages (with the
# shop's logo) a few seconds apart; the first five days rotated away into a
# compressed log.
for day in 1 2 3 4 5 6 7; do
  for v in $(seq 0 59); do
    visitor=$(((day * 17 + v * 7) % 40 + 1))
    start=$((v * 1400 + (visitor * 53) % 600))
    agent=${agents[$((visitor % ${#agents[@]}))]}
    referrer=${referrers[$(((day + v) % ${#referrers[@]}))]}
    for h in 0 1 2 3 4; do
      t=$((start + h * 25))
      page=${pages[$(((visitor + h * 3 + day) % ${#pages[@]}))]}
      status=200 bytes=$(((visitor * 7919 + h * 131) % 30000 + 900))
      [ "$page" != /missing.html ] || { status=404 bytes=0; }
      printf '192.0.2.%d - - [%02d/Mar/2024:%02d:%02d:%02d +0000] "GET %s HTTP/1.1" %d %d "%s" "%s"\n' \
        "$visitor" "$day" $((t / 3600)) $((t / 60 % 60)) $((t % 60)) "$page" "$status" "$bytes" "$referrer" "$agent"
      if [ "$status" = 200 ]; then
        logo=200 size=2400 u=$((t + 1))
        [ $(((v + h) % 3)) != 0 ] || { logo=304 size=0; }
        printf '192.0.2.%d - - [%02d/Mar/2024:%02d:%02d:%02d +0000] "GET /img/logo.gif HTTP/1.1" %d %d "http://www.shop.example%s" "%s"\n' \
          "$visitor" "$day" $((u / 3600)) $((u / 60 % 60)) $((u % 60)) "$logo" "$size" "$page" "$agent"
      fi
      referrer="http://www.shop.example$page"
    done
  done >"$logs/day$day.log"
done
cat "$logs"/day[1-5].log | gzip -c >"$logs/access.log.1.gz"
cat "$logs"/day[67].log >"$logs/access.log"
rm "$logs"/day*.log
