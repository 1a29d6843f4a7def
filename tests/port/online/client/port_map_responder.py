"""A UPnP router and PCP / NAT-PMP gateways for the port-mapping tests,
written with Python's socket and struct apart from the C++ client. Started by
lobby_server.py in its own process; start() returns the ports by name:

  http          descriptions and SOAP control for every scenario; GET /log/NAME
                gives the actions that scenario got, GET /count/NAME the
                datagrams a UDP scenario got
  ssdp_retry    an IGD:1 answer; AddPortMapping refused with 718 below
                internal port + 3
  ssdp_chunked  ignores the IGD:1 search, answers IGD:2 after a media server's
                answer and an https one; the description is chunked, lists a
                WANPPPConnection first and a relative control URL
  ssdp_urlbase  a URLBase ending in a slash and the control URL /urlbase-ctl
  ssdp_foreign  first an answer whose LOCATION is on 127.0.0.2, then the
                retry router's
  ssdp_elsewhere a description whose control URL is on 127.0.0.2
  ssdp_endless  a description answered "200 OK" with no Content-Length and a
                body that goes on until the client leaves
  ssdp_long_soap a fine description whose AddPortMapping answer is 100 KiB
  natpmp_only   answers PCP with a version-0 "unsupported version" and maps by NAT-PMP
  port0         grants the PCP and the NAT-PMP mapping with external port 0
                (no mapping at all)
  pcp_forever, natpmp_forever
                grant the mapping with a lifetime of 0xFFFFFFFF seconds
  silent        never answers
"""
import socket
import struct
import threading

LOCK = threading.Lock()
LOGS = {}
COUNTS = {}


def log(name, line):
    with LOCK:
        LOGS.setdefault(name, []).append(line)


def service(kind, control):
    return ("<service><serviceType>urn:schemas-upnp-org:service:%s:1</serviceType>"
            "<controlURL>%s</controlURL></service>" % (kind, control))


def description(name, http_port):
    if name == "chunked":
        services = service("WANPPPConnection", "ppp/Conn") + service("WANIPConnection", "ctl/IPConn")
        return "<root><device>" + services + "</device></root>"
    if name == "urlbase":
        return ("<root><URLBase>http://127.0.0.1:%d/</URLBase><device>%s</device></root>"
                % (http_port, service("WANIPConnection", "/urlbase-ctl")))
    if name == "long_soap":
        return "<root><device>%s</device></root>" % service(
            "WANIPConnection", "http://127.0.0.1:%d/long_soap/ctl" % http_port)
    if name == "elsewhere":
        return "<root>%s</root>" % service("WANIPConnection", "http://127.0.0.2:%d/retry/ctl" % http_port)
    return "<root><device>%s</device></root>" % service(
        "WANIPConnection", "http://127.0.0.1:%d/retry/ctl" % http_port)


def element(body, name):
    start = body.find("<%s>" % name)
    end = body.find("</%s>" % name)
    return body[start + len(name) + 2:end] if start >= 0 and end > start else ""


def soap(scenario, body):
    action = body.split("<u:", 1)[1].split(" ", 1)[0] if "<u:" in body else "?"
    if scenario == "long_soap":
        log(scenario, action)
        return "200 OK", "<s:Envelope>" + "x" * (100 * 1024) + "</s:Envelope>"
    if action == "AddPortMapping":
        external = int(element(body, "NewExternalPort"))
        internal = int(element(body, "NewInternalPort"))
        log(scenario, "add %d %d %s %s" % (external, internal, element(body, "NewInternalClient"),
                                           element(body, "NewPortMappingDescription")))
        if external < internal + 3:
            fault = ("<s:Envelope><s:Body><s:Fault><detail><UPnPError>"
                     "<errorCode>718</errorCode><errorDescription>ConflictInMappingEntry"
                     "</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>")
            return "500 Internal Server Error", fault
        return "200 OK", "<s:Envelope><s:Body><u:AddPortMappingResponse/></s:Body></s:Envelope>"
    if action == "GetExternalIPAddress":
        log(scenario, "address")
        return "200 OK", ("<s:Envelope><s:Body><u:GetExternalIPAddressResponse>"
                          "<NewExternalIPAddress>203.0.113.9</NewExternalIPAddress>"
                          "</u:GetExternalIPAddressResponse></s:Body></s:Envelope>")
    if action == "DeletePortMapping":
        log(scenario, "delete %s" % element(body, "NewExternalPort"))
        return "200 OK", "<s:Envelope/>"
    return "401 Invalid Action", "<errorCode>401</errorCode>"


def serve_http(conn, http_port):
    with conn:
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(4096)
            if not chunk:
                return
            data += chunk
        head, body = data.split(b"\r\n\r\n", 1)
        head = head.decode()
        length = 0
        for line in head.split("\r\n")[1:]:
            key, _, value = line.partition(":")
            if key.lower() == "content-length":
                length = int(value)
        while len(body) < length:
            body += conn.recv(4096)
        method, path = head.split(" ")[:2]
        headers = ""
        if method == "GET" and path.startswith("/log/"):
            with LOCK:
                text = "\n".join(LOGS.get(path[5:], []))
        elif method == "GET" and path.startswith("/count/"):
            with LOCK:
                text = str(COUNTS.get(path[7:], 0))
        elif method == "GET" and path.endswith("/desc.xml"):
            scenario = path.split("/")[1]
            text = description(scenario, http_port)
            if scenario == "endless":
                log(scenario, "description")
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<root>")
                try:
                    while True:
                        conn.sendall(b"<device>" * 1024)
                except OSError:
                    log(scenario, "client left")
                return
            if scenario == "chunked":
                raw = text.encode()
                first, rest = raw[:26], raw[26:]
                chunked = b"1a;name=x\r\n" + first + b"\r\n" + b"%x\r\n" % len(rest) + rest + b"\r\n0\r\n\r\n"
                conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked)
                return
        elif method == "POST":
            scenario = path.split("/")[1] if path.count("/") > 1 else path.strip("/").split("-")[0]
            status, text = soap(scenario, body.decode())
            conn.sendall(("HTTP/1.1 %s\r\nContent-Length: %d\r\n\r\n%s"
                          % (status, len(text.encode()), text)).encode())
            return
        else:
            conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
            return
        conn.sendall(("HTTP/1.1 200 OK\r\n%sContent-Length: %d\r\n\r\n%s"
                      % (headers, len(text.encode()), text)).encode())


