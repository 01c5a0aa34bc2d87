#!/bin/sh
# The manual pages render without a warning, and the page of vivenza-batch
# names every tool and key, every format, the output options and both limits
# the program has.
# Arguments: the groff program, the vivenza-batch program, the pages.
set -eu
groff=$1
batch=$2
shift 2
status=0
for page in "$@"; do
    warnings=$("$groff" -man -Tutf8 -ww -z "$page" 2>&1) || true
    if [ -n "$warnings" ]; then
        echo "$page: $warnings" >&2
        status=1
    fi
done

batch_page=""
for page in "$@"; do
    case "$page" in */vivenza-batch.1) batch_page=$page ;; esac
done
[ -n "$batch_page" ] || { echo "no page for vivenza-batch given" >&2; exit 1; }
# The page's words without roff's escaped minus signs.
text=$(sed 's/\\-/-/g' "$batch_page")
words=$("$batch" --help | sed -n 's/^ *\([a-z-]*\): \(.*\)$/\1 \2/p' | tr ',' ' ')
[ -n "$words" ] || { echo "vivenza-batch --help lists no tools" >&2; exit 1; }
for word in $words tiff tiff-lzw tiff-jpeg eps eps-jpeg jpeg png --strip --quality --memory --jobs --quiet --files-from --shard --skip-existing --version MaxImagePixels MaxImageMemoryMB GhostscriptTimeout; do
    case "$text" in
        *"$word"*) ;;
        *) echo "$batch_page does not mention $word" >&2; status=1 ;;
    esac
done
exit $status
