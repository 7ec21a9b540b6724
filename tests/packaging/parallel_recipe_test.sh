#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's GNU parallel recipe gives the same bytes as one local batch over
# the same files. Run as root on a machine with an OpenSSH server, its hosts
# are a real ssh login over the loopback: an sshd of the test's own on a port
# of its own, 127.0.0.1 only, into a second account made for the test, with a
# key made for the test, so that every file crosses ssh and rsync both ways.
# Otherwise the recipe runs against this machine alone (--sshlogin ":").
#   parallel_recipe_test.sh README BATCH
set -euo pipefail
# shellcheck source=sameoutput.sh
source "$(dirname "${BASH_SOURCE[0]}")/sameoutput.sh"
readme=$1
batch=$(realpath "$2")
work=$(mktemp -d)
sshd_pid=
account=
cleanup() {
    if [[ -n $sshd_pid ]]; then
        kill "$sshd_pid" 2>/dev/null || true
        wait "$sshd_pid" 2>/dev/null || true
    fi
    if [[ -n $account ]]; then userdel --force --remove "$account" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
PATH=$(dirname "$batch"):$PATH
export PATH

# The recipe: from its settings line to the parallel call's last line.
recipe=$(sed -n '/^    settings=/,/::: takes\/\*\.wav$/p' "$readme" | sed 's/^    //')
[[ $recipe == *"parallel --sshlogin "* ]] || { echo "FAIL no parallel recipe in $readme"; exit 1; }
hosts=$(grep -oE -- '--sshlogin [^ ]+' <<<"$recipe" | cut -d' ' -f2)

sshd=$(command -v sshd || echo /usr/sbin/sshd)
ssh_dir=$work/ssh

# A port of our own: sshd is started on one port after another until one is
# free; sshd_port names it.
sshd_port=
start_sshd() {
    local port log
    for port in $(shuf -i 20000-60000 -n 20); do
        log=$ssh_dir/sshd-$port.log
        "$sshd" -D -e -f "$ssh_dir/sshd_config" -p "$port" 2>"$log" &
        sshd_pid=$!
        while kill -0 "$sshd_pid" 2>/dev/null && ! grep -q 'Server listening' "$log"; do sleep 0.05; done
        if kill -0 "$sshd_pid" 2>/dev/null; then
            sshd_port=$port
            return 0
        fi
        wait "$sshd_pid" || true
        sshd_pid=
        grep -q 'Address already in use' "$log" || { cat "$log" >&2; return 1; }
    done
    return 1
}

# The second account, its key, the server and the client's view of them; the
# recipe's hosts all name that account at 127.0.0.1.
set_up_ssh() {
    account=velmora-ssh-$$
    useradd --create-home --shell /bin/bash "$account"
    usermod --password '*' "$account"  # no password, but not locked: a key may log in
    local home
    home=$(getent passwd "$account" | cut -d: -f6)
    mkdir -p /run/sshd "$ssh_dir" "$home/.ssh" "$home/bin"
    chmod 700 "$ssh_dir"
    # The batch and the libraries it binds, beside it, where the account can run them.
    cp "$batch" "$(dirname "$batch")"/libtessaro12.so "$(dirname "$batch")"/libgraph.so "$home/bin/"
    ssh-keygen -q -t ed25519 -N '' -C "velmora12 test host" -f "$ssh_dir/host_key"
    ssh-keygen -q -t ed25519 -N '' -C "velmora12 test client" -f "$ssh_dir/client_key"
    cp "$ssh_dir/client_key.pub" "$home/.ssh/authorized_keys"
    chown -R "$account:" "$home"
    chmod 700 "$home/.ssh"
    cat >"$ssh_dir/sshd_config" <<EOF
ListenAddress 127.0.0.1
HostKey $ssh_dir/host_key
PidFile none
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
AllowUsers $account
SetEnv PATH=$home/bin:/usr/local/bin:/usr/bin:/bin
EOF
    start_sshd || { echo "FAIL no sshd on the loopback"; exit 1; }
    echo "[127.0.0.1]:$sshd_port $(cut -d' ' -f1,2 "$ssh_dir/host_key.pub")" >"$ssh_dir/known_hosts"
    local host
    for host in $(tr ',' '\n' <<<"$hosts" | sed 's|^[0-9]*/||' | grep -vx ':'); do
        cat >>"$ssh_dir/config" <<EOF
Host $host
    HostName 127.0.0.1
    Port $sshd_port
    User $account
    IdentityFile $ssh_dir/client_key
    IdentitiesOnly yes
    UserKnownHostsFile $ssh_dir/known_hosts
    StrictHostKeyChecking yes
    BatchMode yes
EOF
    done
    # The login works and finds the batch, before parallel is asked to use it.
    ssh -F "$ssh_dir/config" "${host:?}" velmora12-batch --version >/dev/null ||
        { echo "FAIL no ssh login to $account@127.0.0.1"; exit 1; }
}

if [[ $(id -u) == 0 && -x $sshd ]] && command -v ssh >/dev/null && command -v rsync >/dev/null; then
    set_up_ssh
    recipe=${recipe/parallel /parallel --will-cite --ssh \"ssh -F $ssh_dir/config\" --joblog $work/jobs.log }
    echo "the recipe's hosts $hosts log in over ssh as $account@127.0.0.1"
else
    recipe=$(sed -E 's/--sshlogin [^ ]+/--will-cite --sshlogin :/' <<<"$recipe")
    echo "the recipe runs on this machine alone (no ssh: needs root, sshd, ssh and rsync)"
fi

cd "$work"
mkdir takes local
sox -n -r 44100 -b 16 -c 2 takes/stereo.wav synth 1 sine 3000 pinknoise vol 0.6
sox -n -r 16000 -b 16 -c 1 takes/mono.wav synth 1 sine 200:7000 vol 0.9
sox -n -r 48000 -b 16 -c 2 "takes/with blank.wav" synth 1 brownnoise vol 0.8
sox -n -r 22050 -b 16 -c 1 takes/short.wav synth 0.3 sine 1000 vol 0.5
eval "$recipe"
TZ=UTC velmora12-batch $settings --output-dir local takes/*.wav

failures=0
for input in takes/*.wav; do
    name=$(basename "$input")
    if ! same_output_but_run_date "out/$name" "local/$name"; then
        echo "FAIL out/$name differs from the local batch's"
        failures=$((failures + 1))
    fi
done
# Files went through the second account, and --cleanup left nothing of them there.
if [[ -n $account ]]; then
    remote_jobs=$(awk -F'\t' 'NR > 1 && $2 != ":"' "$work/jobs.log" | wc -l)
    ((remote_jobs > 0)) || { echo "FAIL no file was equalised over ssh"; cat "$work/jobs.log"; failures=$((failures + 1)); }
    left=$(cd "$(getent passwd "$account" | cut -d: -f6)" && find takes out -type f 2>/dev/null || true)
    [[ -z $left ]] || { echo "FAIL left on the host: $left"; failures=$((failures + 1)); }
fi
((failures == 0))
