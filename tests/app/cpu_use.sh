# Sourced by the scripts that measure what the program costs: CPU time of a process from /proc.

# Used CPU of a process in clock ticks: utime and stime, the 14th and 15th fields of its stat line (counted
# after the command name, which may hold spaces).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }

# The same for each thread of the process that lives: "TID NAME TICKS", to see where the time went.
thread_ticks() {
  local task
  for task in /proc/"$1"/task/*; do
    echo "${task##*/} $(tr ' ' '_' <"$task/comm") $(sed 's/^.*) //' "$task/stat" | awk '{print $12 + $13}')"
  done 2>/dev/null
}

# cpu_percent PID SECONDS: the share of one core the process used over the next SECONDS, as "12.34", with
# each live thread's ticks over that time in $work/threads.txt, and the share of all its threads but the
# main one (the UI thread, whose id is the process's) in $work/besides-main.txt.
cpu_percent() {
  local pid=$1 ticks_before ticks_after ns_before ns_after
  ticks_before=$(cpu_ticks "$pid")
  thread_ticks "$pid" >"$work/threads-before.txt"
  ns_before=$(date +%s%N)
  sleep "$2"
  ticks_after=$(cpu_ticks "$pid")
  ns_after=$(date +%s%N)
  thread_ticks "$pid" >"$work/threads-after.txt"
  join -a1 "$work/threads-after.txt" "$work/threads-before.txt" |
    awk '{print "  " $1, $2, $3 - ($5 == "" ? 0 : $5)}' >"$work/threads.txt"
  local hz main_ticks
  hz=$(getconf CLK_TCK)
  main_ticks=$(awk -v pid="$pid" '$1 == pid {print $3}' "$work/threads.txt")
  awk -v t=$((ticks_after - ticks_before - ${main_ticks:-0})) -v hz="$hz" -v ns=$((ns_after - ns_before)) \
    'BEGIN { printf "%.2f\n", 100 * t / hz / (ns / 1e9) }' >"$work/besides-main.txt"
  awk -v t=$((ticks_after - ticks_before)) -v hz="$hz" -v ns=$((ns_after - ns_before)) \
    'BEGIN { printf "%.2f\n", 100 * t / hz / (ns / 1e9) }'
}

# at_most VALUE BOUND: whether VALUE <= BOUND, as decimals.
at_most() { awk -v v="$1" -v b="$2" 'BEGIN { exit !(v <= b) }'; }
