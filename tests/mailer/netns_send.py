"""Runs qmsv against an SMTP server that offers no encryption, inside the network namespace that
`unshare -rn` gave this process: the server listens on ADDRESS, given to an interface made here
(or on the loopback address), and records every byte it receives, so a test can tell whether a
password crossed the network in the clear.

Usage: netns_send.py ADDRESS OUTDIR QMSV [ARGS...]; "{PORT}" in ARGS becomes the server's port.
Standard input goes to qmsv. Writes OUTDIR/traffic.bin (everything the clients sent) and
OUTDIR/messages (how many messages were accepted); exits with qmsv's exit code, or 100 when the
namespace could not be set up."""

import os
import shutil
import socketserver
import subprocess
import sys
import threading

address, out_dir, qmsv = sys.argv[1], sys.argv[2], sys.argv[3]
qmsv_args = sys.argv[4:]


def setup_network():
    ip = shutil.which("ip") or "/usr/sbin/ip"
    run = lambda *cmd: subprocess.run([ip, *cmd], check=True, capture_output=True)
    run("link", "set", "lo", "up")
    if not address.startswith("127."):
        # A pair of virtual interfaces: the address sits on an ordinary (non-loopback) interface.
        run("link", "add", "sv0", "type", "veth", "peer", "name", "sv1")
        run("addr", "add", address + "/24", "dev", "sv0")
        run("link", "set", "sv0", "up")
        run("link", "set", "sv1", "up")


traffic = bytearray()
traffic_lock = threading.Lock()
accepted = [0]


class Session(socketserver.StreamRequestHandler):
    def line(self):
        data = self.rfile.readline()
        with traffic_lock:
            traffic.extend(data)
        return data

    def reply(self, text):
        self.wfile.write(text.encode() + b"\r\n")

    def handle(self):
        self.reply("220 relais ESMTP")
        while True:
            data = self.line()
            if not data:
                return
            verb = data.strip().split(b" ")[0].upper()
            if verb == b"EHLO":
                self.reply("250-relais")
                self.reply("250-AUTH PLAIN LOGIN")
                self.reply("250 8BITMIME")
            elif verb == b"HELO":
                self.reply("250 relais")
            elif verb == b"AUTH":
                parts = data.strip().split(b" ")
                if parts[1].upper() == b"LOGIN":
                    self.reply("334 VXNlcm5hbWU6")
                    self.line()
                    self.reply("334 UGFzc3dvcmQ6")
                    self.line()
                elif len(parts) < 3:
                    self.reply("334 ")
                    self.line()
                self.reply("235 2.7.0 Authentication successful")
            elif verb in (b"MAIL", b"RCPT", b"RSET", b"NOOP"):
                self.reply("250 OK")
            elif verb == b"DATA":
                self.reply("354 End data with <CR><LF>.<CR><LF>")
                while True:
                    body = self.line()
                    if not body or body in (b".\r\n", b".\n"):
                        break
                accepted[0] += 1
                self.reply("250 OK")
            elif verb == b"QUIT":
                self.reply("221 Bye")
                return
            else:
                self.reply("502 Command not implemented")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


try:
    setup_network()
    server = Server((address, 0), Session)
except (OSError, subprocess.CalledProcessError) as e:
    print("netns_send: %s" % e, file=sys.stderr)
    sys.exit(100)
port = server.server_address[1]
threading.Thread(target=server.serve_forever, daemon=True).start()

args = [a.replace("{PORT}", str(port)) for a in qmsv_args]
result = subprocess.run([qmsv, *args], stdin=sys.stdin)
server.shutdown()
with traffic_lock:
    with open(os.path.join(out_dir, "traffic.bin"), "wb") as f:
        f.write(traffic)
with open(os.path.join(out_dir, "messages"), "w") as f:
    f.write(str(accepted[0]))
sys.exit(result.returncode)
