#!/usr/bin/env bash
# The jobs of `make demo`: the bundled BH3 + CO example run through the driver, each job in a
# fresh folder of its own so that neither clears the other's reports, and the files each job
# wrote listed after it. Every job runs even when one fails; the status is then 1.
# Usage: demo.sh <folder of the built programs> <folder for the jobs> <folder of the examples>
set -u
if [ $# -ne 3 ]; then
  echo "usage: $0 <programs folder> <jobs folder> <examples folder>" >&2
  exit 2
fi
programs=$1
jobs=$2
examples=$3
failed=0

# $1 the job's folder, $2 the example files it needs (blank-separated), then the driver's words.
run_job() {
  local folder=$jobs/$1 files=$2
  shift 2
  rm -rf "$folder" && mkdir -p "$folder" || exit 1
  local file
  for file in $files; do cp "$examples/$file" "$folder/" || exit 1; done
  echo "=== Qorix $*   (in $folder)"
  # Output through a pipe and no input, so that the programs neither pause nor wait for a key;
  # the job's status is the driver's, not the pipe's.
  local status
  (cd "$folder" && "$programs/Qorix" "$@" </dev/null) | cat
  status=${PIPESTATUS[0]}
  echo "=== Reports written by Qorix $* in $folder:"
  local path name
  for path in "$folder"/*; do
    [ -e "$path" ] || continue
    name=${path##*/}
    case " qorixpar.txt $files " in *" $name "*) continue ;; esac
    echo "    $name"
  done
  if [ "$status" -ne 0 ]; then
    echo "=== Qorix $* failed (exit status $status)."
    failed=1
  fi
}

run_job fo "complex.log fragm1.log fragm2.log" complex.log FO
run_job molecule "complex.log" complex.log
exit $failed
