# The warehouse library as the host reaches it: through the web engine's
# forwarders, which load libWarehouse.so from the engine's own folder only.
# Without it the forwarder answers -1 and says once, in the trace, which
# library and function it missed.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
printf '\n$ QUORVANE_TRACE=stderr quorvane warehouse version\n'
QUORVANE_TRACE=stderr "$q" warehouse version 2>&1 || true
