#!/usr/bin/env bash
# Two lobby host processes side by side against the lobby server fixture:
#   two_hosts.sh [EMULATOR...] TEST_BINARY
# runs the owner's role in the background and the guest's in the
# foreground; fails when either fails.
set -uo pipefail
export TOVIK_LOBBY_TWO_PROCESS=1
# Where the owner marks each round it has counted the guest in; relative, so
# a Windows build under Wine reads the same folder.
sync_dir=two-hosts-sync.$$
rm -rf "$sync_dir" && mkdir "$sync_dir" || exit 1
export TOVIK_LOBBY_TWO_PROCESS_DIR=$sync_dir
"$@" --gtest_filter=LobbyTwoProcess.Owner --gtest_color=no >owner.log 2>&1 &
owner=$!
"$@" --gtest_filter=LobbyTwoProcess.Guest --gtest_color=no
guest=$?
wait "$owner"
owner_status=$?
echo "---- the owner's process:"
cat owner.log
rm -f owner.log
rm -rf "$sync_dir"
[[ $guest -eq 0 && $owner_status -eq 0 ]]
