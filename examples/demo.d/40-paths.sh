# Log sources: where a profile's log path points today, and the parts of a
# remote log URL. Sourced by scripts/demo (step runs quorvane, $work is a
# scratch folder). The shipped engine takes today's date from its clock.
step path normalize 'logs\ex%yy%%mm%%dd%.log' --base "$work"
step path normalize '..\logs\%date-1%ex%yyyy%-%Mon%-%dd%.log' --base "$work/data"
step url split http://h:8080/logs/ex.log
step url split ftp://logs.example/w3svc1/ex.log
