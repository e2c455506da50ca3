# The company database of an application folder: COMPANY.SML (sorted
# "domain,organisation,city,state,country" lines, stored scrambled with the
# addend 41 of [Defaults] CompanyFileAddend) and the intranet list
# QVINTRA.TXT, which is asked first. A lookup names the organisation, city,
# state and country of a domain, title-cased as a report shows them; the
# check looks every domain of the file up, as a report's self-check does.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
co="$work/company-app"
mkdir -p "$co/qvm_log"
printf '%s\r\n' 'blue.example,blue river tools & dies, inc,springfield,IL,US' \
  'gears.example,gears and sprockets ltd,toronto,ON,CA' \
  'usa-mining.example,u.s.a. mining,elko,NV,US' \
  | perl -pe 's/([^\x00-\x0d])/chr((ord($1) + 41) % 256)/ge' > "$co/COMPANY.SML"
printf '%s\r\n' 'office.lan,Home Office,Portland,OR,US,office.lan' > "$co/QVINTRA.TXT"
step company find --app "$co" BLUE.example
step company find --app "$co" usa-mining.example
step company find --app "$co" office.lan
step company find --app "$co" green.example 2>&1 || true
step company check --app "$co" 2>&1
