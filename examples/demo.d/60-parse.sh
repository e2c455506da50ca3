# Reading a web log: a small combined log, its summary, and a few records.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
{
  agents=("Mozilla/5.0 (X11; Linux x86_64) Gecko/20100101 Firefox/115.0" "curl/8.0.1"
          "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)")
  pages=(/index.html /products/widget.html "/search?q=blue%20widgets" /images/logo.png /contact.html)
  for i in $(seq 0 49); do
    printf '192.0.2.%d - - [17/May/2015:10:%02d:%02d +0000] "GET %s HTTP/1.1" %d %d "http://www.example.com/" "%s"\n' \
      $((i % 7 + 1)) $((i / 60)) $((i % 60)) "${pages[i % 5]}" $([ $((i % 9)) -eq 0 ] && echo 404 || echo 200) \
      $((i * 137 % 5000)) "${agents[i % 3]}"
  done
  printf 'this line is not part of the log format\n'
} > "$work/access.log"
step parse --quiet "$work/access.log"
printf '\n$ quorvane parse %s | head -3\n' "$work/access.log"
"$q" parse "$work/access.log" > "$work/records.txt"
head -3 "$work/records.txt"
# The same log compressed: read straight from the GZIP file.
gzip -c "$work/access.log" > "$work/access.log.gz"
step parse --quiet "$work/access.log.gz"
