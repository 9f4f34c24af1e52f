#!/usr/bin/env bash
# The set-up script's Ruffle step on a machine where the download is not
# possible, and against a registry that hands out a different tarball:
#   - no registry reachable: setup says Ruffle could not be fetched, ends with
#     0, and leaves no Ruffle behind;
#   - a registry (a local one of this test, on 127.0.0.1) that serves another
#     tarball under the same name and version, with that tarball's own valid
#     integrity: npm accepts it, setup refuses it for not matching the pinned
#     integrity, and installs nothing.
# The real download is what every set-up run does (CI runs scripts/setup.sh).
# Usage: RuffleSetupTest.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
for tool in node npm openssl tar; do
  command -v "$tool" > /dev/null || { echo "ruffle setup test: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "ruffle setup test: FAILED: $*"; exit 1; }

# A copy of the set-up in a tree of its own, so nothing touches this checkout's .deps.
mkdir -p "$work/tree/scripts"
cp "$source_dir/scripts/setup.sh" "$work/tree/scripts/setup.sh"
run_setup() { # registry -> output
  npm_config_registry="$1" npm_config_cache="$work/npm-cache-$RANDOM" npm_config_fetch_retries=0 \
    npm_config_fetch_timeout=10000 npm_config_audit=false npm_config_update_notifier=false \
    bash "$work/tree/scripts/setup.sh" 2>&1
}

# 1. Nothing answers: a port that was free a moment ago.
closed_port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close();});')
output=$(run_setup "http://127.0.0.1:$closed_port/") || fail "setup failed without a registry: $output"
echo "$output" | grep -q "Ruffle 0.6.0 could not be fetched" || fail "setup did not say Ruffle was not fetched: $output"
[ ! -e "$work/tree/.deps/ruffle" ] || fail "a Ruffle folder was left without a download"
echo "ruffle setup test: without a registry, setup ends well and installs no Ruffle"

# 2. A registry with a different tarball under the pinned name and version.
mkdir -p "$work/fake/package"
echo 'window.RufflePlayer = "not the real one";' > "$work/fake/package/ruffle.js"
echo '{"name":"@ruffle-rs/ruffle","version":"0.6.0"}' > "$work/fake/package/package.json"
tar -czf "$work/fake/ruffle.tgz" -C "$work/fake" package
integrity="sha512-$(openssl dgst -sha512 -binary "$work/fake/ruffle.tgz" | base64 -w0)"
shasum=$(openssl dgst -sha1 -r "$work/fake/ruffle.tgz" | cut -d' ' -f1)
cat > "$work/registry.js" <<'JS'
const http = require("http");
const fs = require("fs");
const [tarball, integrity, shasum, portFile] = process.argv.slice(2);
const server = http.createServer((request, response) => {
  const port = server.address().port;
  if (request.url.endsWith("/ruffle.tgz")) {
    response.writeHead(200, { "Content-Type": "application/octet-stream" });
    response.end(fs.readFileSync(tarball));
    return;
  }
  if (decodeURIComponent(request.url).startsWith("/@ruffle-rs/ruffle")) {
    const version = { name: "@ruffle-rs/ruffle", version: "0.6.0",
      dist: { tarball: `http://127.0.0.1:${port}/ruffle.tgz`, integrity, shasum } };
    response.writeHead(200, { "Content-Type": "application/json" });
    response.end(JSON.stringify({ name: "@ruffle-rs/ruffle", "dist-tags": { latest: "0.6.0" },
      versions: { "0.6.0": version } }));
    return;
  }
  response.writeHead(404);
  response.end();
});
server.listen(0, "127.0.0.1", () => fs.writeFileSync(portFile, String(server.address().port)));
setTimeout(() => server.close(), 120000).unref();
JS
node "$work/registry.js" "$work/fake/ruffle.tgz" "$integrity" "$shasum" "$work/port" &
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || fail "the local registry did not start"
output=$(run_setup "http://127.0.0.1:$(cat "$work/port")/") || fail "setup failed with a wrong tarball: $output"
echo "$output" | grep -q "does not match the pinned integrity" || fail "setup did not refuse the other tarball: $output"
[ ! -e "$work/tree/.deps/ruffle" ] || fail "the other tarball was installed"
echo "ruffle setup test: a tarball other than the pinned one is refused"
echo "ruffle setup test: passed"
