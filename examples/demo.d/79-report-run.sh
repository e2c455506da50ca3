# The report run as the host drives it (ZAN_Cre8Report, ZAN_PeekReport until
# it is done, ZAN_DoSummary, ZAN_CloseReport): analyze above already ran that
# way. A range outside every log makes no run (exit status 1), and Ctrl-C
# in the record loop closes the run (exit status 130; here the program
# raises it itself after the first record). On a terminal a progress bar
# follows the run's percent.
# (Sourced by scripts/demo after 74-analyze.sh: $an is its application folder.)
step analyze --app "$an" 00000001 --from 2024-04-01 --to 2024-04-02 || printf '(exit status %d)\n' $?
QUORVANE_INTERRUPT_AT=records step analyze --app "$an" 00000001 --from 2024-03-01 --to '2024-03-02 23:59:59' \
  || printf '(exit status %d)\n' $?
