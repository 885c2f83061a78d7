# Sourced by .ci/run (and by scripts/ci-cost): `stage NAME COMMAND...` runs one CI stage and records
# its wall time, processor time (user+sys of every process it waited for) and ccache hit rate;
# `stage_report` prints the table. A stage that fails ends the run with the table printed.
# The whole run must end within QV_CI_BUDGET seconds (75 minutes): CI is killed silently at 90.

QV_CI_BUDGET=${QV_CI_BUDGET:-4500}
qv_ci_rows=()
qv_ci_start=$(date +%s.%N)
qv_ci_cpu_total=0
qv_ci_logdir=$(mktemp -d "${TMPDIR:-/tmp}/qv-ci.XXXXXX")
trap 'rm -rf "$qv_ci_logdir"' EXIT

# Sets qv_ci_cpu_now to the processor seconds used so far by this shell's waited-for children.
qv_ci_children_cpu() {
  # `times` must run in this shell, not in a pipe's or substitution's fork (it would see no children).
  times >"$qv_ci_logdir/times"
  # Second line: "1m2.345s 0m0.678s" -> seconds
  qv_ci_cpu_now=$(awk 'NR == 2 { s = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); s += p[1] * 60 + p[2] } printf "%.1f", s }' "$qv_ci_logdir/times")
}

qv_ci_ccache_rate() {
  local log=$1
  if [[ -n ${CCACHE_DISABLE:-} ]]; then echo "off"; return; fi
  if [[ ! -s $log ]]; then echo "-"; return; fi
  awk '/^(direct|preprocessed)_cache_hit$/ { h++ } /^cache_miss$/ { m++ }
       END { n = h + m; if (n == 0) print "-"; else printf "%.0f%% of %d\n", 100 * h / n, n }' "$log"
}

stage() {
  local name=$1; shift
  local log=$qv_ci_logdir/stage${#qv_ci_rows[@]}.log
  local t0 c0 rc=0
  t0=$(date +%s.%N)
  qv_ci_children_cpu
  c0=$qv_ci_cpu_now
  echo "=== $name"
  CCACHE_STATSLOG=$log "$@" || rc=$?
  local wall cpu
  wall=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  qv_ci_children_cpu
  cpu=$(awk -v a="$c0" -v b="$qv_ci_cpu_now" 'BEGIN { printf "%.1f", b - a }')
  local status=ok
  ((rc == 0)) || status="FAILED ($rc)"
  qv_ci_rows+=("$name"$'\t'"$wall"$'\t'"$cpu"$'\t'"$(qv_ci_ccache_rate "$log")"$'\t'"$status")
  echo "=== $name: $status, ${wall} s wall, ${cpu} s processor"
  if ((rc != 0)); then
    stage_report || true
    exit "$rc"
  fi
  # Over budget already: stop before the next stage runs into the hard limit.
  if (($(qv_ci_elapsed) > QV_CI_BUDGET)); then
    stage_report || exit
  fi
}

qv_ci_elapsed() {
  awk -v a="$qv_ci_start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }'
}

# Prints the table of stages (with QV_CI_TABLE set, also writes it there as tab-separated rows) and
# fails when the run is over its budget.
stage_report() {
  local row name wall cpu rate status total_wall total_cpu=0
  total_wall=$(qv_ci_elapsed)
  echo
  echo "=== CI cost on $(nproc) processors (processor time is the figure to compare; wall time depends on the machine's load)"
  printf '%-58s %10s %14s %16s  %s\n' "stage" "wall s" "processor s" "ccache hits" "result"
  for row in "${qv_ci_rows[@]}"; do
    IFS=$'\t' read -r name wall cpu rate status <<<"$row"
    printf '%-58s %10s %14s %16s  %s\n' "$name" "$wall" "$cpu" "$rate" "$status"
    total_cpu=$(awk -v a="$total_cpu" -v b="$cpu" 'BEGIN { printf "%.1f", a + b }')
  done
  printf '%-58s %10s %14s\n' "total" "$total_wall" "$total_cpu"
  if [[ -n ${QV_CI_TABLE:-} ]]; then
    printf '%s\n' "${qv_ci_rows[@]}" >"$QV_CI_TABLE"
    printf 'total\t%s\t%s\n' "$total_wall" "$total_cpu" >>"$QV_CI_TABLE"
  fi
  if ((total_wall > QV_CI_BUDGET)); then
    echo "CI FAILED: the run took ${total_wall} s, over its budget of ${QV_CI_BUDGET} s ($((QV_CI_BUDGET / 60)) minutes)." >&2
    echo "CI is stopped without a word at 90 minutes: make the build cheaper before adding to it." >&2
    return 3
  fi
}
