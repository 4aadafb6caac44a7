# Sourced by the end-to-end tests: every step waits for what it should bring about, with a
# deadline; nothing sleeps and hopes. The test defines fail MESSAGE first, and may set
# E2E_WAIT, E2E_RETRY and E2E_WATCH (seconds) for slower programs.

# wait_for DESCRIPTION COMMAND...: runs COMMAND until it succeeds, for at most E2E_WAIT seconds
wait_for() {
  local what=$1 deadline=$((SECONDS + ${E2E_WAIT:-20}))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "gave up waiting for $what"
  done
}

# retry DESCRIPTION ACTION CHECK: does ACTION, then watches CHECK for E2E_WATCH seconds; again
# until CHECK holds, for at most E2E_RETRY seconds. Keys sent while a window is still being
# activated can be lost, so every step that sends keys is confirmed by what it brings about.
retry() {
  local what=$1 action=$2 check=$3 deadline=$((SECONDS + ${E2E_RETRY:-30})) until
  while ((SECONDS < deadline)); do
    eval "$action"
    until=$((SECONDS + ${E2E_WATCH:-2}))
    while ((SECONDS < until)); do
      eval "$check" >/dev/null 2>&1 && return 0
    done
  done
  fail "gave up on $what"
}
