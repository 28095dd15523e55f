"""The packet headers of an OpenPGP stream (RFC 4880, section 4.2), for the
bench scripts that cut or rewrite workloads."""
import sys


def header(d, i):
    """The header at octet i of d: (tag, offset of the body, body length).
    Ends the script at a partial or indeterminate length, which these
    workloads never hold."""
    c = d[i]
    i += 1
    if not c & 0x80:
        sys.exit(f"octet {i - 1}: not a packet header")
    if c & 0x40:  # new format
        tag = c & 0x3F
        o = d[i]
        i += 1
        if o < 192:
            ln = o
        elif o < 224:
            ln = ((o - 192) << 8) + d[i] + 192
            i += 1
        elif o == 255:
            ln = int.from_bytes(d[i:i + 4], "big")
            i += 4
        else:
            sys.exit(f"octet {i - 2}: partial body length")
    else:  # old format
        tag = (c >> 2) & 0x0F
        lt = c & 3
        if lt == 3:
            sys.exit(f"octet {i - 1}: indeterminate length")
        k = 1 << lt
        ln = int.from_bytes(d[i:i + k], "big")
        i += k
    return tag, i, ln
