# The other server log formats and W3C extended logs: one small log per
# format, each read with its own grammar (the summary names the format), and
# a W3C log whose "#Fields:" list changes midway, read from its start and
# from a time behind the change.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
printf '10.0.0.1, -, 12/23/99, 10:00:00, W3SVC1, WEB1, 192.168.0.10, 15, 210, 1043, 200, 0, GET, /a.html, -,\r\n10.0.0.2, bob, 12/23/99, 10:05:00, W3SVC1, WEB1, -, 20, 300, 2048, 200, 0, GET, /search.asp, q=blue,\r\n' > "$work/iis.log"
printf '12/23/99 10:00:00\t10.0.0.1\twww.site.com\t-\t-\tGET\t/a.html\thttp://www.example.com/\t-\tMozilla/4.0 (compatible; MSIE 5.0)\t200\t1043\t\n' > "$work/winformat.log"
printf 'WEB1 Dec 23 10:00:00 1999 www.site.com 10.0.0.1 GET /a.html HTTP/1.0\n' > "$work/emwac.log"
printf '991223 100000|10.0.0.1|GET|/a.html|HTTP/1.0|200|-|1043|visitor=abc123|http://www.example.com/|Mozilla/4.0 (compatible; MSIE 5.0)\n' > "$work/zeus.log"
printf 'log {start 945943200} {host 10.0.0.1} {addr 192.168.0.10} {method GET} {url /a.html} {status 200} {bytes 1043} {agent Mozilla/4.0}\n' > "$work/openmarket.log"
printf '945943200.123    150 10.0.0.1 TCP_MISS/200 1043 GET http://www.example.com/a.html - DIRECT/192.0.2.1 text/html\n' > "$work/squid.log"
for format in iis winformat emwac zeus openmarket squid; do
  step parse "$work/$format.log"
done
printf '%s\r\n' '#Software: demo server' '#Version: 1.0' '#Date: 1999-12-23 10:00:00' \
  '#Fields: date time c-ip cs-method cs-uri-stem cs-uri-query sc-status sc-bytes' \
  '1999-12-23 10:00:00 10.0.0.1 GET /a.html - 200 1043' \
  '1999-12-23 10:05:00 10.0.0.2 GET /search.asp q=blue 200 2048' \
  '#Software: demo server' '#Version: 1.0' '#Date: 1999-12-23 11:00:00' \
  '#Fields: date time c-ip cs-username cs-method cs-uri-stem sc-status sc-bytes cs(User-Agent) cs(Referer)' \
  '1999-12-23 11:00:00 10.0.0.3 alice GET /b.html 200 512 Mozilla/4.0+(compatible;+MSIE+5.0) http://www.example.com/' \
  '1999-12-23 11:05:00 10.0.0.4 - POST /form.asp 302 20 curl/7.0 -' > "$work/w3c.log"
step parse "$work/w3c.log"
step log-range --records "$work/w3c.log" "1999-12-23 11:05" "1999-12-23 12:00"
