# The 54 report tables of a web report and their row limits: a limit in the
# module INI's [MaxTableSizes] stops a table (and the tables that follow its
# rows) from growing once it holds that many rows; -1 takes the limit away.
# Sourced by scripts/demo (step runs quorvane, $work is a scratch folder).
mkdir -p "$work/app/qvm_log"
step tables --app "$work/app" --set-limit TopDocuments 5000
step tables --app "$work/app" --set-limit TopReferers 2000
step tables --app "$work/app"
