# Reverse DNS through the cache of report runs: the first look-up of an
# address asks the resolver, the next one is answered by the cache files in
# the data folder, and a flush empties them. The names come from a hosts file
# of the demo through libnss_wrapper, never from the machine's resolver; the
# part is skipped without it. Then an analysis run with look-ups (--dns): the
# client names in the tables, and a second run answered by the cache alone.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
nss=/usr/lib/x86_64-linux-gnu/libnss_wrapper.so
if [ -f "$nss" ]; then
  d="$work/dns"
  mkdir -p "$d/data"
  printf '192.0.2.1 www.example.net\n198.51.100.7 gw.example.org\n' >"$d/hosts"
  dnsstep() { printf '\n$ quorvane %s\n' "$*"; LD_PRELOAD="$nss" NSS_WRAPPER_HOSTS="$d/hosts" "$q" "$@"; }
  dnsstep dns lookup 192.0.2.1 198.51.100.7 --data "$d/data"
  dnsstep dns lookup 192.0.2.1 --data "$d/data"
  step dns flush --data "$d/data"

  mkdir -p "$d/app/qvm_log/datfiles"
  cat >"$d/clients.log" <<'LOG'
192.0.2.1 - - [05/Mar/2024:10:00:00 +0000] "GET /index.html HTTP/1.0" 200 100 "-" "Mozilla/5.0"
198.51.100.7 - - [05/Mar/2024:10:01:00 +0000] "GET /index.html HTTP/1.0" 200 100 "-" "Mozilla/5.0"
192.0.2.1 - - [05/Mar/2024:10:02:00 +0000] "GET /a.html HTTP/1.0" 200 100 "-" "Mozilla/5.0"
203.0.113.9 - - [05/Mar/2024:10:03:00 +0000] "GET /a.html HTTP/1.0" 200 100 "-" "Mozilla/5.0"
LOG
  printf '[Profile]\r\nVersion=5\r\nDescription=Client site\r\nIsServerCluster=0\r\nServerName=www\r\nLogFilePath=%s\r\nHomePageBaseDir=http://www.site.example/\r\nHomePageDefaults=index.html\r\n' \
    "$d/clients.log" >"$d/app/qvm_log/datfiles/00000001.wlp"
  # The first run looks each address up once (203.0.113.9 has no name and
  # keeps its address); the cache files are in the data-files folder.
  range=(00000001 --from 2024-03-05 --to '2024-03-05 23:59:59' --dns --verbose)
  dnsstep analyze --app "$d/app" "${range[@]}" --tables VisitorTracking,TopCompanies,TopSuffixes 2>/dev/null |
    sed -n '/^\$ quorvane/{s/^/\n/;p};/^reverse DNS:/,/^records:/{/^records:/!p};/^== /,/^$/p'
  ls "$d/app/qvm_log/datfiles" | grep NSLOOKUP
  # The second run: every name from the cache, no look-up.
  dnsstep analyze --app "$d/app" "${range[@]}" --tables VisitorTracking | sed -n '/^\$ quorvane/{s/^/\n/;p};/^reverse DNS:/p'
  step dns flush --app "$d/app"
fi
