#!/bin/sh
# A Slurm job array that runs vivenza-batch over a list of images, one shard
# of the list a task. Submit it with as many tasks as shards:
#
#   sbatch --array=0-31 scripts/vivenza-batch-array.sbatch LIST OUT COMMAND [ARGUMENTS...]
#
# e.g. `... images.txt /scratch/out apply --action preset.plist --format jpeg`.
# Task K of N runs `vivenza-batch COMMAND ARGUMENTS --files-from LIST
# --shard K/N -o OUT --skip-existing`, with as many jobs as the task has
# CPUs, so that input i is processed by task i mod N and a task that is run
# again (requeued, or the array resubmitted) leaves the outputs it finished.
# OUT is a folder on storage every node reaches. VIVENZA_BATCH names the
# program when it is not on PATH.
#SBATCH --job-name=vivenza-batch
#SBATCH --cpus-per-task=8
#SBATCH --output=vivenza-batch-%A_%a.log
set -eu
if [ $# -lt 3 ]; then
    echo "usage: sbatch --array=0-N-1 $0 LIST OUT COMMAND [ARGUMENTS...]" >&2
    exit 2
fi
list=$1
out=$2
shift 2
: "${SLURM_ARRAY_TASK_ID:?run this as a job array: sbatch --array=0-N-1}"
count=${SLURM_ARRAY_TASK_COUNT:?run this as a job array: sbatch --array=0-N-1}
shard=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}))
mkdir -p "$out"
set -- "$@" --files-from "$list" --shard "$shard/$count" -o "$out/" --skip-existing --quiet
if [ -n "${SLURM_CPUS_PER_TASK:-}" ]; then
    set -- "$@" --jobs "$SLURM_CPUS_PER_TASK"
fi
exec "${VIVENZA_BATCH:-vivenza-batch}" "$@"
