#!/usr/bin/env bash
# Make the GnuPG-generated fixtures in tests/data/gpg/ and the bundled samples
# in examples/.
#
# Run from anywhere:  bash tests/data/make-gpg-fixtures.sh
#
# Everything happens in a throwaway GNUPGHOME.  gpg's clock is frozen with
# --faked-system-time so that creation times and signature times are fixed,
# but signatures, session keys, salts and IVs are random, so a new run gives
# different bytes.  The committed files are the reference; this script only
# documents how they were made.  Each output also gets a "<file>.gpg-list.txt"
# holding `gpg --list-packets` of it, made with the secret keys at hand so
# that encrypted files show their session-key packets.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out="$here/gpg"
examples="$here/../../examples"
mkdir -p "$out" "$examples"
rm -f "$out"/*.gpg "$out"/*.asc "$out"/*.sig "$out"/*.gpg-list.txt

GNUPGHOME=$(mktemp -d)
export GNUPGHOME
work=$(mktemp -d)
cleanup() {
    gpgconf --kill gpg-agent >/dev/null 2>&1 || true
    rm -rf "$GNUPGHOME" "$work"
}
trap cleanup EXIT

# Three frozen clocks: keys are made on day 1, edited (photo, revoker,
# revocations) on day 2, and messages are made on day 3.
T_KEY='20250101T120000!'
T_EDIT='20250102T120000!'
T_MSG='20250103T120000!'

# gpg with the common options; the first argument is the frozen time.
g() {
    local t=$1
    shift
    gpg --batch --no-tty --quiet --pinentry-mode loopback --passphrase test \
        --yes --trust-model always --faked-system-time "$t" "$@"
}

# gpg driven by answers on standard input (for --edit-key and friends).
g_cmd() {
    local t=$1
    shift
    gpg --no-tty --quiet --pinentry-mode loopback --passphrase test \
        --yes --trust-model always --faked-system-time "$t" --command-fd 0 "$@"
}

fpr() {
    gpg --batch --with-colons --list-keys "$1" | awk -F: '$1 == "fpr" { print $10; exit }'
}

subfpr() {
    gpg --batch --with-colons --list-keys "$1" |
        awk -F: '$1 == "sub" { s = 1; next } s && $1 == "fpr" { print $10; exit }'
}

# gen_key TIME <<EOF ...parameters... EOF
gen_key() {
    g "$1" --gen-key
}

# ---------------------------------------------------------------- keys

# 1. RSA 2048 sign/certify primary, RSA 2048 encryption subkey.  The
# self-signatures carry preferences, a notation, a policy URL and a
# preferred keyserver.
g "$T_KEY" --cert-notation 'test@example.org=hello' \
    --cert-policy-url 'https://example.org/policy' --gen-key <<'EOF'
Key-Type: RSA
Key-Length: 2048
Key-Usage: sign,cert
Subkey-Type: RSA
Subkey-Length: 2048
Subkey-Usage: encrypt
Name-Real: Rosa Test
Name-Comment: RSA fixture
Name-Email: rsa@example.org
Expire-Date: 0
Preferences: AES256 AES192 AES SHA512 SHA384 SHA256 SHA224 ZLIB BZIP2 ZIP Uncompressed
Keyserver: hkps://keys.example.org
Passphrase: test
%commit
EOF
RSA=$(fpr rsa@example.org)

# 3. A small RSA key without a passphrase (secret key usage octet 0).
gen_key "$T_KEY" <<'EOF'
Key-Type: RSA
Key-Length: 1024
Key-Usage: sign,cert
Name-Real: Plain Test
Name-Email: plain@example.org
Expire-Date: 0
%no-protection
%commit
EOF
PLAIN=$(fpr plain@example.org)

# 4. DSA 2048 primary with an ElGamal 2048 encryption subkey; the key
# expires after two years (key expiration time subpacket).
gen_key "$T_KEY" <<'EOF'
Key-Type: DSA
Key-Length: 2048
Key-Usage: sign,cert
Subkey-Type: ELG-E
Subkey-Length: 2048
Subkey-Usage: encrypt
Name-Real: Dora Elgar
Name-Email: dsa@example.org
Expire-Date: 2y
Passphrase: test
%commit
EOF
DSA=$(fpr dsa@example.org)

# 5. Ed25519 primary with a Curve25519 encryption subkey.
gen_key "$T_KEY" <<'EOF'
Key-Type: EDDSA
Key-Curve: ed25519
Key-Usage: sign,cert
Subkey-Type: ECDH
Subkey-Curve: cv25519
Subkey-Usage: encrypt
Name-Real: Eddie Curve
Name-Email: ecc@example.org
Expire-Date: 0
Passphrase: test
%commit
EOF
ECC=$(fpr ecc@example.org)

# 6. RSA primary with a signing subkey: the subkey binding signature embeds
# a primary key binding signature made by the subkey.
gen_key "$T_KEY" <<'EOF'
Key-Type: RSA
Key-Length: 1024
Key-Usage: cert
Subkey-Type: RSA
Subkey-Length: 1024
Subkey-Usage: sign
Name-Real: Sig Subkey
Name-Email: signsub@example.org
Expire-Date: 0
Passphrase: test
%commit
EOF
SIGNSUB=$(fpr signsub@example.org)

# 7. A key that gets a photo ID.
gen_key "$T_KEY" <<'EOF'
Key-Type: RSA
Key-Length: 1024
Key-Usage: sign,cert
Name-Real: Photo Test
Name-Email: photo@example.org
Expire-Date: 0
Passphrase: test
%commit
EOF
PHOTO=$(fpr photo@example.org)

# 8. A key that names the RSA key of item 1 as its designated revoker.
gen_key "$T_KEY" <<'EOF'
Key-Type: RSA
Key-Length: 1024
Key-Usage: sign,cert
Name-Real: Revoker Test
Name-Email: revoker@example.org
Expire-Date: 0
Passphrase: test
%commit
EOF
REVOKER=$(fpr revoker@example.org)

# 9. A key that gets its subkey and then itself revoked.
gen_key "$T_KEY" <<'EOF'
Key-Type: RSA
Key-Length: 1024
Key-Usage: sign,cert
Subkey-Type: RSA
Subkey-Length: 1024
Subkey-Usage: encrypt
Name-Real: Revoked Test
Name-Email: revoked@example.org
Expire-Date: 0
Passphrase: test
%commit
EOF
REVOKED=$(fpr revoked@example.org)

# ---------------------------------------------------------------- edits

# Photo ID: a hand-made 8x8 grey baseline JPEG of 159 octets (SOI, JFIF
# APP0, one DQT, SOF0, a one-code DC and a one-code AC Huffman table, SOS,
# one entropy-coded octet, EOI).  It decodes to a flat mid-grey square.
base64 -d >"$work/photo.jpg" <<'EOF'
/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEB
AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQH/wAALCAAIAAgBAREA/8QAFAABAAAAAAAA
AAAAAAAAAAAAAP/EABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAIAQEAAD8AP//Z
EOF
printf '%s\n' addphoto "$work/photo.jpg" y save |
    g_cmd "$T_EDIT" --photo-viewer true --edit-key "$PHOTO"

# Designated revoker (not sensitive: revocation key class 0x80).
printf '%s\n' addrevoker "$RSA" y save |
    g_cmd "$T_EDIT" --edit-key "$REVOKER"

# Subkey revocation with a comment; menu choice 2 is "key is superseded",
# reason code 0x01.
printf '%s\n' 'key 1' revkey y 2 'replaced by a newer subkey' '' y save |
    g_cmd "$T_EDIT" --edit-key "$REVOKED"

# Key revocation certificate with a comment; menu choice 3 is "key is no
# longer used", reason code 0x03.  --gen-revoke refuses to run in batch mode.
printf '%s\n' y 3 'retired for testing' '' y |
    g_cmd "$T_EDIT" --armor --output "$out/revoke-cert.asc" --gen-revoke "$REVOKED"
g "$T_EDIT" --import "$out/revoke-cert.asc"

# ---------------------------------------------------------------- key files

g "$T_MSG" --export "$RSA" >"$out/rsa-pub.gpg"
g "$T_MSG" --export --armor "$RSA" >"$out/rsa-pub.asc"
g "$T_MSG" --export-secret-keys "$RSA" >"$out/rsa-sec.gpg"
g "$T_MSG" --export-secret-keys "$PLAIN" >"$out/rsa-sec-plain.gpg"
g "$T_MSG" --export "$DSA" >"$out/dsa-elg-pub.gpg"
g "$T_MSG" --export-secret-keys "$DSA" >"$out/dsa-elg-sec.gpg"
g "$T_MSG" --export "$ECC" >"$out/ecc-pub.gpg"
g "$T_MSG" --export --armor "$ECC" >"$out/ecc-pub.asc"
g "$T_MSG" --export-secret-keys "$ECC" >"$out/ecc-sec.gpg"
g "$T_MSG" --export "$SIGNSUB" >"$out/sign-subkey-pub.gpg"
g "$T_MSG" --export "$PHOTO" >"$out/photo-pub.gpg"
g "$T_MSG" --export "$REVOKER" >"$out/revoker-pub.gpg"
g "$T_MSG" --export "$REVOKED" >"$out/revoked-pub.gpg"
g "$T_MSG" --export "$RSA" "$DSA" "$ECC" "$SIGNSUB" >"$out/keyring.gpg"

# ---------------------------------------------------------------- messages

# A short text with lines that need dash-escaping in a clear-signed message
# and trailing blanks, which text-mode signatures ignore.
cat >"$work/message.txt" <<'EOF'
Hello from the vorpex test data.
- this line starts with a dash
-----this one looks like an armor line
From here on nothing special.  
Last line.
EOF

# A few KB of repetitive text that compresses well.
for i in $(seq 1 120); do
    printf 'Line %03d: the quick brown fox jumps over the lazy dog.\n' "$i"
done >"$work/long.txt"

# 20 KiB of text (320 lines of 64 octets) for a literal packet written
# from a pipe.
for i in $(seq 1 320); do
    printf 'stored %05d abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVW\n' "$i"
done >"$work/stored.txt"

cd "$work"

# 10. One-pass signature, literal data, signature; binary and armored.
g "$T_MSG" -u "$RSA" --compress-algo none --sign -o "$out/signed-uncompressed.gpg" message.txt
g "$T_MSG" -u "$RSA" --compress-algo none --sign --armor -o "$out/signed-uncompressed.asc" message.txt

# 11. Clear-signed text.
g "$T_MSG" -u "$RSA" --clearsign -o "$out/clearsigned.asc" message.txt

# 12. Detached signatures, binary and armored.
g "$T_MSG" -u "$RSA" --detach-sign -o "$out/detached.sig" message.txt
g "$T_MSG" -u "$RSA" --detach-sign --armor -o "$out/detached.asc" message.txt

# 13. Public-key encrypted: to the RSA subkey and to the ElGamal subkey.
g "$T_MSG" -r "$RSA" --compress-algo none --encrypt -o "$out/encrypted-pk.gpg" message.txt
g "$T_MSG" -r "$RSA" --compress-algo none --encrypt --armor -o "$out/encrypted-pk.asc" message.txt
g "$T_MSG" -r "$DSA" --compress-algo none --encrypt -o "$out/encrypted-pk-elg.gpg" message.txt

# 14. Symmetrically encrypted with MDC (SKESK + SEIPD), and without MDC
# (SKESK + SED, tag 9) in RFC 2440 mode with CAST5.
g "$T_MSG" --compress-algo none --symmetric -o "$out/encrypted-sym.gpg" message.txt
g "$T_MSG" --rfc2440 --cipher-algo CAST5 --compress-algo none --symmetric \
    -o "$out/encrypted-sym-nomdc.gpg" message.txt

# 15. Signed and compressed with each algorithm.
g "$T_MSG" -u "$RSA" --compress-algo zip --sign -o "$out/compressed-zip.gpg" long.txt
g "$T_MSG" -u "$RSA" --compress-algo zlib --sign -o "$out/compressed-zlib.gpg" long.txt
g "$T_MSG" -u "$RSA" --compress-algo zlib --sign --armor -o "$out/compressed-zlib.asc" long.txt
g "$T_MSG" -u "$RSA" --compress-algo bzip2 --sign -o "$out/compressed-bzip2.gpg" long.txt

# A literal packet read from a pipe: gpg does not know the length in
# advance and writes partial body lengths.
cat stored.txt | g "$T_MSG" --compress-algo none --store -o "$out/stored-literal.gpg"

# ---------------------------------------------------------------- listings

cd "$out"
# Not quiet and without a faked clock, so that gpg's own remarks (which key
# a session key is encrypted to, integrity warnings) are kept.
for f in *.gpg *.asc *.sig; do
    gpg --batch --no-tty --pinentry-mode loopback --passphrase test \
        --list-packets "$f" >"$f.gpg-list.txt" 2>&1 || true
done

# ---------------------------------------------------------------- samples

cp rsa-pub.asc "$examples/key.asc"
cp signed-uncompressed.asc "$examples/signed.asc"
cp encrypted-pk.gpg "$examples/encrypted.gpg"

gpg --version | head -1
