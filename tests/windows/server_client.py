"""Connects to the server of the prefix WINEPREFIX as a Wine program does when
it starts (without starting one): takes the file descriptor that the server
sends each new program and leaves, as a program that has ended; COUNT times,
each as the last has left. Prints on a line of its own what became of each:
served, reset (what Wine reports as `recvmsg: Connection reset by peer`),
refused, or no server (no socket).

Debian's Wine keeps the server's socket in /run/user/<uid>/wine where that
folder exists, and otherwise in the folder of a random name under /tmp that
the prefix's file `wineserver` names; in either, in server-<dev>-<inode>, the
prefix folder's device and inode in hexadecimal.

    server_client.py [COUNT]
"""

import os
import socket
import sys


def socket_path(prefix):
    ids = os.stat(prefix)
    run = f"/run/user/{os.getuid()}"
    if os.path.isdir(run):
        folder = os.path.join(run, "wine")
    else:
        with open(os.path.join(prefix, "wineserver"), encoding="ascii") as file:
            folder = os.path.join("/tmp", file.read().strip())
    return os.path.join(folder, f"server-{ids.st_dev:x}-{ids.st_ino:x}", "socket")


def connect():
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    # As Wine's own client: the server takes the program's process id from it.
    client.setsockopt(socket.SOL_SOCKET, socket.SO_PASSCRED, 1)
    try:
        client.connect(socket_path(os.environ["WINEPREFIX"]))
        client.settimeout(30)
        _, ancillary, _, _ = client.recvmsg(16, socket.CMSG_LEN(16))
        return "served" if ancillary else "closed"
    except ConnectionResetError:
        return "reset"
    except ConnectionRefusedError:
        return "refused"
    except FileNotFoundError:
        return "no server"
    finally:
        client.close()


def main():
    for _ in range(int(sys.argv[1]) if len(sys.argv) > 1 else 1):
        print(connect(), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
