#!/usr/bin/env bash
# The links between the project's libraries, read from the build itself with
# `cmake --graphviz` and kept to the quorvix_* libraries and the program:
#   library-graph.sh           prints the graph
#   library-graph.sh --check   fails when README.md's graph is not the build's
#   library-graph.sh --update  writes the build's graph into README.md
# README.md holds it between the two marker lines below, so it cannot drift.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-print}
begin_marker='<!-- library graph: scripts/library-graph.sh --update -->'
end_marker='<!-- end of library graph -->'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A configure of its own, without tests and benchmarks: only the libraries and
# the programs are drawn, and no build folder in use is touched.
cmake -S "$root" -B "$work/build" -DQUORVIX_BUILD_TESTS=OFF -DQUORVIX_BUILD_BENCH=OFF \
  -DQUORVIX_CHECK_LIBRARY_GRAPH=OFF --graphviz="$work/graph.dot" > "$work/configure.log" 2>&1 || {
  cat "$work/configure.log" >&2
  exit 1
}

# Edge lines end in a comment naming both ends: "// quorvix_app -> Qt6::Core".
# Each library gets one line: the project's libraries it links, then what
# else it links in brackets, in plain names.
graph=$(awk '
  function plain(name) {
    # Resource objects and the plugin glue of Qt are build details, not links.
    if (name ~ /_resources_[0-9]+$/ || name == "Qt6::Platform" || name == "Qt6::rcc") return ""
    if (name ~ /^Qt6::/) { sub(/^Qt6::/, "", name); return "Qt " name }
    if (name == "PkgConfig::FFMPEG") return "FFmpeg"
    if (name == "PkgConfig::PULSE") return "libpulse"
    if (name ~ /^CURL::/) return "libcurl"
    if (name ~ /^ZLIB::/) return "zlib"
    return ""
  }
  / -> / && /\/\/ / {
    line = $0
    sub(/.*\/\/ /, "", line)
    split(line, ends, " -> ")
    from = ends[1]; to = ends[2]
    if (from != "quorvix" && from !~ /^quorvix_/) next
    if (from ~ /_resources_[0-9]+$/) next
    seen[from] = 1
    if ((to == "quorvix" || to ~ /^quorvix_/) && to !~ /_resources_[0-9]+$/) {
      if (!((from, to) in inner)) { inner[from, to] = 1; links[from] = links[from] (links[from] == "" ? "" : ", ") to }
    } else if ((name = plain(to)) != "" && !((from, name) in outer)) {
      outer[from, name] = 1; others[from] = others[from] (others[from] == "" ? "" : ", ") name
    }
  }
  END {
    for (target in seen) {
      text = target " ->"
      text = text (links[target] == "" ? "" : " " links[target])
      text = text (others[target] == "" ? "" : " (" others[target] ")")
      print text
    }
  }' "$work/graph.dot" | sort)

readme="$root/README.md"
case "$mode" in
  print)
    printf '%s\n' "$graph"
    ;;
  --check | --update)
    grep -qxF "$begin_marker" "$readme" && grep -qxF "$end_marker" "$readme" || {
      echo "library graph: README.md has no marker lines" >&2
      exit 1
    }
    written=$(awk -v begin="$begin_marker" -v end="$end_marker" '
      $0 == end { inside = 0 } inside && $0 != "```" { print } $0 == begin { inside = 1 }' "$readme")
    if [ "$mode" = --check ]; then
      if [ "$written" != "$graph" ]; then
        echo "library graph: README.md differs from the build's; run scripts/library-graph.sh --update" >&2
        diff <(printf '%s\n' "$written") <(printf '%s\n' "$graph") >&2 || true
        exit 1
      fi
      echo "library graph: README.md matches the build"
    else
      printf '%s\n' "$graph" > "$work/graph.txt"
      awk -v begin="$begin_marker" -v end="$end_marker" -v graphfile="$work/graph.txt" '
        $0 == begin { print; print "```"; while ((getline line < graphfile) > 0) print line; print "```"; skipping = 1; next }
        $0 == end { skipping = 0 }
        !skipping { print }' "$readme" > "$work/README.md"
      cat "$work/README.md" > "$readme"
      echo "library graph: README.md updated"
    fi
    ;;
  *)
    echo "usage: library-graph.sh [--check|--update]" >&2
    exit 2
    ;;
esac
