# Log sources: where a profile's log path points today, and the parts of a
# remote log URL. Sourced by scripts/demo (step runs quorvane, $work is a
# scratch folder).
step path normalize 'logs\ex%yy%%mm%%dd%.log' --base "$work" --now 2024-03-02
step path normalize '..\logs\%date-1%ex%yyyy%-%Mon%-%dd%.log' --base "$work/data" --now 2024-03-01
step url split http://h:8080/logs/ex.log
step url split ftp://logs.example/w3svc1/ex.log
