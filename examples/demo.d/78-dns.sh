# Reverse DNS through the cache of report runs: the first look-up of an
# address asks the resolver, the next one is answered by the cache files in
# the data folder, and a flush empties them. The names come from a hosts file
# of the demo through libnss_wrapper, never from the machine's resolver; the
# part is skipped without it.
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
fi
