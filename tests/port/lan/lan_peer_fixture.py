"""What the Python peers of the LAN tests share: the socket a CTest fixture
waits for (lan_python_peer.sh reads DIR/port and DIR/pid)."""
import os
import socket


def open_peer_socket(folder):
    """A UDP socket on 127.0.0.1 with a 5 ms receive time-out; its port and
    this process's id are written to FOLDER/port and FOLDER/pid, each file
    appearing whole."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(0.005)
    for name, value in (("pid", os.getpid()), ("port", sock.getsockname()[1])):
        with open(os.path.join(folder, name + ".tmp"), "w") as f:
            f.write(str(value))
        os.replace(os.path.join(folder, name + ".tmp"), os.path.join(folder, name))
    return sock
