# URL replacement: rules that cut session ids out of URLs, so that one page
# counts as one row however many visitors requested it. The rules file gets
# two ids made by `id new` (seconds, random part and milliseconds, shown by
# `id show`); `urlrep list` shows the rules as the engine reads them, and
# `urlrep apply` rewrites URLs as a report run does, with the session id it
# cut out. A URL no rule applies to stays as it is (exit status 1).
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
rules="$work/app/qvm_log/datfiles/URLReplacement"
mkdir -p "$rules"
java_id=$("$q" id new)
php_id=$("$q" id new)
step id show "$java_id"
printf '%s\r\n' \
  '; URL replacement rules of the demo site' \
  '[Default]' 'URLReplacementProfileCount = 2' \
  '[URLReplacementProfile0]' "ProfileID = $java_id" 'ProfileName = Java session ids' 'ProfileVersion = 1' \
  'LeadinMatchType = startOfFirstPattern' 'LeadinString = ;jsessionid=' 'TrailerMatchType = startOfNext' \
  'TrailerString = ?' 'UseToTrackSession = Y' \
  '[URLReplacementProfile1]' "ProfileID = $php_id" 'ProfileName = PHP session parameter' 'ProfileVersion = 1' \
  'LeadinMatchType = startOfFirstPattern' 'LeadinString = PHPSESSID=' 'TrailerMatchType = endOfNext' \
  'TrailerString = &' 'UseToTrackSession = Y' \
  > "$rules/Default.ini"
step urlrep list --app "$work/app"
step urlrep apply --app "$work/app" "/shop/cart.jsp;jsessionid=ABC123?item=5" "/index.php?PHPSESSID=9f8e&page=2" \
  "/about.html" || echo "(exit status $?: a URL stays as it is)"