def ssdp_answer(st, location):
    lines = ["HTTP/1.1 200 OK", "CACHE-CONTROL: max-age=120", "LOCATION: " + location]
    if st is not None:
        lines.append("ST: " + st)
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def serve_ssdp(sock, name, http_port):
    base = "http://127.0.0.1:%d" % http_port
    igd = "urn:schemas-upnp-org:device:InternetGatewayDevice:"
    while True:
        data, sender = sock.recvfrom(2048)
        text = data.decode(errors="replace")
        target = ""
        for line in text.split("\r\n"):
            if line.startswith("ST: "):
                target = line[4:]
        answers = []
        if name == "retry" and target.endswith(":1"):
            answers = [ssdp_answer(igd + "1", base + "/retry/desc.xml")]
        elif name == "chunked" and target.endswith(":2"):
            answers = [ssdp_answer("urn:schemas-upnp-org:device:MediaServer:1", base + "/retry/desc.xml"),
                       ssdp_answer(None, "https://127.0.0.1:%d/retry/desc.xml" % http_port),
                       ssdp_answer(None, base + "/chunked/desc.xml")]
        elif name == "urlbase" and target.endswith(":1"):
            answers = [ssdp_answer(igd + "1", base + "/urlbase/desc.xml")]
        elif name in ("endless", "long_soap") and target.endswith(":1"):
            answers = [ssdp_answer(igd + "1", base + "/%s/desc.xml" % name)]
        elif name == "elsewhere" and target.endswith(":1"):
            answers = [ssdp_answer(igd + "1", base + "/elsewhere/desc.xml")]
        elif name == "foreign" and target.endswith(":1"):
            answers = [ssdp_answer(igd + "1", "http://127.0.0.2:%d/retry/desc.xml" % http_port),
                       ssdp_answer(igd + "1", base + "/retry/desc.xml")]
        for answer in answers:
            sock.sendto(answer, sender)


def serve_gateway(sock, name):
    while True:
        data, sender = sock.recvfrom(2048)
        with LOCK:
            COUNTS[name] = COUNTS.get(name, 0) + 1
        if name in ("pcp_forever", "port0") and len(data) >= 60 and data[0] == 2 and data[1] == 1:
            lifetime = 0xFFFFFFFF if name == "pcp_forever" else 3600
            external = 0 if name == "port0" else struct.unpack(">H", data[42:44])[0]
            answer = bytearray(60)
            answer[0:4] = bytes([2, 0x81, 0, 0])
            answer[4:12] = struct.pack(">II", lifetime, 7)
            answer[24:36] = data[24:36]
            answer[36] = data[36]
            answer[40:44] = data[40:42] + struct.pack(">H", external)
            answer[54:60] = b"\xff\xff" + bytes([203, 0, 113, 9])
            sock.sendto(bytes(answer), sender)
            continue
        if name not in ("natpmp_only", "natpmp_forever", "port0") or len(data) < 2:
            continue
        if data[0] == 2:
            sock.sendto(struct.pack(">BBHI", 0, data[1] | 0x80, 1, 7), sender)
        elif data[0] == 0 and data[1] == 0:
            sock.sendto(struct.pack(">BBHII", 0, 128, 0, 7, 0xCB007108), sender)
        elif data[0] == 0 and data[1] == 1 and len(data) >= 12:
            _, _, _, internal, suggested, lifetime = struct.unpack(">BBHHHI", data[:12])
            external = 0 if name == "port0" else suggested + 1
            granted = 0xFFFFFFFF if name == "natpmp_forever" else min(lifetime, 3600)
            sock.sendto(struct.pack(">BBHIHHI", 0, 129, 0, 7, internal, external, granted), sender)


def start():
    ports = {}
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("0.0.0.0", 0))
    listener.listen(32)
    http_port = listener.getsockname()[1]
    ports["http"] = http_port

    def accept():
        while True:
            conn, address = listener.accept()
            # Every address of the machine, so the 127/8 block answers; a
            # peer from outside it is shut out at once.
            if not address[0].startswith("127."):
                conn.close()
                continue
            threading.Thread(target=serve_http, args=(conn, http_port), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    for name in ("retry", "chunked", "urlbase", "foreign", "elsewhere", "endless", "long_soap"):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("127.0.0.1", 0))
        ports["ssdp_" + name] = sock.getsockname()[1]
        threading.Thread(target=serve_ssdp, args=(sock, name, http_port), daemon=True).start()
    for name in ("natpmp_only", "port0", "pcp_forever", "natpmp_forever", "silent"):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("127.0.0.1", 0))
        ports[name] = sock.getsockname()[1]
        threading.Thread(target=serve_gateway, args=(sock, name), daemon=True).start()
    return ports
