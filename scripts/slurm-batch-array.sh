#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# velmora12-batch as a Slurm job array: task N equalises the Nth file of a
# list (one path a line, counted from 0), into a shared output folder.
#
#   ls /data/takes/*.wav > takes.txt
#   sbatch --array=0-$(($(wc -l < takes.txt) - 1))%32 scripts/slurm-batch-array.sh \
#       takes.txt /data/out --gain -6 --freq 2500 --width 400
#
# Every node needs velmora12-batch (the velmora12 package) on its PATH and an
# x86-64 processor; the outputs are the same bytes on every node.
#SBATCH --job-name=velmora12-batch
#SBATCH --cpus-per-task=1
#SBATCH --mem=256M
#SBATCH --time=00:30:00
#SBATCH --output=velmora12-batch-%A_%a.log
set -euo pipefail

if (($# < 3)); then
    echo "usage: sbatch --array=0-N $0 LIST OUTPUT_DIR BATCH_OPTION..." >&2
    exit 2
fi
list=$1
output_dir=$2
shift 2

if [[ $(uname -m) != x86_64 ]]; then
    echo "velmora12-batch needs an x86-64 processor; this node is $(uname -m)" >&2
    exit 1
fi

task=${SLURM_ARRAY_TASK_ID:?run this script with sbatch --array}
input=$(sed -n "$((task + 1))p" "$list")
if [[ -z $input ]]; then
    echo "task $task: $list has no line $((task + 1))" >&2
    exit 1
fi

mkdir -p "$output_dir"
exec velmora12-batch --jobs "${SLURM_CPUS_PER_TASK:-1}" "$@" --output-dir "$output_dir" -- "$input"
